#pragma once

// A raw loopback client speaking the simulator's own frame code.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

#include "net/SimFrame.h"

namespace sim_test {

inline int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // On failure the socket is closed and -1 is returned, which connected() then reports as false.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return -1;
    }
    // Turns off Nagle's algorithm, so each small frame goes out at once and timing tests see no
    // batching delay.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

class RawClient {
public:
    explicit RawClient(int port) : m_fd(connectLoopback(port)) {}
    ~RawClient() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool connected() const { return m_fd >= 0; }

    // With the default empty payload the frame carries only its code.
    bool send(int32_t code, const std::string& payload = "") { return sendRaw(robot_sim::encodeFrame(code, payload)); }
    bool sendRaw(const std::string& bytes) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process. A partial send counts as failure.
        return ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // The next frame, or nothing when none came within the time-out, the peer
    // closed, or the stream held a bad length field (see lastStatus()).
    std::optional<robot_sim::SimFrame> next(int timeoutMs = 2000) {
        // Each pass tries the parser first, so frames already buffered are returned without
        // touching the socket.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            robot_sim::SimFrame frame;
            m_status = m_parser.next(frame);
            if (m_status == robot_sim::SimFrameParser::Status::Frame) return frame;
            // After a bad length field the stream cannot be resynchronised, so reading stops here.
            if (m_status == robot_sim::SimFrameParser::Status::BadLength) return std::nullopt;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            pollfd p{m_fd, POLLIN, 0};
            // The poll waits only for the time left. A timeout, or a poll error, ends the read
            // empty.
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
            char chunk[65536];
            // recv returning 0 means an orderly close by the peer, and a negative value an error.
            // Both are recorded as closed.
            ssize_t r = ::recv(m_fd, chunk, sizeof(chunk), 0);
            if (r <= 0) {
                m_closed = true;
                return std::nullopt;
            }
            m_parser.append(chunk, static_cast<size_t>(r));
        }
    }

    // The next frame with the given code, skipping others (pushes, events).
    std::optional<robot_sim::SimFrame> nextWithCode(int32_t code, int timeoutMs = 2000) {
        // One deadline covers all skipped frames, so a steady flow of pushes cannot stretch the
        // wait.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            auto frame = next(static_cast<int>(left.count()));
            // An empty result ends the search at once, since a later frame could only arrive after
            // the deadline.
            if (!frame || frame->code == code) return frame;
        }
    }

    bool closedByPeer() const { return m_closed; }
    robot_sim::SimFrameParser::Status lastStatus() const { return m_status; }
    const robot_sim::SimFrameParser& parser() const { return m_parser; }

private:
    // -1 when the connection failed. send and recv then fail on it.
    int m_fd;
    robot_sim::SimFrameParser m_parser;
    // Reads NeedMore until next() is first called.
    robot_sim::SimFrameParser::Status m_status = robot_sim::SimFrameParser::Status::NeedMore;
    bool m_closed = false;
};

}  // namespace sim_test
