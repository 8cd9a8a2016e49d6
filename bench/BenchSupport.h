// Loopback sockets, latency counters and the raw ping-pong reference shared by
// the benchmark programs, so that every program measures its reference the same way.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace bench_support {

using Clock = std::chrono::steady_clock;

// Size of a small request and of its answer in the raw ping-pong reference.
constexpr size_t kPingRequestBytes = 20;
constexpr size_t kPingReplyBytes = 30;

inline void setNoDelay(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
}

inline sockaddr_in loopbackAddress(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    return addr;
}

// Listening socket on 127.0.0.1 at a free port, written to `port`; -1 on failure.
inline int listenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr = loopbackAddress(0);  // port 0: the system picks a free one
    socklen_t len = sizeof(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// Connected socket to 127.0.0.1:`port` with Nagle off; -1 on failure.
inline int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const sockaddr_in addr = loopbackAddress(port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    setNoDelay(fd);
    return fd;
}

// False when the peer closed or the socket failed before `n` bytes arrived.
inline bool readExactly(int fd, char* buffer, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::recv(fd, buffer + done, n - done, 0);
        if (r <= 0) {
            return false;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

inline bool writeAll(int fd, const char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::send(fd, data + done, n - done, MSG_NOSIGNAL);
        if (r <= 0) {
            return false;
        }
        done += static_cast<size_t>(r);
    }
    return true;
}

// Accepts one connection on `listenFd` and answers every `requestBytes`-byte
// request with `reply` until the other side closes. Returns at once if the
// accept fails (the listening socket was shut down).
inline void answerEachRequest(int listenFd, size_t requestBytes, const std::string& reply) {
    const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return;
    }
    setNoDelay(fd);
    std::vector<char> request(requestBytes);
    while (readExactly(fd, request.data(), request.size()) && writeAll(fd, reply.data(), reply.size())) {
    }
    ::close(fd);
}

inline double microsecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Median and 99th percentile of per-iteration latencies as the median_us and
// p99_us counters, in microseconds. Sorts `samplesUs`.
inline void reportLatencies(benchmark::State& state, std::vector<double>& samplesUs) {
    if (samplesUs.empty()) {
        return;
    }
    std::sort(samplesUs.begin(), samplesUs.end());
    state.counters["median_us"] = samplesUs[samplesUs.size() / 2];
    state.counters["p99_us"] = samplesUs[std::min(samplesUs.size() - 1, samplesUs.size() * 99 / 100)];
}

// Both ends of the raw ping-pong: a thread answering on a loopback socket and
// the client side that times the round trips.
class RawPingPongPeer {
public:
    RawPingPongPeer() {
        int port = 0;
        m_listen = listenLoopback(port);
        if (m_listen < 0) {
            return;
        }
        m_thread = std::thread(answerEachRequest, m_listen, kPingRequestBytes, std::string(kPingReplyBytes, 'r'));
        m_client = connectLoopback(port);
    }
    ~RawPingPongPeer() {
        // Ends the answering thread whether it is reading or still accepting.
        if (m_client >= 0) {
            ::shutdown(m_client, SHUT_RDWR);
        }
        if (m_listen >= 0) {
            ::shutdown(m_listen, SHUT_RDWR);
        }
        if (m_thread.joinable()) {
            m_thread.join();
        }
        if (m_client >= 0) {
            ::close(m_client);
        }
        if (m_listen >= 0) {
            ::close(m_listen);
        }
    }
    RawPingPongPeer(const RawPingPongPeer&) = delete;
    RawPingPongPeer& operator=(const RawPingPongPeer&) = delete;

    // One request out and its whole reply back; false if either failed.
    bool roundTrip() {
        const char request[kPingRequestBytes] = {};
        char reply[kPingReplyBytes];
        return m_client >= 0 && writeAll(m_client, request, sizeof(request)) &&
               readExactly(m_client, reply, sizeof(reply));
    }

private:
    int m_listen = -1;
    int m_client = -1;
    std::thread m_thread;
};

// The reference benchmark body: round trips over loopback TCP with no library
// involved, reported as median_us and p99_us.
inline void measureRawPingPong(benchmark::State& state) {
    RawPingPongPeer peer;
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!peer.roundTrip()) {
            state.SkipWithError("ping-pong failed");
            break;
        }
        samples.push_back(microsecondsSince(start));
    }
    reportLatencies(state, samples);
}

}  // namespace bench_support
