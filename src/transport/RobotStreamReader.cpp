#include "transport/RobotStreamReader.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace verivovarov7::detail {

RobotStreamReader::RobotStreamReader(size_t capacity) : m_buffer(new uint8_t[capacity]), m_capacity(capacity) {}

void RobotStreamReader::reset(int fd) {
    m_fd = fd;
    m_broken = false;
    m_mayHaveMore = false;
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

int64_t RobotStreamReader::receiveAvailable(size_t maxBytes) {
    // Moving the unconsumed bytes to the front keeps room for a frame as long
    // as the capacity; it happens only when little room is left behind them.
    constexpr size_t kMinFreeTail = 64 * 1024;
    if (m_begin > 0 && m_capacity - m_end < kMinFreeTail) {
        std::memmove(m_buffer.get(), m_buffer.get() + m_begin, buffered());
        m_end -= m_begin;
        m_begin = 0;
    }
    m_mayHaveMore = true;
    if (m_end == m_capacity || maxBytes == 0) {
        errno = ENOBUFS;
        return -1;  // a receive of 0 bytes would read as the peer's close
    }
    for (;;) {
        const size_t room = std::min(m_capacity - m_end, maxBytes);
        ssize_t r = ::recv(m_fd, m_buffer.get() + m_end, room, MSG_DONTWAIT);
        if (r >= 0) {
            m_end += static_cast<size_t>(r);
            m_mayHaveMore = static_cast<size_t>(r) == room;
            return r;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            m_broken = true;
        }
        m_mayHaveMore = false;
        return -1;
    }
}

}  // namespace verivovarov7::detail
