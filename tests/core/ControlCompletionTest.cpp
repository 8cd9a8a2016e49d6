// Commands whose outcome is a robot event after the response (start-up,
// shut-down, stop, pause, continue) and the collision class read-back, against
// the simulated arm with shortened completion waits.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "ControlTestSupport.h"

using namespace control_test;
using namespace movri_robot_namespace;

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Drives the core's start-up, shut-down, move-control and collision-class services against the
// simulated arm from ArmFixture. Each test steers the arm with changeArm, scripts single request
// codes with sim.addScript, then checks the returned codes, the requests the simulator recorded
// and the log lines counted by log. Completion waits come from kShortTimeouts, so time-out cases
// end quickly and elapsed times can still be held against them. kTcp gives identical autorun and
// manual TCP values, which is why the expected start-up request text repeats the same four numbers
// twice.
const RobotTcpParam kTcp{{0.0f, 0.0f, 0.125f, 1.5f}, {0.0f, 0.0f, 0.125f, 1.5f}};
// Sentinel written into the state out-parameter before a call; a state still equal to it
// afterwards proves the service never wrote it. It differs from every service state the simulator
// is made to report here (0, 2, 3, 5 and 6).
constexpr ROBOT_SERVICE_STATE kUntouched = static_cast<ROBOT_SERVICE_STATE>(77);

class ControlCompletionConcurrency : public ArmFixture {
protected:
    // Sends start-up with collision class 7, readPose true, static collision detection off and
    // maxAcc 30000, the same values the first test finds in the decoded request. wait chooses
    // whether the call also blocks for the done event that follows the response.
    int startup(ROBOT_SERVICE_STATE& state, bool wait) {
        return core.robotStartupService(kTcp, 7, true, false, 30000, state, wait);
    }
    // Time since start, truncated to whole milliseconds so it compares directly with the Ms
    // time-outs.
    Ms elapsedSince(Clock::time_point start) { return std::chrono::duration_cast<Ms>(Clock::now() - start); }
};

TEST_F(ControlCompletionConcurrency, StartupWithWaitingReturnsTheServiceStateOfItsDoneEvent) {
    // The arm is reconfigured before each pass, so the returned state has to come from that call's
    // own done event and not an earlier one; 0 is included to tell a written zero from the
    // untouched sentinel.
    for (int32_t serviceState : {2, 3, 0}) {
        SCOPED_TRACE(serviceState);
        changeArm([&](SimArmControlState& a) { a.startupServiceState = serviceState; });
        ROBOT_SERVICE_STATE state = kUntouched;
        EXPECT_EQ(startup(state, true), RcSuccess);
        EXPECT_EQ(state, serviceState);
    }
    // Checked once after all three start-ups: the arm is started and holds the collision class 7
    // sent in the request.
    EXPECT_TRUE(arm().started);
    EXPECT_EQ(arm().collisionClass, 7);
    // requests(16) lists the start-up requests in arrival order; the front one was sent with the
    // same kTcp and arguments as the later ones.
    EXPECT_EQ(sim.requests(16).front().decoded,
              "tcpParam { paramAutorun { positionX: 0 positionY: 0 positionZ: 0.125 payload: 1.5 } "
              "paramManual { positionX: 0 positionY: 0 positionZ: 0.125 payload: 1.5 } } "
              "readPose: true staticCollisionDetect: false collisionClass: 7 maxAcc: 30000");
}

TEST_F(ControlCompletionConcurrency, StartupWithoutWaitingLeavesTheStateAlone) {
    changeArm([](SimArmControlState& a) { a.startupServiceState = 2; });
    ROBOT_SERVICE_STATE state = kUntouched;
    // Without waiting the call returns once the request is answered; the state is never written
    // although the arm still starts.
    EXPECT_EQ(startup(state, false), RcSuccess);
    EXPECT_EQ(state, kUntouched);
    EXPECT_TRUE(arm().started);
}

TEST_F(ControlCompletionConcurrency, ADoneEventThatOvertakesItsResponseIsNotLost) {
    // The event follows 20 ms after the request; the response only after 200 ms.
    changeArm([](SimArmControlState& a) {
        a.startupServiceState = 5;
        a.shutdownDoneDelayMs = 20;
    });
    // Start-up (16) and shut-down (17) responses are held back 200 ms, while the done event comes
    // 20 ms after the request, so the core receives it first and must keep it until the waiting
    // caller looks.
    sim.addScript(SimScript::delayAnswer(16, 200));
    sim.addScript(SimScript::delayAnswer(17, 200));
    ROBOT_SERVICE_STATE state = kUntouched;
    EXPECT_EQ(startup(state, true), RcSuccess);
    EXPECT_EQ(state, 5);
    // Shut-down with waiting must also succeed when its done event is ahead of its delayed
    // response.
    EXPECT_EQ(core.robotShutdownService(true), RcSuccess);

    // The same with the event written in front of the response.
    sim.addScript(SimScript::eventsBeforeAnswer(16, {{20, 6, ""}}));
    // The arm's own done event is switched off, so the scripted event with state 6, written ahead
    // of the response, is the only one; getting 6 back proves that early event was kept.
    changeArm([](SimArmControlState& a) { a.sendStartupDone = false; });
    EXPECT_EQ(startup(state, true), RcSuccess);
    EXPECT_EQ(state, 6);
}

TEST_F(ControlCompletionConcurrency, AMissingDoneEventFailsTheWait) {
    changeArm([](SimArmControlState& a) {
        a.sendStartupDone = false;
        a.sendShutdownDone = false;
    });
    ROBOT_SERVICE_STATE state = kUntouched;
    auto start = Clock::now();
    // A start-up whose done event never comes ends in RcInternalVariableError, while the shut-down
    // below ends in RcFailed for the same situation.
    EXPECT_EQ(startup(state, true), RcInternalVariableError);
    // The failing wait lasts at least the shortened start-up time-out, and the state stays
    // untouched because no done event arrived.
    EXPECT_GE(elapsedSince(start), kShortTimeouts.startup);
    EXPECT_EQ(state, kUntouched);
    // Exactly one error line is logged per timed-out wait.
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Wait StartupDone signal timeout."), 1);

    start = Clock::now();
    EXPECT_EQ(core.robotShutdownService(true), RcFailed);
    EXPECT_GE(elapsedSince(start), kShortTimeouts.shutdown);
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Wait shutDown Done signal timeout."), 1);
}

TEST_F(ControlCompletionConcurrency, ADoneEventFromBeforeTheRequestDoesNotCount) {
    // The recorder sees the events the core delivers, which gives a point by which the first
    // start-up's done event has certainly been taken in.
    events.attach(core);
    ROBOT_SERVICE_STATE state = kUntouched;
    EXPECT_EQ(startup(state, false), RcSuccess);
    // That start-up's done event has been taken in; then ask again of an arm that stays silent.
    ASSERT_TRUE(events.waitForType(RobotEventStartupDone));
    changeArm([](SimArmControlState& a) { a.sendStartupDone = false; });
    // Were the earlier done event still held, this waiting start-up would take it and succeed; it
    // times out instead.
    EXPECT_EQ(startup(state, true), RcInternalVariableError);
}

TEST_F(ControlCompletionConcurrency, RefusedOrUnansweredStartupAndShutdownReturnAtOnce) {
    // Start-up is answered with status 1 and shut-down with 4, which the core maps to
    // RcServerReportedError and RcRealRobotAbsent.
    sim.addScript(SimScript::answerWithCode(16, 1));
    sim.addScript(SimScript::answerWithCode(17, 4));
    ROBOT_SERVICE_STATE state = kUntouched;
    const auto start = Clock::now();
    EXPECT_EQ(startup(state, true), RcServerReportedError);
    EXPECT_EQ(core.robotShutdownService(true), RcRealRobotAbsent);
    // Both calls together stay under one start-up time-out, so neither waited for a done event
    // after its refused answer.
    EXPECT_LT(elapsedSince(start), kShortTimeouts.startup);
    EXPECT_EQ(state, kUntouched);
    // A refused start-up leaves the arm stopped.
    EXPECT_FALSE(arm().started);

    // Without waiting the request's result is all there is.
    EXPECT_EQ(core.robotShutdownService(false), RcSuccess);
    EXPECT_EQ(sim.requests(17).size(), 2u);
}

TEST_F(ControlCompletionConcurrency, MoveControlActsOnThePeersAnswer) {
    // Pairs each move-control code with the error it returns when the arm refuses it.
    struct Kind {
        Mate::CommunicationCommandType code;
        int refusal;
    };
    const std::vector<Kind> kinds = {
        {Mate::CommunicationType_RobotMoveControlType_SlowStop, RcSlowStopFailed},
        {Mate::CommunicationType_RobotMoveControlType_FastStop, RcFastStopFailed},
        {Mate::CommunicationType_RobotMoveControlType_Pause, RcPauseFailed},
        {Mate::CommunicationType_RobotMoveControlType_Continue, RcContinueFailed},
    };
    // One arm behaviour: answer is the status the arm replies with, doneEvent whether the arm
    // sends its default done events, refused selects the kind's refusal code instead of expected.
    struct Case {
        const char* name;
        int32_t answer;
        bool doneEvent;
        bool refused;  // expect the kind's refusal error
        int expected;
    };
    // Answer 0 is a refusal; 2 completes with no event needed; 1 and 3 need a done event and give
    // RcFailed when none comes; 5 fails even though events are sent.
    const std::vector<Case> cases = {
        {"refused", 0, true, true, 0},
        {"done at once", 2, false, false, RcSuccess},
        {"done with its event", 1, true, false, RcSuccess},
        {"done with its event, answer 3", 3, true, false, RcSuccess},
        {"event never comes", 1, false, false, RcFailed},
        {"unknown answer", 5, true, false, RcFailed},
    };
    for (const Kind& kind : kinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "code " << kind.code << ": " << c.name);
            changeArm([&](SimArmControlState& a) {
                a.moveControlAnswer = c.answer;
                if (c.doneEvent) {
                    // An empty optional lets the arm send its default done events for the command.
                    a.moveControlDoneEvents.reset();
                } else {
                    // An engaged but empty list overrides the default, so no done event is sent at
                    // all.
                    a.moveControlDoneEvents.emplace();  // none at all
                }
            });
            EXPECT_EQ(core.robotMoveControlService(kind.code), c.refused ? kind.refusal : c.expected);
        }
    }
    // A script status makes the arm refuse.
    sim.addScript(SimScript::answerWithCode(91, 2));
    EXPECT_EQ(core.robotMoveControlService(Mate::CommunicationType_RobotMoveControlType_Pause),
              RcPauseFailed);
}

TEST_F(ControlCompletionConcurrency, StopEventsReleaseEveryWaiterPauseAndContinueOnlyTheirOwn) {
    struct Case {
        Mate::CommunicationCommandType code;
        int32_t event;
        bool released;
    };
    using M = Mate;
    // Each case answers 1 and then sends one done event of the given type; released means that
    // event ends the wait in success, otherwise the wait times out as RcFailed. In this table 6
    // and 44 release each kind they are paired with, 45 releases only pause and 46 only continue.
    const std::vector<Case> cases = {
        {M::CommunicationType_RobotMoveControlType_SlowStop, 6, true},
        {M::CommunicationType_RobotMoveControlType_SlowStop, 44, true},
        {M::CommunicationType_RobotMoveControlType_SlowStop, 45, false},
        {M::CommunicationType_RobotMoveControlType_SlowStop, 46, false},
        {M::CommunicationType_RobotMoveControlType_FastStop, 44, true},
        {M::CommunicationType_RobotMoveControlType_FastStop, 45, false},
        {M::CommunicationType_RobotMoveControlType_Pause, 6, true},
        {M::CommunicationType_RobotMoveControlType_Pause, 44, true},
        {M::CommunicationType_RobotMoveControlType_Pause, 45, true},
        {M::CommunicationType_RobotMoveControlType_Pause, 46, false},
        {M::CommunicationType_RobotMoveControlType_Continue, 6, true},
        {M::CommunicationType_RobotMoveControlType_Continue, 44, true},
        {M::CommunicationType_RobotMoveControlType_Continue, 45, false},
        {M::CommunicationType_RobotMoveControlType_Continue, 46, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << ", event " << c.event);
        changeArm([&](SimArmControlState& a) {
            a.moveControlAnswer = 1;
            // Replaces the default done events with just the one under test.
            a.moveControlDoneEvents = std::vector<int32_t>{c.event};
        });
        EXPECT_EQ(core.robotMoveControlService(c.code), c.released ? RcSuccess : RcFailed);
    }
}

TEST_F(ControlCompletionConcurrency, MoveControlDoneEventOvertakingItsResponseIsSeen) {
    changeArm([](SimArmControlState& a) {
        a.moveControlAnswer = 1;
        a.moveControlDoneDelayMs = 20;
    });
    // Pause (91) and continue (92) responses are held back 200 ms, while their done events follow
    // 20 ms after each request.
    sim.addScript(SimScript::delayAnswer(91, 200));
    sim.addScript(SimScript::delayAnswer(92, 200));
    EXPECT_EQ(core.robotMoveControlService(Mate::CommunicationType_RobotMoveControlType_Pause), RcSuccess);
    EXPECT_EQ(core.robotMoveControlService(Mate::CommunicationType_RobotMoveControlType_Continue), RcSuccess);
    // The pause-done event never had to wait for the pausing caller.
    EXPECT_EQ(
        log.count(RobotLogError,
                  "sdk log: The pauseDone mutex could not be locked before the specified timeout expired."),
        0);
}

TEST_F(ControlCompletionConcurrency, MoveControlCallsTakeTurns) {
    // Each answer is held back 100 ms and each needs its own event; both succeed.
    changeArm([](SimArmControlState& a) { a.moveControlAnswer = 1; });
    sim.addScript(SimScript::delayAnswer(91, 100));
    sim.addScript(SimScript::delayAnswer(92, 100));
    // Pause and continue start on two threads at once; either may reach the arm first.
    auto pause = std::async(std::launch::async, [this] {
        return core.robotMoveControlService(Mate::CommunicationType_RobotMoveControlType_Pause);
    });
    auto resume = std::async(std::launch::async, [this] {
        return core.robotMoveControlService(Mate::CommunicationType_RobotMoveControlType_Continue);
    });
    EXPECT_EQ(pause.get(), RcSuccess);
    EXPECT_EQ(resume.get(), RcSuccess);
    const auto pauses = sim.requests(91);
    const auto continues = sim.requests(92);
    ASSERT_EQ(pauses.size(), 1u);
    ASSERT_EQ(continues.size(), 1u);
    // The second request went out only after the first had its answer.
    const auto gap = pauses[0].receivedAt > continues[0].receivedAt
                         ? pauses[0].receivedAt - continues[0].receivedAt
                         : continues[0].receivedAt - pauses[0].receivedAt;
    EXPECT_GE(gap, Ms(100));
}

TEST_F(ControlCompletionConcurrency, MoveControlRefusesOtherCodesAndUndecodableAnswers) {
    // Codes other than slow stop, fast stop, pause and continue are turned down before sending:
    // nothing reaches the simulator and one error is logged per code.
    for (auto code :
         {Mate::CommunicationType_RobotMoveControlType_SlowStopWithBoardEvent,
          Mate::CommunicationType_RobotMoveControlType, Mate::CommunicationType_RobotMoveControl}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(core.robotMoveControlService(code), RcFailed);
    }
    EXPECT_TRUE(sim.requests().empty());
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Motion-Control command Undefined."), 3);

    // The slow-stop request (89) is answered with a one-byte body the core cannot parse as a
    // response.
    sim.setHandler(89, [](robot_sim::SimCommandContext& c) { c.replyRaw(std::string("\x08", 1)); });
    EXPECT_EQ(core.robotMoveControlService(Mate::CommunicationType_RobotMoveControlType_SlowStop),
              RcResolveResponseFailed);
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Resolve Motion-Control-Response failed."), 1);
}

TEST_F(ControlCompletionConcurrency, CollisionClassIsConfirmedByReadingItBack) {
    auto start = Clock::now();
    EXPECT_EQ(core.setRobotCollisionClassService(9), RcSuccess);
    // Success comes only after at least the read-back delay, after which the class is read once
    // (36) and compared with the value sent.
    EXPECT_GE(elapsedSince(start), kShortTimeouts.collisionReadBack);
    // The setting request (40) carries the class in property1 with type 1.
    EXPECT_EQ(decodedRequest(40), "property1: 9 type: 1");
    EXPECT_EQ(sim.requests(36).size(), 1u);
    EXPECT_EQ(arm().collisionClass, 9);

    // A failed first read is retried.
    sim.clearRequests();
    // The first read-back is answered with status 1, so the class is read a second time and one
    // warning names attempt 1.
    sim.addScript(SimScript::answerWithCode(36, 1));
    EXPECT_EQ(core.setRobotCollisionClassService(4), RcSuccess);
    EXPECT_EQ(sim.requests(36).size(), 2u);
    EXPECT_EQ(log.count(RobotLogWarning, "sdk log: get robot collision level failed, number times:1"), 1);
}

TEST_F(ControlCompletionConcurrency, CollisionClassNeverConfirmedFails) {
    // The arm accepts the setting but keeps its old class, so every read-back mismatches.
    changeArm([](SimArmControlState& a) { a.collisionClassApplies = false; });
    EXPECT_EQ(core.setRobotCollisionClassService(9), RcFailed);
    // Three read-backs are made, each mismatch logging a warning numbered by its attempt, before
    // the call gives up.
    EXPECT_EQ(sim.requests(36).size(), 3u);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_EQ(
            log.count(RobotLogWarning,
                      "sdk log: Real-time robot collision level does not match expectations, number times:" +
                          std::to_string(attempt)),
            1);
    }
    // The final error line carries the failing result, 10001 here and 10023 for the refused
    // setting below.
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Setting the robot collision level failed. ret = 10001"), 1);

    // A refused setting is not read back at all.
    sim.clearRequests();
    // A setting refused with status 3 returns RcServerReportedError, and the class is never read
    // back.
    sim.addScript(SimScript::answerWithCode(40, 3));
    EXPECT_EQ(core.setRobotCollisionClassService(9), RcServerReportedError);
    EXPECT_TRUE(sim.requests(36).empty());
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Setting the robot collision level failed. ret = 10023"), 1);
}

}  // namespace
