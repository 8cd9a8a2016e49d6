#include "core/MoveFinishQueue.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

RobotEventType MoveFinishQueue::Hold::front() const {
    return m_queue.m_events.empty() ? RobotEventNone : m_queue.m_events.front();
}

void MoveFinishQueue::Hold::popFront() {
    if (!m_queue.m_events.empty()) m_queue.m_events.pop_front();
}

void MoveFinishQueue::Hold::push(RobotEventType type) {
    if (m_queue.m_events.size() < kCapacity) m_queue.m_events.push_back(type);
}

void MoveFinishQueue::post(RobotEventType type) {
    {
        Hold hold(*this);
        hold.push(type);
    }
    m_changed.notify_all();
}

void MoveFinishQueue::wakeAll() {
    // Taking the mutex orders the caller's change (the connection epoch) before
    // a waiter's next check.
    { std::lock_guard<std::mutex> lock(m_mutex); }
    m_changed.notify_all();
}

}  // namespace verivovarov7::detail
