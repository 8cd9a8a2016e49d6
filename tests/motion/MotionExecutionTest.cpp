// Motion requests against the simulated arm: blocking and non-blocking moves,
// the events that end them, tracks, teach moves and move control.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "motion/SimulatedArmFixture.h"
#include "support/TestLogCapture.h"

using namespace movri_robot_namespace;

namespace motion_test {
namespace {

using robot_sim::SimEvent;
using robot_sim::SimMoveFault;
using robot_sim::SimScript;

// kMove is the request code of a move, used to read recorded requests and to install scripts. In
// these tests, the arrival event also carries 22.
constexpr int kMove = 22;
// Slow enough (a 0.3 rad joint move takes about 0.3 s) for controls to act on a running move.
constexpr double kSlowTimeScale = 5.0;

class MotionExecutionTest : public SimulatedArmTest {
protected:
    // A blocking joint move to `target`, reporting the ending event.
    int blockingJointMove(const wayPoint_S& target, int& eventType) {
        RobotMoveProfile profile;
        // Takes the shared current profile for a joint move with no track and no teach mode.
        RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEJ, NO_TRACK, NO_TEACH, profile);
        return endingWithin([&] {
            // A single-waypoint move. eventType receives the event that ended the wait.
            return service.moveBaseService(RobotMoveService::MoveClass_RobotMove, profile, {target}, eventType, true);
        });
    }

    bool moveFinishMutexIsFree() {
        std::mutex* mutex = core.getRobotMoveAtTrackTargetPosMutexPtr();
        // Called from the test thread. If a move that has returned still held the move-finish
        // mutex, try_lock fails. The lock is released at once, so the check leaves no trace.
        if (!mutex->try_lock()) return false;
        mutex->unlock();
        return true;
    }

    // Waits until the move-finish queue shows `eventType` at its front.
    bool queueFrontBecomes(int eventType) {
        // Waits on the core's own mutex and condition variable for move-finish events, so the
        // predicate is checked again on each notification. The call gives false after 3 s.
        std::unique_lock<std::mutex> lock(*core.getRobotMoveAtTrackTargetPosMutexPtr());
        return core.getRobotMoveAtTrackTargetPosConditonPtr()->wait_for(
            lock, std::chrono::seconds(3), [&] { return core.frontToMoveFinishEventQueue() == eventType; });
    }
};

TEST_F(MotionExecutionTest, BlockingJointMoveArrivesAtTheTarget) {
    const wayPoint_S target = nearHome(0.3);
    int eventType = 0;
    EXPECT_EQ(blockingJointMove(target, eventType), 0);
    EXPECT_EQ(eventType, 22);
    const std::vector<double> joints = armJoints();
    // The arm must reach the target to within 1e-9 on every joint.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(joints[i], target.jointpos[i], 1e-9) << i;
    EXPECT_FALSE(motion().isMoving());

    // The last recorded move request must carry MODEJ and exactly the one target waypoint.
    const DecodedMove sent = decodeMove(requestsOf(kMove).back());
    EXPECT_EQ(sent.profile.moveMode, MODEJ);
    ASSERT_EQ(sent.waypoints.size(), 1u);
    EXPECT_EQ(sent.waypoints[0].jointpos[2], target.jointpos[2]);
}

TEST_F(MotionExecutionTest, RefusedMoveReturnsAtOnceAndFreesTheMutex) {
    // The simulator answers the next move with code 1. The call returns 10023 without waiting, the
    // arm stays put, and the mutex is free again. Code 4 below gives 10024 instead.
    sim.addScript(SimScript::answerWithCode(kMove, 1));
    const std::vector<double> before = armJoints();
    int eventType = 0;
    EXPECT_EQ(blockingJointMove(nearHome(0.3), eventType), 10023);
    // 1000 is the event type reported when no ending event was read; the arrival-first case below
    // reports it too.
    EXPECT_EQ(eventType, 1000);
    EXPECT_TRUE(moveFinishMutexIsFree());
    EXPECT_EQ(armJoints(), before);

    sim.addScript(SimScript::answerWithCode(kMove, 4));
    wayPoint_S target = nearHome(0.3);
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(target, true); }), 10024);
    EXPECT_TRUE(moveFinishMutexIsFree());
}

TEST_F(MotionExecutionTest, BlockingMoveReturnsTheEventThatEndsIt) {
    struct Case {
        SimMoveFault fault;
        int expectedResult;
        int expectedEvent;
    };
    // An interruption with event e ends the wait with 20000 + e: 1001 gives 21001, and 26 gives
    // 20026. A closed connection gives 10004 with event 27.
    const Case cases[] = {
        {SimMoveFault::interrupt(1001, 0.1), 21001, 1001},
        {SimMoveFault::interrupt(1299, 0.1), 21299, 1299},
        {SimMoveFault::interrupt(2005, 0.1), 22005, 2005},
        {SimMoveFault::interrupt(1300, 0.1), 21300, 1300},
        {SimMoveFault::interrupt(26, 0.1), 20026, 26},
        {SimMoveFault::closeConnection(0.1), 10004, 27},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("event " + std::to_string(c.expectedEvent));
        // Only the closeConnection case leaves the core disconnected. This check makes sure every
        // case starts logged in.
        if (!core.getCurrentConnectStatus()) {
            ASSERT_EQ(login(), 0);
        }
        motion().addMoveFault(c.fault);
        int eventType = 0;
        EXPECT_EQ(blockingJointMove(nearHome(0.3), eventType), c.expectedResult);
        EXPECT_EQ(eventType, c.expectedEvent);
        EXPECT_TRUE(moveFinishMutexIsFree());
    }
}

TEST_F(MotionExecutionTest, EventsThatComeBeforeTheWaitEndTheMove) {
    struct Case {
        const char* name;
        SimScript script;
        int expectedResult;
        int expectedEventType;
    };
    const Case cases[] = {
        // Arrival reported before the controller's answer: success, no event read.
        {"arrival first", SimScript::eventsBeforeAnswer(kMove, {SimEvent{22, 0, "arrived"}}), 0, 1000},
        // Interruptions between sending and waiting are this move's result.
        {"interruption first", SimScript::eventsBeforeAnswer(kMove, {SimEvent{1001, 0, "stopped"}}), 21001, 1001},
        {"interruption right behind the answer", SimScript::replaceEventsAfter(kMove, {SimEvent{2005, 0, "fault"}}),
         22005, 2005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.addScript(c.script);
        int eventType = 0;
        EXPECT_EQ(blockingJointMove(nearHome(0.0), eventType), c.expectedResult);
        EXPECT_EQ(eventType, c.expectedEventType);
        // This case's own arrival must reach the client before the next case
        // empties its queue: one round trip after it went out guarantees that.
        ASSERT_TRUE(motion().waitUntilIdle(std::chrono::seconds(3)));
        ASSERT_EQ(core.heartbeatService(), 0);
    }
}

TEST_F(MotionExecutionTest, NonBlockingMoveLeavesItsArrivalForTheNextBlockingMoveToDiscard) {
    wayPoint_S target = nearHome(0.05);
    // A non-blocking move returns 0 at once. Its arrival, event 22, then sits at the front of the
    // queue unread.
    EXPECT_EQ(service.robotJointMove(target, false), 0);
    ASSERT_TRUE(queueFrontBecomes(22));

    motion().addMoveFault(SimMoveFault::interrupt(1001, 0.05));
    int eventType = 0;
    // The next blocking move must report the 1001 interruption (21001), not the stale 22 that was
    // queued before it.
    EXPECT_EQ(blockingJointMove(nearHome(0.3), eventType), 21001);
    EXPECT_EQ(eventType, 1001);
}

// A newer move of the same robot ends the older blocking move's wait: with the
// controller's report of the replaced motion, or as superseded (21003) when the
// controller says nothing; a refused newer move leaves it running. The older
// move never reports arrival, and the newer one ends with its own outcome.
TEST_F(MotionExecutionTest, NewerMoveOfTheRobotEndsTheWaitingOne) {
    struct Case {
        const char* name;
        bool newerBlocks;
        bool controllerSilent;  // replaces the motion without an event, like some controllers
        double olderDelta;      // away from where the previous case left the arm
        double newerDelta;      // outside the joint range: refused
        int olderResult;
        int newerResult;
    };
    const Case cases[] = {
        {"blocking, replaced motion reported", true, false, 0.3, -0.1, 21003, 0},
        {"blocking, controller silent", true, true, 0.3, -0.1, 21003, 0},
        {"non-blocking newer move", false, false, -0.3, -0.1, 21003, 0},
        {"newer move refused", true, false, 0.3, 10.0, 0, 10023},
    };
    // The slowed motion keeps the older move running while the newer one is sent.
    motion().setTimeScale(kSlowTimeScale);
    // The simulator's move command is saved here, so the controllerSilent case can restore it
    // after swapping in its handler.
    const std::optional<robot_sim::SimCommand> armMove = sim.command(kMove);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::future<int> older = std::async(std::launch::async, [&] {
            wayPoint_S target = nearHome(c.olderDelta);
            return service.robotJointMove(target, true);
        });
        // Waiting until the arm moves ensures the older move has been accepted and is waiting
        // before the newer one goes out.
        ASSERT_TRUE(motion().waitUntilMoving(std::chrono::seconds(10)));
        if (c.controllerSilent) {
            // Accepts the move and lets the running motion go on (its arrival ends the newer wait).
            sim.setHandler(kMove, [](robot_sim::SimCommandContext& context) { context.replyCommon(0); });
        }
        wayPoint_S newerTarget = nearHome(c.newerDelta);
        const int newer = endingWithin([&] { return service.robotJointMove(newerTarget, c.newerBlocks); });
        // The usual move command is put back before the next case.
        if (c.controllerSilent) sim.setCommand(kMove, *armMove);
        ASSERT_EQ(older.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(older.get(), c.olderResult);
        // A non-blocking newer move returns 0 at once, whatever the case expects for a blocking
        // one.
        EXPECT_EQ(newer, c.newerBlocks ? c.newerResult : 0);
        // Each case's motion must end before the next case starts from where it left the arm.
        ASSERT_TRUE(motion().waitUntilIdle(std::chrono::seconds(10)));
        EXPECT_TRUE(moveFinishMutexIsFree());
    }
}

TEST_F(MotionExecutionTest, LogoutWhileWaitingEndsTheMove) {
    motion().setTimeScale(kSlowTimeScale);
    std::thread logout([&] {
        // Logout comes only after the move request has been seen, plus 20 ms, so the move is
        // already waiting.
        sim.waitForRequest(kMove);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        core.logoutService();
    });
    int eventType = 0;
    // A logout ends the wait the same way a closed connection does: 10004 with event 27.
    EXPECT_EQ(blockingJointMove(nearHome(0.3), eventType), 10004);
    EXPECT_EQ(eventType, 27);
    logout.join();
}

TEST_F(MotionExecutionTest, TrackMoveNeedsThreeWaypointsAndPlaysThemAll) {
    std::vector<wayPoint_S> points = {nearHome(0.05), nearHome(0.1), nearHome(0.15)};
    RobotMoveService::addWayPoint(points[0]);
    RobotMoveService::addWayPoint(points[1]);
    // Two waypoints are too few: 10022 comes back, and no move request goes out.
    EXPECT_EQ(service.robotTrackMove(CARTESIAN_MOVEP, true), 10022);
    EXPECT_TRUE(requestsOf(kMove).empty());

    struct Progress {
        std::mutex mutex;
        std::vector<int> points;
    } progress;
    // The callback runs off the test thread, hence the mutex. It records each point number pushed
    // during the track.
    core.robotServiceRegisterMovepProgressNotifyCallbackService(
        [](int point, void* user) {
            auto* p = static_cast<Progress*>(user);
            std::lock_guard<std::mutex> lock(p->mutex);
            p->points.push_back(point);
        },
        &progress);
    RobotMoveService::addWayPoint(points[2]);
    EXPECT_EQ(endingWithin([&] { return service.robotTrackMove(CARTESIAN_MOVEP, true); }), 0);

    const DecodedMove sent = decodeMove(requestsOf(kMove).back());
    EXPECT_EQ(sent.profile.moveMode, MODEP);
    EXPECT_EQ(sent.profile.subMoveMode, CARTESIAN_MOVEP);
    ASSERT_EQ(sent.waypoints.size(), 3u);
    // The waypoints go out in the order they were added.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(sent.waypoints[k].jointpos[0], points[k].jointpos[0]) << k;
    std::vector<wayPoint_S> list;
    RobotMoveService::getWayPointVector(list);
    // Playing the track does not consume the global waypoint list.
    EXPECT_EQ(list.size(), 3u);
    const std::vector<double> joints = armJoints();
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(joints[i], points[2].jointpos[i], 1e-6) << i;
    {
        // The last progress push precedes the arrival event on the wire.
        std::lock_guard<std::mutex> lock(progress.mutex);
        EXPECT_EQ(progress.points, (std::vector<int>{1, 2, 3}));
    }
    // Unregistered here because progress is a local that ends with the test.
    core.robotServiceRegisterMovepProgressNotifyCallbackService(nullptr, nullptr);
}

// The shared limits and blend radius a track of `track` would be played with.
RobotMoveProfile sharedTrackProfile(move_track track) {
    RobotMoveProfile profile;
    // Reads the shared profile for a track move without teach. The explicit-track test compares
    // its limits before and after, to show the explicit calls left it untouched.
    RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEP, track, NO_TEACH, profile);
    return profile;
}

void expectSameLimits(const RobotMoveProfile& a, const RobotMoveProfile& b, const char* what) {
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(a.maxVelc.jointPara[i], b.maxVelc.jointPara[i]) << what << " velocity " << i;
        EXPECT_EQ(a.maxAcc.jointPara[i], b.maxAcc.jointPara[i]) << what << " acceleration " << i;
    }
    EXPECT_EQ(a.blendRadius, b.blendRadius) << what;
}

TEST_F(MotionExecutionTest, ExplicitTrackMoveSendsItsOwnProfileAndWaypointsOnly) {
    const std::vector<wayPoint_S> globalPoints = {nearHome(0.02), nearHome(0.04)};
    for (const wayPoint_S& point : globalPoints) RobotMoveService::addWayPoint(point);
    // The shared radius is set before the snapshots, so the NaN case can show that it is used, and
    // left unchanged.
    ASSERT_EQ(RobotMoveService::setBlendRadius(0.02f), 0);
    const RobotMoveProfile sharedCartesian = sharedTrackProfile(CARTESIAN_MOVEP);
    const RobotMoveProfile sharedJoint = sharedTrackProfile(JIONT_CUBICSPLINE);

    MoveProfile_t explicitProfile{};
    for (int i = 0; i < 6; ++i) {
        // The per-joint limits differ (0.7, 0.8, … and 1.5, 1.7, …), so a swapped or shared value
        // would be caught.
        explicitProfile.jointMaxVelc[i] = 0.7 + 0.1 * i;
        explicitProfile.jointMaxAcc[i] = 1.5 + 0.2 * i;
    }
    explicitProfile.endMaxLineVelc = 0.35;
    explicitProfile.endMaxLineAcc = 0.8;
    // Identity orientations are set explicitly; the value-initialised record has w = 0 in both.
    explicitProfile.relativeMove.relativeOri = Ori{1.0, 0.0, 0.0, 0.0};
    explicitProfile.toolInEndDesc.toolInEndOrientation = Ori{1.0, 0.0, 0.0, 0.0};

    struct Case {
        move_track track;
        double blendRadius;
        bool cartesian;
        float sentBlendRadius;
    };
    // Cartesian tracks send the end's line limits in joint slot 0, and joint splines send all six
    // per-joint limits. A NaN radius sends the shared 0.02.
    const Case cases[] = {
        {CARTESIAN_MOVEP, 0.012, true, 0.012f},
        {CARTESIAN_MOVEP, std::nan(""), true, 0.02f},  // NaN: the shared radius, read only
        {JIONT_CUBICSPLINE, 0.03, false, 0.03f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.track));
        const std::vector<wayPoint_S> points = {nearHome(0.05), nearHome(0.1), nearHome(0.15)};
        // Each explicit call must add exactly one move request.
        const std::size_t before = requestsOf(kMove).size();
        EXPECT_EQ(endingWithin([&] {
                      return service.robotTrackMove(explicitProfile, points, c.track, c.blendRadius, true);
                  }),
                  0);
        ASSERT_EQ(requestsOf(kMove).size(), before + 1);
        const DecodedMove sent = decodeMove(requestsOf(kMove).back());
        EXPECT_EQ(sent.profile.moveMode, MODEP);
        EXPECT_EQ(sent.profile.subMoveMode, c.track);
        EXPECT_FLOAT_EQ(sent.profile.blendRadius, c.sentBlendRadius);
        if (c.cartesian) {
            EXPECT_DOUBLE_EQ(sent.profile.maxVelc.jointPara[0], explicitProfile.endMaxLineVelc);
            EXPECT_DOUBLE_EQ(sent.profile.maxAcc.jointPara[0], explicitProfile.endMaxLineAcc);
        } else {
            for (int i = 0; i < 6; ++i) {
                EXPECT_DOUBLE_EQ(sent.profile.maxVelc.jointPara[i], explicitProfile.jointMaxVelc[i]) << i;
                EXPECT_DOUBLE_EQ(sent.profile.maxAcc.jointPara[i], explicitProfile.jointMaxAcc[i]) << i;
            }
        }
        ASSERT_EQ(sent.waypoints.size(), points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            EXPECT_EQ(sent.waypoints[k].jointpos[0], points[k].jointpos[0]) << k;
        }
        const std::vector<double> joints = armJoints();
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(joints[i], points.back().jointpos[i], 1e-6) << i;
    }

    // After all the explicit moves, the shared limits and the global two-point list must be
    // unchanged.
    expectSameLimits(sharedTrackProfile(CARTESIAN_MOVEP), sharedCartesian, "Cartesian");
    expectSameLimits(sharedTrackProfile(JIONT_CUBICSPLINE), sharedJoint, "joint");
    std::vector<wayPoint_S> list;
    RobotMoveService::getWayPointVector(list);
    ASSERT_EQ(list.size(), globalPoints.size());
    for (std::size_t k = 0; k < list.size(); ++k) EXPECT_EQ(list[k].jointpos[0], globalPoints[k].jointpos[0]) << k;
}

TEST_F(MotionExecutionTest, ExplicitTrackMoveRefusesShortListsAndBadBlendRadiusSendingNothing) {
    // A full global list must not stand in for a short explicit one.
    for (double step : {0.05, 0.1, 0.15}) RobotMoveService::addWayPoint(nearHome(step));
    MoveProfile_t explicitProfile{};
    explicitProfile.endMaxLineVelc = 0.3;
    explicitProfile.endMaxLineAcc = 0.6;
    struct Case {
        std::size_t count;
        double blendRadius;
        int expected;
    };
    // Fewer than three points give 10022 whatever the radius, even though the global list holds
    // three. With three points, a radius of 0, -0.01 or 0.5 gives 10002.
    const Case cases[] = {
        {0, 0.01, 10022}, {1, 0.01, 10022}, {2, 0.01, 10022}, {2, std::nan(""), 10022},
        {3, 0.0, 10002},  {3, -0.01, 10002}, {3, 0.5, 10002},
    };
    for (const Case& c : cases) {
        std::vector<wayPoint_S> points;
        for (std::size_t k = 0; k < c.count; ++k) points.push_back(nearHome(0.05 * static_cast<double>(k + 1)));
        EXPECT_EQ(service.robotTrackMove(explicitProfile, points, CARTESIAN_MOVEP, c.blendRadius, true), c.expected)
            << c.count << " waypoints, radius " << c.blendRadius;
    }
    // No refused call sent anything.
    EXPECT_TRUE(requestsOf(kMove).empty());
}

TEST_F(MotionExecutionTest, TeachStartSendsTheJogProfileAndMovesUntilStopped) {
    struct Case {
        teach_mode mode;
        bool flag;
        move_mode expectedMode;
        int expectedLoops;
    };
    motion().setTimeScale(kSlowTimeScale);
    // Teach MOV_Z with flag true is sent as MODEL with one loop. JOINT3 with flag false is sent as
    // MODEJ with zero loops. Both use TRACKING.
    const Case cases[] = {{MOV_Z, true, MODEL, 1}, {JOINT3, false, MODEJ, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE("teach " + std::to_string(c.mode));
        sim.clearRequests();
        const std::vector<double> before = armJoints();
        ASSERT_EQ(service.robotTeachStart(c.mode, c.flag), 0);
        ASSERT_TRUE(sim.waitForRequest(23).has_value());
        movri::robot::common::RobotTeachMove message;
        // The teach start request (code 23) is parsed from its protobuf payload and converted back
        // into a profile, so the sent fields can be read.
        ASSERT_TRUE(message.ParseFromString(requestsOf(23).back().payload));
        RobotMoveProfile sent{};
        ProtoEncodeDecode::ProtoRobotMoveProfileType2MovriType(message.move_profile(), sent);
        EXPECT_EQ(sent.moveMode, c.expectedMode);
        EXPECT_EQ(sent.subMoveMode, TRACKING);
        EXPECT_EQ(sent.teachMode, c.mode);
        EXPECT_EQ(sent.circularLoopTimes, c.expectedLoops);
        EXPECT_EQ(message.coordinatesystemtype(), 0);

        // After 30 ms the slowed arm must still be moving. The stop then halts it, with the joints
        // changed from where they started.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(motion().isMoving());
        EXPECT_EQ(service.robotTeachStop(), 0);
        EXPECT_FALSE(motion().isMoving());
        EXPECT_NE(armJoints(), before);
        if (c.mode == JOINT3) {
            EXPECT_LT(armJoints()[2], before[2]);  // flag false: the negative direction
        }
    }
}

TEST_F(MotionExecutionTest, TeachMoveWithJointAnglesThatAreNotFiniteSendsNothing) {
    test_support::LogCapture log;
    CoordCalibrateByJointAngleAndTool frame{};
    frame.jointPara[0].jointPos[3] = std::nan("");
    RobotMoveProfile profile;
    RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEJ, TRACKING, JOINT1, profile);
    sim.clearRequests();
    // A NaN joint angle makes building the request fail. Exactly one error line is logged, and no
    // teach start goes out.
    EXPECT_EQ(service.robotTeachMove(profile, frame), RcCreateRequestFailed);
    EXPECT_EQ(log.count(RobotLogError, "sdk log: Create robotTeachStart request failed."), 1);
    // A request that does go out after it is the first the controller sees.
    EXPECT_EQ(service.robotTeachStop(), 0);
    EXPECT_TRUE(requestsOf(23).empty());
    EXPECT_EQ(requestsOf(24).size(), 1u);
    // The stop goes out as code 24, and the arm never started.
    EXPECT_FALSE(motion().isMoving());
}

// A pause holds the arm and ends the waiting move (the arm may never go on);
// continue then takes the arm to the target with nobody waiting.
TEST_F(MotionExecutionTest, PauseEndsTheWaitAndContinueFinishesTheMotion) {
    motion().setTimeScale(kSlowTimeScale);
    std::future<int> move = std::async(std::launch::async, [&] {
        wayPoint_S target = nearHome(0.3);
        return service.robotJointMove(target, true);
    });
    ASSERT_TRUE(motion().waitUntilMoving(std::chrono::seconds(10)));
    ASSERT_EQ(service.robotMoveControl(MoveControlPause), 0);
    EXPECT_TRUE(motion().isPaused());
    ASSERT_EQ(move.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // A pause ends the wait like an interruption, with 20000 plus the paused event.
    EXPECT_EQ(move.get(), 20000 + robot_sim::SimArmMotion::kPausedEvent);
    const std::vector<double> held = armJoints();
    // Joints that stay unchanged over 20 ms show the arm is held.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(armJoints(), held);

    ASSERT_EQ(service.robotMoveControl(MoveControlContinue), 0);
    ASSERT_TRUE(motion().waitUntilIdle(std::chrono::seconds(10)));
    // After continue, the arm reaches home + 0.3 on joint 0 although no call is waiting for it.
    EXPECT_NEAR(armJoints()[0], kHomeJoints[0] + 0.3, 1e-9);
}

TEST_F(MotionExecutionTest, StopsEndARunningMove) {
    struct Case {
        const char* name;
        int32_t code;
        std::function<int(RobotMoveService&)> stop;
    };
    motion().setTimeScale(kSlowTimeScale);
    // Both slow stop variants send request 89 and the fast stop sends 90. Every variant ends the
    // waiting move with 21300.
    const Case cases[] = {
        {"slow stop", 89, [](RobotMoveService& s) { return s.robotMoveSlowStop(false); }},
        {"stop with board event", 89, [](RobotMoveService& s) { return s.robotMoveSlowStop(true); }},
        {"fast stop", 90, [](RobotMoveService& s) { return s.robotMoveFastStop(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        std::future<int> move = std::async(std::launch::async, [&] {
            // The direction comes from where the arm stands: above home on joint 0 goes -0.3,
            // otherwise +0.3. This way each case has room to move after the previous stop.
            wayPoint_S target = nearHome(armJoints()[0] > kHomeJoints[0] ? -0.3 : 0.3);
            return service.robotJointMove(target, true);
        });
        ASSERT_TRUE(sim.waitForRequest(kMove).has_value());
        // 5 ms after the request, the move is running when the stop arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(c.stop(service), 0);
        EXPECT_EQ(requestsOf(c.code).size(), 1u);
        ASSERT_EQ(move.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(move.get(), 21300);
        EXPECT_FALSE(motion().isMoving());
    }
}

TEST_F(MotionExecutionTest, UnknownMoveControlCommandSendsNothing) {
    // Value 3 returns 0, yet none of the move-control codes is sent.
    EXPECT_EQ(service.robotMoveControl(static_cast<RobotMoveControlCommand>(3)), 0);
    for (int code : {89, 90, 91, 92, 134}) EXPECT_TRUE(requestsOf(code).empty()) << code;
}

TEST_F(MotionExecutionTest, SharedOffsetThatCannotBeConvertedRefusesTheMove) {
    CoordCalibrateByJointAngleAndTool frame = userFrameRotatedAboutZ();
    // With methods = 9 the frame cannot be converted. Joint and line moves then both return 10001,
    // and nothing is sent.
    frame.methods = 9;
    MoveRelative offset{};
    offset.ena = true;
    offset.relativePosition[0] = 0.05f;
    offset.relativeOri.w = 1.0;
    RobotMoveService::setMoveProfileRelativeParam(offset, frame);
    wayPoint_S target = nearHome(0.1);
    EXPECT_EQ(service.robotJointMove(target, true), 10001);
    EXPECT_EQ(service.robotLineMove(target, false), 10001);
    EXPECT_TRUE(requestsOf(kMove).empty());

    // The same offset in a frame that calibrates travels with the move, turned into base axes.
    RobotMoveService::setMoveProfileRelativeParam(offset, userFrameRotatedAboutZ());
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(target, true); }), 0);
    const DecodedMove sent = decodeMove(requestsOf(kMove).back());
    EXPECT_TRUE(sent.profile.relativeMove.ena);
    // With a frame that calibrates, the offset of 0.05 on the frame's first axis goes out as 0.05
    // on base index 1.
    EXPECT_NEAR(sent.profile.relativeMove.relativePosition[1], 0.05, 1e-6);
}

TEST_F(MotionExecutionTest, OfflineTrackIsLoadedPlayedAndStopped) {
    EXPECT_EQ(service.offlineTrackWaypointClear(), 0);
    // An empty append still sends request 71, with no waypoints and an all-zero profile (even w =
    // 0).
    EXPECT_EQ(service.offlineTrackWaypointAppend({}), 0);
    const DecodedMove empty = decodeMove(requestsOf(71).back());
    EXPECT_TRUE(empty.waypoints.empty());
    EXPECT_EQ(empty.profile.maxVelc.jointPara[0], 0.0);
    EXPECT_EQ(empty.profile.toolInEndOrientation.w, 0.0);
    EXPECT_EQ(empty.profile.relativeMove.relativeOri.w, 0.0);

    const std::vector<wayPoint_S> track = {nearHome(0.1), nearHome(0.2)};
    EXPECT_EQ(service.offlineTrackWaypointAppend(track), 0);
    EXPECT_EQ(motion().settings().offlineTrack.size(), 2u);
    // Playing the two-point track blocks until the arm reaches the second point.
    EXPECT_EQ(endingWithin([&] { return service.offlineTrackMoveStartupService(true); }), 0);
    EXPECT_NEAR(armJoints()[0], track[1].jointpos[0], 1e-9);

    motion().setTimeScale(kSlowTimeScale);
    const std::vector<wayPoint_S> back = {nearHome(-0.2)};
    EXPECT_EQ(service.offlineTrackWaypointClear(), 0);
    EXPECT_EQ(service.offlineTrackWaypointAppend(back), 0);
    std::future<int> play = std::async(std::launch::async, [&] { return service.offlineTrackMoveStartupService(true); });
    ASSERT_TRUE(sim.waitForRequest(73, 2).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stopping the slowed playback ends the waiting call with 21300, the same result the move
    // stops give.
    EXPECT_EQ(service.offlineTrackMoveStop(), 0);
    ASSERT_EQ(play.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(play.get(), 21300);
}

TEST_F(MotionExecutionTest, ModeCommandsTravelWithoutWaiting) {
    EXPECT_EQ(service.setRobotPosData2Canbus({nearHome(0.1)}), 10023);  // not in the mode yet
    EXPECT_EQ(service.enterTcp2CanbusMode(), 0);
    EXPECT_EQ(service.setRobotPosData2Canbus({nearHome(0.1)}), 0);
    EXPECT_NEAR(armJoints()[3], kHomeJoints[3] + 0.1, 1e-12);
    EXPECT_EQ(service.leaveTcp2CanbusMode(), 0);
    EXPECT_FALSE(motion().settings().tcp2Canbus);

    EXPECT_EQ(service.enterRobotReduceMode(), 0);
    EXPECT_TRUE(motion().settings().reducedMode);
    EXPECT_EQ(service.exitRobotReduceMode(), 0);
    EXPECT_FALSE(motion().settings().reducedMode);

    // A null file name gives 10002. With a file, the simulator records the name, type 2 for the
    // tool trajectory, and subtype 3.
    EXPECT_EQ(service.startupOfflineExcitTraj(nullptr, Dyn_identify_traj_robot, 1, true), 10002);
    EXPECT_EQ(endingWithin([&] {
                  return service.startupOfflineExcitTraj("excite.trj", Dyn_identify_traj_tool, 3, true);
              }),
              0);
    EXPECT_EQ(sim.state().arm.excitTrajFile, "excite.trj");
    EXPECT_EQ(sim.state().arm.excitTrajType, 2);
    EXPECT_EQ(sim.state().arm.excitTrajSubtype, 3);
}

TEST_F(MotionExecutionTest, PushesShowTheArmMoving) {
    struct Seen {
        std::mutex mutex;
        std::vector<double> joint0;
        int32_t fastestMotor = 0;
        double fastestEnd = 0.0;
    } seen;
    // All three callbacks run off the test thread and share one mutex in seen.
    core.robotServiceRegisterRealTimeRoadPointCallbackService(
        [](const wayPoint_S* wp, void* user) {
            auto* s = static_cast<Seen*>(user);
            std::lock_guard<std::mutex> lock(s->mutex);
            s->joint0.push_back(wp->jointpos[0]);
        },
        &seen);
    core.robotServiceRegisterRealTimeJointStatusCallbackService(
        [](const JointStatus* status, int count, void* user) {
            auto* s = static_cast<Seen*>(user);
            std::lock_guard<std::mutex> lock(s->mutex);
            for (int i = 0; i < count; ++i) s->fastestMotor = std::max(s->fastestMotor, std::abs(status[i].jointSpeedMoto));
        },
        &seen);
    core.robotServiceRegisterRealTimeEndSpeedCallbackService(
        [](double speed, void* user) {
            auto* s = static_cast<Seen*>(user);
            std::lock_guard<std::mutex> lock(s->mutex);
            s->fastestEnd = std::max(s->fastestEnd, speed);
        },
        &seen);
    ASSERT_EQ(core.setRealTimeJointAnglePush(true), 0);
    ASSERT_EQ(core.setRealTimeJointStatusPush(true), 0);
    ASSERT_EQ(core.setRealTimeEndSpeedPush(true), 0);
    motion().setTimeScale(4.0);  // slow enough for several pushes on the way
    wayPoint_S target = nearHome(0.3);
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(target, true); }), 0);
    // The pushes are switched off and the callbacks cleared before seen goes out of scope.
    core.setRealTimeJointAnglePush(false);
    core.setRealTimeJointStatusPush(false);
    core.setRealTimeEndSpeedPush(false);
    core.robotServiceRegisterRealTimeRoadPointCallbackService(nullptr, nullptr);
    core.robotServiceRegisterRealTimeJointStatusCallbackService(nullptr, nullptr);
    core.robotServiceRegisterRealTimeEndSpeedCallbackService(nullptr, nullptr);

    std::lock_guard<std::mutex> lock(seen.mutex);
    int between = 0;
    for (double q : seen.joint0) {
        // Only joint-0 values strictly between home and target, with a 1e-6 margin at each end,
        // count as seen mid-move.
        if (q > kHomeJoints[0] + 1e-6 && q < target.jointpos[0] - 1e-6) ++between;
    }
    EXPECT_GE(between, 2) << "joint angle pushes while moving";
    EXPECT_GT(seen.fastestMotor, 0) << "joint status shows the joints turning";
    EXPECT_GT(seen.fastestEnd, 0.0) << "end speed shows the flange moving";
}

TEST_F(MotionExecutionTest, FollowModeMoveReplacesTheRunningOne) {
    motion().setTimeScale(kSlowTimeScale);
    wayPoint_S first = nearHome(0.3);
    wayPoint_S second = nearHome(-0.1);
    // A follow-mode move returns without waiting. The second one is sent while the first is still
    // running.
    EXPECT_EQ(service.robotFollowModeJointMove(first), 0);
    ASSERT_TRUE(motion().waitUntilMoving(std::chrono::seconds(10)));
    EXPECT_EQ(service.robotFollowModeJointMove(second), 0);
    const std::vector<robot_sim::SimRecordedRequest> sent = requestsOf(kMove);
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& request : sent) {
        const DecodedMove move = decodeMove(request);
        EXPECT_EQ(move.profile.moveMode, MODEJ);
        EXPECT_EQ(move.profile.subMoveMode, TRACKING);
    }
    // Only one arrival is needed, and the arm ends at the second target, so the second move
    // replaced the first.
    ASSERT_TRUE(queueFrontBecomes(22));
    EXPECT_NEAR(armJoints()[0], second.jointpos[0], 1e-9);
}

}  // namespace
}  // namespace motion_test
