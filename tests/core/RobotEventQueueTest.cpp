// The bounded robot-event queue: arrival order across both kinds, oldest
// ordinary events dropped first, bounds in count and bytes, kept events that
// overflow, the reserve for connection-loss events, and exact counters.

#include "core/RobotEventQueue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace verivovarov7::detail;

namespace {

using movri_robot_namespace::RobotEventInfo;
using Push = RobotEventQueue::PushResult;

// The text is textBytes copies of 't', so each event's byte size can be chosen.
RobotEventInfo eventOf(int type, int code, size_t textBytes = 4) {
    return RobotEventInfo{static_cast<movri_robot_namespace::RobotEventType>(type), code, std::string(textBytes, 't')};
}

// Pops until the queue reports empty; codes identify events, because types repeat.
std::vector<int> drainCodes(RobotEventQueue& queue) {
    std::vector<int> codes;
    RobotEventInfo event;
    while (queue.pop(event)) {
        codes.push_back(event.eventCode);
    }
    return codes;
}

// kept marks an event the queue may not drop to make room; expected is what push must return.
struct Step {
    int type;
    int code;
    bool kept;
    size_t textBytes;
    Push expected;
};

struct Case {
    const char* name;
    RobotEventQueue::Limits limits;
    std::vector<Step> steps;
    std::vector<int> delivered;  // event codes in delivery order
    uint64_t dropped;
};

// Count-bound trace: with room for 3, pushing 4 drops 2, the oldest ordinary one, and pushing kept
// 5 drops 3, leaving 1, 4, 5 and two drops.
TEST(RobotEventQueue, KeepsArrivalOrderAndDropsOnlyWhatTheBoundsDemand) {
    const size_t small = RobotEventQueue::eventBytes(eventOf(100, 0));
    const size_t big = RobotEventQueue::eventBytes(eventOf(100, 0, 1000));
    const Case cases[] = {
        {"within the bounds nothing is dropped",
         {4, 1 << 20},
         {{100, 1, false, 4, Push::Queued}, {22, 2, true, 4, Push::Queued}, {100, 3, false, 4, Push::Queued}},
         {1, 2, 3},
         0},
        {"count bound: the oldest ordinary event goes, kept ones stay in place",
         {3, 1 << 20},
         {{22, 1, true, 4, Push::Queued},
          {100, 2, false, 4, Push::Queued},
          {100, 3, false, 4, Push::Queued},
          {100, 4, false, 4, Push::Queued},
          {20, 5, true, 4, Push::Queued}},
         {1, 4, 5},
         2},
        {"byte bound: the oldest ordinary events go until the new one fits",
         {100, 3 * small + big},
         {{100, 1, false, 4, Push::Queued},
          {100, 2, false, 4, Push::Queued},
          {22, 3, true, 4, Push::Queued},
          {100, 4, false, 4, Push::Queued},
          {100, 5, false, 1000, Push::Queued},
          {100, 6, false, 4, Push::Queued},
          {100, 7, false, 1000, Push::Queued}},
         {3, 6, 7},
         4},
        {"only kept events queued: a new ordinary one is dropped, a new kept one overflows",
         {2, 1 << 20},
         {{22, 1, true, 4, Push::Queued},
          {1001, 2, true, 4, Push::Queued},
          {100, 3, false, 4, Push::DroppedOrdinary},
          {2005, 4, true, 4, Push::Overflow}},
         {1, 2},
         2},
        {"connection-loss events use the reserve, and no more",
         {1, 1 << 20},
         {{22, 1, true, 4, Push::Queued},
          {27, 2, true, 20, Push::Queued},
          {27, 3, true, 20, Push::Queued},
          {27, 4, true, 20, Push::Overflow},
          {22, 5, true, 4, Push::Overflow}},
         {1, 2, 3},
         2},
        {"a loss event larger than the reserve's bytes overflows",
         {1, small},
         {{22, 1, true, 4, Push::Queued}, {27, 2, true, 5000, Push::Overflow}},
         {1},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Room for two extra events of up to big + 100 bytes each beyond the limits, used by type
        // 27, the connection-loss type in these cases.
        const RobotEventQueue::Limits reserve{2, 2 * (big + 100)};
        RobotEventQueue queue(c.limits, reserve);
        bool lossQueued = false;
        for (const Step& step : c.steps) {
            SCOPED_TRACE("event " + std::to_string(step.code));
            EXPECT_EQ(queue.push(eventOf(step.type, step.code, step.textBytes), step.kept), step.expected);
            // Once a type-27 event is queued, the bounds allow the reserve on top of the limits.
            lossQueued = lossQueued || (step.type == 27 && step.expected == Push::Queued);
            EXPECT_LE(queue.count(), c.limits.count + (lossQueued ? reserve.count : 0));
            EXPECT_LE(queue.bytes(), c.limits.bytes + (lossQueued ? reserve.bytes : 0));
        }
        EXPECT_EQ(queue.dropped(), c.dropped);
        // The byte total is recomputed from the type and text length of each event that survives.
        size_t expectedBytes = 0;
        for (const Step& step : c.steps) {
            for (int code : c.delivered) {
                if (code == step.code) {
                    expectedBytes += RobotEventQueue::eventBytes(eventOf(step.type, 0, step.textBytes));
                }
            }
        }
        EXPECT_EQ(queue.bytes(), expectedBytes);
        EXPECT_EQ(queue.count(), c.delivered.size());
        EXPECT_EQ(drainCodes(queue), c.delivered);
        EXPECT_TRUE(queue.empty());
        EXPECT_EQ(queue.bytes(), 0u);
    }
}

// A text of 1000 characters adds exactly 1000 bytes, and even an empty event counts at least its
// record.
TEST(RobotEventQueue, TextAndRecordAreCounted) {
    EXPECT_EQ(RobotEventQueue::eventBytes(eventOf(1, 0, 1000)) - RobotEventQueue::eventBytes(eventOf(1, 0, 0)), 1000u);
    EXPECT_GE(RobotEventQueue::eventBytes(eventOf(1, 0, 0)), sizeof(RobotEventInfo));
}

}  // namespace
