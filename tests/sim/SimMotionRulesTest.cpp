// What the simulated arm refuses before it moves, seen through the library:
// each refusal comes at once with the controller's refusal (10023), leaves
// the joints where they were and is named in the simulator's log; the same
// move runs once the cause is gone. And an obstacle: the collision ends the
// move, and only the collision recovery lets the arm move again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "arm/SimMotionRules.h"
#include "kinematics/RobotUtilService.h"
#include "motion/SimulatedArmFixture.h"

using namespace verivovarov7::detail;

namespace {

using motion_test::kHomeJoints;
using movri_robot_namespace::wayPoint_S;
using namespace movri_robot_namespace;  // move and teach kinds
using robot_sim::SimArmMaxima;
using namespace std::chrono_literals;

constexpr int kRefused = 10023;  // RcServerResponseError: the controller refused

// kindName indexes its table by the enumerator's value, so the names must stay in declaration
// order with one per Kind.
enum class Kind { Joint, Line, JointTrack, CartesianTrack, Teach, OfflineTrack, Canbus, Excitation };
// NotStarted and OutsideRange are set up in the simulator or range of motion before the move,
// TooFast lives in the profile, and the other causes sit in the last point; causeName depends on
// this order too.
enum class Cause { NotStarted, OutsideRange, BeyondHardLimit, Unreachable, Singular, TooFast };

const char* kindName(Kind k) {
    static const char* names[] = {"Joint", "Line",         "JointTrack", "CartesianTrack",
                                  "Teach", "OfflineTrack", "Canbus",     "Excitation"};
    return names[static_cast<int>(k)];
}
const char* causeName(Cause c) {
    static const char* names[] = {"NotStarted",  "OutsideRange", "BeyondHardLimit",
                                  "Unreachable", "Singular",     "TooFast"};
    return names[static_cast<int>(c)];
}

// One parameter of the refusal test: the move's kind, what makes it refused, and a fragment that
// the simulator's last log line must contain.
struct RefusalCase {
    Kind kind;
    Cause cause;
    const char* logged;  // what the simulator's log line names
};

// Lets gtest print a failing parameter as Kind/Cause, for example Line/Singular.
std::ostream& operator<<(std::ostream& out, const RefusalCase& c) {
    return out << kindName(c.kind) << "/" << causeName(c.cause);
}

// Forward kinematics by the library; a nonzero result fails the running test but the point is
// still returned.
wayPoint_S pointAt(const double* joints) {
    wayPoint_S wp{};
    EXPECT_EQ(RobotUtilService::robotFk(joints, 6, wp), 0);
    return wp;
}

// Copies a library waypoint into the simulator's own type, with the quaternion in w, x, y, z
// order, so SimMotionRules can be called directly.
robot_sim::SimWaypoint simPoint(const wayPoint_S& wp) {
    robot_sim::SimWaypoint out;
    out.cartPos = {wp.cartPos.x, wp.cartPos.y, wp.cartPos.z};
    out.orientation = {wp.orientation.w, wp.orientation.x, wp.orientation.y, wp.orientation.z};
    std::copy(wp.jointpos, wp.jointpos + 6, out.jointpos);
    return out;
}

// Home with one joint changed.
wayPoint_S homeWith(int joint, double angle) {
    // `joint` is zero-based: homeWith(0, …) changes joint 1 and homeWith(4, …) joint 5, the wrist
    // the singularity rule looks at.
    double q[6];
    std::copy(kHomeJoints, kHomeJoints + 6, q);
    q[joint] = angle;
    return pointAt(q);
}

class SimRefusalTest : public motion_test::SimulatedArmTest,
                       public ::testing::WithParamInterface<RefusalCase> {
protected:
    // Joint 1 may not pass this while the range of motion is narrowed.
    static constexpr double kNarrowedJoint1Max = 0.27;

    void narrowJoint1(bool narrowed) {
        // Every joint gets −3..3 and joint 1 is capped at kNarrowedJoint1Max; `narrowed` only sets
        // the enable flag, so the same limits are sent both ways. The ASSERT returns from this
        // helper only, not from the test.
        movri_robot_namespace::JointRangeOfMotion range{};
        range.enable = narrowed;
        for (auto& joint : range.rangeValues) {
            joint.minValue = -3.0;
            joint.maxValue = 3.0;
        }
        range.rangeValues[0].maxValue = kNarrowedJoint1Max;
        ASSERT_EQ(service.setJointRangeOfMotion(range), 0);
    }

    // The points a move of `kind` goes to; the last one carries the cause.
    static std::vector<wayPoint_S> pointsFor(Kind kind, Cause cause) {
        wayPoint_S last = nearHome(0.1);  // joint 1 at 0.3: outside the narrowed range
        // NotStarted, OutsideRange and TooFast keep nearHome(0.1). That point breaks no rule
        // unless the range is narrowed, so only the cause refuses the move.
        switch (cause) {
            case Cause::BeyondHardLimit:
                last = homeWith(0, 10.0);
                break;
            case Cause::Unreachable:
                // Only the Cartesian position changes and the point's joints stay in range; the
                // parameter list pairs this cause and Singular with the Line and CartesianTrack
                // kinds only.
                last.cartPos = {2.0, 0.0, 0.3};  // 2 m from the base
                break;
            case Cause::Singular:
                last = homeWith(4, 0.02);  // wrist within the margin
                break;
            default:
                break;
        }
        // Track kinds send a valid first point, so the cause sits on point 2, as their expected
        // log lines say; every other kind sends the one point, logged as point 1.
        const bool track =
            kind == Kind::JointTrack || kind == Kind::CartesianTrack || kind == Kind::OfflineTrack;
        if (!track) return {last};
        return {nearHome(0.03), last};
    }

    // Moves the arm the way `kind` does; blocking where the kind can wait.
    int move(Kind kind, const std::vector<wayPoint_S>& points, bool tooFast) {
        // OfflineTrack, Canbus and Excitation keep these defaults, and none of their calls below
        // takes the profile.
        move_mode mode = MODEP;
        move_track track = NO_TRACK;
        teach_mode teach = NO_TEACH;
        switch (kind) {
            case Kind::Joint:
                mode = MODEJ;
                break;
            case Kind::Line:
                mode = MODEL;
                break;
            case Kind::JointTrack:
                track = JIONT_CUBICSPLINE;
                break;
            case Kind::CartesianTrack:
                track = CARTESIAN_MOVEP;
                break;
            // Teach runs as a joint-mode tracking move on joint 1.
            case Kind::Teach:
                mode = MODEJ;
                track = TRACKING;
                teach = JOINT1;
                break;
            default:
                break;
        }
        const bool cartesian = kind == Kind::Line || kind == Kind::CartesianTrack;
        RobotMoveProfile profile{};
        // Starts from the library's current profile for this mode, then sets every joint to speed
        // 1.0 and acceleration 4.0 before the Cartesian and too-fast changes.
        RobotMoveService::getCurrentMoveProfileRemoveOffset(mode, track, teach, profile);
        for (int i = 0; i < 6; ++i) {
            profile.maxVelc.jointPara[i] = 1.0;
            profile.maxAcc.jointPara[i] = 4.0;
        }
        // For Cartesian kinds, speed element 0 is the line speed: 1.5 × kLineSpeed when too fast,
        // else 0.2. Acceleration elements 0 and 1 are linear and angular. Joint kinds that are too
        // fast raise only joint 1 to 1.5 × kJointSpeed.
        if (cartesian) {
            profile.maxVelc.jointPara[0] = tooFast ? SimArmMaxima::kLineSpeed * 1.5 : 0.2;
            profile.maxAcc.jointPara[0] = 1.0;
            profile.maxAcc.jointPara[1] = 2.0;  // angular, rad/s^2
        } else if (tooFast) {
            profile.maxVelc.jointPara[0] = SimArmMaxima::kJointSpeed * 1.5;
        }
        int eventType = 0;
        switch (kind) {
            case Kind::Joint:
            case Kind::Line:
            case Kind::JointTrack:
            case Kind::CartesianTrack:
                // These four kinds share robotMoveService and differ only in the mode and track
                // chosen above.
                return endingWithin(
                    [&] { return service.robotMoveService(profile, points, eventType, true); });
            case Kind::Teach: {
                // A zero-initialised base whose tool orientation has w = 1, the identity
                // quaternion, so the tool adds no rotation.
                movri_robot_namespace::CoordCalibrateByJointAngleAndTool base{};
                base.toolDesc.toolInEndOrientation.w = 1.0;
                return service.robotTeachMove(profile, base);
            }
            case Kind::OfflineTrack:
                // Clearing first keeps points stored by an earlier call out of this track.
                EXPECT_EQ(service.offlineTrackWaypointClear(), 0);
                EXPECT_EQ(service.offlineTrackWaypointAppend(points), 0);
                return endingWithin([&] { return service.offlineTrackMoveStartupService(true); });
            case Kind::Canbus:
                // Canbus mode is entered before the data is sent, so the refusal comes from
                // setRobotPosData2Canbus.
                EXPECT_EQ(service.enterTcp2CanbusMode(), 0);
                return service.setRobotPosData2Canbus(points);
            case Kind::Excitation:
                return endingWithin([&] {
                    // Excitation ignores `points` and starts from a trajectory file; NotStarted is
                    // its only refusal case.
                    return service.startupOfflineExcitTraj(
                        "excitation.txt", static_cast<movri_robot_namespace::Robot_Dyn_identify_traj>(1), 0,
                        true);
                });
        }
        // Reached only for a value outside Kind; −1 equals neither kRefused nor 0, so such a case
        // fails both checks.
        return -1;
    }

    // BeyondHardLimit, Unreachable and Singular fall to the default: the last point becomes
    // nearHome(0.05). That point is valid and differs from where the arm stands, so the retried
    // move still moves it.
    void removeCause(Cause cause, std::vector<wayPoint_S>& points, bool& tooFast) {
        switch (cause) {
            case Cause::NotStarted:
                sim.updateState([](robot_sim::SimRobotState& s) { s.arm.startUp(); });
                break;
            case Cause::OutsideRange:
                narrowJoint1(false);
                break;
            case Cause::TooFast:
                tooFast = false;
                break;
            default:
                points.back() = nearHome(0.05);
                break;
        }
    }
};

TEST_P(SimRefusalTest, RefusedAtOnceWithoutMovingThenAcceptedOnceTheCauseIsGone) {
    const RefusalCase c = GetParam();
    // Causes kept in the simulator or the range of motion are set before the points are built; the
    // others travel in the points or in tooFast.
    if (c.cause == Cause::NotStarted) {
        sim.updateState([](robot_sim::SimRobotState& s) { s.arm.started = false; });
    }
    if (c.cause == Cause::OutsideRange) narrowJoint1(true);
    std::vector<wayPoint_S> points = pointsFor(c.kind, c.cause);
    bool tooFast = c.cause == Cause::TooFast;

    // Read before the first call, so both the refused move and the accepted one are compared with
    // the same pose.
    const std::vector<double> before = armJoints();
    EXPECT_EQ(move(c.kind, points, tooFast), kRefused);
    EXPECT_FALSE(motion().isMoving());
    std::this_thread::sleep_for(20ms);  // (simulated: almost a second) a motion started anyway would show
    EXPECT_EQ(armJoints(), before) << "a refused move changed the joints";
    // The reason must be in the last log line, so nothing may log between the refusal and this
    // read.
    const std::vector<std::string> log = sim.logLines();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find(c.logged), std::string::npos) << log.back();

    // The retry sends the same kind and points with only the cause removed, so acceptance shows
    // the cause alone made the refusal.
    removeCause(c.cause, points, tooFast);
    EXPECT_EQ(move(c.kind, points, tooFast), 0);
    // Teach returns while still moving: the test checks it runs, lets it move briefly, then stops
    // it before waiting for idle.
    if (c.kind == Kind::Teach) {
        EXPECT_TRUE(motion().isMoving());
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(service.robotTeachStop(), 0);
    }
    ASSERT_TRUE(motion().waitUntilIdle(5s));
    if (c.kind != Kind::Excitation) {  // which swings out and back
        EXPECT_NE(armJoints(), before) << "the accepted move did not move the arm";
    }
}

// Log fragments are matched as substrings, and their punctuation differs by kind: joint kinds log
// "point N:", Line and CartesianTrack log "point N,". Each fragment must match the simulator's
// text exactly.
INSTANTIATE_TEST_SUITE_P(
    MoveKindsAndCauses, SimRefusalTest,
    ::testing::Values(
        RefusalCase{Kind::Joint, Cause::NotStarted, "not powered and started up"},
        RefusalCase{Kind::Joint, Cause::OutsideRange, "point 1: joint 1 at 0.3 rad outside the range of motion"},
        RefusalCase{Kind::Joint, Cause::BeyondHardLimit, "point 1: joint 1 at 10 rad outside the hard limits"},
        RefusalCase{Kind::Joint, Cause::TooFast, "outside the arm's maxima"},
        RefusalCase{Kind::Line, Cause::NotStarted, "not powered and started up"},
        RefusalCase{Kind::Line, Cause::OutsideRange, "point 1, joint 1 leaves the joint range"},
        RefusalCase{Kind::Line, Cause::Unreachable, "point 1, no joint solution"},
        RefusalCase{Kind::Line, Cause::Singular, "point 1, within 0.05 rad of a wrist singularity"},
        RefusalCase{Kind::Line, Cause::TooFast, "outside the arm's maxima"},
        RefusalCase{Kind::JointTrack, Cause::NotStarted, "not powered and started up"},
        RefusalCase{Kind::JointTrack, Cause::OutsideRange, "point 2: joint 1 at 0.3 rad outside the range of motion"},
        RefusalCase{Kind::JointTrack, Cause::TooFast, "outside the arm's maxima"},
        RefusalCase{Kind::CartesianTrack, Cause::NotStarted, "not powered and started up"},
        RefusalCase{Kind::CartesianTrack, Cause::OutsideRange, "point 2, joint 1 leaves the joint range"},
        RefusalCase{Kind::CartesianTrack, Cause::Unreachable, "point 2, no joint solution"},
        RefusalCase{Kind::CartesianTrack, Cause::Singular, "point 2, within 0.05 rad of a wrist singularity"},
        RefusalCase{Kind::CartesianTrack, Cause::TooFast, "outside the arm's maxima"},
        RefusalCase{Kind::Teach, Cause::NotStarted, "not powered and started up"},
        RefusalCase{Kind::Teach, Cause::TooFast, "teach speed"},
        RefusalCase{Kind::OfflineTrack, Cause::NotStarted, "not powered and started up"},
        RefusalCase{Kind::OfflineTrack, Cause::OutsideRange, "point 2: joint 1 at 0.3 rad outside the range of motion"},
        RefusalCase{Kind::Canbus, Cause::NotStarted, "not powered and started up"},
        RefusalCase{Kind::Canbus, Cause::OutsideRange, "point 1: joint 1 at 0.3 rad outside the range of motion"},
        RefusalCase{Kind::Excitation, Cause::NotStarted, "not powered and started up"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        // Kind and cause joined without a separator, for example LineTooFast; every pair listed is
        // distinct, as gtest requires of names.
        return std::string(kindName(info.param.kind)) + causeName(info.param.cause);
    });

class SimArmRulesTest : public motion_test::SimulatedArmTest {};

// The lenient line turns every rule off: the bare arm moves unstarted, even beyond its hard limits.
TEST_F(SimArmRulesTest, LenientArmMovesUnstartedAndUnchecked) {
    // Unstarted and sent to 3.5 rad, the move is refused at first. "arm-lenient" switches the
    // checks off and the same call then succeeds; the time scale is raised before this long move.
    sim.updateState([](robot_sim::SimRobotState& s) { s.arm.started = false; });
    wayPoint_S target = homeWith(0, 3.5);
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(target, true); }), kRefused);
    ASSERT_EQ(sim.executeControlLine("arm-lenient"), "ok");
    motion().setTimeScale(400.0);
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(target, true); }), 0);
    EXPECT_NEAR(armJoints()[0], 3.5, 1e-9);
}

TEST_F(SimArmRulesTest, ObstacleEndsTheMoveAndOnlyRecoveryLetsTheArmMoveAgain) {
    // Places the obstacle on joint 1 at 0.4 rad, between the home value and the target.
    ASSERT_EQ(sim.executeControlLine("arm-obstacle 1 0.4"), "ok");
    wayPoint_S through = homeWith(0, 0.6);  // joint 1 from 0.2 across 0.4
    // The move ends with 21001, neither 0 nor kRefused.
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(through, true); }), 21001);
    const std::vector<double> stopped = armJoints();
    // The stop lands in (0.35, 0.4): short of the obstacle and most of the way from 0.2.
    EXPECT_LT(stopped[0], 0.4) << "the arm stops short of the obstacle";
    EXPECT_GT(stopped[0], 0.35);
    EXPECT_TRUE(sim.state().arm.collisionDetected);

    // Once a collision is flagged, even a move away from the obstacle is refused, and the joints
    // stay put.
    wayPoint_S away = homeWith(0, 0.1);
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(away, true); }), kRefused);
    EXPECT_EQ(armJoints(), stopped);
    EXPECT_NE(sim.logLines().back().find("collision"), std::string::npos) << sim.logLines().back();

    // Recovery clears the flag but not the obstacle, so the move away runs and crossing 0.4 again
    // collides again.
    EXPECT_EQ(core.collisionRecover(), 0);
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(away, true); }), 0);
    EXPECT_NEAR(armJoints()[0], 0.1, 1e-9);
    // The obstacle is still there.
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(through, true); }), 21001);
    ASSERT_EQ(sim.executeControlLine("arm-obstacle off"), "ok");
    // A second recovery is needed because the repeated collision set the flag again.
    EXPECT_EQ(core.collisionRecover(), 0);
    EXPECT_EQ(endingWithin([&] { return service.robotJointMove(through, true); }), 0);
}

// A fast line near the wrist singularity: the arm slows so that no joint
// outruns its maximum speed, whatever line speed the profile allows.
TEST_F(SimArmRulesTest, FastLineNearTheWristKeepsJointsUnderTheirMaxima) {
    // Start from a pose whose wrist is 0.12 rad from singular.
    sim.updateState([](robot_sim::SimRobotState& s) { s.jointAngles[4] = 0.12; });
    // The start joints copy the 0.12 given to the state, so the line starts from the arm's actual
    // pose; the target lies 0.3 m along y.
    double startJoints[6];
    std::copy(kHomeJoints, kHomeJoints + 6, startJoints);
    startJoints[4] = 0.12;
    wayPoint_S target = pointAt(startJoints);
    target.cartPos.y += 0.3;
    RobotMoveProfile profile{};
    RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEL, NO_TRACK, NO_TEACH, profile);
    // Line speed and acceleration at the arm's maxima, so any slowing comes from the joint-speed
    // rule.
    profile.maxVelc.jointPara[0] = SimArmMaxima::kLineSpeed;
    profile.maxAcc.jointPara[0] = SimArmMaxima::kLineAcceleration;
    // Time scale 1.0 for this test, so the loop below samples the move while it runs.
    motion().setTimeScale(1.0);
    std::vector<wayPoint_S> points{target};
    int eventType = 0;
    // Not blocking, so the loop can poll joint speeds during the move.
    ASSERT_EQ(service.robotMoveService(profile, points, eventType, false), 0);
    double fastest = 0.0;
    // Polls every millisecond and keeps the largest absolute joint speed seen.
    while (motion().isMoving()) {
        const robot_sim::SimRobotState s = sim.state();
        for (double v : s.jointSpeeds) fastest = std::max(fastest, std::fabs(v));
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(motion().waitUntilIdle(5s));
    // A positive value proves samples were taken mid-move; the bound allows 5% above kJointSpeed.
    EXPECT_GT(fastest, 0.0);
    EXPECT_LE(fastest, SimArmMaxima::kJointSpeed * 1.05);
}

}  // namespace

namespace {

// A limit of zero (or below, or not a number) is refused like one above the
// arm's maxima; any positive limit up to them is taken.
TEST_F(SimArmRulesTest, ProfileLimitsMustBePositiveAndWithinTheMaxima) {
    struct Case {
        const char* name;
        int element;  // which of the six limits differs from a valid 0.5
        double speed;
        double acceleration;
        bool refused;
    };
    const Case cases[] = {
        {"valid", 0, 0.5, 0.5, false},
        {"zero speed", 0, 0.0, 0.5, true},
        {"zero acceleration", 3, 0.5, 0.0, true},
        {"negative speed", 5, -0.5, 0.5, true},
        {"speed not a number", 1, std::nan(""), 0.5, true},
        {"speed at the maximum", 2, SimArmMaxima::kJointSpeed, 0.5, false},
        {"zero angular speed", 1, 0.0, 0.5, true},  // element 1 of a Cartesian profile
        {"zero line acceleration", 0, 0.5, 0.0, true},
    };
    // Rules are built from the arm's state with an empty second argument and are called directly,
    // without moving anything.
    const robot_sim::SimMotionRules rules(sim.state().arm, {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        robot_sim::SimMoveProfile profile;
        // All six limits start at the valid 0.5, and only `element` changes.
        for (int i = 0; i < 6; ++i) profile.maxVelocity[i] = profile.maxAcceleration[i] = 0.5;
        profile.maxVelocity[c.element] = c.speed;
        profile.maxAcceleration[c.element] = c.acceleration;
        // A refusal comes back as a value, so has_value() is true exactly for the refused cases.
        EXPECT_EQ(rules.checkJointProfile(profile).has_value(), c.refused);
        // The Cartesian check covers elements 0 and 1 only, and only speeds not above kAngleSpeed.
        // NaN compares false, so "speed not a number" is skipped, while "zero angular speed" on
        // element 1 is checked and refused.
        if (c.element < 2 && c.speed <= SimArmMaxima::kAngleSpeed) {
            EXPECT_EQ(rules.checkCartesianProfile(profile).has_value(), c.refused);
        }
    }
}

// A line that starts within the singularity margin may move away from the
// singularity; one that moves into the margin is refused.
TEST_F(SimArmRulesTest, LineMayLeaveButNotEnterTheSingularityMargin) {
    // Half the margin puts joint 5 inside it; 0.4 rad lies outside it.
    const double nearWrist = robot_sim::kSingularityMargin / 2;  // joint 5, rad
    const double clear = 0.4;
    const robot_sim::SimMotionRules rules(sim.state().arm, {});
    struct Case {
        const char* name;
        double fromJoint5;
        double toJoint5;
        bool refused;
    };
    const Case cases[] = {
        {"leaves the margin", nearWrist, clear, false},
        {"enters the margin", clear, nearWrist, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from home with joint 5 at one value, and aim at home's pose with joint 5 at the
        // other, so only the wrist differs.
        double from[6];
        std::copy(kHomeJoints, kHomeJoints + 6, from);
        from[4] = c.fromJoint5;
        robot_sim::SimCheckedLine checked{};
        const auto refusal = rules.checkLine(from, simPoint(homeWith(4, c.toJoint5)), 1, checked);
        // Prints the reason if a valid line is refused; a refused line must name the singularity.
        EXPECT_EQ(refusal.has_value(), c.refused) << (refusal ? refusal->reason : "");
        if (refusal) {
            EXPECT_NE(refusal->reason.find("singularity"), std::string::npos) << refusal->reason;
        }
    }
}

}  // namespace
