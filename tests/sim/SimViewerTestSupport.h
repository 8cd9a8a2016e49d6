#pragma once

// Helpers for the viewer tests: numbers out of the viewer's JSON, a logged-in
// client with joint limits, a child process with pipes to its standard input
// and output, and a listener of the viewer's stream.

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/RobotControlServices.h"
#include "motion/RobotMoveService.h"
#include "support/PollUntil.h"

using namespace verivovarov7::detail;

extern char** environ;

namespace viewer_test {

// The numbers of the JSON array that follows `key` (e.g. "\"joints\":"); empty when absent.
inline std::vector<double> numbersAfter(const std::string& json, const std::string& key) {
    std::vector<double> out;
    size_t at = json.find(key);
    if (at == std::string::npos) return out;
    at = json.find('[', at + key.size());
    const size_t end = json.find(']', at);
    if (at == std::string::npos || end == std::string::npos) return out;
    const char* p = json.c_str() + at + 1;
    const char* stop = json.c_str() + end;
    while (p < stop) {
        char* next = nullptr;
        const double value = std::strtod(p, &next);
        if (next == p) break;
        out.push_back(value);
        p = next;
        while (p < stop && (*p == ',' || *p == ' ')) ++p;
    }
    return out;
}

// The number that follows `key` (e.g. "\"width\":"); NaN when absent.
inline double numberAfter(const std::string& json, const std::string& key) {
    const size_t at = json.find(key);
    if (at == std::string::npos) return std::nan("");
    const char* start = json.c_str() + at + key.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? std::nan("") : value;
}

// Logs `core` in to the simulator on `port` and sets the shared profile's
// joint speed (rad/s) and acceleration (rad/s^2) limits for every joint.
inline int loginWithJointLimits(RobotControlServices& core, int port, double speed, double acceleration) {
    movri_robot_namespace::RobotType type{};
    movri_robot_namespace::RobotDhPara dh{};
    const int result = core.loginService("127.0.0.1", port, "viewer", "test", type, dh);
    if (result != 0) return result;
    RobotMoveService::initMoveProfile();
    movri_robot_namespace::JointVelcAccParam speeds{}, accelerations{};
    for (int i = 0; i < 6; ++i) {
        speeds.jointPara[i] = speed;
        accelerations.jointPara[i] = acceleration;
    }
    RobotMoveService::setMoveJointMaxVelc(speeds);
    return RobotMoveService::setMoveJointMaxAcc(accelerations);
}

// A program with its standard output (and optionally input) on pipes; killed when destroyed.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> args, bool withInput = false) {
        int outPipe[2], inPipe[2] = {-1, -1};
        if (::pipe2(outPipe, O_CLOEXEC) != 0) return;
        if (withInput && ::pipe2(inPipe, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        if (withInput) posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(outPipe[1]);
        m_out = outPipe[0];
        if (withInput) {
            ::close(inPipe[0]);
            m_in = inPipe[1];
        }
    }
    ~ChildProcess() {
        if (m_in >= 0) ::close(m_in);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) ::close(m_out);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }

    // The next line of its output (without the newline), or nothing on time-out or end.
    std::optional<std::string> line(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const size_t end = m_buffer.find('\n');
            if (end != std::string::npos) {
                std::string text = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return text;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{m_out, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) != 1) return std::nullopt;
            char chunk[4096];
            const ssize_t n = ::read(m_out, chunk, sizeof(chunk));
            if (n <= 0) return std::nullopt;
            m_buffer.append(chunk, static_cast<size_t>(n));
        }
    }

    bool send(const std::string& text) {
        const std::string withNewline = text + "\n";
        return ::write(m_in, withNewline.data(), withNewline.size()) == static_cast<ssize_t>(withNewline.size());
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_in = -1;
    std::string m_buffer;
};

// Reads a page's stream on a thread of its own, keeping each message and when it came.
class StreamReader {
public:
    explicit StreamReader(int port) : m_client("127.0.0.1", port) {
        m_client.set_read_timeout(5, 0);
        m_thread = std::thread([this] {
            auto result = m_client.Get("/events", [this](const char* data, size_t length) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_pending.append(data, length);
                for (size_t end; (end = m_pending.find("\n\n")) != std::string::npos;) {
                    const std::string message = m_pending.substr(0, end);
                    m_pending.erase(0, end + 2);
                    if (message.rfind("data: ", 0) == 0) m_messages.push_back(message.substr(6));
                }
                return !m_leaving.load();
            });
            m_status = result ? result->status : -1;
            m_ended = true;
        });
    }
    ~StreamReader() {
        m_leaving = true;
        m_client.stop();
        m_thread.join();
    }
    std::vector<std::string> messages() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    size_t count() const { return messages().size(); }
    bool waitForCount(size_t n, std::chrono::milliseconds timeout) const {
        return test_support::pollUntil([&] { return count() >= n; }, timeout);
    }
    // The message numbered `seq`, once it came; empty when it did not.
    std::string withSeq(uint64_t seq, std::chrono::milliseconds timeout) const {
        const std::string head = "{\"seq\":" + std::to_string(seq) + ",";
        std::string found;
        test_support::pollUntil(
            [&] {
                for (const std::string& m : messages()) {
                    if (m.rfind(head, 0) == 0) {
                        found = m;
                        return true;
                    }
                }
                return false;
            },
            timeout);
        return found;
    }
    bool ended() const { return m_ended; }
    int status() const { return m_status; }

private:
    httplib::Client m_client;
    mutable std::mutex m_mutex;
    std::string m_pending;
    std::vector<std::string> m_messages;
    std::atomic<bool> m_leaving{false};
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_status{0};
    std::thread m_thread;
};

}  // namespace viewer_test
