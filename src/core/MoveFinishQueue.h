#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

#include "protocol/RobotStatusTypes.h"

// The motion-ending events of one robot, queued by the receive threads for
// the blocking moves that wait on them.
//
// Everything is read and changed through a Hold, which keeps the queue locked
// for as long as it lives: a blocking move checks, waits and takes its event
// under one Hold, so an event queued in between is never missed. State that
// the waiters share beside the queue (whose turn it is) is guarded by the
// same Hold.
namespace verivovarov7::detail {

class MoveFinishQueue {
public:
    // A blocking move reads only the front of the queue, so events beyond this
    // many, which no wait can see, are not kept.
    static constexpr size_t kCapacity = 64;

    // Tells Hold that the caller already locked mutex() itself.
    struct AlreadyLocked {};

    class Hold {
    public:
        explicit Hold(MoveFinishQueue& queue) : m_queue(queue), m_lock(queue.m_mutex) {}
        // Leaves the caller's lock held when it ends.
        Hold(MoveFinishQueue& queue, AlreadyLocked)
            : m_queue(queue), m_lock(queue.m_mutex, std::adopt_lock), m_callerLocked(true) {}
        ~Hold() {
            if (m_callerLocked) m_lock.release();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        // The oldest event, or 1000 (RobotEventNone) when the queue is empty.
        movri_robot_namespace::RobotEventType front() const;
        // Removes the oldest event; nothing when empty.
        void popFront();
        void clear() { m_queue.m_events.clear(); }
        // Appends an event (kept up to kCapacity).
        void push(movri_robot_namespace::RobotEventType type);
        // Wakes every waiter to check its condition again (the shared state changed).
        void wakeWaiters() { m_queue.m_changed.notify_all(); }

        // Waits, releasing the queue meanwhile, until `done()` holds. No
        // deadline: the callers' conditions include the loss of the connection,
        // which always wakes them (MoveFinishQueue::wakeAll).
        template <typename Done>
        void waitUntil(Done done) {
            m_queue.m_changed.wait(m_lock, done);
        }
        // As waitUntil for at most `slice`; false when `done()` still fails then.
        template <typename Done>
        bool waitFor(std::chrono::milliseconds slice, Done done) {
            return m_queue.m_changed.wait_for(m_lock, slice, done);
        }
        // Lets the queue go for the caller's own work and takes it again.
        void release() { m_lock.unlock(); }
        void retake() { m_lock.lock(); }

    private:
        MoveFinishQueue& m_queue;
        std::unique_lock<std::mutex> m_lock;
        bool m_callerLocked = false;
    };

    // Receive thread: queues a motion-ending event and wakes the waiters.
    void post(movri_robot_namespace::RobotEventType type);
    // Wakes every waiter without an event (the connection is gone; each waiter
    // sees that through its own check).
    void wakeAll();

    // For callers written against the raw pair of the control core.
    std::mutex& mutex() { return m_mutex; }
    std::condition_variable& changed() { return m_changed; }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<movri_robot_namespace::RobotEventType> m_events;  // guarded by m_mutex
};

}  // namespace verivovarov7::detail
