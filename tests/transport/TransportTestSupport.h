/*
 * Test helpers for the connection tests: byte encoders, a builder for controller frames, a
 * loopback peer that accepts one connection and writes or reads raw bytes, and a client subclass
 * that records what the receive thread hands over. connectToServer links the two: the client
 * connects, then the server accepts. Frames, disconnect calls and heartbeat calls are recorded
 * under one mutex, and a condition variable wakes the waitFor methods when they change.
 */
#pragma once

// A raw, scripted loopback peer and a recording client for the connection tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "log/RobotLogPrint.h"
#include "support/Gate.h"
#include "support/LoopbackListener.h"
#include "support/TestLogCapture.h"
#include "transport/RobotCommunicationClient.h"

using namespace verivovarov7::detail;

namespace transport_test {

// Writes the value as four little-endian bytes: 0x01020304 becomes 04 03 02 01, and -1 becomes
// four 0xFF bytes.
inline std::string int32Bytes(int32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    }
    return out;
}

// Inverse of int32Bytes; `at + 4` must not exceed the string's size.
inline int32_t readInt32(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    }
    return static_cast<int32_t>(v);
}

const std::string kStartMarker("\xEE\xCC\xFF\xFF", 4);
const std::string kEndMarker("\xFF\xFF\xFF\xFF", 4);
const std::string kZeroCheck(4, '\0');

// A frame as the controller writes it; check field and end marker may be overridden.
inline std::string frame(int32_t code, const std::string& payload, const std::string& check = kZeroCheck,
                         const std::string& end = kEndMarker) {
    // The length field counts the bytes after it: code, payload, check and end marker, so an
    // 8-byte payload gives 8 + 12 = 20.
    return kStartMarker + int32Bytes(static_cast<int32_t>(payload.size()) + 12) + int32Bytes(code) + payload +
           check + end;
}

// Accepts one connection on loopback and lets a test write and read raw bytes.
class ScriptedServer {
public:
    // `receiveBuffer` > 0 makes the accepted socket's receive buffer that small.
    explicit ScriptedServer(int receiveBuffer = 0) : m_listener(4, receiveBuffer) {}
    ~ScriptedServer() { closeConnection(); }
    int port() const { return m_listener.port(); }

    // Returns false without touching the stored socket when nothing connects within the time-out.
    bool accept(int timeoutMs = 2000) {
        const int connection = m_listener.accept(std::chrono::milliseconds(timeoutMs));
        if (connection < 0) {
            return false;
        }
        m_conn = connection;
        return true;
    }

    // Repeats send until every byte is out, since send may take only part. MSG_NOSIGNAL turns a
    // closed peer into an error return instead of SIGPIPE.
    bool write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t r = ::send(m_conn, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (r <= 0) {
                return false;
            }
            done += static_cast<size_t>(r);
        }
        return true;
    }

    // MSG_OOB sends the byte as TCP urgent data.
    bool writeUrgent(char byte) { return ::send(m_conn, &byte, 1, MSG_OOB | MSG_NOSIGNAL) == 1; }

    // Reads exactly n bytes unless the deadline passes or the peer closes.
    std::string read(size_t n, int timeoutMs = 3000) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // Each recv asks for at most what is still missing, so bytes past `n` stay in the socket
        // for the next read. The single deadline bounds the whole read, not each chunk.
        std::vector<char> chunk(1 << 16);
        while (out.size() < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
            pollfd p{m_conn, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) {
                break;
            }
            ssize_t r = ::recv(m_conn, chunk.data(), std::min(chunk.size(), n - out.size()), 0);
            if (r <= 0) {
                break;
            }
            out.append(chunk.data(), static_cast<size_t>(r));
        }
        return out;
    }

    // True when the peer closed its side (reads end of stream) within the time-out.
    bool peerClosed(int timeoutMs = 2000) {
        pollfd p{m_conn, POLLIN, 0};
        char c;
        return ::poll(&p, 1, timeoutMs) == 1 && ::recv(m_conn, &c, 1, 0) == 0;
    }

    // Resetting to -1 makes repeat calls, including the destructor's, do nothing.
    void closeConnection() {
        if (m_conn >= 0) {
            ::close(m_conn);
            m_conn = -1;
        }
    }

private:
    test_support::LoopbackListener m_listener;
    int m_conn = -1;
};

struct ReceivedFrame {
    int socketFd;
    int32_t code;
    std::string payload;
};

// Records every frame the receive thread hands over.
class RecordingClient : public RobotCommunicationClient {
public:
    // Runs before this class's members are destroyed, so both calls end while the mutex, vectors
    // and hook the overrides use still exist.
    ~RecordingClient() override {
        stopHeartbeatThread();
        disconnectRobotServer();
    }

    // False when fewer than `count` frames arrived before the time-out.
    bool waitForFrames(size_t count, int timeoutMs = 3000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames.size() >= count; });
    }
    // The first frame with `code`, waiting for it if need be.
    std::optional<ReceivedFrame> waitForCode(int32_t code, int timeoutMs = 3000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<ReceivedFrame> found;
        m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            for (const auto& f : m_frames) {
                if (f.code == code) {
                    found = f;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::vector<ReceivedFrame> frames() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames;
    }
    std::vector<int> handlerLengths() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lengths;
    }
    int disconnectCalls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_disconnectCalls;
    }
    int heartbeatCalls() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_heartbeatCalls;
    }
    void setHeartbeatResult(int result) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heartbeatResult = result;
    }
    bool waitForDisconnectProcess(int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_disconnectCalls > 0; });
    }
    int socket() const { return currentSocket(); }
    // Runs on the receive thread after each frame is recorded; set it before frames arrive.
    void setFrameHook(std::function<void(int32_t code)> hook) { m_frameHook = std::move(hook); }

protected:
    // The first four bytes of `frame` are the code in host byte order, and `length` includes them,
    // so the payload is the `length - 4` bytes that follow.
    void responseProcess(int socketFd, const char* frame, int length) override {
        int32_t code = 0;
        std::memcpy(&code, frame, 4);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lengths.push_back(length);
            m_frames.push_back({socketFd, code, std::string(frame + 4, static_cast<size_t>(length - 4))});
            m_cond.notify_all();
        }
        // Called after the lock is released, so the hook may call frames() or other locking
        // members without deadlocking on the non-recursive mutex.
        if (m_frameHook) {
            m_frameHook(code);
        }
    }
    // Wakes waitForDisconnectProcess.
    void disconnectProcess() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_disconnectCalls;
        m_cond.notify_all();
    }
    // Returns whatever setHeartbeatResult last set, 0 until then.
    int heartbeatService() override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_heartbeatCalls;
        return m_heartbeatResult;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<ReceivedFrame> m_frames;
    std::vector<int> m_lengths;
    int m_disconnectCalls = 0;
    int m_heartbeatCalls = 0;
    int m_heartbeatResult = 0;
    std::function<void(int32_t)> m_frameHook;
};

// Connects `client` to `server` on loopback and accepts the connection.
inline bool connectToServer(RobotCommunicationClient& client, ScriptedServer& server) {
    client.setServerIP("127.0.0.1");
    client.setServerPort(server.port());
    // accept runs only when connectRobotServer returned 0; a TCP connect completes from the listen
    // queue before accept, so the order cannot block.
    return client.connectRobotServer() == 0 && server.accept();
}

using LogCapture = test_support::LogCapture;

using Gate = test_support::Gate;

}  // namespace transport_test
