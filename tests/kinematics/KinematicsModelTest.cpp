// The kinematic model (link-length table, corrections) and forward kinematics.

#include "KinematicsTestSupport.h"

namespace kintest {
namespace {

// One row of expected lengths per robot type; D2Split is the share of D2 that getDhPara hands back
// separately when given a split pointer. For type 0 that means D2 is 0.1215 whole, or 0.1215 -
// (-0.019) with a split of -0.019.
struct DhCase {
    int type;
    double A3, A4, D1, D2, D5, D6, D2Split;
};

// The link lengths each robot type must select.
const DhCase kDhCases[] = {
    {0, 0.408, 0.376, 0.0985, 0.1215, 0.1025, 0.094, -0.019},
    {1, 0.552, 0.495, 0.1632, 0.178, 0.1025, 0.094, 0.0},
    {2, 0.647, 0.6005, 0.1632, 0.2013, 0.1025, 0.094, 0.0},
    {3, 0.229, 0.2015, 0.1395, 0.11055, 0.08955, 0.09055, 0.0},
    {4, 0.266, 0.2565, 0.157, 0.119, 0.1025, 0.094, 0.0},
    {5, 0.245, 0.215, 0.1215, 0.1215, 0.1025, 0.094, -0.019},
    {6, 0.608, 0.6395, 0.1215, 0.1215, 0.1025, 0.094, -0.019},
    {7, 0.632, 0.6005, 0.1632, 0.2013, 0.1025, 0.094, 0.0},
    {8, 0.48, 0.37, 0.163, 0.191, 0.1175, 0.1035, 0.0},
    {9, 0.753, 0.72, 0.1955, 0.1935, 0.127, 0.1063, 0.0},
};

class KinematicModelTest : public KinematicsFixture {};

// Reads the model twice, because the split pointer changes what D2 means. Exact equality holds
// only when the model copies the table values unchanged.
void expectModel(const DhCase& c) {
    double A3, A4, D1, D2, D5, D6, split;
    // A null split pointer asks for D2 whole, as stored.
    getDhPara(A3, A4, D1, D2, D5, D6, nullptr);
    EXPECT_EQ(getRobotType(), c.type);
    EXPECT_EQ(A3, c.A3);
    EXPECT_EQ(A4, c.A4);
    EXPECT_EQ(D1, c.D1);
    EXPECT_EQ(D2, c.D2);
    EXPECT_EQ(D5, c.D5);
    EXPECT_EQ(D6, c.D6);
    // With a split pointer, the returned D2 has the split taken off, so D2 + split gives back the
    // row value.
    getDhPara(A3, A4, D1, D2, D5, D6, &split);
    EXPECT_EQ(split, c.D2Split);
    EXPECT_EQ(D2, c.D2 - c.D2Split);
}

TEST_F(KinematicModelTest, EachRobotTypeSelectsItsRowAndZeroPoseFollowsFromIt) {
    for (const DhCase& c : kDhCases) {
        SCOPED_TRACE("robot type " + std::to_string(c.type));
        // Each of types 0 to 9 is accepted and returns true.
        EXPECT_TRUE(Ikfunc::SetDhParaLen(static_cast<movri_robot_type>(c.type)));
        expectModel(c);

        // All joints 0: the arm points straight up, the wrist offsets lie along -y
        // and the flange axes are the base axes turned a quarter about x.
        SdkWaypoint wp;
        // The 1e-15 tolerances below leave room for rounding in the sums of lengths.
        const double zero[6] = {0, 0, 0, 0, 0, 0};
        ASSERT_EQ(RobotUtilService::robotFk(zero, 6, wp), 0);
        EXPECT_NEAR(wp.cartPos.x, 0.0, 1e-15);
        EXPECT_NEAR(wp.cartPos.y, -(c.D2 + c.D6), 1e-15);
        EXPECT_NEAR(wp.cartPos.z, c.D1 + c.A3 + c.A4 + c.D5, 1e-15);
        // The quaternion (sqrt(0.5), sqrt(0.5), 0, 0) is a quarter turn about x, the same
        // orientation as referenceForward's zero-pose matrix.
        EXPECT_NEAR(wp.orientation.w, std::sqrt(0.5), 1e-15);
        EXPECT_NEAR(wp.orientation.x, std::sqrt(0.5), 1e-15);
        EXPECT_NEAR(wp.orientation.y, 0.0, 1e-15);
        EXPECT_NEAR(wp.orientation.z, 0.0, 1e-15);
    }
}

TEST_F(KinematicModelTest, UnknownRobotTypeFallsBackToRowZero) {
    // Type 5 is selected first because its row differs from row 0, so a fallback to row 0 can be
    // seen.
    Ikfunc::SetDhParaLen(movri_robot_type_5);
    // Type 10 is past the table; the call returns false yet still loads row 0 and type 0.
    EXPECT_FALSE(Ikfunc::SetDhParaLen(static_cast<movri_robot_type>(10)));
    expectModel(kDhCases[0]);

    Ikfunc::SetDhParaLen(movri_robot_type_5);
    // Row 0's own lengths, so the reported differences are zero and the model should match row 0
    // exactly.
    const movri_robot_namespace::RobotDhPara row0{0.408, 0.376, 0.0985, 0.1215, 0.1025, 0.094};
    for (int type : {-1, 10, 42}) {
        // The login entry point also maps the unknown types -1, 10 and 42 to type 0.
        RobotUtilService::setRobotDhParam(type, row0);
        expectModel(kDhCases[0]);
    }
}

TEST_F(KinematicModelTest, ReportedLengthsAddSinglePrecisionDifferencesToTheRow) {
    // Reported lengths equal to the table give differences of zero, so the row stays exact.
    Ikfunc::setDhParameters(movri_robot_type_0, 0.408, 0.376, 0.0985, 0.1215, 0.1025, 0.094);
    expectModel(kDhCases[0]);

    Ikfunc::setDhParameters(movri_robot_type_0, 0.41, 0.376, 0.0985, 0.1215, 0.1025, 0.094);
    double A3, A4, D1, D2, D5, D6;
    getDhPara(A3, A4, D1, D2, D5, D6, nullptr);
    // 0.41 - 0.408 is rounded to float before it is added to the row's 0.408.
    const double singleDifference = static_cast<float>(0.41 - 0.408);
    EXPECT_EQ(A3, 0.408 + singleDifference);
    EXPECT_NE(A3, 0.41);  // the difference travels in single precision
    EXPECT_EQ(A4, 0.376);

    // Every length through the login entry point, on another type; the split stays.
    const movri_robot_namespace::RobotDhPara reported{0.56, 0.5, 0.17, 0.18, 0.1, 0.09};
    // Type 1 with all six lengths differing from row 1; each result is the row value plus the
    // float-rounded difference.
    RobotUtilService::setRobotDhParam(1, reported);
    double split;
    getDhPara(A3, A4, D1, D2, D5, D6, &split);
    EXPECT_EQ(getRobotType(), 1);
    EXPECT_EQ(A3, 0.552 + static_cast<float>(0.56 - 0.552));
    EXPECT_EQ(A4, 0.495 + static_cast<float>(0.5 - 0.495));
    EXPECT_EQ(D1, 0.1632 + static_cast<float>(0.17 - 0.1632));
    EXPECT_EQ(D2, 0.178 + static_cast<float>(0.18 - 0.178));
    EXPECT_EQ(D5, 0.1025 + static_cast<float>(0.1 - 0.1025));
    EXPECT_EQ(D6, 0.094 + static_cast<float>(0.09 - 0.094));
    // Row 1's split is 0 and the reported lengths leave it at 0.
    EXPECT_EQ(split, 0.0);
}

TEST_F(KinematicModelTest, CorrectionsTouchOnlyTheirLengthsAndTheSplit) {
    // Lengths and corrections are binary fractions, so the expected sums below are exact; 100
    // marks entries that must not be applied.
    setDhParaLen(movri_robot_type_2, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0.5);
    const float a[6] = {100.0f, 100.0f, 0.25f, 0.5f, 100.0f, 100.0f};
    const float d[6] = {0.125f, 0.1f, 100.0f, 0.2f, 0.375f, 0.0625f};
    // Going by the results: A3 takes a[2], A4 takes a[3], and D1, D5 and D6 take d[0], d[4] and
    // d[5]. D2 takes both d[1] and d[3], and d[3] also goes into the split. For example A3 is 1.0
    // + 0.25 = 1.25.
    modifyDhParaLen(a, d);
    double A3, A4, D1, D2, D5, D6, split;
    getDhPara(A3, A4, D1, D2, D5, D6, &split);
    EXPECT_EQ(getRobotType(), 2);
    EXPECT_EQ(A3, 1.25);
    EXPECT_EQ(A4, 2.5);
    EXPECT_EQ(D1, 3.125);
    EXPECT_EQ(D5, 5.375);
    EXPECT_EQ(D6, 6.0625);
    // Split 0.5 plus d[3], with d[3] kept as the float 0.2f.
    EXPECT_EQ(split, 0.5 + 0.2f);
    // Adding the split back undoes the subtraction getDhPara makes, which exposes stored D2 = 4.0
    // + d[1] + d[3].
    EXPECT_EQ(D2 + split, 4.0 + (0.1f + 0.2f));  // D2 as stored
}

TEST_F(KinematicModelTest, ForwardKinematicsMatchesJointRotationsForEveryType) {
    // 200 fixed-seed joint vectors, uniform in [-pi, pi].
    const auto samples = randomJointVectors(11, 200, kPi);
    for (const DhCase& c : kDhCases) {
        SCOPED_TRACE("robot type " + std::to_string(c.type));
        Ikfunc::SetDhParaLen(static_cast<movri_robot_type>(c.type));
        for (const auto& q : samples) {
            const Pose expected = referenceForward(q.data());
            // ComputeFk_Nel turns its joints the opposite way to referenceForward, so it is fed
            // the negated angles.
            const double theta[6] = {-q[0], -q[1], -q[2], -q[3], -q[4], -q[5]};
            double p[3], R[9];
            ComputeFk_Nel(theta, p, R);
            for (int i = 0; i < 3; ++i) ASSERT_NEAR(p[i], expected.p[i], 1e-12);
            for (int i = 0; i < 9; ++i) ASSERT_NEAR(R[i], expected.R.m[i], 1e-12);

            // Orthonormal with determinant +1.
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) {
                    // R is row-major, so R[i], R[3+i] and R[6+i] form column i; every pair of
                    // columns must be orthonormal.
                    const double dot = R[i] * R[j] + R[3 + i] * R[3 + j] + R[6 + i] * R[6 + j];
                    ASSERT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-12);
                }
            }
            // Determinant expanded along the first row; a value of +1 rules out a reflection.
            const double det = R[0] * (R[4] * R[8] - R[5] * R[7]) - R[1] * (R[3] * R[8] - R[5] * R[6]) +
                               R[2] * (R[3] * R[7] - R[4] * R[6]);
            ASSERT_NEAR(det, 1.0, 1e-12);

            // The waypoint form carries the same pose, the quaternion giving the matrix.
            SdkWaypoint wp;
            // robotFk takes the joints un-negated and gives a position bit-identical to
            // ComputeFk_Nel(-q).
            ASSERT_EQ(RobotUtilService::robotFk(q.data(), 6, wp), 0);
            EXPECT_EQ(wp.cartPos.x, p[0]);
            EXPECT_EQ(wp.cartPos.y, p[1]);
            EXPECT_EQ(wp.cartPos.z, p[2]);
            double fromQuaternion[9];
            // Rebuilding the matrix from the waypoint quaternion must give R to within 1e-12.
            Ikfunc::QuaternionToOriMatrix({wp.orientation.w, wp.orientation.x, wp.orientation.y, wp.orientation.z},
                                          fromQuaternion);
            for (int i = 0; i < 9; ++i) ASSERT_NEAR(fromQuaternion[i], R[i], 1e-12);
            // The input joints are copied into the waypoint unchanged.
            for (int k = 0; k < 6; ++k) EXPECT_EQ(wp.jointpos[k], q[k]);
        }
    }
}

TEST_F(KinematicModelTest, ForwardKinematicsIgnoresMissingOutputs) {
    const double theta[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    double p[3] = {7, 7, 7};
    double R[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    // With either output null, nothing is written, not even to the output that was given; both
    // sentinels of 7 survive.
    ComputeFk_Nel(theta, p, nullptr);
    ComputeFk_Nel(theta, nullptr, R);
    for (double v : p) EXPECT_EQ(v, 7.0);
    for (double v : R) EXPECT_EQ(v, 7.0);
}

TEST_F(KinematicModelTest, ForwardKinematicsRejectsBadInputAndWritesNothing) {
    const double nan = std::nan("");
    const double inf = HUGE_VAL;
    const double q[6] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const double nanJoint[6] = {0.1, 0.2, nan, 0.4, 0.5, 0.6};
    const double infJoint[6] = {0.1, 0.2, 0.3, 0.4, 0.5, -inf};
    struct Case {
        const double* joints;
        int count;
    } cases[] = {{q, 5}, {q, 7}, {q, 0}, {q, -6}, {nanJoint, 6}, {infJoint, 6}, {nullptr, 6}};
    for (const Case& c : cases) {
        SdkWaypoint wp{};
        // The 42 sentinels show that a rejected call writes no field of the waypoint.
        wp.cartPos.x = 42.0;
        wp.jointpos[3] = 42.0;
        EXPECT_EQ(RobotUtilService::robotFk(c.joints, c.count, wp), movri_robot_namespace::RcBadParameter);
        EXPECT_EQ(wp.cartPos.x, 42.0);
        EXPECT_EQ(wp.jointpos[3], 42.0);
    }
}

TEST(FastTrigTest, AgreesWithTheLibraryToTheLastBits) {
    std::mt19937_64 generator(23);
    // 100000 fixed-seed angles in [-20, 20], on top of quarter turns, half turns and tiny values
    // near zero.
    std::uniform_real_distribution<double> angle(-20.0, 20.0);
    std::vector<double> xs = {0.0, kPi / 2, -kPi / 2, kPi, -kPi, kPi / 4, 3 * kPi / 4, 1e-300, -1e-8};
    for (int i = 0; i < 100000; ++i) xs.push_back(angle(generator));
    for (double x : xs) {
        double s, c;
        kinematics_trig::sinCos(x, &s, &c);
        // 4.5e-16 is about two units in the last place near 1.
        ASSERT_NEAR(s, std::sin(x), 4.5e-16) << x;
        ASSERT_NEAR(c, std::cos(x), 4.5e-16) << x;
    }
    double s, c;
    kinematics_trig::sinCos(0.0, &s, &c);
    // At zero the results are exact: sine 0 and cosine 1.
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(c, 1.0);
    // Outside its range it hands over to the library, NaN included.
    for (double x : {1e6, -3e9, HUGE_VAL, std::nan("")}) {
        kinematics_trig::sinCos(x, &s, &c);
        // The library's sine of an infinity or a NaN is NaN, and then both outputs must be NaN.
        if (std::isnan(std::sin(x))) {
            EXPECT_TRUE(std::isnan(s) && std::isnan(c));
        } else {
            EXPECT_EQ(s, std::sin(x));
            EXPECT_EQ(c, std::cos(x));
        }
    }
}

TEST(AntiSinCosTest, IsTheQuadrantAngleWithSnappingNearQuarterTurns) {
    const double nearQuarter = 1e-6;
    struct Case {
        // The inputs need not lie on the unit circle: (2, 0) still gives pi/2.
        double s, c, expected;
    } cases[] = {
        {0.0, -1.0, kPi},  {0.0, 1.0, 0.0},          {1.0, nearQuarter, kPi / 2}, {-1.0, nearQuarter, -kPi / 2},
        {1.0, -nearQuarter, kPi / 2}, {2.0, 0.0, kPi / 2}, {-3.0, -3.0, -3.0 * kPi / 4}, {3.0, -3.0, 3.0 * kPi / 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(antiSinCos(c.s, c.c), c.expected) << c.s << ", " << c.c;
    }
    // Both inputs zero give NaN, not the 0 that atan2 returns.
    EXPECT_TRUE(std::isnan(antiSinCos(0.0, 0.0)));
    // Away from the snapping band it agrees with atan2.
    for (int i = -179; i <= 180; ++i) {
        // The 0.001 rad offset keeps every sample off the exact quarter turns, and the radius of
        // 2.5 shows that scale does not matter.
        const double a = i * kPi / 180.0 + 0.001;
        const double s = 2.5 * std::sin(a), c = 2.5 * std::cos(a);
        EXPECT_NEAR(antiSinCos(s, c), std::atan2(s, c), 1e-14) << a;
    }
}

}  // namespace
}  // namespace kintest
