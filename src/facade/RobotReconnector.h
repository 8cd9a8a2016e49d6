#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "verivovarov7/ServiceInterface.h"

// Brings a lost robot connection back: after each loss reported while armed it
// runs attempts on a thread of its own, the first at once, then after delays
// growing from the first delay by the growth factor up to the cap, until one
// succeeds or the reconnecting is disarmed. Every attempt is logged (number,
// delay taken before it, result) and reported.
//
// What an attempt does (log in, restore pushes, handshake) is the owner's; it
// reads `aborted` between its steps and, when set, leaves nothing connected.
// The thread starts at the first loss and is joined by stop() or the destructor.
namespace verivovarov7::detail {

class RobotReconnector {
public:
    using Settings = ServiceInterface::ReconnectSettings;
    using Attempt = ServiceInterface::ReconnectAttempt;
    using Clock = std::chrono::steady_clock;

    struct Hooks {
        // One attempt; 0 when the robot is back.
        std::function<int(const std::atomic<bool>& aborted)> attempt;
        // Whether the robot is connected already (a loss reported late ends at once).
        std::function<bool()> connected;
        // Told of every attempt after it ended; must not wait.
        std::function<void(const Attempt&)> report;
    };

    // Attempts kept in the log, newest last.
    static constexpr size_t kAttemptLogCapacity = 256;

    explicit RobotReconnector(Hooks hooks);
    ~RobotReconnector();
    RobotReconnector(const RobotReconnector&) = delete;
    RobotReconnector& operator=(const RobotReconnector&) = delete;

    // 10002 for a negative delay, a cap below the first delay or a growth below 1.
    int setSettings(const Settings& settings);
    Settings settings() const;

    // A session now exists that is worth restoring (after a log-in).
    void arm();
    // No more restoring: a pending or running reconnecting ends. True when it
    // was reconnecting. An attempt still running sees the abort and closes what
    // it opened.
    bool disarm();
    // True when no attempt runs any more by `deadline`.
    bool attemptEndedBy(Clock::time_point deadline);
    // The connection was lost: starts reconnecting when enabled and armed.
    void connectionLost();
    // True from a loss (while armed and enabled: from the moment the connection
    // is down) until an attempt succeeds or reconnecting is disarmed.
    bool reconnecting() const;
    // Waits until reconnecting() is false or `deadline`; true when it ended by then.
    bool reconnectingEndedBy(Clock::time_point deadline);
    std::vector<Attempt> attemptLog() const;

    // Ends the thread: with `deadline` only asks it to end and tells whether it
    // ended by then; join() waits for it.
    bool stopBy(Clock::time_point deadline);
    void join();

private:
    void run();
    std::chrono::milliseconds delayBefore(int attemptNumber) const;
    // Mirrors, for the attempt, whether its reconnecting was given up; m_mutex held.
    void updateAborted();
    bool reconnectingLocked() const;

    Hooks m_hooks;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Settings m_settings;        // guarded by m_mutex, as are the flags and the log below
    bool m_armed = false;
    bool m_lossPending = false;
    bool m_restoring = false;   // an episode of attempts runs
    bool m_inAttempt = false;
    bool m_stop = false;
    bool m_finished = false;    // the thread has left its loop
    std::deque<Attempt> m_log;
    std::atomic<bool> m_aborted{true};
    std::thread m_thread;
    std::mutex m_joinMutex;
};

}  // namespace verivovarov7::detail
