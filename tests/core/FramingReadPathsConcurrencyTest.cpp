// A length field no frame can have ends the connection whichever thread reads
// it: the receive threads, a caller reading its own reply, or a push callback
// reading the reply to its own request.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <limits>
#include <ostream>

#include "CoreTestSupport.h"
#include "net/RobotSimulator.h"

using namespace core_test;
using namespace movri_robot_namespace;
using robot_sim::RobotSimulator;
using robot_sim::SimScript;

namespace {

constexpr int32_t kHeartbeatCode = CommunicationMateType::CommunicationType_communicationHeart;

// Each value names which thread meets the bad length field: the receive threads, the thread inside
// heartbeatService, or the callback thread.
enum class ReadPath { ReceiveThreads, CallerReadingItsReply, CallbackReadingItsReply };

const char* readPathName(ReadPath path) {
    switch (path) {
        case ReadPath::ReceiveThreads:
            return "ReceiveThreads";
        case ReadPath::CallerReadingItsReply:
            return "CallerReadingItsReply";
        default:
            return "CallbackReadingItsReply";
    }
}

// Lets googletest print the parameter by name in failure messages.
void PrintTo(ReadPath path, std::ostream* out) {
    *out << readPathName(path);
}

struct FramingCase {
    const char* name;
    int32_t lengthField;
};

// Each value is one no frame can have: the int32 maximum, zero, a negative number, or one byte
// past kReceiveBufferSize.
const FramingCase kBadLengths[] = {
    {"largest positive", std::numeric_limits<int32_t>::max()},
    {"zero", 0},
    {"minus one", -1},
    {"one beyond the receive buffer", RobotCommunicationClient::kReceiveBufferSize + 1},
};

class FramingReadPathsConcurrencyTest : public ::testing::TestWithParam<ReadPath> {
protected:
    // A logged-in core whose end-speed callback sends one heartbeat of its own.
    struct Robot {
        RobotSimulator sim{robot_sim::SimOptions{}};
        EventRecorder recorder;
        std::promise<int> callbackResult;
        std::atomic<bool> callbackSent{false};
        // Declared last, so it is destroyed first and is gone before the recorder and Robot that
        // its callbacks point to.
        RobotControlServices core;

        static void onEndSpeed(double, void* self) {
            auto* robot = static_cast<Robot*>(self);
            // The exchange lets only the first push send the heartbeat, because a promise's value
            // can be set only once.
            if (!robot->callbackSent.exchange(true)) {
                robot->callbackResult.set_value(robot->core.heartbeatService());
            }
        }
    };
};

TEST_P(FramingReadPathsConcurrencyTest, ABadLengthFieldEndsTheConnection) {
    // Every case builds a fresh simulator and core, since the bad length ends the connection.
    for (const FramingCase& c : kBadLengths) {
        SCOPED_TRACE(c.name);
        Robot robot;
        ASSERT_TRUE(robot.sim.start());
        robot.recorder.attach(robot.core);
        RobotType type{};
        RobotDhPara dh{};
        ASSERT_EQ(robot.core.loginService("127.0.0.1", robot.sim.port(), "user", "password", type, dh), RcSuccess);

        int requestResult = RcSuccess;
        switch (GetParam()) {
            case ReadPath::ReceiveThreads:
                // No request is made, so requestResult stays RcSuccess and the outcome shows only
                // through the event and the status.
                robot.sim.sendBadLength(c.lengthField);
                break;
            case ReadPath::CallerReadingItsReply:
                // The simulator answers the heartbeat with the bad length instead of a reply.
                robot.sim.addScript(SimScript::badLengthInstead(kHeartbeatCode, c.lengthField));
                requestResult = robot.core.heartbeatService();
                break;
            case ReadPath::CallbackReadingItsReply: {
                robot.sim.addScript(SimScript::badLengthInstead(kHeartbeatCode, c.lengthField));
                robot.core.robotServiceRegisterRealTimeEndSpeedCallbackService(&Robot::onEndSpeed, &robot);
                robot.sim.sendPush(11);
                auto result = robot.callbackResult.get_future();
                // The assertion returns from the test if the callback's heartbeat gives no result
                // within 5 seconds.
                ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
                requestResult = result.get();
                break;
            }
        }
        // Long before the reply deadline (10 s in the tests): the loss ends the request.
        EXPECT_EQ(requestResult, GetParam() == ReadPath::ReceiveThreads ? RcSuccess : RcSocketDisconnected);
        EXPECT_TRUE(robot.recorder.waitForType(RobotEventSocketDisconnected, Ms(5000)));
        EXPECT_FALSE(robot.core.getCurrentConnectStatus());
        // Shows that the script was used up, which means its bad length was actually sent.
        EXPECT_TRUE(robot.sim.pendingScripts().empty());
        robot.core.logoutService();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryReadPath, FramingReadPathsConcurrencyTest,
                         ::testing::Values(ReadPath::ReceiveThreads, ReadPath::CallerReadingItsReply,
                                           ReadPath::CallbackReadingItsReply),
                         [](const ::testing::TestParamInfo<ReadPath>& info) {
                             // The generated test names carry the read path, for example
                             // EveryReadPath/FramingReadPathsConcurrencyTest.ABadLengthFieldEndsTheConnection/ReceiveThreads.
                             return std::string(readPathName(info.param));
                         });

}  // namespace
