// A robot-event callback that throws loses that event only: the delivery
// thread goes on with the next one and the process is not ended.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "CoreTestSupport.h"
#include "support/PollUntil.h"

using namespace core_test;
using namespace movri_robot_namespace;

namespace {

struct Seen {
    std::atomic<int> calls{0};
    std::atomic<int> lastCode{-1};
};

void throwOnFirst(const RobotEventInfo* event, void* self) {
    auto* seen = static_cast<Seen*>(self);
    seen->lastCode = event->eventCode;
    if (seen->calls++ == 0) {
        throw std::runtime_error("callback failed");
    }
}

TEST(ThrowingEventCallbackConcurrencyTest, TheNextEventIsStillDelivered) {
    LogCapture log;
    RawController controller;
    Seen seen;
    RobotControlServices core;
    core.robotServiceRegisterRobotEventInfoCallbackService(&throwOnFirst, &seen);
    ASSERT_TRUE(controller.connect(core));
    ASSERT_TRUE(controller.sendEvent(100, 1, "first"));
    ASSERT_TRUE(controller.sendEvent(100, 2, "second"));
    test_support::pollUntil([&] { return seen.calls.load() >= 2; });
    EXPECT_EQ(seen.calls.load(), 2);
    EXPECT_EQ(seen.lastCode.load(), 2);
    EXPECT_TRUE(log.waitFor("sdk log: The robot event callback threw on event type 100."));
    EXPECT_TRUE(core.getCurrentConnectStatus());
    core.logoutService();
}

}  // namespace
