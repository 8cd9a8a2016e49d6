// The simulator's scripted misbehaviour (SimScript.h) and the scheduler that
// runs delayed answers and events on their own thread.

#include "net/RobotSimulator.h"

#include <algorithm>

namespace robot_sim {

void RobotSimulator::addScript(SimScript script) {
    if (script.times <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.push_back(std::move(script));
}

std::optional<SimScript> RobotSimulator::takeScriptLocked(int32_t code) {
    auto it = std::find_if(m_scripts.begin(), m_scripts.end(), [code](const SimScript& s) { return s.code == code; });
    if (it == m_scripts.end()) {
        return std::nullopt;
    }
    SimScript step = *it;
    if (--it->times == 0) {
        m_scripts.erase(it);
    }
    return step;
}

std::vector<SimScript> RobotSimulator::pendingScripts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_scripts;
}

void RobotSimulator::clearScripts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.clear();
}

void RobotSimulator::schedule(std::chrono::milliseconds delay, std::function<void()> run) {
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        m_tasks.push_back({std::chrono::steady_clock::now() + delay, m_taskOrder++, std::move(run)});
    }
    m_taskCond.notify_all();
}

void RobotSimulator::schedulerLoop() {
    std::unique_lock<std::mutex> lock(m_taskMutex);
    for (;;) {
        {
            std::lock_guard<std::mutex> stateLock(m_mutex);
            if (m_stopping) return;
        }
        auto next = std::min_element(m_tasks.begin(), m_tasks.end(), [](const Task& a, const Task& b) {
            return a.due < b.due || (a.due == b.due && a.order < b.order);
        });
        if (next == m_tasks.end()) {
            // Woken by schedule() or stop(); the bound only guards against a lost wake-up.
            m_taskCond.wait_for(lock, std::chrono::milliseconds(200));
            continue;
        }
        if (next->due > std::chrono::steady_clock::now()) {
            // A copy: schedule() may grow m_tasks while this waits without the lock.
            const auto due = next->due;
            m_taskCond.wait_until(lock, due);
            continue;
        }
        auto run = std::move(next->run);
        m_tasks.erase(next);
        lock.unlock();
        run();
        lock.lock();
    }
}

}  // namespace robot_sim
