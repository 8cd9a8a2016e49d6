/*
 * Runs reconnect episodes on one lazily started thread. connectionLost() sets m_lossPending and
 * wakes run(), which makes numbered attempts with growing delays until one returns RcSuccess or
 * the reconnecting is abandoned by disarm(), a disabling or stopBy(). The flags live under
 * m_mutex, and each change to them notifies m_changed, which every wait shares. m_aborted mirrors
 * the abandon condition for the attempt, which runs without the lock.
 */
#include "facade/RobotReconnector.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "verivovarov7/RobotErrorCode.h"
#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

RobotReconnector::RobotReconnector(Hooks hooks) : m_hooks(std::move(hooks)) {}

RobotReconnector::~RobotReconnector() {
    // An immediate stop tells a running attempt to give up, and join() then waits for the thread.
    stopBy(Clock::now());
    join();
}

int RobotReconnector::setSettings(const Settings& settings) {
    // Written as !(growth >= 1.0) so that a NaN growth is rejected too.
    if (settings.firstDelay.count() < 0 || settings.maxDelay < settings.firstDelay || !(settings.growth >= 1.0)) {
        return RcBadParameter;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_settings = settings;
    if (!settings.enabled) {
        // A loss not yet picked up by the thread is forgotten; an episode already running sees the
        // disabling through abandoned() and ends.
        m_lossPending = false;
    }
    updateAborted();
    m_changed.notify_all();
    return RcSuccess;
}

RobotReconnector::Settings RobotReconnector::settings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void RobotReconnector::arm() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_armed = true;
    updateAborted();
}

bool RobotReconnector::disarm() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Read before the flags are cleared, so the caller learns whether a reconnecting was pending
    // or running.
    const bool wasReconnecting = m_lossPending || m_restoring;
    m_armed = false;
    m_lossPending = false;
    updateAborted();
    m_changed.notify_all();
    return wasReconnecting;
}

bool RobotReconnector::attemptEndedBy(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_until(lock, deadline, [this] { return !m_inAttempt; });
}

void RobotReconnector::connectionLost() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_settings.enabled || !m_armed || m_stop) {
        return;
    }
    m_lossPending = true;
    // The thread is created only at the first loss; later losses just wake it. If it cannot start,
    // the loss is cleared so that reconnecting() does not stay true.
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread(&RobotReconnector::run, this);
        } catch (const std::exception& error) {
            robotLog(RobotLogError, "sdk log: The reconnecting thread cannot start (%s); the robot stays disconnected.",
                     error.what());
            m_lossPending = false;
            return;
        }
    }
    m_changed.notify_all();
}

bool RobotReconnector::reconnecting() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return reconnectingLocked();
}

bool RobotReconnector::reconnectingLocked() const {
    // Given up means over at once, though the thread may not have woken yet.
    if ((m_lossPending || m_restoring) && !m_aborted.load()) {
        return true;
    }
    // A lost connection that will be restored counts from the moment it is
    // lost, before the loss has reached connectionLost().
    return m_armed && m_settings.enabled && !m_stop && !m_hooks.connected();
}

bool RobotReconnector::reconnectingEndedBy(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Every change of the flags, and the end of every attempt, notifies m_changed.
    return m_changed.wait_until(lock, deadline, [this] { return !reconnectingLocked(); });
}

std::vector<RobotReconnector::Attempt> RobotReconnector::attemptLog() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // One by one: a range copy out of the deque instantiates a standard-library
    // template returning the facade's record type, which the shared library
    // would export with ServiceInterface's symbols.
    std::vector<Attempt> log;
    log.reserve(m_log.size());
    for (const Attempt& attempt : m_log) {
        log.push_back(attempt);
    }
    return log;
}

bool RobotReconnector::stopBy(Clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop = true;
    updateAborted();
    m_changed.notify_all();
    // True at once when no thread was ever started; otherwise true only if run() has left its loop
    // by the deadline.
    return !m_thread.joinable() || m_changed.wait_until(lock, deadline, [this] { return m_finished; });
}

void RobotReconnector::join() {
    std::lock_guard<std::mutex> joinLock(m_joinMutex);
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Moved out under m_mutex and joined without it, since run() needs m_mutex to finish;
        // m_joinMutex keeps two callers from joining the same thread.
        thread = std::move(m_thread);
    }
    if (thread.joinable()) {
        thread.join();
    }
}

void RobotReconnector::updateAborted() {
    m_aborted.store(m_stop || !m_armed || !m_settings.enabled);
}

std::chrono::milliseconds RobotReconnector::delayBefore(int attemptNumber) const {
    if (attemptNumber <= 1) {
        return std::chrono::milliseconds(0);
    }
    // Example: firstDelay 500 ms and growth 2 give 0, 500, 1000 and 2000 ms before attempts 1 to
    // 4; with maxDelay 1500 the fourth waits only 1500. A power too large for a double becomes
    // infinity and is capped as well.
    const double grown = static_cast<double>(m_settings.firstDelay.count()) *
                         std::pow(m_settings.growth, static_cast<double>(attemptNumber - 2));
    const double cap = static_cast<double>(m_settings.maxDelay.count());
    return std::chrono::milliseconds(static_cast<int64_t>(std::min(grown, cap)));
}

void RobotReconnector::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto abandoned = [this] { return m_stop || !m_armed || !m_settings.enabled; };
    for (;;) {
        // No deadline: woken by a loss and by stopBy.
        m_changed.wait(lock, [this] { return m_stop || m_lossPending; });
        if (m_stop) {
            break;
        }
        // Cleared before the episode starts, so a loss reported during it starts another episode
        // after this one ends.
        m_lossPending = false;
        m_restoring = true;
        for (int number = 1; !abandoned(); ++number) {
            const std::chrono::milliseconds delay = delayBefore(number);
            // Ended early by a disarm, a disabling or a stop.
            if (m_changed.wait_until(lock, Clock::now() + delay, abandoned)) {
                break;
            }
            if (m_hooks.connected()) {
                break;  // a loss reported after the connection was already back
            }
            m_inAttempt = true;
            // Unlocked for the attempt so that disarm(), setSettings and the waits can proceed;
            // m_inAttempt lets attemptEndedBy() see when the attempt is over.
            lock.unlock();
            const int result = m_hooks.attempt(m_aborted);
            lock.lock();
            m_inAttempt = false;
            const Attempt entry{number, delay, result};
            m_log.push_back(entry);
            // The oldest entry goes once the log holds more than kAttemptLogCapacity entries.
            if (m_log.size() > kAttemptLogCapacity) {
                m_log.pop_front();
            }
            const bool back = result == RcSuccess;
            if (back) {
                // Cleared before the report, so reconnecting() is already false when the program
                // hears of the success.
                m_restoring = false;  // over before the program hears of it
            }
            m_changed.notify_all();
            lock.unlock();
            // Reported after the lock is released, so the hook does not run under m_mutex.
            m_hooks.report(entry);
            lock.lock();
            if (back) {
                break;
            }
        }
        m_restoring = false;
        m_changed.notify_all();
    }
    // Lets stopBy() see that the thread has finished even before it is joined.
    m_finished = true;
    m_changed.notify_all();
}

}  // namespace verivovarov7::detail
