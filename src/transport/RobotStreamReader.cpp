#include "transport/RobotStreamReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

RobotStreamReader::RobotStreamReader(size_t capacity) : m_buffer(new uint8_t[capacity]), m_capacity(capacity) {}

void RobotStreamReader::reset(int fd) {
    m_fd = fd;
    m_broken = false;
    m_begin = 0;
    m_end = 0;
}

void RobotStreamReader::consume(size_t n) {
    m_begin += n < buffered() ? n : buffered();
    if (m_begin == m_end) {
        m_begin = 0;
        m_end = 0;
    }
}

size_t RobotStreamReader::skipToMarker(const uint8_t* marker, size_t markerLength) {
    const uint8_t* begin = data();
    const size_t available = buffered();
    size_t skip = 1;
    for (; skip < available; ++skip) {
        const size_t compared = std::min(markerLength, available - skip);
        if (std::memcmp(begin + skip, marker, compared) == 0) {
            break;  // the marker, or a tail that may grow into it
        }
    }
    skip = std::min(skip, available);
    consume(skip);
    return skip;
}

int64_t RobotStreamReader::receiveAvailable() {
    // Moving the unconsumed bytes to the front keeps room for a frame as long
    // as the capacity; it happens only when little room is left behind them.
    constexpr size_t kMinFreeTail = 64 * 1024;
    if (m_begin > 0 && m_capacity - m_end < kMinFreeTail) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, buffered());
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_capacity) {
        errno = ENOBUFS;
        return -1;  // a receive of 0 bytes would read as the peer's close
    }
    for (;;) {
        ssize_t r = ::recv(m_fd, m_buffer.get() + m_end, m_capacity - m_end, MSG_DONTWAIT);
        if (r >= 0) {
            m_end += static_cast<size_t>(r);
            return r;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_broken = true;
        }
        return -1;
    }
}

int64_t RobotStreamReader::receiveOnce(int timeoutMs) {
    for (;;) {
        ssize_t r = ::recv(m_fd, m_buffer.get() + m_end, m_capacity - m_end, MSG_DONTWAIT);
        if (r >= 0) {
            m_end += static_cast<size_t>(r);
            return r;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_broken = true;
            return -1;
        }
        pollfd p{m_fd, POLLIN, 0};
        int n = ::poll(&p, 1, timeoutMs);
        if (n == 0) {
            errno = EAGAIN;
            return -1;
        }
        if (n < 0 && errno != EINTR) {
            m_broken = true;
            return -1;
        }
    }
}

int64_t RobotStreamReader::fill(int64_t n, int timeoutMs) {
    if (n <= 0) {
        return 0;
    }
    const size_t need = static_cast<size_t>(n);
    if (need > m_capacity) {
        return -1;
    }
    if (buffered() >= need) {
        return n;
    }
    if (m_capacity - m_begin < need) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, buffered());
        m_end -= m_begin;
        m_begin = 0;
    }
    // One deadline for the whole fill, on the steady clock, so a trickle of bytes
    // cannot stretch the wait and a clock jump cannot cut it.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffered() < need) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        int64_t r = receiveOnce(left > 0 ? static_cast<int>(left) : 0);
        if (r == 0) {
            return 0;
        }
        if (r < 0) {
            return -1;
        }
    }
    return n;
}

int64_t RobotStreamReader::peek(void* out, int64_t n, int timeoutMs) {
    int64_t r = fill(n, timeoutMs);
    if (r > 0) {
        std::memcpy(out, data(), static_cast<size_t>(r));
    }
    return r;
}

int64_t RobotStreamReader::read(void* out, int64_t n, int timeoutMs) {
    int64_t r = peek(out, n, timeoutMs);
    if (r > 0) {
        consume(static_cast<size_t>(r));
    }
    return r;
}
