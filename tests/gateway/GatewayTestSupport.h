/*
 * Broker writes the password file and ACL and picks its port in the constructor, then writes the
 * Mosquitto configuration and spawns the process through Program in start(). Because the port is
 * kept, stop() followed by start() brings the broker back on the same address. Program owns one
 * child process and reaps it when killed or destroyed. Client's connect() starts libmosquitto's
 * network thread. Its callbacks share the CONNACK code and the recorded messages with the test's
 * thread under one mutex, and a condition variable wakes whoever waits in connect() or waitFor().
 */
#pragma once

// What the gateway's tests start and stop themselves: a Mosquitto broker on a
// free loopback port with a generated password file and ACL, the robot-gateway
// program with a generated configuration, and an MQTT client that records what
// it receives.

#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/PollUntil.h"

// Passed to posix_spawn so each child inherits the test's environment.
extern char** environ;

namespace gateway_test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Program spawns by path with posix_spawn, which does not search PATH, so the broker is named by
// its full path.
inline const char* kMosquitto = "/usr/sbin/mosquitto";
inline const char* kMosquittoPasswd = "/usr/bin/mosquitto_passwd";

// A port nobody listens on right now (the kernel's pick for a socket bound to port 0).
inline int freePort() {
    // Returns 0 when the bind or the lookup fails. The socket is closed before returning, so the
    // port is only chosen, not held.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// True when something on the loopback address takes a TCP connection on `port`. The connect blocks
// and the socket is closed at once. Broker::start() polls this to learn that Mosquitto is
// listening.
inline bool acceptsConnections(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// Replaces the file's content. A failure to open is not reported.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Returns the whole file as one string, which is empty when the file cannot be opened.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A program whose standard output and error go to a file; killed when destroyed.
class Program {
public:
    // Descriptor 1 is opened on `output` in append mode and 2 is duplicated onto it, so both
    // streams land in one file and a restart adds to the same log. argv points into `args`, which
    // stays alive until posix_spawn returns. On spawn failure m_pid is -1, so running() is false
    // and kill() does nothing.
    Program(std::vector<std::string> args, const std::filesystem::path& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() { kill(SIGKILL); }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // waitpid with WNOHANG returns 0 only while the child is alive. Once the child has ended, this
    // call also reaps it.
    bool running() const { return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }
    pid_t pid() const { return m_pid; }
    // Sends `signal` and waits (at most `timeout`) for the end; the exit status, or nothing.
    std::optional<int> kill(int signal, std::chrono::milliseconds timeout = 10s) {
        if (m_pid <= 0) return std::nullopt;
        ::kill(m_pid, signal);
        int status = 0;
        // Polls waitpid every 10 ms. An ended child yields its raw wait status, to be read with
        // WIFEXITED and the like. If the timeout passes, SIGKILL and a blocking wait still reap
        // the child, but nothing is returned.
        const bool ended =
            test_support::pollUntil([&] { return ::waitpid(m_pid, &status, WNOHANG) != 0; }, timeout, 10ms);
        if (!ended) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        // m_pid is cleared either way, so a second kill(), including the destructor's, is a no-op.
        m_pid = -1;
        return ended ? std::optional<int>(status) : std::nullopt;
    }

private:
    pid_t m_pid = -1;
};

// One broker account. Its name and password go to the password file, and its ACL lines go under a
// `user` line in the ACL.
struct BrokerUser {
    std::string name;
    std::string password;
    std::string acl;  // its ACL lines ("topic read vv7/#", ...)
};

// Mosquitto on a free loopback port, with a password file and ACL, without persistence.
class Broker {
public:
    // The first user's mosquitto_passwd call gets -c, which creates the password file, and each
    // later call adds to it. m_ok turns false at the first failing call, and through the
    // short-circuit of && no later call runs. With no users, no password file is written.
    Broker(std::filesystem::path dir, const std::vector<BrokerUser>& users) : m_dir(std::move(dir)) {
        std::string acl;
        bool first = true;
        for (const BrokerUser& user : users) {
            const std::string command = std::string(kMosquittoPasswd) + " -b " + (first ? "-c " : "") + "'" +
                                        (m_dir / "passwords").string() + "' '" + user.name + "' '" + user.password +
                                        "' >/dev/null 2>&1";
            m_ok = m_ok && std::system(command.c_str()) == 0;
            first = false;
            // For user "dashboard" with acl "topic read vv7/#" this appends "user dashboard\ntopic
            // read vv7/#\n".
            acl += "user " + user.name + "\n" + user.acl + "\n";
        }
        writeFile(m_dir / "acl", acl);
        // Started as root, Mosquitto reads its files as the user "mosquitto".
        namespace fs = std::filesystem;
        // Sets the directory to 0755 and the two files to 0644.
        fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        for (const char* file : {"passwords", "acl"}) {
            fs::permissions(m_dir / file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                              fs::perms::others_read);
        }
        // Chosen once here and kept, so each start() listens on the same port.
        m_port = freePort();
    }
    ~Broker() { stop(); }

    int port() const { return m_port; }
    // Also serve MQTT over WebSockets (for browsers) on another free port; before start().
    int addWebSockets() { return m_webSocketsPort = freePort(); }
    bool setUp() const { return m_ok; }

    // Rewrites the configuration each time, so addWebSockets() takes effect at the next start.
    // Polls every 20 ms for up to 10 s and ends early if Mosquitto exits. Returns true only once
    // the broker takes connections on the MQTT port; a process still not listening is left running
    // until stop().
    bool start() {
        const std::string webSockets =
            m_webSocketsPort > 0 ? "listener " + std::to_string(m_webSocketsPort) + " 127.0.0.1\nprotocol websockets\n"
                                 : "";
        writeFile(m_dir / "mosquitto.conf", "listener " + std::to_string(m_port) + " 127.0.0.1\n" +
                                                webSockets + "allow_anonymous false\npassword_file " +
                                                (m_dir / "passwords").string() + "\nacl_file " +
                                                (m_dir / "acl").string() + "\npersistence false\n");
        m_program = std::make_unique<Program>(
            std::vector<std::string>{kMosquitto, "-c", (m_dir / "mosquitto.conf").string()},
            m_dir / "mosquitto.log");
        bool accepting = false;
        test_support::pollUntil(
            [&] { return (accepting = acceptsConnections(m_port)) || !m_program->running(); }, 10s, 20ms);
        return accepting;
    }
    // Sends SIGTERM with kill()'s 10 s wait, then SIGKILL if needed. A second call does nothing.
    void stop() {
        if (m_program) m_program->kill(SIGTERM);
        m_program.reset();
    }
    // Holds the output of every start, since Program appends.
    std::string log() const { return readFile(m_dir / "mosquitto.log"); }
    pid_t pid() const { return m_program ? m_program->pid() : -1; }

private:
    std::filesystem::path m_dir;
    bool m_ok = true;
    int m_port = 0;
    int m_webSocketsPort = 0;
    std::unique_ptr<Program> m_program;
};

struct Received {
    std::string topic;
    std::string payload;
    bool retained = false;
    // Steady-clock time at which the message callback ran on libmosquitto's thread.
    Clock::time_point at;
};

// An MQTT client of the test (libmosquitto's own thread), recording every message.
class Client {
public:
    // Uses a clean session and passes `this` as the callbacks' user data, so the Client must
    // outlive the network thread. Both callbacks run on that thread, take m_mutex before touching
    // state, then wake waiters.
    Client(const std::string& id, const std::string& user, const std::string& password) {
        m_mosq = mosquitto_new(id.c_str(), true, this);
        mosquitto_username_pw_set(m_mosq, user.c_str(), password.c_str());
        mosquitto_connect_callback_set(m_mosq, [](mosquitto*, void* self, int rc) {
            auto& client = *static_cast<Client*>(self);
            std::lock_guard<std::mutex> lock(client.m_mutex);
            client.m_connack = rc;
            client.m_changed.notify_all();
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto& client = *static_cast<Client*>(self);
            std::lock_guard<std::mutex> lock(client.m_mutex);
            // The payload is built from its pointer and length, so binary or empty payloads are
            // kept intact.
            client.m_received.push_back({m->topic, std::string(static_cast<const char*>(m->payload),
                                                               static_cast<size_t>(m->payloadlen)),
                                         m->retain, Clock::now()});
            client.m_changed.notify_all();
        });
    }
    // The loop thread is stopped before destroy, so no callback reaches a freed Client. `true`
    // forces the stop even without a clean disconnect.
    ~Client() {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, true);
        mosquitto_destroy(m_mosq);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Connects and waits for the broker's answer: 0 when accepted.
    int connect(int port, const std::string& subscription = "") {
        // Returns -1 when the TCP connection fails or no CONNACK comes within 5 s. Otherwise it
        // returns the CONNACK code, which is nonzero when the broker refuses, for a wrong password
        // say. Keepalive is 30 s. The subscription, at QoS 1, is sent only once the broker has
        // accepted.
        if (mosquitto_connect(m_mosq, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS) return -1;
        mosquitto_loop_start(m_mosq);
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_changed.wait_for(lock, 5s, [this] { return m_connack >= 0; })) return -1;
        if (m_connack == 0 && !subscription.empty()) mosquitto_subscribe(m_mosq, nullptr, subscription.c_str(), 1);
        return m_connack;
    }
    // Never retained. True only means libmosquitto took the message, not that the broker or its
    // ACL accepted it.
    bool publish(const std::string& topic, const std::string& payload, int qos = 1) {
        return mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                                 qos, false) == MOSQ_ERR_SUCCESS;
    }
    // Returns a copy, so callers read it without holding the lock.
    std::vector<Received> received() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }
    // Matches the exact topic and keeps arrival order.
    std::vector<Received> on(const std::string& topic) const {
        std::vector<Received> out;
        for (const Received& r : received()) {
            if (r.topic == topic) out.push_back(r);
        }
        return out;
    }
    // Waits until a message on `topic` satisfies `matches`; returns it.
    std::optional<Received> waitFor(const std::string& topic, const std::function<bool(const std::string&)>& matches,
                                    std::chrono::milliseconds timeout = 10s) const {
        // The predicate is checked before the first wait, so messages recorded even before the
        // call count. The first match in arrival order is returned, and nothing once the timeout
        // passes. `matches` runs with the mutex held.
        std::unique_lock<std::mutex> lock(m_mutex);
        std::optional<Received> found;
        m_changed.wait_for(lock, timeout, [&] {
            for (const Received& r : m_received) {
                if (r.topic == topic && matches(r.payload)) {
                    found = r;
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    std::optional<Received> waitForPayload(const std::string& topic, const std::string& payload,
                                           std::chrono::milliseconds timeout = 10s) const {
        return waitFor(topic, [&payload](const std::string& p) { return p == payload; }, timeout);
    }
    // Lets a later waitFor() see only what arrives afterwards.
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.clear();
    }

private:
    mosquitto* m_mosq = nullptr;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Stays -1 until the connect callback stores the broker's code.
    int m_connack = -1;
    std::vector<Received> m_received;
};

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace gateway_test
