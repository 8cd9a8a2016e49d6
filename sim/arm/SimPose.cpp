/*
 * Quaternion and position helpers for the simulated arm's poses. They normalise, compose, build a
 * turn from an axis and angle, interpolate, measure the angle between two orientations, and
 * convert to and from row-major 3x3 rotation matrices. Quaternions are plain w, x, y, z records.
 * normalised is the common fallback: it returns the identity whenever a length is too small to
 * divide by. slerp's near-parallel branch, rotationMatrix and quaternionOf all pass through it, so
 * their results come out unit length. The functions share no state.
 */
#include "arm/SimPose.h"

#include <algorithm>
#include <cmath>

namespace robot_sim {

namespace {
constexpr double kTiny = 1e-12;
}  // namespace

SimOri normalised(const SimOri& q) {
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    // The negated test also sends a NaN length to the identity, since NaN > kTiny is false.
    if (!(n > kTiny)) return SimOri{};
    return SimOri{q.w / n, q.x / n, q.y / n, q.z / n};
}

SimOri multiply(const SimOri& a, const SimOri& b) {
    return SimOri{
        a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
        a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

SimOri axisAngle(const double* axis, double angle) {
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (n < kTiny) return SimOri{};
    // Dividing by the axis length here normalises the axis in the same step; e.g. axis (0, 0, 2)
    // and angle pi give s = 1/2, so the result is (0, 0, 0, 1).
    const double s = std::sin(angle / 2.0) / n;
    return SimOri{std::cos(angle / 2.0), axis[0] * s, axis[1] * s, axis[2] * s};
}

SimOri slerp(const SimOri& a, const SimOri& b, double s) {
    SimOri to = b;
    double dot = a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z;
    if (dot < 0.0) {  // q and -q are one rotation: take the shorter way
        to = SimOri{-b.w, -b.x, -b.y, -b.z};
        dot = -dot;
    }
    // Near-parallel inputs make sin(theta) close to zero in the weights below, so a normalised
    // linear blend is used instead; a dot of 0.9995 is a quaternion angle of about 0.032 rad.
    if (dot > 0.9995) {
        return normalised(SimOri{a.w + (to.w - a.w) * s, a.x + (to.x - a.x) * s, a.y + (to.y - a.y) * s,
                                 a.z + (to.z - a.z) * s});
    }
    // The clamp keeps acos defined when rounding pushes dot slightly above 1.
    const double theta = std::acos(std::min(1.0, dot));
    const double wa = std::sin((1.0 - s) * theta) / std::sin(theta);
    const double wb = std::sin(s * theta) / std::sin(theta);
    return SimOri{wa * a.w + wb * to.w, wa * a.x + wb * to.x, wa * a.y + wb * to.y, wa * a.z + wb * to.z};
}

double rotationAngle(const SimOri& a, const SimOri& b) {
    // The absolute value treats q and -q as one rotation, keeping the result in [0, pi]; e.g. the
    // identity against (0, 0, 0, 1) gives dot 0 and angle pi.
    const double dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0 * std::acos(std::min(1.0, dot));
}

void rotationMatrix(const SimOri& q, double* R) {
    const SimOri n = normalised(q);
    const double w = n.w, x = n.x, y = n.y, z = n.z;
    // Element (row, col) is stored at R[row * 3 + col].
    R[0] = 1 - 2 * (y * y + z * z);
    R[1] = 2 * (x * y - w * z);
    R[2] = 2 * (x * z + w * y);
    R[3] = 2 * (x * y + w * z);
    R[4] = 1 - 2 * (x * x + z * z);
    R[5] = 2 * (y * z - w * x);
    R[6] = 2 * (x * z - w * y);
    R[7] = 2 * (y * z + w * x);
    R[8] = 1 - 2 * (x * x + y * y);
}

// Shepperd's method: divide by the largest of the four, so it stays exact near half turns.
SimOri quaternionOf(const double* R) {
    const double trace = R[0] + R[4] + R[8];
    SimOri q;
    // Each branch divides by s, which is four times the component it picks as largest; e.g. the
    // identity matrix has trace 3, so s = 4 and q = (1, 0, 0, 0).
    if (trace > 0.0) {
        const double s = 2.0 * std::sqrt(trace + 1.0);
        q = {0.25 * s, (R[7] - R[5]) / s, (R[2] - R[6]) / s, (R[3] - R[1]) / s};
    } else if (R[0] > R[4] && R[0] > R[8]) {
        const double s = 2.0 * std::sqrt(1.0 + R[0] - R[4] - R[8]);
        q = {(R[7] - R[5]) / s, 0.25 * s, (R[1] + R[3]) / s, (R[2] + R[6]) / s};
    } else if (R[4] > R[8]) {
        const double s = 2.0 * std::sqrt(1.0 + R[4] - R[0] - R[8]);
        q = {(R[2] - R[6]) / s, (R[1] + R[3]) / s, 0.25 * s, (R[5] + R[7]) / s};
    } else {
        const double s = 2.0 * std::sqrt(1.0 + R[8] - R[0] - R[4]);
        q = {(R[3] - R[1]) / s, (R[2] + R[6]) / s, (R[5] + R[7]) / s, 0.25 * s};
    }
    if (q.w < 0.0) q = {-q.w, -q.x, -q.y, -q.z};  // the same rotation, w kept non-negative
    return normalised(q);
}

double distance(const SimPos& a, const SimPos& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

}  // namespace robot_sim
