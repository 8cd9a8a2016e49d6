// User frames: calibration from taught points, teaching from joint configurations, and the tool at the flange.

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


// --- User-frame calibration ---

// Each method places the teaching points on its own axes; all of them must
// recover the same known frame.
TEST(UserFrameCalibration, EveryMethodRecoversTheFrameItsPointsWereTaughtIn) {
    // Axes are indices 0 to 2 into the known frame; each method expects its two points on a
    // different pair of axes.
    struct Case {
        int method;
        int firstAxis;   // P1 lies on it
        int secondAxis;  // P2 lies on it (0-2) or in the plane on its side (3-8)
    };
    const Case cases[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 0}, {3, 0, 1}, {4, 0, 2},
                          {5, 1, 2}, {6, 1, 0}, {7, 2, 0}, {8, 2, 1}};
    for (const Case& c : cases) {
        // P1 lies 0.3 out from the frame origin along the method's first axis.
        const Vec p1 = add(kFrameOrigin, scale(frameAxis(c.firstAxis), 0.3));
        const double along = c.method <= 2 ? 0.0 : 0.15;  // off the axis where the method allows it
        // P2 = origin + along·first + 0.4·second, so for methods 0 to 2 it sits exactly on the
        // second axis.
        const Vec p2 =
            add(kFrameOrigin, add(scale(frameAxis(c.firstAxis), along), scale(frameAxis(c.secondAxis), 0.4)));
        const Calibrated result = calibrate(pointsFrame(c.method, kFrameOrigin, p1, p2));
        const std::string what = "method " + std::to_string(c.method);
        ASSERT_EQ(result.code, 0) << what;
        for (int axis = 0; axis < 3; ++axis) {
            // Rows of axes are compared with the frame axes in base, so the calibration reports
            // each frame axis as one row of the 3x3 array.
            expectNear(row(result.axes, axis), frameAxis(axis), kTight,
                       what + " axis " + std::to_string(axis));
        }
        // The frame origin is reported as P0 itself.
        expectNear({result.origin[0], result.origin[1], result.origin[2]}, kFrameOrigin, kTight, what);
        // The base origin seen from the frame.
        Vec expectedBaseOrigin;
        for (int axis = 0; axis < 3; ++axis) {
            // The base origin in frame coordinates is minus the transposed rotation times the
            // origin, so component i is -axis_i · origin.
            expectedBaseOrigin[axis] = -dot(frameAxis(axis), kFrameOrigin);
        }
        expectNear({result.baseOrigin[0], result.baseOrigin[1], result.baseOrigin[2]}, expectedBaseOrigin,
                   kTight, what + " base origin");
    }
}

TEST(UserFrameCalibration, Methods3To8AreOrthonormalAndRightHandedForSkewedPoints) {
    // P2 is neither on an axis nor perpendicular to P0->P1.
    const CoordCalibrateByToolEndPoint base =
        pointsFrame(0, {0.1, 0.2, 0.3}, {0.4, 0.25, 0.28}, {0.2, 0.6, 0.5});
    for (int method = 3; method <= 8; ++method) {
        CoordCalibrateByToolEndPoint frame = base;
        // Only the method changes, so all six runs use the same three points.
        frame.methods = method;
        const Calibrated result = calibrate(frame);
        ASSERT_EQ(result.code, 0) << method;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // Every pair of rows must have dot product 1 on the diagonal and 0 elsewhere.
                EXPECT_NEAR(dot(row(result.axes, i), row(result.axes, j)), i == j ? 1.0 : 0.0, kTight)
                    << "method " << method << " rows " << i << "," << j;
            }
        }
        // x×y must equal z, otherwise the frame would be mirrored.
        expectNear(cross(row(result.axes, 0), row(result.axes, 1)), row(result.axes, 2), kTight,
                   "right-handed, method " + std::to_string(method));
    }
}

TEST(UserFrameCalibration, KnownAxesOfTheTextbookPoints) {
    // P1 on base x and P2 at (0.5, 2, 0), off the perpendicular to P0->P1.
    const Vec p0{0, 0, 0}, p1{1, 0, 0}, p2{0.5, 2, 0};
    struct Case {
        int method;
        Vec x, y, z;
    };
    // Method 3 keeps the part of P2 perpendicular to x as y, giving (0,1,0). Method 4 uses that
    // direction as z, so y = z×x = (0,0,-1). Method 0 uses P2 as y unchanged: (0.5,2)/√4.25 ≈
    // (0.2425, 0.9701).
    const Case cases[] = {
        {3, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {4, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {0, {1, 0, 0}, {0.24253562503633297, 0.9701425001453319, 0}, {0, 0, 1}},  // y not perpendicular to x
    };
    for (const Case& c : cases) {
        const Calibrated result = calibrate(pointsFrame(c.method, p0, p1, p2));
        ASSERT_EQ(result.code, 0);
        const std::string what = "method " + std::to_string(c.method);
        expectNear(row(result.axes, 0), c.x, 1e-15, what);
        expectNear(row(result.axes, 1), c.y, 1e-15, what);
        expectNear(row(result.axes, 2), c.z, 1e-15, what);
        expectNear({result.baseOrigin[0], result.baseOrigin[1], result.baseOrigin[2]}, {0, 0, 0}, 1e-15,
                   what);
    }
    // The cosine between the two taught directions for methods 0 to 2.
    Pose_S poses[3] = {{{0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0}, {1, 0, 0, 0}}, {{0.5, 2, 0}, {1, 0, 0, 0}}};
    // For methods 0 to 2 the function also returns the cosine between x and the taught y:
    // 0.5/√4.25 ≈ 0.2425 for these points.
    double baseOrigin[3], axes[9], origin[3], cosine = 0;
    ASSERT_TRUE(userCoordinateCalibLib(poses, 0, baseOrigin, axes, origin, cosine));
    EXPECT_NEAR(cosine, 0.24253562503633297, 1e-15);
}

TEST(UserFrameCalibration, UnknownMethodsAndDegeneratePointsFailWithTheirMessages) {
    const Vec p0{0.1, 0.2, 0.3};
    struct Case {
        const char* what;
        int method;
        Vec p1, p2;
    };
    // Methods outside 0 to 8 fail, 256 included, so no wrap to 0 takes place; coincident,
    // collinear and non-finite points fail as well.
    const Case cases[] = {
        {"method 9", 9, {0.5, 0.2, 0.3}, {0.1, 0.6, 0.3}},
        {"method 255", 255, {0.5, 0.2, 0.3}, {0.1, 0.6, 0.3}},
        {"method -1", -1, {0.5, 0.2, 0.3}, {0.1, 0.6, 0.3}},
        {"method 256 is not method 0", 256, {0.5, 0.2, 0.3}, {0.1, 0.6, 0.3}},
        {"P1 on P0", 3, p0, {0.1, 0.6, 0.3}},
        {"P2 on P0", 0, {0.5, 0.2, 0.3}, p0},
        {"collinear", 3, {0.5, 0.2, 0.3}, {0.9, 0.2, 0.3}},
        {"collinear, opposite sides", 0, {0.5, 0.2, 0.3}, {-0.3, 0.2, 0.3}},
        {"all three equal", 4, p0, p0},
        {"not a number", 3, {kNaN, 0.2, 0.3}, {0.1, 0.6, 0.3}},
        {"infinite", 3, {0.5, 0.2, 0.3}, {0.1, std::numeric_limits<double>::infinity(), 0.3}},
    };
    for (const Case& c : cases) {
        LogCapture log;
        const Calibrated result = calibrate(pointsFrame(c.method, p0, c.p1, c.p2));
        // Every case gives 10015 and logs two messages, one at level 2 and one at level 3.
        EXPECT_EQ(result.code, 10015) << c.what;
        EXPECT_TRUE(log.contains(2, "sdk log:User Coordinate Calib: Error Configuration, please re-try!"))
            << c.what;
        EXPECT_TRUE(log.contains(3, "sdk log: call ikFun api_user_coord_calib failed.")) << c.what;
    }
}

TEST(UserFrameCalibration, OnlyUserFramesCanBeCalibrated) {
    // pointsFrame sets coordType 2, the only type accepted here; 0, 1 and 3 get 10002.
    for (int type : {0, 1, 3}) {
        LogCapture log;
        CoordCalibrateByToolEndPoint frame = pointsFrame(3, {0, 0, 0}, {1, 0, 0}, {0, 1, 0});
        frame.coordType = type;
        EXPECT_EQ(calibrate(frame).code, 10002) << type;
        EXPECT_TRUE(log.contains(
            3, "sdk log: Coordinate system calibration\u3000param error, coordType!=WorldCoordinate."))
            << type;
    }
}

TEST(UserFrameCalibration, IkfuncEntryPointsRefuseMissingOutputs) {
    // Three points on base x and y with identity orientations are enough for a successful
    // calibration.
    Pose_S poses[3] = {{{0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0}, {1, 0, 0, 0}}, {{0, 1, 0}, {1, 0, 0, 0}}};
    double baseOrigin[3], axes[9], origin[3];
    EXPECT_TRUE(Ikfunc::userCoordinateCalib(poses, 3, baseOrigin, axes, origin));
    EXPECT_TRUE(Ikfunc::api_user_coord_calib(poses, 3, baseOrigin, axes, origin));
    // A null output for the base origin, the axes or the origin makes either entry point return
    // false.
    EXPECT_FALSE(Ikfunc::userCoordinateCalib(poses, 3, nullptr, axes, origin));
    EXPECT_FALSE(Ikfunc::userCoordinateCalib(poses, 3, baseOrigin, nullptr, origin));
    EXPECT_FALSE(Ikfunc::api_user_coord_calib(poses, 3, baseOrigin, axes, nullptr));
}

// --- Teaching from joint configurations ---

TEST(TeachingPoints, AreTheToolCentresAtTheThreeConfigurations) {
    // Tool centre at the reference joints; taughtFrame solves joints so that the tool centre
    // reaches each of the three points.
    const Vec c = referenceToolCentre(kTool);
    const CoordCalibrateByJointAngleAndTool frame =
        taughtFrame(5, c, add(c, {0.1, 0, 0}), add(c, {0, 0.1, 0.05}), kTool);
    CoordCalibrateByToolEndPoint converted{};
    // Conversion keeps coordType and method and turns each joint set into a waypoint through
    // forward kinematics.
    ASSERT_EQ(RobotUtilService::CoordCalibrateTypeConvert(frame, converted), 0);
    EXPECT_EQ(converted.coordType, 2);
    EXPECT_EQ(converted.methods, 5);
    for (int i = 0; i < 3; ++i) {
        const Waypoint flange = forward(frame.jointPara[i].jointPos);
        // The expected point is the flange position plus the tool offset turned by the flange
        // orientation.
        const Vec expected =
            add(vec(flange.cartPos), rotate(flange.orientation, vec(kTool.toolInEndPosition)));
        const ::wayPoint_S& point = converted.wayPointArray[i];
        expectNear({point.cartPos.x, point.cartPos.y, point.cartPos.z}, expected, kTight, "point");
        // Orientation of each point is flange orientation composed with the tool orientation, not
        // the bare flange.
        expectSameRotation(
            {point.orientation.w, point.orientation.x, point.orientation.y, point.orientation.z},
            multiply(flange.orientation, kTool.toolInEndOrientation), kTight, "point orientation");
        for (int k = 0; k < 6; ++k) {
            // Joints are copied unchanged into each converted waypoint.
            EXPECT_EQ(point.jointpos[k], frame.jointPara[i].jointPos[k]);
        }
    }
}

TEST(TeachingPoints, CheckAcceptsATaughtFrameAndRejectsBadOnes) {
    const Vec c = referenceToolCentre(kTool);
    CoordCalibrateByJointAngleAndTool frame =
        taughtFrame(3, c, add(c, {0.1, 0, 0}), add(c, {0, 0.1, 0}), kTool);
    EXPECT_EQ(RobotUtilService::checkCoordinateSystemCalibration(frame), 0);

    CoordCalibrateByJointAngleAndTool sameJoints = frame;
    // Two identical joint sets give two identical points, which the check rejects as a degenerate
    // frame.
    sameJoints.jointPara[1] = sameJoints.jointPara[0];
    EXPECT_EQ(RobotUtilService::checkCoordinateSystemCalibration(sameJoints), 10015);

    CoordCalibrateByJointAngleAndTool badMethod = frame;
    badMethod.methods = 9;
    EXPECT_EQ(RobotUtilService::checkCoordinateSystemCalibration(badMethod), 10015);

    CoordCalibrateByJointAngleAndTool notFinite = frame;
    notFinite.jointPara[2].jointPos[3] = kNaN;
    // A NaN joint makes the check fail; only a nonzero code is required.
    EXPECT_NE(RobotUtilService::checkCoordinateSystemCalibration(notFinite), 0);

    // Types 0 and 1 fail the type check with 10002 before any point is examined.
    EXPECT_EQ(RobotUtilService::checkCoordinateSystemCalibration(frameOfType(0)), 10002);
    EXPECT_EQ(RobotUtilService::checkCoordinateSystemCalibration(frameOfType(1)), 10002);
}

// --- Tool at the flange ---

TEST(ToolAtFlange, NoneToolToleranceIsOneHundredThousandth) {
    struct Case {
        Vec position;
        Quat orientation;
        bool none;
    };
    // Each component counts within 1e-5 of the identity: 9e-6 passes, 2e-5 fails. The quaternion
    // (-1,0,0,0) is rejected although it is the same rotation, so components are compared directly
    // with the identity.
    const Case cases[] = {
        {{0, 0, 0}, {1, 0, 0, 0}, true},         {{9e-6, -9e-6, 9e-6}, {1 - 9e-6, 9e-6, -9e-6, 9e-6}, true},
        {{2e-5, 0, 0}, {1, 0, 0, 0}, false},     {{0, 0, -2e-5}, {1, 0, 0, 0}, false},
        {{0, 0, 0}, {1 - 2e-5, 0, 0, 0}, false}, {{0, 0, 0}, {1, 0, 0, 2e-5}, false},
        {{0, 0, 0}, {-1, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RobotUtilService::isNoneTool(makeTool(c.position, c.orientation)), c.none)
            << c.position[0] << " " << c.orientation.w;
    }
}

TEST(ToolAtFlange, ToolOnTheZeroPoseMovesAlongTheFlangeZAxisAndKeepsJoints) {
    Waypoint flange;
    // The initialised waypoint has all joints at zero, as the loop below checks for the result.
    RobotUtilService::initWayPointDataType(flange);
    Waypoint tool;
    ASSERT_EQ(RobotUtilService::base2BaseAdditionalTool(flange, makeTool({0, 0, 0.1}, {1, 0, 0, 0}), tool),
              0);
    // Column 2 of the rotation matrix is the flange z axis in base, along which a pure 0.1 offset
    // must move.
    const Vec flangeZ = column(matrix(flange.orientation), 2);
    expectNear(vec(tool.cartPos), add(vec(flange.cartPos), scale(flangeZ, 0.1)), kTight, "tool centre");
    expectSameRotation(tool.orientation, flange.orientation, kTight, "orientation");
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(tool.jointpos[k], 0.0);
    }
}

TEST(ToolAtFlange, AttachAndRemoveAreInverse) {
    const double joints[3][6] = {
        {0.3, -0.4, 1.3, 0.5, 1.2, 0.2}, {-1.0, 0.2, -0.9, 2.0, -0.6, 2.5}, {2.2, 1.1, 0.4, -1.5, 0.3, -2.8}};
    for (const auto& q : joints) {
        const Waypoint flange = forward(q);
        Waypoint tool;
        // Attaching adds the rotated tool offset to the flange position and composes the
        // orientations.
        ASSERT_EQ(RobotUtilService::base2BaseAdditionalTool(flange, kTool, tool), 0);
        expectNear(vec(tool.cartPos),
                   add(vec(flange.cartPos), rotate(flange.orientation, vec(kTool.toolInEndPosition))), kTight,
                   "attached position");
        expectSameRotation(tool.orientation, multiply(flange.orientation, kTool.toolInEndOrientation), kTight,
                           "attached orientation");

        // Removing the tool through the base frame gives the flange back.
        Pos backPosition;
        Quat backOrientation;
        // Converting from the base frame (type 0) with the same tool removes it again and gives
        // back the flange pose.
        ASSERT_EQ(RobotUtilService::user2BaseCoordinate(tool.cartPos, tool.orientation, frameOfType(0), kTool,
                                                        backPosition, backOrientation),
                  0);
        expectNear(vec(backPosition), vec(flange.cartPos), kTight, "removed position");
        expectSameRotation(backOrientation, flange.orientation, kTight, "removed orientation");

        // The orientation helpers undo each other.
        Quat toolInFlange = kTool.toolInEndOrientation;
        Quat toolOri, flangeOri;
        RobotUtilService::endOrientation2ToolOrientation(toolInFlange, flange.orientation, toolOri);
        // The first helper composes flange and tool orientations; the second removes the tool, so
        // a round trip gives back the flange.
        RobotUtilService::toolOrientation2EndOrientation(toolInFlange, toolOri, flangeOri);
        expectSameRotation(toolOri, tool.orientation, kTight, "end to tool");
        expectSameRotation(flangeOri, flange.orientation, kTight, "tool to end");
    }
}

TEST(ToolAtFlange, EndPositionOffsetRunsAlongTheToolAxes) {
    const Waypoint flange = forward(kReferenceJoints);
    const Quat toolOri = axisAngle({1, 1, 0}, 0.9);
    Pos out;
    // The offset is given in tool axes, so it is turned by flange times tool orientation before
    // being added to the flange position.
    ASSERT_EQ(RobotUtilService::endPosition2BasePosition(flange, {0.05, 0, -0.02}, out, toolOri), 0);
    const Quat axes = multiply(flange.orientation, toolOri);
    expectNear(vec(out), add(vec(flange.cartPos), rotate(axes, {0.05, 0, -0.02})), kTight, "offset");
}

TEST(ToolAtFlange, IkfuncPositionHelpersWriteWhereAsked) {
    // A quarter turn about z turns the tool offset (0.1,0,0) into (0,0.1,0), so the tool centre is
    // at (1, 2.1, 3).
    const Quat q = axisAngle({0, 0, 1}, M_PI / 2);
    Pose_S flange{{1, 2, 3}, {q.w, q.x, q.y, q.z}};
    double tool[3] = {0.1, 0, 0};
    double out[3];
    Ikfunc::endPosition2ToolPosition(flange, tool, out);
    expectNear({out[0], out[1], out[2]}, {1, 2.1, 3}, kTight, "into out");
    // With no tool the flange position itself is written out.
    Ikfunc::endPosition2ToolPosition(flange, nullptr, out);
    expectNear({out[0], out[1], out[2]}, {1, 2, 3}, kTight, "no tool");
    // With no output array the result is written into the flange pose, moving it to (1, 2.1, 3).
    Ikfunc::endPosition2ToolPosition(flange, tool, nullptr);
    expectNear({flange.position.x, flange.position.y, flange.position.z}, {1, 2.1, 3}, kTight, "in place");

    cartesianPos_U end;
    // Subtracting the rotated offset from the moved pose brings the position back to (1, 2, 3).
    Ikfunc::toolPosition2EndPosition(flange, end, tool);
    expectNear({end.x, end.y, end.z}, {1, 2, 3}, kTight, "tool to end");
}
