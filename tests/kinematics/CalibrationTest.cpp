// Tool calibration on synthetic flange poses of a known tool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kinematics/CoordinateCalibration.h"
#include "kinematics/FrameTestSupport.h"
#include "kinematics/Ikfunc.h"
#include "kinematics/KinematicsModel.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

using namespace frame_test;
using movri_robot_namespace::ToolInEndDesc;
using movri_robot_namespace::ToolKinematicsOriCalibrateMathod;

namespace {

// Tool centre in flange coordinates from which every synthetic pose is built, so each calibration
// below is expected to return exactly this vector.
const Vec kToolCentre = {0.03, -0.02, 0.18};
// Tool orientation relative to the flange; the orientation methods 0 to 5 are expected to recover
// it, while position-only calibration reports the identity instead.
const Quat kToolOrientation = axisAngle({1, -1, 2}, 0.8);
// Base point that the tool centre touches in every pose from touchingPoses, which is the one
// constraint the position calibration solves for.
const Vec kTouchedPoint = {0.4, 0.1, 0.2};
const Quat kDown = axisAngle({1, 0, 0}, M_PI);  // flange pointing at the floor

// Only position and orientation are set; every other field of the waypoint stays
// value-initialised.
Waypoint flangePose(const Vec& position, const Quat& orientation) {
    Waypoint waypoint{};
    waypoint.cartPos = pos(position);
    waypoint.orientation = orientation;
    return waypoint;
}

// Flange poses of the known tool touching kTouchedPoint, turned by the given rotations.
std::vector<Waypoint> touchingPoses(const std::vector<std::pair<Vec, double>>& turns) {
    std::vector<Waypoint> poses;
    for (const auto& turn : turns) {
        // Every flange orientation is the downward pose followed by a turn expressed in the
        // flange's own axes; a zero angle gives kDown itself.
        const Quat q = multiply(kDown, axisAngle(turn.first, turn.second));
        // The flange sits at touched point minus the rotated tool centre, so flange position plus
        // q applied to kToolCentre lands exactly on kTouchedPoint in every pose.
        poses.push_back(flangePose(sub(kTouchedPoint, rotate(q, kToolCentre)), q));
    }
    return poses;
}

// Five poses turned about x, y, z and a diagonal, so the orientations differ about several axes;
// the failure test shows that four poses turned about one axis only, or by 0.05 rad, do not fix
// the tool.
const std::vector<Waypoint> kGoodPoses = touchingPoses(
    {{{1, 0, 0}, 0.0}, {{1, 0, 0}, 0.7}, {{0, 1, 0}, 0.7}, {{0, 0, 1}, 0.9}, {{1, 1, 0}, -0.6}});

// The index must be 0, 1 or 2; it is written straight into the vector.
Vec unitAxis(int index) {
    Vec e{0, 0, 0};
    e[index] = 1;
    return e;
}

// Three flange poses (one orientation) whose tool centres run along the tool's
// axis `method` and then towards its next axis.
std::vector<Waypoint> centreOrientationPoses(int method, double secondStep = 0.08) {
    // One flange orientation is shared by all three poses, so the tool axes in base are fixed and
    // only the tool centres move between poses.
    const Quat flange = multiply(kDown, axisAngle({0.2, 0.5, 1}, 0.4));
    // Composing flange with tool orientation gives the tool frame in base; rotating a unit vector
    // by it gives that tool axis in base coordinates.
    const Quat toolInBase = multiply(flange, kToolOrientation);
    const Vec first = rotate(toolInBase, unitAxis(method));
    // The next axis is taken cyclically: method 2 pairs tool z with tool x.
    const Vec second = rotate(toolInBase, unitAxis((method + 1) % 3));
    const Vec q0{0.3, 0.0, 0.25};
    // Centres are q0, q0 + 0.1·first and q0 + 0.04·first + secondStep·second; a secondStep of 0
    // puts the third centre on the line of the first two, which the degenerate-axes test relies
    // on.
    const Vec centres[3] = {q0, add(q0, scale(first, 0.1)),
                            add(q0, add(scale(first, 0.04), scale(second, secondStep)))};
    std::vector<Waypoint> poses;
    for (const Vec& centre : centres) {
        // Subtracting the rotated tool centre places the flange so that the tool centre lands on
        // the chosen point.
        poses.push_back(flangePose(sub(centre, rotate(flange, kToolCentre)), flange));
    }
    return poses;
}

// Rotation taking base z to `axis` is not needed: a turn that sends the tool
// axis `index` straight down, followed by a turn about the vertical.
Quat toolAxisDown(int index, double aroundVertical) {
    // Entry i turns base axis i onto -z: a quarter turn about y sends x down, a negative quarter
    // turn about x sends y down, and a half turn about x sends z down.
    const Quat sendDown[3] = {axisAngle({0, 1, 0}, M_PI / 2), axisAngle({1, 0, 0}, -M_PI / 2),
                              axisAngle({1, 0, 0}, M_PI)};
    // A turn about the vertical afterwards keeps -z fixed, so tool axis `index` still points down
    // while the other two axes vary with aroundVertical.
    const Quat toolInBase = multiply(axisAngle({0, 0, 1}, aroundVertical), sendDown[index]);
    // Multiplying by the conjugate of the tool orientation undoes it, so this flange orientation
    // composed with kToolOrientation gives toolInBase again.
    return multiply(toolInBase, conjugate(kToolOrientation));  // flange orientation
}

// Two flange poses: the tool's first axis down at the first, its second at the second.
std::vector<Waypoint> downOrientationPoses(int method) {
    // Methods 3 to 5 map to tool axes 0 to 2 for the first pose; the second pose takes the next
    // axis cyclically with a different turn about the vertical.
    return {flangePose({0.3, 0.1, 0.4}, toolAxisDown(method - 3, 0.3)),
            flangePose({0.2, -0.1, 0.5}, toolAxisDown((method - 3 + 1) % 3, -0.8))};
}

// The cast does no range check, so the tests can pass values such as 6 and 255 that fall outside
// methods 0 to 5.
ToolKinematicsOriCalibrateMathod methodOf(int value) {
    return static_cast<ToolKinematicsOriCalibrateMathod>(value);
}

}  // namespace

TEST(ToolCalibration, SyntheticPosesGiveBackTheToolCentre) {
    ToolInEndDesc tool;
    // The orientation is seeded with 7s so the check below proves that position-only calibration
    // overwrites it with the identity.
    tool.toolInEndOrientation = {7, 7, 7, 7};
    ASSERT_EQ(RobotUtilService::toolCalibration(kGoodPoses, 0, tool), 0);
    expectNear(vec(tool.toolInEndPosition), kToolCentre, 1e-9, "position only");
    expectSameRotation(tool.toolInEndOrientation, {1, 0, 0, 0}, 0, "position only");

    // The overload taking orientation poses behaves the same when the list is empty, even with
    // method 4 named.
    ASSERT_EQ(RobotUtilService::toolCalibration(kGoodPoses, {}, methodOf(4), tool), 0);
    expectNear(vec(tool.toolInEndPosition), kToolCentre, 1e-9, "no orientation poses");
    expectSameRotation(tool.toolInEndOrientation, {1, 0, 0, 0}, 0, "no orientation poses");
}

TEST(ToolCalibration, LeastSquaresAveragesMeasurementNoise) {
    std::vector<Waypoint> noisy = kGoodPoses;
    // Each pose is shifted by at most 1e-4 per coordinate; the result is required within 1e-3 of
    // the true centre, so the fit has to absorb the noise over the five poses.
    const double noise[5][3] = {
        {1e-4, 0, -1e-4}, {-1e-4, 1e-4, 0}, {0, -1e-4, 1e-4}, {1e-4, 1e-4, 0}, {0, 0, -1e-4}};
    for (size_t i = 0; i < noisy.size(); ++i) {
        noisy[i].cartPos.x += noise[i][0];
        noisy[i].cartPos.y += noise[i][1];
        noisy[i].cartPos.z += noise[i][2];
    }
    ToolInEndDesc tool;
    ASSERT_EQ(RobotUtilService::toolCalibration(noisy, 0, tool), 0);
    expectNear(vec(tool.toolInEndPosition), kToolCentre, 1e-3, "noisy");
}

TEST(ToolCalibration, EveryOrientationMethodGivesBackTheToolOrientation) {
    for (int method = 0; method <= 5; ++method) {
        const std::vector<Waypoint> orientationPoses =
            method <= 2 ? centreOrientationPoses(method) : downOrientationPoses(method);
        ToolInEndDesc tool;
        ASSERT_EQ(RobotUtilService::toolCalibration(kGoodPoses, orientationPoses, methodOf(method), tool), 0)
            << method;
        const std::string what = "method " + std::to_string(method);
        expectNear(vec(tool.toolInEndPosition), kToolCentre, 1e-9, what);
        expectSameRotation(tool.toolInEndOrientation, kToolOrientation, 1e-9, what);
    }
}

TEST(ToolCalibration, SecondAxisNeedNotBePerpendicular) {
    // The third tool centre also moves along the first axis: only its side counts.
    ToolInEndDesc tool;
    ASSERT_EQ(
        RobotUtilService::toolCalibration(kGoodPoses, centreOrientationPoses(1, 0.02), methodOf(1), tool), 0);
    expectSameRotation(tool.toolInEndOrientation, kToolOrientation, 1e-9, "skewed");
}

TEST(ToolCalibration, WrongNumberOfPosesIsAParameterError) {
    // Three position poses fail the count check, while four reach the solver, as the next test
    // shows by getting 10013 rather than 10014.
    const std::vector<Waypoint> three(kGoodPoses.begin(), kGoodPoses.begin() + 3);
    struct Case {
        const char* what;
        std::vector<Waypoint> positions;
        std::vector<Waypoint> orientations;
        int method;
    };
    // Methods 0 to 2 need exactly three orientation poses and 3 to 5 exactly two; any other count,
    // and any method above 5 given orientation poses, is rejected as a parameter error.
    const Case cases[] = {
        {"three position poses", three, {}, 0},
        {"none", {}, {}, 0},
        {"two orientation poses for method 0", kGoodPoses, downOrientationPoses(3), 0},
        {"three orientation poses for method 4", kGoodPoses, centreOrientationPoses(0), 4},
        {"one orientation pose", kGoodPoses, {kGoodPoses[0]}, 3},
        {"four orientation poses", kGoodPoses, {kGoodPoses.begin(), kGoodPoses.begin() + 4}, 2},
        {"orientation poses for method 6", kGoodPoses, downOrientationPoses(3), 6},
        {"orientation poses for method 255", kGoodPoses, centreOrientationPoses(0), 255},
    };
    for (const Case& c : cases) {
        LogCapture log;
        ToolInEndDesc tool;
        EXPECT_EQ(RobotUtilService::toolCalibration(c.positions, c.orientations, methodOf(c.method), tool),
                  10014)
            << c.what;
        // The message holds a full-width space (U+3000) and is matched exactly at log level 3.
        EXPECT_TRUE(log.contains(3, "sdk log: toolCalibration\u3000error, param error.")) << c.what;
    }
    ToolInEndDesc tool;
    // The position-only overload applies the same count check.
    EXPECT_EQ(RobotUtilService::toolCalibration(three, 0, tool), 10014);
}

// Poses that do not fix the tool fail instead of answering with huge or non-finite numbers.
TEST(ToolCalibration, PosesThatDoNotDetermineTheToolFail) {
    std::vector<Waypoint> withNaN = kGoodPoses;
    withNaN[2].cartPos.y = std::numeric_limits<double>::quiet_NaN();
    std::vector<Waypoint> zeroOrientation = kGoodPoses;
    zeroOrientation[1].orientation = {0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<Waypoint> poses;
    };
    // One orientation repeated leaves the rotation differences zero; turns about z alone cannot
    // fix the component along z; 0.05 rad turns are too small; NaN and a zero quaternion cannot be
    // solved at all.
    const Case cases[] = {
        {"one orientation",
         touchingPoses({{{1, 0, 0}, 0.4}, {{1, 0, 0}, 0.4}, {{1, 0, 0}, 0.4}, {{1, 0, 0}, 0.4}})},
        {"turns about one axis",
         touchingPoses({{{0, 0, 1}, 0}, {{0, 0, 1}, 0.5}, {{0, 0, 1}, 1.0}, {{0, 0, 1}, -0.7}})},
        {"too little rotation",
         touchingPoses({{{1, 0, 0}, 0}, {{1, 0, 0}, 0.05}, {{0, 1, 0}, 0.05}, {{0, 0, 1}, 0.05}})},
        {"not a number", withNaN},
        {"zero orientation", zeroOrientation},
    };
    for (const Case& c : cases) {
        LogCapture log;
        // Seeded with 7s so that a failed calibration can be shown to leave the output unwritten.
        ToolInEndDesc tool{{7, 7, 7}, {7, 7, 7, 7}};
        EXPECT_EQ(RobotUtilService::toolCalibration(c.poses, {}, methodOf(0), tool), 10013) << c.what;
        EXPECT_TRUE(log.contains(3, "sdk log: Call ikfun api_tool_coord_calib failed.")) << c.what;
        EXPECT_EQ(tool.toolInEndPosition.x, 7) << c.what << ": output untouched";

        LogCapture positionOnlyLog;
        // The position-only overload fails with the same code but logs its own message.
        EXPECT_EQ(RobotUtilService::toolCalibration(c.poses, 0, tool), 10013) << c.what;
        EXPECT_TRUE(positionOnlyLog.contains(3, "sdk log: call toolCalibration error.")) << c.what;
    }
}

TEST(ToolCalibration, OrientationPosesThatDoNotDetermineTheAxesFail) {
    // Method 3: both poses with the tool's x axis down, so the down directions are parallel.
    const std::vector<Waypoint> parallel = {flangePose({0.3, 0.1, 0.4}, toolAxisDown(0, 0.3)),
                                            flangePose({0.2, -0.1, 0.5}, toolAxisDown(0, -0.8))};
    // Method 0: the third tool centre on the line of the first two.
    std::vector<Waypoint> collinear = centreOrientationPoses(0, 0.0);
    // Method 2: the second tool centre 5 mm from the first.
    std::vector<Waypoint> close = centreOrientationPoses(2);
    // The flange orientation is shared, so moving the flange 5 mm also moves its tool centre 5 mm
    // from the first one.
    close[1].cartPos = {close[0].cartPos.x + 0.005, close[0].cartPos.y, close[0].cartPos.z};
    struct Case {
        const char* what;
        std::vector<Waypoint> poses;
        int method;
    };
    const Case cases[] = {{"parallel down directions", parallel, 3},
                          {"collinear tool centres", collinear, 0},
                          {"tool centres 5 mm apart", close, 2}};
    for (const Case& c : cases) {
        ToolInEndDesc tool;
        EXPECT_EQ(RobotUtilService::toolCalibration(kGoodPoses, c.poses, methodOf(c.method), tool), 10013)
            << c.what;
    }
}

TEST(ToolCalibration, IkfuncEntryPoints) {
    std::vector<Pose_S> poses;
    for (const Waypoint& waypoint : kGoodPoses) {
        // Pose_S stores the quaternion as w, x, y, z, copied here field by field from the
        // waypoint.
        poses.push_back({{waypoint.cartPos.x, waypoint.cartPos.y, waypoint.cartPos.z},
                         {waypoint.orientation.w, waypoint.orientation.x, waypoint.orientation.y,
                          waypoint.orientation.z}});
    }
    Pose_S result{{0, 0, 0}, {7, 7, 7, 7}};
    // A null pose array and only three poses both make the entry point return false.
    EXPECT_FALSE(Ikfunc::api_tool_coord_calib(nullptr, 5, nullptr, 0, result));
    EXPECT_FALSE(Ikfunc::api_tool_coord_calib(poses.data(), 3, nullptr, 0, result));
    // A method above 5 ignores the orientation poses and leaves the orientation alone.
    Pose_S orientationPoses[3] = {poses[0], poses[1], poses[2]};
    // Five poses with six as the method: the position is still computed, while the orientation is
    // not calibrated.
    ASSERT_TRUE(Ikfunc::api_tool_coord_calib(poses.data(), 5, orientationPoses, 6, result));
    expectNear({result.position.x, result.position.y, result.position.z}, kToolCentre, 1e-9, "api");
    // The seeded 7 survives, showing that the orientation was not written.
    EXPECT_EQ(result.orientation.w, 7);

    double position[3];
    // Calling the lower-level function directly applies the same three-pose rejection; on success
    // it writes the tool centre into the three-element array.
    EXPECT_FALSE(Ikfunc::toolCoordinateCalib(poses.data(), 3, false, position, char(-1), nullptr, nullptr));
    ASSERT_TRUE(Ikfunc::toolCoordinateCalib(poses.data(), 5, false, position, char(-1), nullptr, nullptr));
    expectNear({position[0], position[1], position[2]}, kToolCentre, 1e-9, "without the condition check");
}

// --- The numeric helpers the calibrations are built on ---

TEST(CalibrationNumerics, CrossProductWithAndWithoutNormalising) {
    // (2,0,0)×(0,3,0) = (0,0,6) unnormalised.
    Pos out;
    vectorCrossProduct(out, {2, 0, 0}, {0, 3, 0}, false);
    expectNear(vec(out), {0, 0, 6}, 0, "plain");
    // (2,0,0)×(1,3,0) is also (0,0,6); with normalising set it becomes the unit vector (0,0,1).
    vectorCrossProduct(out, {2, 0, 0}, {1, 3, 0}, true);
    expectNear(vec(out), {0, 0, 1}, 1e-15, "normalised");
}

TEST(CalibrationNumerics, MatrixProductTransposesAccumulatesAndMayAlias) {
    // Read row by row as 2x3, a times b = (1-3, 4-6) = (-2,-2).
    const double a[6] = {1, 2, 3, 4, 5, 6};  // 2x3, or 3x2 stored for the transposed form
    const double b[3] = {1, 0, -1};
    double out[2] = {100, 200};
    // With the first flag true the output is overwritten, so the seeded 100 and 200 vanish.
    ASSERT_TRUE(matrixMultiplication(out, a, b, 2, 3, 1, true, true));
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(out[1], -2);
    // With that flag false the product is added to out: -2 + -2 = -4 in each entry.
    ASSERT_TRUE(matrixMultiplication(out, a, b, 2, 3, 1, false, true));  // accumulates
    EXPECT_EQ(out[0], -4);
    EXPECT_EQ(out[1], -4);

    // a stored as 3x2, used as its transpose (2x3).
    const double stored[6] = {1, 4, 2, 5, 3, 6};
    // The second flag false reads the operand as the transpose of what is stored, so the 3x2
    // layout gives the same -2, -2.
    ASSERT_TRUE(matrixMultiplication(out, stored, b, 2, 3, 1, true, false));
    EXPECT_EQ(out[0], -2);
    EXPECT_EQ(out[1], -2);

    // The result may overwrite an operand: m = m * m.
    double m[4] = {1, 2, 3, 4};
    // [[1,2],[3,4]] squared is [[7,10],[15,22]]; the right answer with all three pointers equal
    // shows that the function does not overwrite an operand it still needs.
    ASSERT_TRUE(matrixMultiplication(m, m, m, 2, 2, 2, true, true));
    EXPECT_EQ(m[0], 7);
    EXPECT_EQ(m[1], 10);
    EXPECT_EQ(m[2], 15);
    EXPECT_EQ(m[3], 22);

    // A null input matrix makes the call return false.
    EXPECT_FALSE(matrixMultiplication(out, nullptr, b, 2, 3, 1, true, true));
    EXPECT_FALSE(matrixMultiplication(out, a, nullptr, 2, 3, 1, true, true));
}

TEST(CalibrationNumerics, InverseOfAPositiveDefiniteMatrixAndOfASingularOne) {
    // Symmetric and diagonally dominant with a positive diagonal, so the matrix is positive
    // definite; the inverse is computed in place over a copy.
    const double original[9] = {4, 1, 0.5, 1, 3, 0.2, 0.5, 0.2, 2};
    double inverse[9];
    std::copy(original, original + 9, inverse);
    ASSERT_TRUE(positiveDefiniteMatrixInverse(inverse, 3));
    double product[9];
    ASSERT_TRUE(matrixMultiplication(product, original, inverse, 3, 3, 3, true, true));
    for (int k = 0; k < 9; ++k) {
        // In a 3x3 row-major array indices 0, 4 and 8 are the diagonal, exactly those with k % 4
        // == 0.
        EXPECT_NEAR(product[k], k % 4 == 0 ? 1.0 : 0.0, 1e-14) << k;
    }
    // The second row is twice the first, so there is no inverse and the call returns false.
    double singular[9] = {1, 2, 3, 2, 4, 6, 1, 0, 1};
    EXPECT_FALSE(positiveDefiniteMatrixInverse(singular, 3));
}
