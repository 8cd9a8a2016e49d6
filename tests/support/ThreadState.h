#pragma once

// What the kernel says of another thread of this process: whether it is
// asleep (blocked in a wait) and how often it has blocked so far. Lets a test
// wait until a caller on another thread is really waiting, where the library
// offers no sign of it.

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace test_support {

inline pid_t currentThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

struct ThreadSchedule {
    bool asleep = false;
    long blockedSoFar = -1;  // voluntary context switches
};

inline ThreadSchedule threadSchedule(pid_t tid) {
    ThreadSchedule schedule;
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("State:", 0) == 0) {
            // "State:\tS (sleeping)"
            const size_t code = line.find_first_not_of(" \t", 6);
            schedule.asleep = code != std::string::npos && line[code] == 'S';
        } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
            schedule.blockedSoFar = std::stol(line.substr(line.find(':') + 1));
        }
    }
    return schedule;
}

// Waits until thread `tid` sleeps after having blocked more than
// `blockedBefore` times; the schedule it saw then, or one with asleep false
// after `timeout`. The kernel offers no notification of this, so it looks
// every millisecond.
inline ThreadSchedule waitUntilAsleep(pid_t tid, long blockedBefore = -1,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const ThreadSchedule now = threadSchedule(tid);
        if (now.asleep && now.blockedSoFar > blockedBefore) {
            return now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ThreadSchedule{};
}

}  // namespace test_support
