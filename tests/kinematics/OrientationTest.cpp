// Quaternions, rotation matrices, transforms, roll-pitch-yaw; failures of the matrix inverse.

#include "KinematicsTestSupport.h"

namespace kintest {
namespace {

class OrientationTest : public KinematicsFixture {
protected:
    // Normalising four normal draws gives rotations spread uniformly.
    static std::vector<Ori> randomQuaternions(unsigned seed, int count) {
        std::mt19937_64 generator(seed);
        std::normal_distribution<double> normal;
        std::vector<Ori> out;
        for (int i = 0; i < count; ++i) {
            Ori q{normal(generator), normal(generator), normal(generator), normal(generator)};
            // Euclidean norm of all four components.
            const double n = Ikfunc::NORM(q.w, q.x, q.y, q.z);
            const double sign = q.w < 0 ? -1.0 : 1.0;  // the conversion keeps w >= 0
            out.push_back({sign * q.w / n, sign * q.x / n, sign * q.y / n, sign * q.z / n});
        }
        return out;
    }

    static Mat3 matrixOf(const Ori& q) {
        Mat3 m;
        Ikfunc::QuaternionToOriMatrix(q, m.m);
        return m;
    }

    // Element-wise comparison that names the index that fails.
    static void expectSameMatrix(const Mat3& a, const Mat3& b, double tolerance) {
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
    }
};

TEST_F(OrientationTest, QuaternionAndMatrixConvertBothWays) {
    for (const Ori& q : randomQuaternions(3, 500)) {
        const Mat3 R = matrixOf(q);
        // The matrix is the rotation of the quaternion: q (0, v) q* = R v for the x axis.
        Ori v{0.0, 1.0, 0.0, 0.0};
        Ori rotated = q;
        // With true, the first argument is replaced by first * second; the two products build q v
        // q*.
        Ikfunc::QuaternionMultply(rotated, v, true);
        Ori conjugate = q;
        Ikfunc::QuaternionInversion(conjugate);
        Ikfunc::QuaternionMultply(rotated, conjugate, true);
        // The rotated x axis must be column 0 of R, that is elements 0, 3 and 6.
        EXPECT_NEAR(rotated.x, R.m[0], 1e-12);
        EXPECT_NEAR(rotated.y, R.m[3], 1e-12);
        EXPECT_NEAR(rotated.z, R.m[6], 1e-12);

        Ori back{};
        // Because the sample has w >= 0 and the conversion keeps w >= 0, the round trip picks q
        // rather than -q.
        ASSERT_TRUE(Ikfunc::OriMatrixToQuaternion(R.m, back));
        EXPECT_NEAR(back.w, q.w, 1e-9);
        EXPECT_NEAR(back.x, q.x, 1e-9);
        EXPECT_NEAR(back.y, q.y, 1e-9);
        EXPECT_NEAR(back.z, q.z, 1e-9);
    }
    // A quaternion that is not of unit length gives the same matrix as its unit form.
    const Ori q = randomQuaternions(4, 1)[0];
    // Scaling by 3 leaves the matrix unchanged, so the conversion does not depend on the
    // quaternion's length.
    expectSameMatrix(matrixOf({3 * q.w, 3 * q.x, 3 * q.y, 3 * q.z}), matrixOf(q), 1e-15);
}

TEST_F(OrientationTest, SlightlyNonOrthonormalMatrixIsRecoveredAndLogged) {
    // A quarter turn about x with a little noise: two squares come out negative.
    const double R[9] = {1.0 + 1e-9, 0.0, 0.0, 0.0, 0.0, -1.0, 0.0, 1.0, 1e-12};
    Ori q{};
    // The conversion still succeeds despite the noise.
    ASSERT_TRUE(Ikfunc::OriMatrixToQuaternion(R, q));
    EXPECT_NEAR(q.w, std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(q.x, std::sqrt(0.5), 1e-9);
    // The squares that came out negative give components of exactly zero.
    EXPECT_EQ(q.y, 0.0);
    EXPECT_EQ(q.z, 0.0);
    int negative = 0;
    for (const LogLine& line : logs) {
        // Every captured line is at info level and carries the prefix.
        EXPECT_EQ(line.level, RobotLogInfo);
        EXPECT_EQ(line.text.rfind("negative quaternion square: ", 0), 0u) << line.text;
        ++negative;
    }
    EXPECT_GE(negative, 1);
    ASSERT_FALSE(logs.empty());
    // The value is printed to six decimals, so a tiny negative square shows as -0.000000.
    EXPECT_EQ(logs[0].text, "negative quaternion square: 2 -0.000000");
}

TEST_F(OrientationTest, MatrixWithoutAQuaternionFailsAndLeavesItAlone) {
    const double nan = std::nan("");
    const double R[9] = {nan, 0, 0, 0, 1, 0, 0, 0, 1};
    SdkOri q{0.5, 0.5, 0.5, 0.5};
    // A NaN entry makes the service fail with RcFailed and leaves q unwritten.
    EXPECT_EQ(RobotUtilService::oriMatrixToQuaternion(R, q), movri_robot_namespace::RcFailed);
    EXPECT_EQ(q.w, 0.5);
    EXPECT_EQ(q.z, 0.5);

    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The identity succeeds with 0 and overwrites q with (1, 0, 0, 0).
    EXPECT_EQ(RobotUtilService::oriMatrixToQuaternion(identity, q), 0);
    EXPECT_EQ(q.w, 1.0);
    EXPECT_EQ(q.x, 0.0);
}

TEST_F(OrientationTest, QuaternionProductOrderMatchesMatrixProduct) {
    const auto qs = randomQuaternions(5, 100);
    for (size_t i = 0; i + 1 < qs.size(); ++i) {
        const Ori a = qs[i], b = qs[i + 1];
        Ori ab = a;
        // true gives a * b, whose matrix is R(a)R(b); false gives b * a.
        Ikfunc::QuaternionMultply(ab, b, true);
        Ori ba = a;
        Ikfunc::QuaternionMultply(ba, b, false);
        expectSameMatrix(matrixOf(ab), multiply(matrixOf(a), matrixOf(b)), 1e-12);
        expectSameMatrix(matrixOf(ba), multiply(matrixOf(b), matrixOf(a)), 1e-12);
    }
    // Zero counts as positive, and even a tiny negative keeps its sign.
    EXPECT_EQ(Ikfunc::SIGN(0.0), 1.0);
    EXPECT_EQ(Ikfunc::SIGN(-1e-300), -1.0);
    // sqrt(1 + 4 + 4 + 16) = 5, exact.
    EXPECT_EQ(Ikfunc::NORM(1, 2, 2, 4), 5.0);
}

TEST_F(OrientationTest, HomogeneousTransformsComposeAndInvert) {
    const auto qs = randomQuaternions(6, 2);
    double R1[9], t1[3], R2[9], t2[3];
    Ikfunc::posOri2homoArr({0.1, -0.2, 0.3}, qs[0], R1, t1);
    Ikfunc::posOri2homoArr({-0.5, 0.4, 0.7}, qs[1], R2, t2);
    EXPECT_EQ(t1[1], -0.2);
    // The translation is copied as it is, and the rotation is the quaternion matrix bit for bit
    // (tolerance 0).
    expectSameMatrix(Mat3{{R1[0], R1[1], R1[2], R1[3], R1[4], R1[5], R1[6], R1[7], R1[8]}}, matrixOf(qs[0]), 0);

    Pose_S composed{};
    // Composes the two transforms into a Pose_S; with null translations and a matrix output, the
    // next call returns the rotation alone.
    Ikfunc::hMatrixMultiply(R1, t1, R2, t2, &composed, nullptr);
    double Rc[9];
    Ikfunc::hMatrixMultiply(R1, nullptr, R2, nullptr, nullptr, Rc);
    expectSameMatrix(matrixOf(composed.orientation), Mat3{{Rc[0], Rc[1], Rc[2], Rc[3], Rc[4], Rc[5], Rc[6], Rc[7], Rc[8]}},
                     1e-12);

    // Applying the composition equals applying (R2, t2) and then (R1, t1).
    const double v[3] = {0.25, -0.75, 1.5};
    double inner[3], twice[3], once[3];
    // Arguments: invert, translation, matrix, rotation only, input, output.
    Ikfunc::hMatrixVectorProduct(false, t2, R2, false, v, inner);
    Ikfunc::hMatrixVectorProduct(false, t1, R1, false, inner, twice);
    const double tc[3] = {composed.position.x, composed.position.y, composed.position.z};
    Ikfunc::hMatrixVectorProduct(false, tc, Rc, false, v, once);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(once[i], twice[i], 1e-12);

    // The 3x4 form, the inverse, rotation only, and in-place use.
    const double M[12] = {R1[0], R1[1], R1[2], t1[0], R1[3], R1[4], R1[5], t1[1], R1[6], R1[7], R1[8], t1[2]};
    double wide[3], back[3], rotated[3];
    // A null translation makes the call read the translation from the 3x4 matrix.
    Ikfunc::hMatrixVectorProduct(false, nullptr, M, false, v, wide);
    // The inverse applied to the transformed point gives back v.
    Ikfunc::hMatrixVectorProduct(true, t1, R1, false, wide, back);
    // Rotation only leaves out t1, so wide equals rotated + t1.
    Ikfunc::hMatrixVectorProduct(false, t1, R1, true, v, rotated);
    double inPlace[3] = {v[0], v[1], v[2]};
    // Input and output may be the same array; the result matches the separate-buffer call bit for
    // bit.
    Ikfunc::hMatrixVectorProduct(false, t1, R1, false, inPlace, inPlace);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(back[i], v[i], 1e-12);
        EXPECT_NEAR(wide[i], rotated[i] + t1[i], 1e-15);
        EXPECT_EQ(inPlace[i], wide[i]);
    }
    double unrotated[3];
    // Inverse rotation with no translation undoes the rotation-only result.
    Ikfunc::hMatrixVectorProduct(true, nullptr, R1, true, rotated, unrotated);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(unrotated[i], v[i], 1e-12);

    double untouched[3] = {9, 9, 9};
    // A null input vector leaves the output untouched.
    Ikfunc::hMatrixVectorProduct(false, t1, R1, false, nullptr, untouched);
    EXPECT_EQ(untouched[0], 9.0);
}

TEST_F(OrientationTest, RollPitchYawFollowsFixedAxesXThenYThenZ) {
    const double rpy[][3] = {{0.3, -0.2, 1.1}, {-2.5, 1.2, -0.4}, {3.0, 0.0, -3.0}, {0.0, -1.5, 2.0}};
    for (const auto& a : rpy) {
        // The expected matrix is built from the same float angles, so a 1e-12 tolerance holds.
        const float in[3] = {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])};
        Ori q{};
        Ikfunc::RPYToQuaternion(q, in);
        const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0}, z[3] = {0, 0, 1};
        // Fixed axes: roll about x first, then pitch about y, then yaw about z, so the matrix is
        // Rz Ry Rx.
        const Mat3 expected = multiply(axisRotation(z, in[2]), multiply(axisRotation(y, in[1]), axisRotation(x, in[0])));
        expectSameMatrix(matrixOf(q), expected, 1e-12);

        // And back, to single precision.
        SdkRpy out{};
        ASSERT_EQ(RobotUtilService::quaternionToRPY({q.w, q.x, q.y, q.z}, out), 0);
        EXPECT_NEAR(out.rx, a[0], 2e-6);
        EXPECT_NEAR(out.ry, a[1], 2e-6);
        EXPECT_NEAR(out.rz, a[2], 2e-6);
    }
}

TEST_F(OrientationTest, RollPitchYawRoundTripsThroughTheService) {
    std::mt19937_64 generator(17);
    // Pitch stays inside (-1.5, 1.5), away from ±pi/2, and roll and yaw stay inside ±3.1, away
    // from the ±pi wrap, so each set of angles comes back the same.
    std::uniform_real_distribution<double> angle(-3.1, 3.1), pitch(-1.5, 1.5);
    for (int i = 0; i < 1000; ++i) {
        const SdkRpy in{angle(generator), pitch(generator), angle(generator)};
        SdkOri q{};
        ASSERT_EQ(RobotUtilService::RPYToQuaternion(in, q), 0);
        EXPECT_NEAR(Ikfunc::NORM(q.w, q.x, q.y, q.z), 1.0, 1e-12);
        SdkRpy out{};
        ASSERT_EQ(RobotUtilService::quaternionToRPY(q, out), 0);
        EXPECT_NEAR(out.rx, in.rx, 1e-5);
        EXPECT_NEAR(out.ry, in.ry, 1e-5);
        EXPECT_NEAR(out.rz, in.rz, 1e-5);
    }
    // A quarter roll: the zero pose's orientation.
    SdkRpy out{};
    // The zero pose's quaternion reads as a roll of pi/2, with pitch and yaw exactly 0.
    RobotUtilService::quaternionToRPY({0.7071067811865476, 0.7071067811865476, 0.0, 0.0}, out);
    EXPECT_NEAR(out.rx, kPi / 2, 1e-6);
    EXPECT_EQ(out.ry, 0.0);
    EXPECT_EQ(out.rz, 0.0);
    SdkOri back{};
    RobotUtilService::RPYToQuaternion(out, back);
    EXPECT_NEAR(back.w, 0.7071067811865476, 1e-7);
    EXPECT_NEAR(back.x, 0.7071067811865476, 1e-7);
    EXPECT_NEAR(back.y, 0.0, 1e-7);
    EXPECT_NEAR(back.z, 0.0, 1e-7);
}

TEST(NumericHelpersTest, FailedInverseLeavesTheMatrixAsItWas) {
    // A first pivot of 1e-17 counts as vanishing; the call fails with the entries unchanged.
    double vanishingPivot[4] = {1e-17, 1, 1, 1};
    EXPECT_FALSE(positiveDefiniteMatrixInverse(vanishingPivot, 2));
    EXPECT_EQ(vanishingPivot[0], 1e-17);
    EXPECT_EQ(vanishingPivot[1], 1.0);
    // Fails only at the second pivot, after the first row was already reduced.
    double rankOne[4] = {1, 2, 2, 4};
    EXPECT_FALSE(positiveDefiniteMatrixInverse(rankOne, 2));
    EXPECT_EQ(rankOne[0], 1.0);
    EXPECT_EQ(rankOne[1], 2.0);
    double nanEntry[4] = {2, std::nan(""), 1, 2};
    EXPECT_FALSE(positiveDefiniteMatrixInverse(nanEntry, 2));
    // A null matrix and a size of 0 are both rejected.
    EXPECT_FALSE(positiveDefiniteMatrixInverse(nullptr, 2));
    EXPECT_FALSE(positiveDefiniteMatrixInverse(rankOne, 0));
}

}  // namespace
}  // namespace kintest
