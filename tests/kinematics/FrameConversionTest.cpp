// Conversions between base, user and end frames, points and offsets in a frame, and relative motion in one.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "verivovarov7/RobotErrorCode.h"
#include "kinematics/CoordinateCalibration.h"
#include "kinematics/FrameCases.h"
#include "kinematics/FrameTestSupport.h"
#include "kinematics/Ikfunc.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

using namespace frame_test;
using movri_robot_namespace::CoordCalibrateByJointAngleAndTool;
using movri_robot_namespace::ToolInEndDesc;

// --- Conversions between frames ---

TEST(FrameConversion, BaseToUserToBaseReturnsTheFlangePose) {
    // Every taught frame below shares the origin c and the same two teaching offsets, and only the
    // teaching method changes. Each of methods 3 to 8 must turn a flange pose into the frame and
    // back into the same flange pose within kTight.
    const Vec c = referenceToolCentre(kTool);
    // Three unrelated joint vectors give three flange orientations, so the round trip is not
    // checked at only one orientation.
    const double flangeJoints[3][6] = {
        {0.3, -0.4, 1.3, 0.5, 1.2, 0.2}, {-1.0, 0.2, -0.9, 2.0, -0.6, 2.5}, {2.2, 1.1, 0.4, -1.5, 0.3, -2.8}};
    for (int method = 3; method <= 8; ++method) {
        const CoordCalibrateByJointAngleAndTool frame =
            taughtFrame(method, c, add(c, {0.08, 0.03, 0}), add(c, {-0.02, 0.1, 0.04}), kTool);
        for (const auto& q : flangeJoints) {
            const Waypoint flange = forward(q);
            Pos userPosition, basePosition;
            Quat userOrientation, baseOrientation;
            // base2UserCoordinate returns 0 on success and writes the pose in the frame. The next
            // call takes that pose straight back, so an error in either direction shows up as a
            // mismatch with flange.
            ASSERT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, frame, kTool,
                                                            userPosition, userOrientation),
                      0);
            ASSERT_EQ(RobotUtilService::user2BaseCoordinate(userPosition, userOrientation, frame, kTool,
                                                            basePosition, baseOrientation),
                      0);
            // The label carries the method number so that a failure names the teaching method
            // whose round trip broke.
            const std::string what = "method " + std::to_string(method);
            expectNear(vec(basePosition), vec(flange.cartPos), kTight, what);
            expectSameRotation(baseOrientation, flange.orientation, kTight, what);
        }
    }
}

TEST(FrameConversion, UserCoordinatesAreMeasuredAlongTheTaughtAxes) {
    const Vec c = referenceToolCentre(kNoTool);
    const Vec p1 = add(c, {0.1, 0.02, -0.01});
    const Vec p2 = add(c, {0.03, 0.12, 0.02});
    // The frame is taught with no tool, so c, P1 and P2 can be used directly to build the expected
    // axes. The conversion itself is then run with kTool.
    const CoordCalibrateByJointAngleAndTool frame = taughtFrame(3, c, p1, p2, kNoTool);
    // Method 3: x towards P1, z normal to the plane of the points, y completing the frame.
    const Vec x = unit(sub(p1, c));
    // z = x × (P2 − c) puts P2 in the frame's xy plane on the +y side. y = z × x is already unit
    // because z and x are unit and perpendicular.
    const Vec z = unit(cross(x, sub(p2, c)));
    const Vec y = cross(z, x);

    const Waypoint flange = forward(kReferenceJoints);
    Pos userPosition;
    Quat userOrientation;
    ASSERT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, frame, kTool,
                                                    userPosition, userOrientation),
              0);
    // The expected user position is the tool centre in base projected onto the three taught axes.
    // The tool centre is the flange position plus the tool offset turned by the flange
    // orientation.
    const Vec toolCentre = add(vec(flange.cartPos), rotate(flange.orientation, vec(kTool.toolInEndPosition)));
    const Vec relative = sub(toolCentre, c);
    // The teaching poses are reached to the inverse solution's accuracy.
    expectNear(vec(userPosition), {dot(x, relative), dot(y, relative), dot(z, relative)}, 1e-6,
               "tool centre");
    // The tool's x axis in base comes from the flange orientation times the tool orientation. Its
    // components along x, y and z are what the user orientation must turn (1, 0, 0) into.
    const Vec toolX = rotate(multiply(flange.orientation, kTool.toolInEndOrientation), {1, 0, 0});
    expectNear(rotate(userOrientation, {1, 0, 0}), {dot(x, toolX), dot(y, toolX), dot(z, toolX)}, 1e-6,
               "tool x axis");

    // A point of the frame back in base.
    Pos basePoint;
    // The point (0.2, −0.1, 0.05) in the frame must land at c + 0.2x − 0.1y + 0.05z in base.
    ASSERT_EQ(RobotUtilService::userCoordPoint2BasePoint({0.2, -0.1, 0.05}, frame, basePoint), 0);
    expectNear(vec(basePoint), add(c, add(scale(x, 0.2), add(scale(y, -0.1), scale(z, 0.05)))), 1e-6,
               "point");
}

TEST(FrameConversion, BaseAndEndFramesOfBase2User) {
    const Waypoint flange = forward(kReferenceJoints);
    Pos position;
    Quat orientation;
    // Type 0 is the base frame, so the answer is the tool pose in base, not the flange pose.
    ASSERT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, frameOfType(0), kTool,
                                                    position, orientation),
              0);
    expectNear(vec(position),
               add(vec(flange.cartPos), rotate(flange.orientation, vec(kTool.toolInEndPosition))), kTight,
               "base frame gives the tool pose");
    expectSameRotation(orientation, multiply(flange.orientation, kTool.toolInEndOrientation), kTight, "base");

    // End frame without a tool of its own: the given tool in the flange frame.
    ASSERT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, frameOfType(1), kTool,
                                                    position, orientation),
              0);
    // In the end frame the answer is only the tool's offset and orientation on the flange,
    // whatever the flange pose. That is why the tolerance is zero.
    expectNear(vec(position), vec(kTool.toolInEndPosition), 0, "end frame");
    expectSameRotation(orientation, kTool.toolInEndOrientation, 0, "end frame");

    // End frame with a tool of its own: the origin of that tool.
    CoordCalibrateByJointAngleAndTool endWithTool = frameOfType(1);
    // When the end frame carries a tool equal to the motion tool, the tool pose sits at that
    // frame's origin with identity orientation.
    endWithTool.toolDesc = kTool;
    ASSERT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, endWithTool, kTool,
                                                    position, orientation),
              0);
    expectNear(vec(position), {0, 0, 0}, 0, "end frame with tool");
    expectSameRotation(orientation, {1, 0, 0, 0}, 0, "end frame with tool");

    // The Ikfunc form, end frame with one tool part missing: that part counts as none.
    Pose_S out;
    // The flange pose passed here plays no part in the end-frame answer. With the tool orientation
    // pointer null, the output is the tool position with identity orientation.
    double toolPosition[3] = {0.1, 0.2, 0.3};
    ASSERT_TRUE(Ikfunc::waypointDisplay(out, {{1, 2, 3}, {0, 1, 0, 0}}, MoveConditionClass::EndCoordinate,
                                        toolPosition, nullptr, nullptr, 0));
    expectNear({out.position.x, out.position.y, out.position.z}, {0.1, 0.2, 0.3}, 0, "tool position");
    expectSameRotation({out.orientation.w, out.orientation.x, out.orientation.y, out.orientation.z},
                       {1, 0, 0, 0}, 0, "no tool orientation");
}

// A user frame that cannot be calibrated is an error, not an answer in base coordinates.
TEST(FrameConversion, FailingUserFramesAreReportedAndLeaveOutputsAlone) {
    const Vec c = referenceToolCentre(kTool);
    // P1 along base +x and P2 along base +y from c give a frame that calibrates. Each of the two
    // copies below spoils it in one way.
    const CoordCalibrateByJointAngleAndTool good =
        taughtFrame(3, c, add(c, {0.1, 0, 0}), add(c, {0, 0.1, 0}), kTool);
    CoordCalibrateByJointAngleAndTool badMethod = good;
    // 9 lies outside the methods 3 to 8 that succeed in the first test.
    badMethod.methods = 9;
    CoordCalibrateByJointAngleAndTool sameJoints = good;
    // The first and third teaching poses become the same joint vector.
    sameJoints.jointPara[2] = sameJoints.jointPara[0];
    const Waypoint flange = forward(kReferenceJoints);

    for (const auto* frame : {&badMethod, &sameJoints}) {
        LogCapture log;
        // Sentinel values show whether a failing call writes either output.
        Pos position{7, 7, 7};
        Quat orientation{7, 7, 7, 7};
        // Each direction has its own code: 10016 from base to user and 10017 from user to base.
        EXPECT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, *frame, kTool,
                                                        position, orientation),
                  10016);
        // The flange pose is reused as the user pose here. Only the failure code and the untouched
        // outputs are checked.
        EXPECT_EQ(RobotUtilService::user2BaseCoordinate(flange.cartPos, flange.orientation, *frame, kTool,
                                                        position, orientation),
                  10017);
        expectNear(vec(position), {7, 7, 7}, 0, "untouched");
        EXPECT_EQ(orientation.w, 7);
        EXPECT_TRUE(log.contains(2, "sdk log:User Coordinate Calib: Error Configuration, please re-try!"));

        // The point conversion reports 10017 with its own message. The offset conversion reports
        // the same code and leaves its output at 7.
        Pos point{7, 7, 7};
        EXPECT_EQ(RobotUtilService::userCoordPoint2BasePoint({1, 2, 3}, *frame, point), 10017);
        EXPECT_TRUE(log.contains(3, "sdk log: userCoordPoint2BasePoint call userToBaseCoordinate failed."));
        double offset[3] = {1, 0, 0}, out[3] = {7, 7, 7};
        EXPECT_EQ(RobotUtilService::offsetVectorUserCoord2Base(offset, *frame, out), 10017);
        expectNear({out[0], out[1], out[2]}, {7, 7, 7}, 0, "untouched");
    }
}

TEST(FrameConversion, User2BaseRefusesEndFramesUnknownTypesAndZeroOrientations) {
    const Waypoint flange = forward(kReferenceJoints);
    Pos position;
    Quat orientation;
    {
        LogCapture log;
        // user2BaseCoordinate refuses the end frame with 10002 and a message, instead of
        // converting from it.
        EXPECT_EQ(RobotUtilService::user2BaseCoordinate(flange.cartPos, flange.orientation, frameOfType(1),
                                                        kTool, position, orientation),
                  10002);
        EXPECT_TRUE(
            log.contains(3, "sdk log: user2BaseCoordinate() Does not support end coordinate systems."));
    }
    // Type 5 is a frame type this conversion does not handle, and it gives 10017.
    EXPECT_EQ(RobotUtilService::user2BaseCoordinate(flange.cartPos, flange.orientation, frameOfType(5), kTool,
                                                    position, orientation),
              10017);
    // A base frame with a zero quaternion, or a NaN component, as the user orientation also gives
    // 10017.
    EXPECT_EQ(RobotUtilService::user2BaseCoordinate(flange.cartPos, {0, 0, 0, 0}, frameOfType(0), kTool,
                                                    position, orientation),
              10017);
    EXPECT_EQ(RobotUtilService::user2BaseCoordinate(flange.cartPos, {kNaN, 0, 0, 0}, frameOfType(0), kTool,
                                                    position, orientation),
              10017);
}

TEST(FrameConversion, RobotCoordConvertLeavesTheCallersToolOrientationAlone) {
    Pose_S out;
    const Pose_S in{{0.4, 0.1, 0.3}, {0, 1, 0, 0}};
    // The tool is 0.1 along z and turned 0.4 rad about x (half angle 0.2). The conversion receives
    // its orientation through a non-const pointer.
    double toolPosition[3] = {0, 0, 0.1};
    ::Ori toolOrientation{std::cos(0.2), std::sin(0.2), 0, 0};
    const ::Ori before = toolOrientation;
    // This is a base-to-base conversion with that tool, and toolOrientation must come back bit for
    // bit as it was.
    ASSERT_TRUE(Ikfunc::robotCoordConvert(out, in, nullptr, 0, toolPosition, &toolOrientation,
                                          MoveConditionClass::BaseCoordinate,
                                          MoveConditionClass::BaseCoordinate));
    EXPECT_EQ(toolOrientation.w, before.w);
    EXPECT_EQ(toolOrientation.x, before.x);
    // Converting twice with the same tool gives the same flange pose.
    Pose_S again;
    ASSERT_TRUE(Ikfunc::robotCoordConvert(again, in, nullptr, 0, toolPosition, &toolOrientation,
                                          MoveConditionClass::BaseCoordinate,
                                          MoveConditionClass::BaseCoordinate));
    // A second call with the same inputs must repeat the first answer, which would fail if the
    // first call had changed the tool it was given.
    EXPECT_NEAR(again.position.z, out.position.z, kTight);
    EXPECT_NEAR(again.orientation.x, out.orientation.x, kTight);
    // The end frame is not a frame this conversion knows.
    EXPECT_FALSE(Ikfunc::robotCoordConvert(out, in, nullptr, 0, toolPosition, &toolOrientation,
                                           MoveConditionClass::EndCoordinate,
                                           MoveConditionClass::BaseCoordinate));
}

// --- Points and offset vectors ---

TEST(FramePoints, OffsetVectorsTurnIntoBaseAxesWhateverTheOrigin) {
    // A frame whose x axis is the base y axis and whose y axis is the base -x axis.
    const Vec c = referenceToolCentre(kTool);
    // Method 3 with P1 = c + (0, 0.1, 0) and P2 = c + (−0.1, 0.05, 0) gives x = base y. Then z = x
    // × (P2 − c) = base z, and y = z × x = base −x.
    const CoordCalibrateByJointAngleAndTool frame =
        taughtFrame(3, c, add(c, {0, 0.1, 0}), add(c, {-0.1, 0.05, 0}), kTool);
    struct Case {
        Vec offset, expected;
    };
    // Offsets depend only on the axes, so c plays no part. Worked case: (0.5, −0.25, 1) becomes
    // 0.5·(0,1,0) − 0.25·(−1,0,0) + 1·(0,0,1) = (0.25, 0.5, 1).
    const Case cases[] = {{{1, 0, 0}, {0, 1, 0}},
                          {{0, 1, 0}, {-1, 0, 0}},
                          {{0, 0, 2}, {0, 0, 2}},
                          {{0.5, -0.25, 1}, {0.25, 0.5, 1}}};
    for (const Case& k : cases) {
        double offset[3] = {k.offset[0], k.offset[1], k.offset[2]};
        double out[3];
        ASSERT_EQ(RobotUtilService::offsetVectorUserCoord2Base(offset, frame, out), 0);
        expectNear({out[0], out[1], out[2]}, k.expected, 1e-6, "offset");
    }
}

TEST(FramePoints, BaseFramePassesThroughAndEndFrameIsRefused) {
    double offset[3] = {0.1, -0.2, 0.3}, out[3] = {0, 0, 0};
    // In the base frame both the offset and the point conversion return their input exactly.
    ASSERT_EQ(RobotUtilService::offsetVectorUserCoord2Base(offset, frameOfType(0), out), 0);
    expectNear({out[0], out[1], out[2]}, {0.1, -0.2, 0.3}, 0, "base");
    Pos point;
    ASSERT_EQ(RobotUtilService::userCoordPoint2BasePoint({0.1, -0.2, 0.3}, frameOfType(0), point), 0);
    expectNear(vec(point), {0.1, -0.2, 0.3}, 0, "base");

    // Types 1, 3 and −1 all get 10002 from both calls. Only the point conversion logs, and for
    // each of the three types its message is the end-frame one.
    for (int type : {1, 3, -1}) {
        LogCapture log;
        EXPECT_EQ(RobotUtilService::offsetVectorUserCoord2Base(offset, frameOfType(type), out), 10002);
        EXPECT_TRUE(log.lines().empty()) << "no message for the offset vector";
        EXPECT_EQ(RobotUtilService::userCoordPoint2BasePoint({0, 0, 0}, frameOfType(type), point), 10002);
        EXPECT_TRUE(log.contains(3, "sdk log:Does not support end coordinate systems."));
    }
}

// --- Relative motion in a frame ---

class RelativeMotion : public ::testing::Test {
protected:
    // Each motion uses this fixed offset and rotation. The outputs start at 7 so a test can see
    // whether a call wrote them.
    const Vec offset{0.02, -0.05, 0.03};
    const Quat offsetRotation = axisAngle({0.3, -1, 0.5}, 0.35);
    Pos outPosition{7, 7, 7};
    Quat outOrientation{7, 7, 7, 7};
    Waypoint waypoint = forward(kReferenceJoints);
};

TEST_F(RelativeMotion, BaseFrameGivesTheOffsetUnchanged) {
    // In the base frame the offset and rotation come back unchanged, bit for bit.
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frameOfType(0), kTool, pos(offset),
                                                     offsetRotation, outPosition, outOrientation));
    expectNear(vec(outPosition), offset, 0, "position");
    expectSameRotation(outOrientation, offsetRotation, 0, "orientation");
}

TEST_F(RelativeMotion, UserFrameOffsetMovesPointsAsTheSameMotionInsideTheFrame) {
    const Vec c = referenceToolCentre(kTool);
    // Both teaching offsets of this method-6 frame lie off the base axes, so its axes are general.
    const CoordCalibrateByJointAngleAndTool frame =
        taughtFrame(6, c, add(c, {0.05, 0.1, 0}), add(c, {0.1, 0.02, 0.05}), kTool);

    // A pure translation is the offset turned into base axes.
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frame, kTool, pos(offset), {1, 0, 0, 0},
                                                     outPosition, outOrientation));
    double offsetArray[3] = {offset[0], offset[1], offset[2]}, turned[3];
    ASSERT_EQ(RobotUtilService::offsetVectorUserCoord2Base(offsetArray, frame, turned), 0);
    expectNear(vec(outPosition), {turned[0], turned[1], turned[2]}, 1e-9, "translation");
    expectSameRotation(outOrientation, {1, 0, 0, 0}, 1e-12, "no rotation");

    // With a rotation: moving a point by the base offset equals moving it inside the frame.
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frame, kTool, pos(offset), offsetRotation,
                                                     outPosition, outOrientation));
    // The output (R, t) moves base points. For each frame point p, R·base(p) + t must equal
    // base(offsetRotation·p + offset). This is checked at the frame origin and at two other
    // points.
    for (const Vec& userPoint : {Vec{0, 0, 0}, Vec{0.3, -0.1, 0.2}, Vec{-0.4, 0.5, 0.1}}) {
        Pos before, after;
        ASSERT_EQ(RobotUtilService::userCoordPoint2BasePoint(pos(userPoint), frame, before), 0);
        const Vec movedInFrame = add(rotate(offsetRotation, userPoint), offset);
        ASSERT_EQ(RobotUtilService::userCoordPoint2BasePoint(pos(movedInFrame), frame, after), 0);
        expectNear(add(rotate(outOrientation, vec(before)), vec(outPosition)), vec(after), 1e-9,
                   "moved point");
    }
}

TEST_F(RelativeMotion, EndFrameWithItsOwnToolMovesAlongThatTool) {
    CoordCalibrateByJointAngleAndTool frame = frameOfType(1);
    frame.toolDesc = kTool;
    // The motion tool is kNoTool here, so the tool the motion follows is the one carried by the
    // frame.
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frame, kNoTool, pos(offset), offsetRotation,
                                                     outPosition, outOrientation));
    // toolAxes is the tool's orientation in base: the flange orientation times the tool's
    // orientation on the flange.
    const Quat toolAxes = multiply(waypoint.orientation, kTool.toolInEndOrientation);
    const Vec toolCentre =
        add(vec(waypoint.cartPos), rotate(waypoint.orientation, vec(kTool.toolInEndPosition)));
    // The tool centre moves by the offset along the tool's axes, and turns about the tool's axes.
    expectNear(add(rotate(outOrientation, toolCentre), vec(outPosition)),
               add(toolCentre, rotate(toolAxes, offset)), kTight, "tool centre");
    // A rotation given in tool axes appears in base as toolAxes · offsetRotation · toolAxes*, so
    // the output turns about the tool's axes.
    expectSameRotation(outOrientation, multiply(multiply(toolAxes, offsetRotation), conjugate(toolAxes)),
                       kTight, "rotation");

    // Without any tool the flange itself is the moving frame.
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frameOfType(1), kNoTool, pos(offset),
                                                     offsetRotation, outPosition, outOrientation));
    // With neither a frame tool nor a motion tool, the flange position moves by the offset turned
    // by the flange orientation.
    expectNear(add(rotate(outOrientation, vec(waypoint.cartPos)), vec(outPosition)),
               add(vec(waypoint.cartPos), rotate(waypoint.orientation, offset)), kTight, "flange");
}

TEST_F(RelativeMotion, EndFrameWithoutToolAndAMotionToolGivesAMarkedAbsoluteTarget) {
    // An end frame with no tool of its own, plus kTool as the motion tool, gives an absolute
    // flange target instead of a relative motion. The target is marked in the orientation's w.
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frameOfType(1), kTool, pos(offset),
                                                     offsetRotation, outPosition, outOrientation));
    // A unit quaternion never has w above 1, so w > 1 tells this answer apart. Subtracting 6
    // recovers the target orientation, which is the flange orientation times offsetRotation.
    EXPECT_GT(outOrientation.w, 1.0);
    const Quat target{outOrientation.w - 6.0, outOrientation.x, outOrientation.y, outOrientation.z};
    expectSameRotation(target, multiply(waypoint.orientation, offsetRotation), kTight, "target orientation");
    // The flange target puts the tool centre where the offset along the flange axes takes it.
    const Vec toolCentre =
        add(vec(waypoint.cartPos), rotate(waypoint.orientation, vec(kTool.toolInEndPosition)));
    // Putting kTool on the returned flange target must place the tool centre at its start plus the
    // offset turned by the flange orientation.
    expectNear(add(vec(outPosition), rotate(target, vec(kTool.toolInEndPosition))),
               add(toolCentre, rotate(waypoint.orientation, offset)), kTight, "tool centre");
}

TEST_F(RelativeMotion, FailingUserFrameLeavesOutputsAlone) {
    const Vec c = referenceToolCentre(kTool);
    // P1 and P2 lie on one line through c, so no frame can be built from them. The call fails with
    // the calibration message.
    CoordCalibrateByJointAngleAndTool frame =
        taughtFrame(3, c, add(c, {0.05, 0, 0}), add(c, {0.1, 0, 0}), kTool);
    LogCapture log;
    EXPECT_FALSE(RobotUtilService::relativeMoveAndRot(waypoint, frame, kTool, pos(offset), offsetRotation,
                                                      outPosition, outOrientation));
    EXPECT_TRUE(log.contains(2, "sdk log:User Coordinate Calib: Error Configuration, please re-try!"));
    // A method outside 3 to 8 fails as well. After both failing calls the outputs still hold 7.
    frame.methods = 9;
    EXPECT_FALSE(RobotUtilService::relativeMoveAndRot(waypoint, frame, kTool, pos(offset), offsetRotation,
                                                      outPosition, outOrientation));
    expectNear(vec(outPosition), {7, 7, 7}, 0, "untouched");
    EXPECT_EQ(outOrientation.w, 7);
}

TEST(FrameConversion, UserFrameDisplayWithoutUsablePointsAnswersFalseWithTheBasePose) {
    // The flange is at (1, 2, 3) and turned 90° about z. The tool offset of 0.1 along flange x
    // therefore points along base +y, and the tool centre in base is (1, 2.1, 3).
    const Quat q = axisAngle({0, 0, 1}, M_PI / 2);
    const Pose_S flange{{1, 2, 3}, {q.w, q.x, q.y, q.z}};
    double toolPosition[3] = {0.1, 0, 0};
    ::Ori toolOrientation{1, 0, 0, 0};
    ::wayPoint_S points[3] = {};
    // The teaching points are (0,0,0), (0.1,0,0) and (0,0.1,0), which give a frame with the base
    // origin and axes. In that frame the tool centre keeps its base coordinates.
    for (int i = 0; i < 3; ++i) {
        points[i].cartPos = {0.1 * (i == 1), 0.1 * (i == 2), 0};
        points[i].orientation = {1, 0, 0, 0};
    }
    struct Case {
        const char* what;
        ::wayPoint_S* points;
        char method;
    };
    // A null point array, method 9 and method char(−1) cannot build a frame. Each call returns
    // false, yet still writes the base tool pose (1, 2.1, 3).
    const Case cases[] = {
        {"no points", nullptr, 3}, {"method 9", points, 9}, {"method 255", points, char(-1)}};
    for (const Case& c : cases) {
        Pose_S out;
        EXPECT_FALSE(Ikfunc::waypointDisplay(out, flange, MoveConditionClass::WorldCoordinate, toolPosition,
                                             &toolOrientation, c.points, c.method))
            << c.what;
        expectNear({out.position.x, out.position.y, out.position.z}, {1, 2.1, 3}, kTight, c.what);
    }
    Pose_S out;
    // With usable points and method 3 the call succeeds. Because the frame is the base frame, it
    // gives the same position.
    ASSERT_TRUE(Ikfunc::waypointDisplay(out, flange, MoveConditionClass::WorldCoordinate, toolPosition,
                                        &toolOrientation, points, 3));
    expectNear({out.position.x, out.position.y, out.position.z}, {1, 2.1, 3}, kTight,
               "frame axes are the base axes");
}
