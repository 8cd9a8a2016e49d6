// User frames, tool attach/remove and conversions between base, user and end frames.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "verivovarov7/RobotErrorCode.h"
#include "kinematics/CoordinateCalibration.h"
#include "kinematics/FrameTestSupport.h"
#include "kinematics/Ikfunc.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

using namespace frame_test;
using movri_robot_namespace::CoordCalibrateByJointAngleAndTool;
using movri_robot_namespace::ToolInEndDesc;

namespace {

constexpr double kTight = 1e-9;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A known frame: its axes in base are the columns of kFrameRotation.
const Quat kFrameRotation = axisAngle({1, 2, 3}, 0.7);
const Vec kFrameOrigin = {0.3, -0.2, 0.5};
Vec frameAxis(int index) {
    Vec e{0, 0, 0};
    e[index] = 1;
    return rotate(kFrameRotation, e);
}

CoordCalibrateByToolEndPoint pointsFrame(int method, const Vec& p0, const Vec& p1, const Vec& p2) {
    CoordCalibrateByToolEndPoint frame{};
    frame.coordType = 2;
    frame.methods = method;
    const Vec points[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i) {
        frame.wayPointArray[i].cartPos = {points[i][0], points[i][1], points[i][2]};
        frame.wayPointArray[i].orientation = {1, 0, 0, 0};
    }
    return frame;
}

struct Calibrated {
    int code;
    double baseOrigin[3];
    double axes[9];
    double origin[3];
};

Calibrated calibrate(const CoordCalibrateByToolEndPoint& frame) {
    Calibrated result{};
    result.code =
        RobotUtilService::coordinateSystemCalibration(frame, result.baseOrigin, result.axes, result.origin);
    return result;
}

ToolInEndDesc makeTool(const Vec& position, const Quat& orientation) {
    ToolInEndDesc tool;
    tool.toolInEndPosition = pos(position);
    tool.toolInEndOrientation = orientation;
    return tool;
}

const ToolInEndDesc kNoTool = makeTool({0, 0, 0}, {1, 0, 0, 0});
const ToolInEndDesc kTool = makeTool({0.01, -0.02, 0.12}, axisAngle({0, 1, 0}, 0.4));

// Joints near which the teaching poses are found; the arm is well inside its reach there.
const double kReferenceJoints[6] = {0.3, -0.4, 1.3, 0.5, 1.2, 0.2};

Waypoint forward(const double* joints) {
    Waypoint waypoint;
    EXPECT_EQ(RobotUtilService::robotFk(joints, 6, waypoint), 0);
    return waypoint;
}

// Joints that put the centre of `tool` on `point`, with the flange orientation of the reference joints.
movri_robot_namespace::JointParam jointsReaching(const Vec& point, const ToolInEndDesc& tool) {
    const Quat flangeOri = forward(kReferenceJoints).orientation;
    const Vec flange = sub(point, rotate(flangeOri, vec(tool.toolInEndPosition)));
    Waypoint solved;
    EXPECT_EQ(RobotUtilService::robotIk(kReferenceJoints, pos(flange), flangeOri, solved), 0);
    movri_robot_namespace::JointParam joints;
    for (int k = 0; k < 6; ++k) {
        joints.jointPos[k] = solved.jointpos[k];
    }
    return joints;
}

// A user frame taught with `tool` at three points near the reference pose.
CoordCalibrateByJointAngleAndTool taughtFrame(int method, const Vec& p0, const Vec& p1, const Vec& p2,
                                              const ToolInEndDesc& tool) {
    CoordCalibrateByJointAngleAndTool frame;
    RobotUtilService::initCoordCalibrateByJointAngleAndToolDataType(frame);
    frame.coordType = 2;
    frame.methods = method;
    frame.toolDesc = tool;
    const Vec points[3] = {p0, p1, p2};
    for (int i = 0; i < 3; ++i) {
        frame.jointPara[i] = jointsReaching(points[i], tool);
    }
    return frame;
}

Vec referenceToolCentre(const ToolInEndDesc& tool) {
    const Waypoint flange = forward(kReferenceJoints);
    return add(vec(flange.cartPos), rotate(flange.orientation, vec(tool.toolInEndPosition)));
}

CoordCalibrateByJointAngleAndTool frameOfType(int type) {
    CoordCalibrateByJointAngleAndTool frame;
    RobotUtilService::initCoordCalibrateByJointAngleAndToolDataType(frame);
    frame.coordType = type;
    return frame;
}

}  // namespace

// --- User-frame calibration ---

// Each method places the teaching points on its own axes; all of them must
// recover the same known frame.
TEST(UserFrameCalibration, EveryMethodRecoversTheFrameItsPointsWereTaughtIn) {
    struct Case {
        int method;
        int firstAxis;   // P1 lies on it
        int secondAxis;  // P2 lies on it (0-2) or in the plane on its side (3-8)
    };
    const Case cases[] = {{0, 0, 1}, {1, 1, 2}, {2, 2, 0}, {3, 0, 1}, {4, 0, 2},
                          {5, 1, 2}, {6, 1, 0}, {7, 2, 0}, {8, 2, 1}};
    for (const Case& c : cases) {
        const Vec p1 = add(kFrameOrigin, scale(frameAxis(c.firstAxis), 0.3));
        const double along = c.method <= 2 ? 0.0 : 0.15;  // off the axis where the method allows it
        const Vec p2 =
            add(kFrameOrigin, add(scale(frameAxis(c.firstAxis), along), scale(frameAxis(c.secondAxis), 0.4)));
        const Calibrated result = calibrate(pointsFrame(c.method, kFrameOrigin, p1, p2));
        const std::string what = "method " + std::to_string(c.method);
        ASSERT_EQ(result.code, 0) << what;
        for (int axis = 0; axis < 3; ++axis) {
            expectNear(row(result.axes, axis), frameAxis(axis), kTight,
                       what + " axis " + std::to_string(axis));
        }
        expectNear({result.origin[0], result.origin[1], result.origin[2]}, kFrameOrigin, kTight, what);
        // The base origin seen from the frame.
        Vec expectedBaseOrigin;
        for (int axis = 0; axis < 3; ++axis) {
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
        frame.methods = method;
        const Calibrated result = calibrate(frame);
        ASSERT_EQ(result.code, 0) << method;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(dot(row(result.axes, i), row(result.axes, j)), i == j ? 1.0 : 0.0, kTight)
                    << "method " << method << " rows " << i << "," << j;
            }
        }
        expectNear(cross(row(result.axes, 0), row(result.axes, 1)), row(result.axes, 2), kTight,
                   "right-handed, method " + std::to_string(method));
    }
}

TEST(UserFrameCalibration, KnownAxesOfTheTextbookPoints) {
    const Vec p0{0, 0, 0}, p1{1, 0, 0}, p2{0.5, 2, 0};
    struct Case {
        int method;
        Vec x, y, z;
    };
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
        EXPECT_EQ(result.code, 10015) << c.what;
        EXPECT_TRUE(log.contains(2, "sdk log:User Coordinate Calib: Error Configuration, please re-try!"))
            << c.what;
        EXPECT_TRUE(log.contains(3, "sdk log: call ikFun api_user_coord_calib failed.")) << c.what;
    }
}

TEST(UserFrameCalibration, OnlyUserFramesCanBeCalibrated) {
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
    Pose_S poses[3] = {{{0, 0, 0}, {1, 0, 0, 0}}, {{1, 0, 0}, {1, 0, 0, 0}}, {{0, 1, 0}, {1, 0, 0, 0}}};
    double baseOrigin[3], axes[9], origin[3];
    EXPECT_TRUE(Ikfunc::userCoordinateCalib(poses, 3, baseOrigin, axes, origin));
    EXPECT_TRUE(Ikfunc::api_user_coord_calib(poses, 3, baseOrigin, axes, origin));
    EXPECT_FALSE(Ikfunc::userCoordinateCalib(poses, 3, nullptr, axes, origin));
    EXPECT_FALSE(Ikfunc::userCoordinateCalib(poses, 3, baseOrigin, nullptr, origin));
    EXPECT_FALSE(Ikfunc::api_user_coord_calib(poses, 3, baseOrigin, axes, nullptr));
}

// --- Teaching from joint configurations ---

TEST(TeachingPoints, AreTheToolCentresAtTheThreeConfigurations) {
    const Vec c = referenceToolCentre(kTool);
    const CoordCalibrateByJointAngleAndTool frame =
        taughtFrame(5, c, add(c, {0.1, 0, 0}), add(c, {0, 0.1, 0.05}), kTool);
    CoordCalibrateByToolEndPoint converted{};
    ASSERT_EQ(RobotUtilService::CoordCalibrateTypeConvert(frame, converted), 0);
    EXPECT_EQ(converted.coordType, 2);
    EXPECT_EQ(converted.methods, 5);
    for (int i = 0; i < 3; ++i) {
        const Waypoint flange = forward(frame.jointPara[i].jointPos);
        const Vec expected =
            add(vec(flange.cartPos), rotate(flange.orientation, vec(kTool.toolInEndPosition)));
        const ::wayPoint_S& point = converted.wayPointArray[i];
        expectNear({point.cartPos.x, point.cartPos.y, point.cartPos.z}, expected, kTight, "point");
        expectSameRotation(
            {point.orientation.w, point.orientation.x, point.orientation.y, point.orientation.z},
            multiply(flange.orientation, kTool.toolInEndOrientation), kTight, "point orientation");
        for (int k = 0; k < 6; ++k) {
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
    sameJoints.jointPara[1] = sameJoints.jointPara[0];
    EXPECT_EQ(RobotUtilService::checkCoordinateSystemCalibration(sameJoints), 10015);

    CoordCalibrateByJointAngleAndTool badMethod = frame;
    badMethod.methods = 9;
    EXPECT_EQ(RobotUtilService::checkCoordinateSystemCalibration(badMethod), 10015);

    CoordCalibrateByJointAngleAndTool notFinite = frame;
    notFinite.jointPara[2].jointPos[3] = kNaN;
    EXPECT_NE(RobotUtilService::checkCoordinateSystemCalibration(notFinite), 0);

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
    RobotUtilService::initWayPointDataType(flange);
    Waypoint tool;
    ASSERT_EQ(RobotUtilService::base2BaseAdditionalTool(flange, makeTool({0, 0, 0.1}, {1, 0, 0, 0}), tool),
              0);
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
        ASSERT_EQ(RobotUtilService::base2BaseAdditionalTool(flange, kTool, tool), 0);
        expectNear(vec(tool.cartPos),
                   add(vec(flange.cartPos), rotate(flange.orientation, vec(kTool.toolInEndPosition))), kTight,
                   "attached position");
        expectSameRotation(tool.orientation, multiply(flange.orientation, kTool.toolInEndOrientation), kTight,
                           "attached orientation");

        // Removing the tool through the base frame gives the flange back.
        Pos backPosition;
        Quat backOrientation;
        ASSERT_EQ(RobotUtilService::user2BaseCoordinate(tool.cartPos, tool.orientation, frameOfType(0), kTool,
                                                        backPosition, backOrientation),
                  0);
        expectNear(vec(backPosition), vec(flange.cartPos), kTight, "removed position");
        expectSameRotation(backOrientation, flange.orientation, kTight, "removed orientation");

        // The orientation helpers undo each other.
        Quat toolInFlange = kTool.toolInEndOrientation;
        Quat toolOri, flangeOri;
        RobotUtilService::endOrientation2ToolOrientation(toolInFlange, flange.orientation, toolOri);
        RobotUtilService::toolOrientation2EndOrientation(toolInFlange, toolOri, flangeOri);
        expectSameRotation(toolOri, tool.orientation, kTight, "end to tool");
        expectSameRotation(flangeOri, flange.orientation, kTight, "tool to end");
    }
}

TEST(ToolAtFlange, EndPositionOffsetRunsAlongTheToolAxes) {
    const Waypoint flange = forward(kReferenceJoints);
    const Quat toolOri = axisAngle({1, 1, 0}, 0.9);
    Pos out;
    ASSERT_EQ(RobotUtilService::endPosition2BasePosition(flange, {0.05, 0, -0.02}, out, toolOri), 0);
    const Quat axes = multiply(flange.orientation, toolOri);
    expectNear(vec(out), add(vec(flange.cartPos), rotate(axes, {0.05, 0, -0.02})), kTight, "offset");
}

TEST(ToolAtFlange, IkfuncPositionHelpersWriteWhereAsked) {
    const Quat q = axisAngle({0, 0, 1}, M_PI / 2);
    Pose_S flange{{1, 2, 3}, {q.w, q.x, q.y, q.z}};
    double tool[3] = {0.1, 0, 0};
    double out[3];
    Ikfunc::endPosition2ToolPosition(flange, tool, out);
    expectNear({out[0], out[1], out[2]}, {1, 2.1, 3}, kTight, "into out");
    Ikfunc::endPosition2ToolPosition(flange, nullptr, out);
    expectNear({out[0], out[1], out[2]}, {1, 2, 3}, kTight, "no tool");
    Ikfunc::endPosition2ToolPosition(flange, tool, nullptr);
    expectNear({flange.position.x, flange.position.y, flange.position.z}, {1, 2.1, 3}, kTight, "in place");

    cartesianPos_U end;
    Ikfunc::toolPosition2EndPosition(flange, end, tool);
    expectNear({end.x, end.y, end.z}, {1, 2, 3}, kTight, "tool to end");
}

// --- Conversions between frames ---

TEST(FrameConversion, BaseToUserToBaseReturnsTheFlangePose) {
    const Vec c = referenceToolCentre(kTool);
    const double flangeJoints[3][6] = {
        {0.3, -0.4, 1.3, 0.5, 1.2, 0.2}, {-1.0, 0.2, -0.9, 2.0, -0.6, 2.5}, {2.2, 1.1, 0.4, -1.5, 0.3, -2.8}};
    for (int method = 3; method <= 8; ++method) {
        const CoordCalibrateByJointAngleAndTool frame =
            taughtFrame(method, c, add(c, {0.08, 0.03, 0}), add(c, {-0.02, 0.1, 0.04}), kTool);
        for (const auto& q : flangeJoints) {
            const Waypoint flange = forward(q);
            Pos userPosition, basePosition;
            Quat userOrientation, baseOrientation;
            ASSERT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, frame, kTool,
                                                            userPosition, userOrientation),
                      0);
            ASSERT_EQ(RobotUtilService::user2BaseCoordinate(userPosition, userOrientation, frame, kTool,
                                                            basePosition, baseOrientation),
                      0);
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
    const CoordCalibrateByJointAngleAndTool frame = taughtFrame(3, c, p1, p2, kNoTool);
    // Method 3: x towards P1, z normal to the plane of the points, y completing the frame.
    const Vec x = unit(sub(p1, c));
    const Vec z = unit(cross(x, sub(p2, c)));
    const Vec y = cross(z, x);

    const Waypoint flange = forward(kReferenceJoints);
    Pos userPosition;
    Quat userOrientation;
    ASSERT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, frame, kTool,
                                                    userPosition, userOrientation),
              0);
    const Vec toolCentre = add(vec(flange.cartPos), rotate(flange.orientation, vec(kTool.toolInEndPosition)));
    const Vec relative = sub(toolCentre, c);
    // The teaching poses are reached to the inverse solution's accuracy.
    expectNear(vec(userPosition), {dot(x, relative), dot(y, relative), dot(z, relative)}, 1e-6,
               "tool centre");
    const Vec toolX = rotate(multiply(flange.orientation, kTool.toolInEndOrientation), {1, 0, 0});
    expectNear(rotate(userOrientation, {1, 0, 0}), {dot(x, toolX), dot(y, toolX), dot(z, toolX)}, 1e-6,
               "tool x axis");

    // A point of the frame back in base.
    Pos basePoint;
    ASSERT_EQ(RobotUtilService::userCoordPoint2BasePoint({0.2, -0.1, 0.05}, frame, basePoint), 0);
    expectNear(vec(basePoint), add(c, add(scale(x, 0.2), add(scale(y, -0.1), scale(z, 0.05)))), 1e-6,
               "point");
}

TEST(FrameConversion, BaseAndEndFramesOfBase2User) {
    const Waypoint flange = forward(kReferenceJoints);
    Pos position;
    Quat orientation;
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
    expectNear(vec(position), vec(kTool.toolInEndPosition), 0, "end frame");
    expectSameRotation(orientation, kTool.toolInEndOrientation, 0, "end frame");

    // End frame with a tool of its own: the origin of that tool.
    CoordCalibrateByJointAngleAndTool endWithTool = frameOfType(1);
    endWithTool.toolDesc = kTool;
    ASSERT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, endWithTool, kTool,
                                                    position, orientation),
              0);
    expectNear(vec(position), {0, 0, 0}, 0, "end frame with tool");
    expectSameRotation(orientation, {1, 0, 0, 0}, 0, "end frame with tool");

    // The Ikfunc form, end frame with one tool part missing: that part counts as none.
    Pose_S out;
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
    const CoordCalibrateByJointAngleAndTool good =
        taughtFrame(3, c, add(c, {0.1, 0, 0}), add(c, {0, 0.1, 0}), kTool);
    CoordCalibrateByJointAngleAndTool badMethod = good;
    badMethod.methods = 9;
    CoordCalibrateByJointAngleAndTool sameJoints = good;
    sameJoints.jointPara[2] = sameJoints.jointPara[0];
    const Waypoint flange = forward(kReferenceJoints);

    for (const auto* frame : {&badMethod, &sameJoints}) {
        LogCapture log;
        Pos position{7, 7, 7};
        Quat orientation{7, 7, 7, 7};
        EXPECT_EQ(RobotUtilService::base2UserCoordinate(flange.cartPos, flange.orientation, *frame, kTool,
                                                        position, orientation),
                  10016);
        EXPECT_EQ(RobotUtilService::user2BaseCoordinate(flange.cartPos, flange.orientation, *frame, kTool,
                                                        position, orientation),
                  10017);
        expectNear(vec(position), {7, 7, 7}, 0, "untouched");
        EXPECT_EQ(orientation.w, 7);
        EXPECT_TRUE(log.contains(2, "sdk log:User Coordinate Calib: Error Configuration, please re-try!"));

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
        EXPECT_EQ(RobotUtilService::user2BaseCoordinate(flange.cartPos, flange.orientation, frameOfType(1),
                                                        kTool, position, orientation),
                  10002);
        EXPECT_TRUE(
            log.contains(3, "sdk log: user2BaseCoordinate() Does not support end coordinate systems."));
    }
    EXPECT_EQ(RobotUtilService::user2BaseCoordinate(flange.cartPos, flange.orientation, frameOfType(5), kTool,
                                                    position, orientation),
              10017);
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
    double toolPosition[3] = {0, 0, 0.1};
    ::Ori toolOrientation{std::cos(0.2), std::sin(0.2), 0, 0};
    const ::Ori before = toolOrientation;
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
    const CoordCalibrateByJointAngleAndTool frame =
        taughtFrame(3, c, add(c, {0, 0.1, 0}), add(c, {-0.1, 0.05, 0}), kTool);
    struct Case {
        Vec offset, expected;
    };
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
    ASSERT_EQ(RobotUtilService::offsetVectorUserCoord2Base(offset, frameOfType(0), out), 0);
    expectNear({out[0], out[1], out[2]}, {0.1, -0.2, 0.3}, 0, "base");
    Pos point;
    ASSERT_EQ(RobotUtilService::userCoordPoint2BasePoint({0.1, -0.2, 0.3}, frameOfType(0), point), 0);
    expectNear(vec(point), {0.1, -0.2, 0.3}, 0, "base");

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
    const Vec offset{0.02, -0.05, 0.03};
    const Quat offsetRotation = axisAngle({0.3, -1, 0.5}, 0.35);
    Pos outPosition{7, 7, 7};
    Quat outOrientation{7, 7, 7, 7};
    Waypoint waypoint = forward(kReferenceJoints);
};

TEST_F(RelativeMotion, BaseFrameGivesTheOffsetUnchanged) {
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frameOfType(0), kTool, pos(offset),
                                                     offsetRotation, outPosition, outOrientation));
    expectNear(vec(outPosition), offset, 0, "position");
    expectSameRotation(outOrientation, offsetRotation, 0, "orientation");
}

TEST_F(RelativeMotion, UserFrameOffsetMovesPointsAsTheSameMotionInsideTheFrame) {
    const Vec c = referenceToolCentre(kTool);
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
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frame, kNoTool, pos(offset), offsetRotation,
                                                     outPosition, outOrientation));
    const Quat toolAxes = multiply(waypoint.orientation, kTool.toolInEndOrientation);
    const Vec toolCentre =
        add(vec(waypoint.cartPos), rotate(waypoint.orientation, vec(kTool.toolInEndPosition)));
    // The tool centre moves by the offset along the tool's axes, and turns about the tool's axes.
    expectNear(add(rotate(outOrientation, toolCentre), vec(outPosition)),
               add(toolCentre, rotate(toolAxes, offset)), kTight, "tool centre");
    expectSameRotation(outOrientation, multiply(multiply(toolAxes, offsetRotation), conjugate(toolAxes)),
                       kTight, "rotation");

    // Without any tool the flange itself is the moving frame.
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frameOfType(1), kNoTool, pos(offset),
                                                     offsetRotation, outPosition, outOrientation));
    expectNear(add(rotate(outOrientation, vec(waypoint.cartPos)), vec(outPosition)),
               add(vec(waypoint.cartPos), rotate(waypoint.orientation, offset)), kTight, "flange");
}

TEST_F(RelativeMotion, EndFrameWithoutToolAndAMotionToolGivesAMarkedAbsoluteTarget) {
    ASSERT_TRUE(RobotUtilService::relativeMoveAndRot(waypoint, frameOfType(1), kTool, pos(offset),
                                                     offsetRotation, outPosition, outOrientation));
    EXPECT_GT(outOrientation.w, 1.0);
    const Quat target{outOrientation.w - 6.0, outOrientation.x, outOrientation.y, outOrientation.z};
    expectSameRotation(target, multiply(waypoint.orientation, offsetRotation), kTight, "target orientation");
    // The flange target puts the tool centre where the offset along the flange axes takes it.
    const Vec toolCentre =
        add(vec(waypoint.cartPos), rotate(waypoint.orientation, vec(kTool.toolInEndPosition)));
    expectNear(add(vec(outPosition), rotate(target, vec(kTool.toolInEndPosition))),
               add(toolCentre, rotate(waypoint.orientation, offset)), kTight, "tool centre");
}

TEST_F(RelativeMotion, FailingUserFrameLeavesOutputsAlone) {
    const Vec c = referenceToolCentre(kTool);
    CoordCalibrateByJointAngleAndTool frame =
        taughtFrame(3, c, add(c, {0.05, 0, 0}), add(c, {0.1, 0, 0}), kTool);
    LogCapture log;
    EXPECT_FALSE(RobotUtilService::relativeMoveAndRot(waypoint, frame, kTool, pos(offset), offsetRotation,
                                                      outPosition, outOrientation));
    EXPECT_TRUE(log.contains(2, "sdk log:User Coordinate Calib: Error Configuration, please re-try!"));
    frame.methods = 9;
    EXPECT_FALSE(RobotUtilService::relativeMoveAndRot(waypoint, frame, kTool, pos(offset), offsetRotation,
                                                      outPosition, outOrientation));
    expectNear(vec(outPosition), {7, 7, 7}, 0, "untouched");
    EXPECT_EQ(outOrientation.w, 7);
}

TEST(FrameConversion, UserFrameDisplayWithoutUsablePointsAnswersFalseWithTheBasePose) {
    const Quat q = axisAngle({0, 0, 1}, M_PI / 2);
    const Pose_S flange{{1, 2, 3}, {q.w, q.x, q.y, q.z}};
    double toolPosition[3] = {0.1, 0, 0};
    ::Ori toolOrientation{1, 0, 0, 0};
    ::wayPoint_S points[3] = {};
    for (int i = 0; i < 3; ++i) {
        points[i].cartPos = {0.1 * (i == 1), 0.1 * (i == 2), 0};
        points[i].orientation = {1, 0, 0, 0};
    }
    struct Case {
        const char* what;
        ::wayPoint_S* points;
        char method;
    };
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
    ASSERT_TRUE(Ikfunc::waypointDisplay(out, flange, MoveConditionClass::WorldCoordinate, toolPosition,
                                        &toolOrientation, points, 3));
    expectNear({out.position.x, out.position.y, out.position.z}, {1, 2.1, 3}, kTight,
               "frame axes are the base axes");
}
