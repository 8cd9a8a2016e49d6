// The move-finish queue: arrival order up to its bound, 1000 for an empty
// queue, a post that wakes a waiting move, and a hold on a lock the caller
// took itself that leaves that lock held.

#include "core/MoveFinishQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

using namespace verivovarov7::detail;

namespace {

using namespace std::chrono_literals;
using movri_robot_namespace::RobotEventNone;
using movri_robot_namespace::RobotEventType;

// Casts a plain number to the event enum, so tests can push codes that have no named enumerator,
// such as 2001 onward.
RobotEventType eventType(int type) { return static_cast<RobotEventType>(type); }

TEST(MoveFinishQueue, KeepsTheFirst64EventsInArrivalOrder) {
    MoveFinishQueue queue;
    // Every read and write of the queue goes through a Hold.
    MoveFinishQueue::Hold hold(queue);
    // An empty queue reports RobotEventNone, and popFront on it removes nothing.
    EXPECT_EQ(hold.front(), RobotEventNone);
    hold.popFront();  // nothing to remove
    // Pushes six events beyond kCapacity. The literal 64 in the next loop pins kCapacity to that
    // value.
    for (int type = 2001; type < 2001 + static_cast<int>(MoveFinishQueue::kCapacity) + 6; ++type) {
        hold.push(eventType(type));
    }
    for (int type = 2001; type < 2001 + 64; ++type) {  // the bound is 64
        ASSERT_EQ(hold.front(), type);
        hold.popFront();
    }
    EXPECT_EQ(hold.front(), RobotEventNone) << "events beyond the bound are not kept";
    hold.push(eventType(22));
    // clear empties the queue, so front reports RobotEventNone again.
    hold.clear();
    EXPECT_EQ(hold.front(), RobotEventNone);
}

TEST(MoveFinishQueueConcurrency, APostWakesTheMoveWaitingForIt) {
    MoveFinishQueue queue;
    std::promise<void> waiting;
    auto ended = std::async(std::launch::async, [&] {
        MoveFinishQueue::Hold hold(queue);
        waiting.set_value();
        // waitFor rechecks the predicate under the hold. It returns false after 5000 ms if nothing
        // arrives, which makes the result 0.
        const bool arrived = hold.waitFor(5000ms, [&] { return hold.front() != RobotEventNone; });
        return arrived ? static_cast<int>(hold.front()) : 0;
    });
    // The post is made only after the waiter holds the queue. The predicate also accepts an event
    // that is already there when waitFor starts.
    waiting.get_future().wait();
    queue.post(eventType(22));
    EXPECT_EQ(ended.get(), 22);
}

TEST(MoveFinishQueueConcurrency, AHoldOnTheCallersLockLeavesItHeld) {
    MoveFinishQueue queue;
    // The test locks the queue's own mutex before building the Hold.
    std::unique_lock<std::mutex> callers(queue.mutex());
    {
        MoveFinishQueue::Hold hold(queue, MoveFinishQueue::AlreadyLocked{});
        hold.push(eventType(26));
    }
    // The try_lock runs on another thread, because calling try_lock on a std::mutex the same
    // thread already owns is undefined.
    const bool freeForOthers = std::async(std::launch::async, [&] {
                                   const bool locked = queue.mutex().try_lock();
                                   if (locked) queue.mutex().unlock();
                                   return locked;
                               }).get();
    EXPECT_FALSE(freeForOthers);
    callers.unlock();
    // The temporary Hold can lock the queue again once the caller unlocks, and it sees the event
    // pushed under the caller's lock.
    EXPECT_EQ(MoveFinishQueue::Hold(queue).front(), 26);
}

}  // namespace
