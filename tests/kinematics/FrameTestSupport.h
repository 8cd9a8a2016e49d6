/*
 * Small vector, quaternion and matrix helpers that the frame tests use to build expected values,
 * plus gtest checks that compare results with them. Vec is a plain triple, converted to and from
 * Pos by vec and pos. Quat is the library's orientation type with w first; multiply composes two
 * of them and rotate applies one to a vector. matrix and column build and read row-major 3×3
 * matrices whose columns are rotated axes, and row reads a row from any raw row-major array.
 * expectNear checks each component on its own, while expectSameRotation treats q and −q as one
 * rotation before checking components.
 */
#pragma once

// Geometry the frame and calibration tests build their expectations with,
// written independently of the library's own quaternion and matrix helpers.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "log/RobotLogPrint.h"
#include "support/TestLogCapture.h"
#include "protocol/RobotSdkTypes.h"

using namespace verivovarov7::detail;

namespace frame_test {

using Quat = movri_robot_namespace::Ori;
using Waypoint = movri_robot_namespace::wayPoint_S;
using movri_robot_namespace::Pos;
using Vec = std::array<double, 3>;
using Mat = std::array<double, 9>;  // row-major

inline Vec vec(const Pos& p) {
    return {p.x, p.y, p.z};
}
inline Pos pos(const Vec& v) {
    return {v[0], v[1], v[2]};
}
inline Vec add(const Vec& a, const Vec& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Vec scale(const Vec& a, double f) {
    return {a[0] * f, a[1] * f, a[2] * f};
}
inline double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline Vec unit(const Vec& a) {
    // A zero vector has no length to divide by, and the result then has non-finite components.
    return scale(a, 1.0 / std::sqrt(dot(a, a)));
}

// Rotation by `angle` radians about `axis`.
inline Quat axisAngle(Vec axis, double angle) {
    // The axis is normalised, so any non-zero axis works. Example: 90° about z gives (cos 45°, 0,
    // 0, sin 45°) ≈ (0.7071, 0, 0, 0.7071).
    axis = unit(axis);
    const double s = std::sin(angle / 2);
    return {std::cos(angle / 2), axis[0] * s, axis[1] * s, axis[2] * s};
}

inline Quat multiply(const Quat& a, const Quat& b) {
    // This is the Hamilton product in (w, x, y, z) order. With rotate, multiply(a, b) applies b
    // first and then a.
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
inline Quat conjugate(const Quat& q) {
    return {q.w, -q.x, -q.y, -q.z};
}

// q v q*
inline Vec rotate(const Quat& q, const Vec& v) {
    // v is embedded as a pure quaternion. The result is a pure rotation of v only for unit q;
    // otherwise it is also scaled by |q|².
    const Quat r = multiply(multiply(q, Quat{0, v[0], v[1], v[2]}), conjugate(q));
    return {r.x, r.y, r.z};
}

// Columns are the rotated x, y and z axes.
inline Mat matrix(const Quat& q) {
    const Vec x = rotate(q, {1, 0, 0}), y = rotate(q, {0, 1, 0}), z = rotate(q, {0, 0, 1});
    // The matrix is listed row by row, so row r holds the r-th component of the x, y and z axes.
    return {x[0], y[0], z[0], x[1], y[1], z[1], x[2], y[2], z[2]};
}

inline Vec row(const double* m, int r) {
    return {m[r * 3], m[r * 3 + 1], m[r * 3 + 2]};
}
inline Vec column(const Mat& m, int c) {
    return {m[c], m[3 + c], m[6 + c]};
}

inline void expectNear(const Vec& actual, const Vec& expected, double tolerance, const std::string& what) {
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(actual[k], expected[k], tolerance) << what << " [" << k << "]";
    }
}

// Quaternions q and -q are the same rotation.
inline void expectSameRotation(const Quat& actual, const Quat& expected, double tolerance,
                               const std::string& what) {
    // This is the dot product of the two quaternions. When it is negative, expected is compared
    // with its sign flipped, so q and −q both pass.
    const double sign =
        actual.w * expected.w + actual.x * expected.x + actual.y * expected.y + actual.z * expected.z < 0
            ? -1.0
            : 1.0;
    EXPECT_NEAR(actual.w, sign * expected.w, tolerance) << what << " w";
    EXPECT_NEAR(actual.x, sign * expected.x, tolerance) << what << " x";
    EXPECT_NEAR(actual.y, sign * expected.y, tolerance) << what << " y";
    EXPECT_NEAR(actual.z, sign * expected.z, tolerance) << what << " z";
}

using LogCapture = test_support::LogCapture;

}  // namespace frame_test
