// A push callback sending a request to its own robot reads the reply itself:
// frames the controller sent ahead of the reply are kept back while it waits
// and follow, oldest first, once the callback returns.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "CoreTestSupport.h"
#include "net/RobotSimulator.h"

using namespace core_test;
using namespace movri_robot_namespace;
using robot_sim::RobotSimulator;
using robot_sim::SimEvent;
using robot_sim::SimScript;

namespace {

// The heartbeat is both the request the callback sends and the reply the script holds back.
constexpr int32_t kHeartbeatCode = CommunicationMateType::CommunicationType_communicationHeart;

// Members are destroyed in reverse order, so the core goes before the recorder and the simulator
// its threads use.
struct Robot {
    RobotSimulator sim{robot_sim::SimOptions{}};
    EventRecorder recorder;
    std::atomic<bool> sent{false};
    std::promise<int> result;
    std::promise<size_t> eventsSeenInsideTheCallback;
    RobotControlServices core;

    // A static function with a void* argument fits the callback signature; self is the Robot that
    // was registered.
    static void onEndSpeed(double, void* self) {
        auto* robot = static_cast<Robot*>(self);
        // exchange lets only the first push send a request. Later pushes return at once.
        if (robot->sent.exchange(true)) {
            return;
        }
        robot->result.set_value(robot->core.heartbeatService());
        // Queued plus delivered events, counted after the reply arrived. A sum of 0 means none of
        // the events sent ahead of the reply was handled yet.
        robot->eventsSeenInsideTheCallback.set_value(robot->core.pendingRobotEventCount() +
                                                     robot->recorder.events().size());
    }
};

TEST(ReplyInsideHandlerConcurrencyTest, FramesAheadOfTheReplyFollowInOrderAfterTheCallback) {
    Robot robot;
    ASSERT_TRUE(robot.sim.start());
    robot.recorder.attach(robot.core);
    RobotType type{};
    RobotDhPara dh{};
    ASSERT_EQ(robot.core.loginService("127.0.0.1", robot.sim.port(), "user", "password", type, dh), RcSuccess);
    const std::vector<SimEvent> ahead = {{101, 1, "first"}, {101, 2, "second"}, {101, 3, "third"}};
    // The script makes the simulator send the three events first and only then answer the
    // heartbeat.
    robot.sim.addScript(SimScript::eventsBeforeAnswer(kHeartbeatCode, ahead));
    robot.core.robotServiceRegisterRealTimeEndSpeedCallbackService(&Robot::onEndSpeed, &robot);
    robot.sim.sendPush(11);

    auto result = robot.result.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(result.get(), RcSuccess);
    EXPECT_EQ(robot.eventsSeenInsideTheCallback.get_future().get(), 0u) << "an event ahead of the reply was handled "
                                                                           "inside the callback";
    ASSERT_TRUE(robot.recorder.waitForCount(ahead.size()));
    std::vector<int> codes;
    for (const RobotEventInfo& event : robot.recorder.events()) {
        codes.push_back(event.eventCode);
    }
    // After the callback returns, the held-back events follow in the order the simulator sent
    // them.
    EXPECT_EQ(codes, (std::vector<int>{1, 2, 3}));
    robot.core.logoutService();
}

}  // namespace
