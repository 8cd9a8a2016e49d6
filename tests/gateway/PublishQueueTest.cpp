// The per-robot queue towards the broker: bounded, telemetry dropped first
// (oldest first), events only when nothing else is left, every drop counted,
// and what is sent leaves in the order it came.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PublishQueue.h"

namespace {

using gateway::OutgoingMessage;
using gateway::PublishQueue;

// "j1" is telemetry number 1, "e1" event number 1.
OutgoingMessage message(const std::string& name) {
    // Kind and topic come from the first letter, and the name is the payload. The popped payloads
    // therefore show which messages survived and in what order.
    return OutgoingMessage{name[0] == 'j' ? OutgoingMessage::Kind::Telemetry : OutgoingMessage::Kind::Event,
                           name[0] == 'j' ? "joints" : "events", name};
}

// Traced for the flood case with capacity 3: e1, j1 and j2 fill the queue. Then j3 pushes out j1,
// j4 pushes out j2 and e2 pushes out j3. That leaves e1, j4, e2 with three telemetry drops.
TEST(PublishQueue, DropsTelemetryBeforeEventsAndCountsEveryDrop) {
    struct Case {
        const char* what;
        size_t capacity;
        std::vector<std::string> pushed;
        std::vector<std::string> sent;  // in order
        uint64_t telemetryDropped;
        uint64_t eventsDropped;
    };
    const Case cases[] = {
        {"room for all, order kept", 4, {"j1", "e1", "j2", "e2"}, {"j1", "e1", "j2", "e2"}, 0, 0},
        {"oldest telemetry goes first", 3, {"j1", "j2", "e1", "j3"}, {"j2", "e1", "j3"}, 1, 0},
        {"an event pushes out telemetry, not an event", 3, {"e1", "j1", "e2", "e3"}, {"e1", "e2", "e3"}, 1, 0},
        {"new telemetry is dropped when only events are queued", 2, {"e1", "e2", "j1"}, {"e1", "e2"}, 1, 0},
        {"events only: the oldest event goes, counted", 2, {"e1", "e2", "e3", "e4"}, {"e3", "e4"}, 0, 2},
        {"a flood of telemetry keeps the events", 3, {"e1", "j1", "j2", "j3", "j4", "e2"}, {"e1", "j4", "e2"}, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PublishQueue queue(c.capacity);
        for (const auto& name : c.pushed) queue.push(message(name));
        // Checked once after all pushes; pop() then drains the queue until it returns nothing.
        EXPECT_LE(queue.size(), c.capacity);
        std::vector<std::string> sent;
        while (auto next = queue.pop()) sent.push_back(next->payload);
        EXPECT_EQ(sent, c.sent);
        // Drops are counted per kind. A message refused on arrival counts too, as in the fourth
        // case.
        EXPECT_EQ(queue.counters().telemetryDropped, c.telemetryDropped);
        EXPECT_EQ(queue.counters().eventsDropped, c.eventsDropped);
    }
}

TEST(PublishQueue, DroppingStaleTelemetryKeepsTheEventsAndEveryDropIsCounted) {
    PublishQueue queue(8);
    for (const char* name : {"j1", "e1", "j2", "e2", "j3"}) queue.push(message(name));
    // Removes j1, j2 and j3 and leaves the events in order.
    queue.dropTelemetry();
    EXPECT_EQ(queue.counters().telemetryDropped, 3u);
    std::vector<std::string> sent;
    while (auto next = queue.pop()) sent.push_back(next->payload);
    EXPECT_EQ(sent, (std::vector<std::string>{"e1", "e2"}));
    EXPECT_EQ(queue.counters().eventsDropped, 0u);

    // At the end nothing is lost uncounted.
    for (const char* name : {"j4", "e3", "e4"}) queue.push(message(name));
    // Counters keep their totals across pops and drops: 3 + 1 telemetry and 0 + 2 events.
    queue.dropAll();
    EXPECT_EQ(queue.size(), 0u);
    EXPECT_EQ(queue.counters().telemetryDropped, 4u);
    EXPECT_EQ(queue.counters().eventsDropped, 2u);
}

}  // namespace
