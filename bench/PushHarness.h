// The harness of the push CPU programs: the simulator program (robot-sim) as
// a child process pushing at a given rate, and this process's CPU time.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "verivovarov7/verivovarov7.h"

extern char** environ;

namespace push_harness {

inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline std::string defaultSimulatorPath() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../sim/robot-sim";
}

// The simulator process, started with its push rate; stopped on destruction.
class SimulatorProcess {
public:
    bool start(const std::string& path, double pushRateHz) {
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string rate = std::to_string(pushRateHz);
        std::vector<char*> argv = {const_cast<char*>(path.c_str()), const_cast<char*>("--port"),
                                   const_cast<char*>("0"), const_cast<char*>("--push-rate"),
                                   const_cast<char*>(rate.c_str()), nullptr};
        const int spawned = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            m_pid = -1;
            return false;
        }
        FILE* stream = fdopen(out[0], "r");
        char line[256] = {};
        const bool ready = stream != nullptr && fgets(line, sizeof(line), stream) != nullptr &&
                           std::sscanf(line, "listening 127.0.0.1:%d", &m_port) == 1;
        if (stream != nullptr) {
            fclose(stream);
        }
        return ready;
    }
    int port() const { return m_port; }
    ~SimulatorProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// `count` contexts (every one the process may have, by default), logged in to
// the simulator at `port`, each with `callback` on its joint-status pushes
// (null: pushes stay off). Empty, after a line on standard error, when one
// cannot log in.
inline std::vector<RSHD> logInEveryContext(int port, RS_REALTIME_JOINT_STATUS_CALLBACK callback,
                                           int count = RS_MAX_CONTEXTS) {
    std::vector<RSHD> handles;
    for (int i = 0; i < count; ++i) {
        RSHD handle = 0;
        if (rs_create_context(&handle) != 0 || rs_login(handle, "127.0.0.1", port) != 0 ||
            (callback != nullptr && rs_setcallback_realtime_joint_status(handle, callback, nullptr) != 0)) {
            std::fprintf(stderr, "context %d could not log in\n", i);
            return {};
        }
        handles.push_back(handle);
    }
    return handles;
}

}  // namespace push_harness
