#pragma once

// A one-shot gate: threads wait at it until a test opens it. Every wait has a
// deadline, so a failing test ends instead of hanging.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace test_support {

class Gate {
public:
    void open() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cond.notify_all();
    }
    bool isOpen() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_open;
    }
    // True once the gate is open; false when it is still shut at `timeout`.
    bool waitOpen(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [this] { return m_open; });
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    bool m_open = false;
};

}  // namespace test_support
