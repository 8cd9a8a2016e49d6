/*
 * Hands robot events to a registered callback on a dedicated thread. queue() pushes under m_mutex
 * and wakes that thread, and deliverUntilStopped() pops one event at a time, drops every lock and
 * calls whatever callback is current. Separate mutexes let setCallback run without waiting on the
 * queue.
 */
#include "core/RobotEventDelivery.h"

#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

RobotEventDelivery::RobotEventDelivery(RobotEventQueue::Limits limits, RobotEventQueue::Limits lossReserve)
    : m_queue(limits, lossReserve) {}

RobotEventDelivery::~RobotEventDelivery() { stop(); }

void RobotEventDelivery::start(void* (*entry)(void*), void* argument) {
    m_thread = std::thread(entry, argument);
}

void RobotEventDelivery::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under m_mutex so the loop cannot test its predicate, miss this flag and then sleep
        // through the notify.
        m_stop = true;
    }
    m_queued.notify_all();
    // A second call, or one before start(), finds the thread not joinable and only sets the flag.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void RobotEventDelivery::setCallback(Callback callback, void* userData) {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callback = callback;
    m_userData = userData;
}

bool RobotEventDelivery::hasCallback() const {
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    return m_callback != nullptr;
}

RobotEventDelivery::Queued RobotEventDelivery::queue(const RobotEventInfo& event, bool essential) {
    Queued queued{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Count and bytes are read under the same lock as the push, so they describe the queue
        // right after this event.
        queued.result = m_queue.push(event, essential);
        queued.count = m_queue.count();
        queued.bytes = m_queue.bytes();
    }
    // Only a queued event wakes the thread; a dropped one leaves nothing new to deliver.
    if (queued.result == RobotEventQueue::PushResult::Queued) {
        m_queued.notify_one();
    }
    return queued;
}

size_t RobotEventDelivery::pendingCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.count();
}

size_t RobotEventDelivery::pendingBytes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.bytes();
}

uint64_t RobotEventDelivery::droppedCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.dropped();
}

void RobotEventDelivery::deliverUntilStopped() {
    const RobotEventQueue::Limits& limits = m_queue.limits();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        // Stop wins over pending events: whatever is still queued is left undelivered.
        if (m_stop) {
            return;
        }
        RobotEventInfo event;
        m_queue.pop(event);
        // A burst of drops ends once the callback has caught up with half the queue.
        uint64_t droppedInBurst = 0;
        // Example: with limits.count 100 and 30 drops since the last report, the warning waits
        // until a pop leaves at most 50 events and at most half the byte limit, then reports 30
        // and marks them as reported.
        if (m_queue.dropped() > m_droppedBeforeBurst && m_queue.count() <= limits.count / 2 &&
            m_queue.bytes() <= limits.bytes / 2) {
            droppedInBurst = m_queue.dropped() - m_droppedBeforeBurst;
            m_droppedBeforeBurst = m_queue.dropped();
        }
        lock.unlock();
        if (droppedInBurst > 0) {
            robotLog(RobotLogWarning,
                     "sdk log: Robot event callback fell behind: %llu events dropped from the full queue of %d.",
                     static_cast<unsigned long long>(droppedInBurst), static_cast<int>(limits.count));
        }
        Callback callback = nullptr;
        void* userData = nullptr;
        {
            // Copied under its own mutex so setCallback can replace it while a call runs; this
            // event still goes to the copy.
            std::lock_guard<std::mutex> callbackLock(m_callbackMutex);
            callback = m_callback;
            userData = m_userData;
        }
        if (callback != nullptr) {
            try {
                callback(&event, userData);
            } catch (...) {
                // A callback that throws loses its event, not the process.
                robotLog(RobotLogError, "sdk log: The robot event callback threw on event type %d.", event.eventType);
            }
        }
        lock.lock();
    }
}

}  // namespace verivovarov7::detail
