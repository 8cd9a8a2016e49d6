// Moves computed from where the arm is, the settings the controller keeps,
// and the waypoint print.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "kinematics/Ikfunc.h"
#include "motion/SimulatedArmFixture.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace motion_test {
namespace {

// Request code whose payload decodes as a RobotMove; other numeric request codes below are used as
// they stand.
constexpr int kMove = 22;

// The tool orientation is set to the identity quaternion, because a zeroed quaternion would not
// describe a rotation.
CoordCalibrateByJointAngleAndTool frameOfType(int type) {
    CoordCalibrateByJointAngleAndTool frame{};
    frame.coordType = type;
    frame.toolDesc.toolInEndOrientation.w = 1.0;
    return frame;
}

// The offset travels as floats, so expected displacements below are the float values widened to
// double.
MoveRelative offsetOf(bool enable, float x, float y, float z) {
    MoveRelative offset{};
    offset.ena = enable;
    offset.relativePosition[0] = x;
    offset.relativePosition[1] = y;
    offset.relativePosition[2] = z;
    offset.relativeOri = Ori{0.0, 1.0, 0.0, 0.0};  // never read by a relative move
    return offset;
}

ToolInEndDesc noTool() { return ToolInEndDesc{Pos{0.0, 0.0, 0.0}, Ori{1.0, 0.0, 0.0, 0.0}}; }

// R(q)·v for the flange orientation q.
Pos rotated(const Ori& q, double x, double y, double z) {
    // R is read row-major, so each result component is a row of R dotted with (x, y, z).
    double R[9];
    Ikfunc::QuaternionToOriMatrix(::Ori{q.w, q.x, q.y, q.z}, R);
    return Pos{R[0] * x + R[1] * y + R[2] * z, R[3] * x + R[4] * y + R[5] * z, R[6] * x + R[7] * y + R[8] * z};
}

// Euclidean distance in joint space from the home joints.
double jointDistance(const double* joints) {
    double sum = 0.0;
    for (int i = 0; i < 6; ++i) sum += (joints[i] - kHomeJoints[i]) * (joints[i] - kHomeJoints[i]);
    return std::sqrt(sum);
}

// Distance from home of the inverse solution of the target's pose closest to home.
double nearestSolutionDistance(const wayPoint_S& target) {
    // Yields INFINITY when the pose has no inverse solution.
    std::vector<wayPoint_S> solutions;
    RobotUtilService::robotIk(target.cartPos, target.orientation, solutions);
    double nearest = INFINITY;
    for (const wayPoint_S& s : solutions) nearest = std::min(nearest, jointDistance(s.jointpos));
    return nearest;
}

class TargetMoveTest : public SimulatedArmTest {};

TEST_F(TargetMoveTest, RelativeMoveTranslatesTheFlangeInEachFrame) {
    const wayPoint_S home = homeWaypoint();
    // Pins the widened float value that the base and user cases expect exactly, showing the offset
    // is not rounded back to 0.1.
    EXPECT_EQ(static_cast<double>(0.1f), 0.10000000149011612);
    const Pos alongFlangeZ = rotated(home.orientation, 0.0, 0.0, static_cast<double>(0.05f));
    struct Case {
        const char* name;
        CoordCalibrateByJointAngleAndTool frame;
        MoveRelative offset;
        Pos expected;  // displacement of the flange in base
        double tolerance;
    };
    // The case with ena false still expects the full displacement, so the flag does not gate the
    // move; the user frame case expects an x offset to appear along base y.
    const Case cases[] = {
        {"base", frameOfType(0), offsetOf(true, 0.1f, 0.0f, 0.0f), {0.10000000149011612, 0.0, 0.0}, 0.0},
        {"base, marked disabled", frameOfType(0), offsetOf(false, 0.0f, 0.05f, 0.0f),
         {0.0, static_cast<double>(0.05f), 0.0}, 0.0},
        {"end", frameOfType(1), offsetOf(true, 0.0f, 0.0f, 0.05f), alongFlangeZ, 1e-12},
        {"user", userFrameRotatedAboutZ(), offsetOf(true, 0.1f, 0.0f, 0.0f), {0.0, 0.10000000149011612, 0.0},
         1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from home again, because the previous case really moved the simulated
        // arm.
        sim.updateState([](robot_sim::SimRobotState& s) { std::copy(kHomeJoints, kHomeJoints + 6, s.jointAngles); });
        // Clearing the recorded requests makes the counts below per case.
        sim.clearRequests();
        EXPECT_EQ(endingWithin([&] {
                      return service.robotMoveToTargetPositionByRelative(MODEL, c.frame, noTool(), c.offset, true);
                  }),
                  0);
        // The current joints are read exactly once per move.
        EXPECT_EQ(requestsOf(114).size(), 1u);
        const std::vector<robot_sim::SimRecordedRequest> moves = requestsOf(kMove);
        ASSERT_EQ(moves.size(), 1u);
        const DecodedMove sent = decodeMove(moves[0]);
        EXPECT_EQ(sent.profile.moveMode, MODEL);
        ASSERT_EQ(sent.waypoints.size(), 1u);
        const wayPoint_S& target = sent.waypoints[0];
        EXPECT_NEAR(target.cartPos.x, home.cartPos.x + c.expected.x, c.tolerance);
        EXPECT_NEAR(target.cartPos.y, home.cartPos.y + c.expected.y, c.tolerance);
        EXPECT_NEAR(target.cartPos.z, home.cartPos.z + c.expected.z, c.tolerance);
        // Only the position changes; the orientation is copied from the current pose unchanged.
        EXPECT_EQ(target.orientation.w, home.orientation.w);
        EXPECT_EQ(target.orientation.z, home.orientation.z);
        // The solution nearest to where the arm is, and one that reaches the target.
        wayPoint_S reached{};
        // Forward kinematics of the sent joints must land on the sent pose.
        ASSERT_EQ(RobotUtilService::robotFk(target.jointpos, 6, reached), 0);
        EXPECT_NEAR(reached.cartPos.x, target.cartPos.x, 1e-6);
        EXPECT_NEAR(reached.cartPos.y, target.cartPos.y, 1e-6);
        // Of all inverse solutions, the one sent is the closest to the arm's current joints.
        EXPECT_NEAR(jointDistance(target.jointpos), nearestSolutionDistance(target), 1e-9);
        // The simulated arm has actually arrived, checked on joint 2.
        EXPECT_NEAR(armJoints()[1], target.jointpos[1], 1e-6);
    }
}

TEST_F(TargetMoveTest, CurrentWaypointIsTheForwardPoseOfTheJoints) {
    const wayPoint_S home = homeWaypoint();
    wayPoint_S current{};
    ASSERT_EQ(service.getCurrnetRoadPoint(current), 0);
    EXPECT_EQ(current.cartPos.x, home.cartPos.x);
    EXPECT_EQ(current.orientation.y, home.orientation.y);
    EXPECT_EQ(current.jointpos[5], kHomeJoints[5]);
    // The current waypoint costs one code-10 request, and reading it from the controller adds one
    // code-114 request.
    EXPECT_EQ(requestsOf(10).size(), 1u);
    ASSERT_EQ(service.getRoadPointFromController(current), 0);
    EXPECT_EQ(requestsOf(114).size(), 1u);

    LogCapture log;
    // A code-10 answer of 2 makes the call return 10023, log the failure and leave the caller's
    // waypoint as it was.
    sim.addScript(robot_sim::SimScript::answerWithCode(10, 2));
    wayPoint_S untouched{};
    untouched.cartPos.x = -7.0;
    EXPECT_EQ(service.getCurrnetRoadPoint(untouched), 10023);
    EXPECT_EQ(untouched.cartPos.x, -7.0);
    EXPECT_TRUE(log.contains("3 sdk log: getCurrentJointAngle error."));
}

TEST_F(TargetMoveTest, RelativeMoveRefusesWithoutMoving) {
    struct Case {
        const char* name;
        move_mode mode;
        CoordCalibrateByJointAngleAndTool frame;
        MoveRelative offset;
        int expected;
    };
    CoordCalibrateByJointAngleAndTool uncalibratable = userFrameRotatedAboutZ();
    // A methods value of 9 makes the user frame impossible to calibrate, which gives 10015.
    uncalibratable.methods = 9;
    // Type 3 is an unknown frame (10002), a 5 m offset is out of reach (10012), and track mode
    // returns 0 yet sends no move.
    const Case cases[] = {
        {"unknown frame type", MODEJ, frameOfType(3), offsetOf(true, 0.01f, 0.0f, 0.0f), 10002},
        {"out of reach", MODEJ, frameOfType(0), offsetOf(true, 5.0f, 0.0f, 0.0f), 10012},
        {"user frame not calibratable", MODEL, uncalibratable, offsetOf(true, 0.01f, 0.0f, 0.0f), 10015},
        {"track mode", MODEP, frameOfType(0), offsetOf(true, 0.01f, 0.0f, 0.0f), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearRequests();
        EXPECT_EQ(service.robotMoveToTargetPositionByRelative(c.mode, c.frame, noTool(), c.offset, true), c.expected);
        // Even a refused move reads the joints before deciding.
        EXPECT_EQ(requestsOf(114).size(), 1u) << "the joints are read first";
        EXPECT_TRUE(requestsOf(kMove).empty());
    }
    // The arm is never reset inside the loop, so this proves that no case moved it.
    EXPECT_EQ(armJoints(), std::vector<double>(kHomeJoints, kHomeJoints + 6));
}

// The tool tip sits 0.1 along the flange z axis with no rotation.
TEST_F(TargetMoveTest, PositionTargetPutsTheToolTipThere) {
    const wayPoint_S home = homeWaypoint();
    const ToolInEndDesc tool{Pos{0.0, 0.0, 0.1}, Ori{1.0, 0.0, 0.0, 0.0}};
    const Pos tip{home.cartPos.x + 0.03, home.cartPos.y - 0.02, home.cartPos.z + 0.01};
    EXPECT_EQ(endingWithin([&] {
                  return service.robotMoveToTargetPositionByPosition(MODEJ, frameOfType(0), tip, tool, true);
              }),
              0);
    const DecodedMove sent = decodeMove(requestsOf(kMove).back());
    EXPECT_EQ(sent.profile.moveMode, MODEJ);
    // The flange target is the tip minus the tool offset rotated into base by the flange
    // orientation.
    const Pos back = rotated(home.orientation, 0.0, 0.0, 0.1);
    EXPECT_NEAR(sent.waypoints[0].cartPos.x, tip.x - back.x, 1e-12);
    EXPECT_NEAR(sent.waypoints[0].cartPos.y, tip.y - back.y, 1e-12);
    EXPECT_NEAR(sent.waypoints[0].cartPos.z, tip.z - back.z, 1e-12);
    EXPECT_EQ(sent.waypoints[0].orientation.x, home.orientation.x);

    sim.clearRequests();
    // Position targets are refused in the end frame with 10002 and send nothing.
    EXPECT_EQ(service.robotMoveToTargetPositionByPosition(MODEL, frameOfType(1), tip, tool, true), 10002);
    EXPECT_TRUE(requestsOf(kMove).empty());
}

TEST_F(TargetMoveTest, RotationMoveSendsAngleAndAxisInTheOrientationSlots) {
    const wayPoint_S home = homeWaypoint();
    const double axis[3] = {0.0, 0.0, 1.0};
    struct Case {
        bool arrivalAheadByTime;
        int expectedSubMode;
    };
    // Enabling arrival ahead by time switches the sub mode from NO_TRACK to TRACKING; the setting
    // persists until resetSharedProfile runs in TearDown, which is why that case comes last.
    for (const Case& c : {Case{false, NO_TRACK}, Case{true, TRACKING}}) {
        SCOPED_TRACE(c.arrivalAheadByTime ? "arrival ahead by time" : "no arrival ahead");
        sim.updateState([](robot_sim::SimRobotState& s) { std::copy(kHomeJoints, kHomeJoints + 6, s.jointAngles); });
        if (c.arrivalAheadByTime) RobotMoveService::setArrivalAheadTimeMode(0.01);
        EXPECT_EQ(endingWithin([&] { return service.robotLineRotateMove(frameOfType(0), axis, 0.5, true); }), 0);
        const DecodedMove sent = decodeMove(requestsOf(kMove).back());
        EXPECT_EQ(sent.profile.moveMode, MODEL);
        EXPECT_EQ(sent.profile.subMoveMode, c.expectedSubMode);
        EXPECT_EQ(sent.profile.teachMode, ROT_Y);
        ASSERT_EQ(sent.waypoints.size(), 1u);
        const wayPoint_S& w = sent.waypoints[0];
        // The orientation slots carry the angle in w and the axis in x, y, z instead of a
        // quaternion.
        EXPECT_EQ(w.orientation.w, 0.5);
        EXPECT_EQ(w.orientation.x, 0.0);
        EXPECT_EQ(w.orientation.y, 0.0);
        EXPECT_EQ(w.orientation.z, 1.0);
        // The position and joints sent are the current ones, here home.
        EXPECT_EQ(w.cartPos.x, home.cartPos.x);
        EXPECT_EQ(w.jointpos[4], kHomeJoints[4]);

        // The simulated arm turned its flange by 0.5 rad about base z, in place.
        wayPoint_S now{};
        const std::vector<double> joints = armJoints();
        RobotUtilService::robotFk(joints.data(), 6, now);
        EXPECT_NEAR(now.cartPos.x, home.cartPos.x, 1e-6);
        EXPECT_NEAR(now.cartPos.z, home.cartPos.z, 1e-6);
        const double dot = now.orientation.w * home.orientation.w + now.orientation.x * home.orientation.x +
                           now.orientation.y * home.orientation.y + now.orientation.z * home.orientation.z;
        // The rotation angle between the two quaternions is 2·acos|dot|; the absolute value covers
        // q and −q being the same rotation, and the min keeps rounding above 1 out of acos.
        EXPECT_NEAR(2.0 * std::acos(std::min(1.0, std::fabs(dot))), 0.5, 1e-6);
    }
    // Rotation in the end frame is refused with 10002.
    EXPECT_EQ(service.robotLineRotateMove(frameOfType(1), axis, 0.5, true), 10002);
}

// The list is the enable flag followed by six min/max pairs, so with k=5 the last pair is −1.5,
// 1.5 and a false flag sends 0.0.
TEST_F(TargetMoveTest, JointRangeTravelsAsThirteenValues) {
    JointRangeOfMotion range{};
    range.enable = false;
    for (int k = 0; k < 6; ++k) range.rangeValues[k] = JointRange{-1.0 - 0.1 * k, 1.0 + 0.1 * k};
    EXPECT_EQ(service.setJointRangeOfMotion(range), 0);
    const std::vector<double> sent = decodeDoubleList(requestsOf(111).back());
    ASSERT_EQ(sent.size(), 13u);
    EXPECT_EQ(sent[0], 0.0);
    EXPECT_EQ(sent[1], -1.0);
    EXPECT_EQ(sent[2], 1.0);
    EXPECT_EQ(sent[11], -1.5);
    EXPECT_EQ(sent[12], 1.5);

    struct Case {
        const char* name;
        std::vector<double> stored;
        int serverCode;
        int expected;
        bool expectedEnable;
        double expectedMax6;  // of the record afterwards
    };
    // A leading 0.5 reads back as enabled and a leading −1.0 as disabled.
    std::vector<double> halfOn(13, 0.25);
    halfOn[0] = 0.5;
    halfOn[12] = 2.5;
    std::vector<double> off = halfOn;
    off[0] = -1.0;
    // A 5-value list gives 10010 and server code 4 gives 10024, and in both the record keeps its
    // preset values.
    const Case cases[] = {
        {"enabled", halfOn, 0, 0, true, 2.5},
        {"disabled", off, 0, 0, false, 2.5},
        {"short list", std::vector<double>(5, 0.7), 0, 10010, true, 9.0},
        {"no real arm", halfOn, 4, 10024, true, 9.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        motion().updateSettings([&](robot_sim::SimMotionSettings& s) { s.jointRange = c.stored; });
        if (c.serverCode != 0) sim.addScript(robot_sim::SimScript::answerWithCode(119, c.serverCode));
        JointRangeOfMotion read{};
        // Preset enable and maxValue act as markers that show whether the read overwrote the
        // record.
        read.enable = true;
        read.rangeValues[5].maxValue = 9.0;
        EXPECT_EQ(service.getJointRangeOfMotion(read), c.expected);
        EXPECT_EQ(read.enable, c.expectedEnable);
        EXPECT_EQ(read.rangeValues[5].maxValue, c.expectedMax6);
    }
}

// Fourteen values travel, the six jointParam1 entries, then the six jointParam2 entries, then the
// two scalars.
TEST_F(TargetMoveTest, SpeedRegulationTravelsWithTheScalarsLast) {
    RegulateSpeedModeConfig_t config{};
    config.scalarParam1 = 7.0;
    config.scalarParam2 = 8.0;
    for (int i = 0; i < 6; ++i) {
        config.jointParam1[i] = 1.0 + i;
        config.jointParam2[i] = 11.0 + i;
    }
    EXPECT_EQ(service.setRegulateSpeedModeConfigService(config), 0);
    EXPECT_EQ(decodeDoubleList(requestsOf(135).back()),
              (std::vector<double>{1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 7, 8}));

    RegulateSpeedModeConfig_t read{};
    EXPECT_EQ(service.getRegulateSpeedModeConfigService(read), 0);
    EXPECT_EQ(read.scalarParam2, 8.0);
    EXPECT_EQ(read.jointParam2[5], 16.0);

    // A stored list of 13 values still returns 0, yet the record is left exactly as passed in.
    motion().updateSettings([](robot_sim::SimMotionSettings& s) { s.regulateSpeed.assign(13, 3.0); });
    RegulateSpeedModeConfig_t untouched{};
    untouched.scalarParam1 = -1.0;
    EXPECT_EQ(service.getRegulateSpeedModeConfigService(untouched), 0);
    EXPECT_EQ(untouched.scalarParam1, -1.0);
    EXPECT_EQ(untouched.jointParam1[0], 0.0);
    // Server code 4 maps to 10024.
    sim.addScript(robot_sim::SimScript::answerWithCode(136, 4));
    EXPECT_EQ(service.getRegulateSpeedModeConfigService(untouched), 10024);

    EXPECT_EQ(service.enableRegulateSpeedModeService(true), 0);
    // Enabling travels as an int vector holding a single 1, and the simulator records it.
    movri::robot::communication::ProtoCommunicationIntVector enabled;
    ASSERT_TRUE(enabled.ParseFromString(requestsOf(137).back().payload));
    ASSERT_EQ(enabled.value_size(), 1);
    EXPECT_EQ(enabled.value(0), 1);
    EXPECT_TRUE(motion().settings().regulateSpeedEnabled);
}

TEST_F(TargetMoveTest, WeaveTravelsAsSixValues) {
    const WeaveMove weave{true, 2, {0.1, 0.2, 0.3, 0.4}};
    EXPECT_EQ(service.setWeaveMoveParameters(weave), 0);
    // The enable flag and the count travel as doubles, 1.0 and 2.0, ahead of the four parameters.
    EXPECT_EQ(decodeDoubleList(requestsOf(110).back()), (std::vector<double>{1.0, 2.0, 0.1, 0.2, 0.3, 0.4}));
}

TEST(WaypointPrint, WritesFourLinesInDefaultNotation) {
    wayPoint_S wp{};
    wp.cartPos = Pos{0.1, -0.25, 1.5};
    wp.orientation = Ori{1.0, 0.0, 0.0, 0.0};
    const double joints[6] = {0.0, 0.5, -1.25, 3.14159265, 1e-7, 123456.7};
    std::copy(joints, joints + 6, wp.jointpos);
    ::testing::internal::CaptureStdout();
    RobotMoveService::printWaypoint(wp);
    // Default stream notation keeps six significant digits, so 3.14159265 prints as 3.14159,
    // 123456.7 as 123457 and 1e-7 as 1e-07; every joint ends with ", ", and the closing rule
    // follows on the same line.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "waypoint info:-------------------------\n"
              "x:0.1, y:-0.25, z:1.5\n"
              "w:1, x:0, y:0, z:0\n"
              "joint:0, joint:0.5, joint:-1.25, joint:3.14159, joint:1e-07, joint:123457, "
              "----------------------------------\n");
}

}  // namespace
}  // namespace motion_test
