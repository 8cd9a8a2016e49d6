// The request engine against a raw loopback controller that the test drives
// frame by frame: reply decoding byte by byte, dropped frames and the
// handshake's completion wait with events placed exactly.

#include <gtest/gtest.h>

#include <future>

#include "CoreTestSupport.h"

using namespace core_test;
using namespace movri_robot_namespace;
using Mate = CommunicationMateType;

namespace {

// Fixture for the request-engine tests: each test starts with the core connected to a raw
// controller that the test drives frame by frame.
class RequestEngineTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(controller.connect(core)); }

    // Runs `request` on its own thread while the controller answers the next
    // request (expected code `code`) with `reply`.
    int exchange(Mate::CommunicationCommandType code, const std::string& reply, const std::function<int()>& request) {
        // The request runs on its own thread because it blocks until the reply arrives.
        auto pending = std::async(std::launch::async, request);
        const RequestFrame seen = controller.readRequest();
        // EXPECT rather than ASSERT, so the reply is still sent and pending.get() cannot hang
        // after a code mismatch.
        EXPECT_EQ(seen.code, code);
        controller.send(code, reply);
        return pending.get();
    }

    RawController controller;  // outlive the core, whose threads call into them
    EventRecorder recorder;
    RobotControlServices core;
};

TEST_F(RequestEngineTest, CommonResultRepliesMapToResults) {
    struct Case {
        const char* name;
        std::string reply;
        int expected;
    };
    // Result code 0 maps to success and 4 to no real arm. Every other code, negative ones
    // included, is a server error. The text field is optional, the code field is not, and an empty
    // payload is its own result.
    const std::vector<Case> cases = {
        {"success", commonResult(0, "ok"), RcSuccess},
        {"refused 1", commonResult(1, "refused"), RcServerReportedError},
        {"refused 2", commonResult(2, "refused"), RcServerReportedError},
        {"refused 3", commonResult(3, "refused"), RcServerReportedError},
        {"no real arm", commonResult(4, "absent"), RcRealRobotAbsent},
        {"other code", commonResult(5, ""), RcServerReportedError},
        {"negative code", commonResult(-1, ""), RcServerReportedError},
        {"code without its text", commonResultWithoutMessage(4), RcRealRobotAbsent},
        {"success without its text", commonResultWithoutMessage(0), RcSuccess},
        {"undecodable bytes", std::string("\x0a\xff\xff\xff", 4), RcResolveResponseFailed},
        {"text without a code", std::string("\x12\x02hi", 4), RcResolveResponseFailed},
        {"no payload", std::string(), RcResponseEmpty},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases run one after another on the same connection.
        const int result = exchange(Mate::CommunicationType_communicationHeart, c.reply, [this] {
            return core.requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_communicationHeart);
        });
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(RequestEngineTest, RefusedReplyIsLoggedWithCommandAndCode) {
    LogCapture log;
    // The error line names the command by its enumerator name and gives the code the controller
    // sent.
    const int result = exchange(Mate::CommunicationType_SetRobotReleaseBrake, commonResult(2, "no"), [this] {
        return core.requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_SetRobotReleaseBrake);
    });
    EXPECT_EQ(result, RcServerReportedError);
    EXPECT_EQ(log.count(RobotLogError,
                        "sdk log: Response return false. cmd Type:CommunicationType_SetRobotReleaseBrake  errorCode:2"),
              1);
}

TEST_F(RequestEngineTest, ContentModeSendsPayloadAndHandsBackReply) {
    const std::string requestBytes("\x08\x01\x00\x07", 4);
    // The embedded NUL and explicit length check that the reply comes back by its length, not as a
    // C string.
    const std::string replyBytes("reply\0bytes", 11);
    CommunicationResponse response;
    auto pending = std::async(std::launch::async, [&] {
        return core.requestServiceGetResponseContentMode(Mate::CommunicationType_GetDeviceInfo,
                                                         ProtoBuffer::copyOf(requestBytes.data(), requestBytes.size()),
                                                         response);
    });
    const RequestFrame seen = controller.readRequest();
    EXPECT_EQ(seen.code, Mate::CommunicationType_GetDeviceInfo);
    EXPECT_EQ(seen.payload, requestBytes);
    controller.send(Mate::CommunicationType_GetDeviceInfo, replyBytes);
    ASSERT_EQ(pending.get(), RcSuccess);
    EXPECT_EQ(response.commandType, Mate::CommunicationType_GetDeviceInfo);
    ASSERT_NE(response.text, nullptr);
    EXPECT_EQ(std::string(response.text.get(), static_cast<size_t>(response.textLength)), replyBytes);

    // A reply without payload is an empty response in this mode too.
    CommunicationResponse empty;
    // This overload sends no request payload.
    const int result = exchange(Mate::CommunicationType_GetDeviceInfo, "", [&] {
        return core.requestServiceGetResponseContentMode(Mate::CommunicationType_GetDeviceInfo, empty);
    });
    EXPECT_EQ(result, RcResponseEmpty);
}

TEST(RequestEngineOffline, RequestWithoutConnectionFailsAtOnce) {
    LogCapture log;
    RobotControlServices core;
    EXPECT_EQ(core.requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_communicationHeart),
              RcSocketDisconnected);
    CommunicationResponse response;
    EXPECT_EQ(core.requestServiceGetResponseContentMode(Mate::CommunicationType_GetDeviceInfo, response),
              RcSocketDisconnected);
    // Each of the two failed requests writes one line.
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Current connect disconnect."), 2);
    // Logout succeeds even with no connection.
    EXPECT_EQ(core.logoutService(), RcSuccess);
}

TEST_F(RequestEngineTest, FramesWithUnknownCodesAreDroppedAndPushCodesCannotBeRequested) {
    LogCapture log;
    // A second passes between any two lines, so none is coalesced with the one before.
    core.setLogClockForTesting([tick = int64_t{0}]() mutable {
        tick += 1000;
        return RepeatedLogLimiter::Clock::time_point(std::chrono::milliseconds(tick));
    });
    // Neither 150 nor -3 is a command code.
    controller.send(150, commonResult(0));
    controller.send(-3, commonResult(0));
    // A following reply is still routed, so the bad frames were dropped, not fatal.
    const int result = exchange(Mate::CommunicationType_communicationHeart, commonResult(0), [this] {
        return core.requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_communicationHeart);
    });
    EXPECT_EQ(result, RcSuccess);
    EXPECT_EQ(log.count(RobotLogError, "sdk log:  Command type not exist."), 2);

    // Push codes are rejected with RcBadParameter before anything is sent. The same holds for code
    // 138.
    EXPECT_EQ(core.requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_RealTimeJointStatus), RcBadParameter);
    EXPECT_EQ(core.requestServiceOnlyCheckSendResultMode(static_cast<Mate::CommunicationCommandType>(138)),
              RcBadParameter);
}

// ---- Completion waits ----

class RequestEngineConcurrency : public RequestEngineTest {};

TEST_F(RequestEngineConcurrency, HandshakeWaitsForItsCompletionEvent) {
    struct Case {
        const char* name;
        bool staleSuccessBefore;  // a success event that arrives before the request
        int replyCode;
        int eventType;  // 0: none
        bool eventOvertakesReply;
        int expected;
    };
    const std::vector<Case> cases = {
        {"success event", false, 0, 35, false, RcSuccess},
        {"failure event", false, 0, 36, false, RcServerReportedError},
        {"event overtakes the reply", false, 0, 35, true, RcSuccess},
        {"no event", false, 0, 0, false, RcMotionVariableError},
        {"only a stale event", true, 0, 0, false, RcMotionVariableError},
        {"refused request", false, 1, 0, false, RcServerReportedError},
    };
    // Every handshake case waits at most 1500 ms for its completion event.
    RobotCompletionTimeouts timeouts;
    timeouts.handshake = Ms(1500);
    core.setCompletionTimeoutsForTesting(timeouts);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stale event is sent 100 ms before the request. It must not satisfy the wait that
        // starts afterwards.
        if (c.staleSuccessBefore) {
            controller.sendEvent(35, 0, "stale");
            std::this_thread::sleep_for(Ms(100));
        }
        const auto start = Clock::now();
        auto handshake = std::async(std::launch::async, [this] { return core.robotHandShakeService(true); });
        ASSERT_EQ(controller.readRequest().code, Mate::CommunicationType_RobotHandShake);
        // A completion event sent before the reply still counts for the request it follows.
        if (c.eventType != 0 && c.eventOvertakesReply) {
            controller.sendEvent(c.eventType, 0, "done");
            std::this_thread::sleep_for(Ms(200));
        }
        controller.send(Mate::CommunicationType_RobotHandShake, commonResult(c.replyCode));
        if (c.eventType != 0 && !c.eventOvertakesReply) {
            std::this_thread::sleep_for(Ms(100));
            controller.sendEvent(c.eventType, 0, "done");
        }
        EXPECT_EQ(handshake.get(), c.expected);
        // Only the cases that end in RcMotionVariableError may wait out the full 1500 ms. A
        // refused request returns as soon as its reply arrives.
        const bool waitsOut = c.expected == RcMotionVariableError;
        EXPECT_EQ(Clock::now() - start >= Ms(1500), waitsOut);
    }
}

TEST_F(RequestEngineTest, HandshakeWithoutWaitingReturnsTheReplyAtOnce) {
    // With false, the handshake returns the reply's result without waiting for a completion event.
    const int result = exchange(Mate::CommunicationType_RobotHandShake, commonResult(0),
                                [this] { return core.robotHandShakeService(false); });
    EXPECT_EQ(result, RcSuccess);
}

}  // namespace
