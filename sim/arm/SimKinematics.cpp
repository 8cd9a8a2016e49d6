#include "arm/SimKinematics.h"

#include <algorithm>
#include <cmath>

namespace robot_sim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Below this |sin| of joint 5 the wrist is singular: joints 4 and 6 turn about one axis.
constexpr double kSingularWrist = 1e-8;
// Rounding slack on a cosine or sine that must lie in [-1, 1]: a pose this little
// beyond reach still counts as reached, within the position check.
constexpr double kSlack = 1e-4;
constexpr double kOrientationTolerance = 1e-3;  // rad

double wrapped(double a) {
    while (a > kPi) a -= 2.0 * kPi;
    while (a <= -kPi) a += 2.0 * kPi;
    return a;
}

bool clampedUnit(double& v) {
    if (!(std::fabs(v) <= 1.0 + kSlack)) return false;
    v = std::clamp(v, -1.0, 1.0);
    return true;
}

}  // namespace

SimLinkLengths simLinkLengths(int32_t robotType) {
    static const SimLinkLengths table[] = {
        {0.408, 0.376, 0.0985, 0.1215, 0.1025, 0.094},  {0.552, 0.495, 0.1632, 0.178, 0.1025, 0.094},
        {0.647, 0.6005, 0.1632, 0.2013, 0.1025, 0.094}, {0.229, 0.2015, 0.1395, 0.11055, 0.08955, 0.09055},
        {0.266, 0.2565, 0.157, 0.119, 0.1025, 0.094},   {0.245, 0.215, 0.1215, 0.1215, 0.1025, 0.094},
        {0.608, 0.6395, 0.1215, 0.1215, 0.1025, 0.094}, {0.632, 0.6005, 0.1632, 0.2013, 0.1025, 0.094},
        {0.48, 0.37, 0.163, 0.191, 0.1175, 0.1035},     {0.753, 0.72, 0.1955, 0.1935, 0.127, 0.1063},
    };
    return robotType >= 0 && robotType <= 9 ? table[robotType] : table[0];
}

SimKinematics::SimKinematics(const SimLinkLengths& links) : m_links(links) {}

// The chain turns each joint the opposite way to its angle: t = -q below.
SimWaypoint SimKinematics::forward(const double* joints) const {
    const SimLinkLengths& L = m_links;
    double t[6];
    for (int i = 0; i < 6; ++i) t[i] = -joints[i];
    const double C1 = std::cos(t[0]), S1 = std::sin(t[0]), C2 = std::cos(t[1]), S2 = std::sin(t[1]);
    const double C5 = std::cos(t[4]), S5 = std::sin(t[4]), C6 = std::cos(t[5]), S6 = std::sin(t[5]);
    const double C23 = std::cos(t[1] - t[2]), S23 = std::sin(t[1] - t[2]);
    const double C234 = std::cos(t[1] - t[2] + t[3]), S234 = std::sin(t[1] - t[2] + t[3]);
    // Reach of the arm in its plane, and the flange's z axis.
    const double reach = L.A3 * S2 + L.A4 * S23 + L.D5 * S234;
    double R[9];
    R[2] = -S1 * C5 - C1 * C234 * S5;
    R[5] = S1 * C234 * S5 - C1 * C5;
    R[8] = S5 * S234;
    const double v = S1 * S5 - C1 * C234 * C5;
    const double w = S1 * C234 * C5 + C1 * S5;
    R[0] = -C6 * v - C1 * S234 * S6;
    R[1] = C1 * S234 * C6 - S6 * v;
    R[3] = S1 * S234 * S6 - C6 * w;
    R[4] = -S6 * w - C6 * S1 * S234;
    R[6] = -C234 * S6 - C5 * S234 * C6;
    R[7] = C234 * C6 - C5 * S234 * S6;
    SimWaypoint out;
    out.cartPos = {C1 * reach - L.D2 * S1 + L.D6 * R[2], -S1 * reach - L.D2 * C1 + L.D6 * R[5],
                   L.D1 + L.A3 * C2 + L.A4 * C23 + L.D5 * C234 + L.D6 * R[8]};
    out.orientation = quaternionOf(R);
    std::copy(joints, joints + 6, out.jointpos);
    return out;
}

int SimKinematics::solutions(const SimPos& position, const SimOri& orientation, const double* reference,
                             double (*out)[6]) const {
    const SimLinkLengths& L = m_links;
    double R[9];
    rotationMatrix(orientation, R);
    const SimOri target = normalised(orientation);
    // The wrist centre, D6 back along the flange's z axis.
    const double wx = position.x - L.D6 * R[2], wy = position.y - L.D6 * R[5], wz = position.z - L.D6 * R[8];
    const double rho = std::hypot(wx, wy);
    if (!std::isfinite(rho) || rho < 1e-12) return 0;
    // Joint 1: the shoulder offset D2 fixes the arm's plane, sin(t1 + phi) = -D2 / rho.
    double k = -L.D2 / rho;
    if (!clampedUnit(k)) return 0;
    const double phi = std::atan2(wy, wx);
    const double shoulder[2] = {std::asin(k) - phi, kPi - std::asin(k) - phi};
    int count = 0;
    for (double t1 : shoulder) {
        const double C1 = std::cos(t1), S1 = std::sin(t1);
        const double reach = C1 * wx - S1 * wy;
        const double height = wz - L.D1;
        double C5 = -(S1 * R[2] + C1 * R[5]);
        if (!clampedUnit(C5)) continue;
        for (double t5 : {std::acos(C5), -std::acos(C5)}) {
            const double S5 = std::sin(t5);
            double t6, t234;
            if (std::fabs(S5) > kSingularWrist) {
                t6 = std::atan2(-(S1 * R[1] + C1 * R[4]) / S5, -(S1 * R[0] + C1 * R[3]) / S5);
                t234 = std::atan2(R[8] / S5, -(C1 * R[2] - S1 * R[5]) / S5);
            } else {
                // Joints 4 and 6 share one axis: joint 6 stays where the reference has it.
                const double sign = C5 > 0.0 ? 1.0 : -1.0;
                const double sum = std::atan2(-R[6], R[7]);  // t6 + sign * t234
                t6 = -reference[5];
                t234 = sign * (sum - t6);
            }
            // Joints 2 and 3: two links reaching the wrist's joint 5 in the arm's plane.
            const double r = reach - L.D5 * std::sin(t234);
            const double h = height - L.D5 * std::cos(t234);
            double C3 = (r * r + h * h - L.A3 * L.A3 - L.A4 * L.A4) / (2.0 * L.A3 * L.A4);
            if (!clampedUnit(C3)) continue;
            for (double t3 : {std::acos(C3), -std::acos(C3)}) {
                const double a = L.A3 + L.A4 * std::cos(t3), b = L.A4 * std::sin(t3);
                const double t2 = std::atan2(a * r + b * h, a * h - b * r);
                const double t4 = t234 - t2 + t3;
                const double chain[6] = {t1, t2, t3, t4, t5, t6};
                double q[6];
                bool within = true;
                for (int i = 0; i < 6; ++i) {
                    q[i] = -wrapped(chain[i]);
                    within = within && std::fabs(q[i]) < kJointLimit;
                }
                if (!within) continue;
                const SimWaypoint reached = forward(q);
                if (!(distance(reached.cartPos, position) <= kPositionTolerance) ||
                    !(rotationAngle(reached.orientation, target) <= kOrientationTolerance)) {
                    continue;
                }
                bool known = false;  // a stretched elbow or a singular wrist gives one solution twice
                for (int n = 0; n < count && !known; ++n) {
                    known = std::equal(q, q + 6, out[n],
                                       [](double x, double y) { return std::fabs(x - y) < 1e-12; });
                }
                if (known || count >= kMaxSolutions) continue;
                std::copy(q, q + 6, out[count++]);
            }
        }
    }
    return count;
}

bool SimKinematics::inverse(const SimPos& position, const SimOri& orientation, const double* reference,
                            double* joints) const {
    double found[kMaxSolutions][6];
    const int count = solutions(position, orientation, reference, found);
    int best = -1;
    double bestDistance = 0.0;
    for (int n = 0; n < count; ++n) {
        double d = 0.0;
        for (int i = 0; i < 6; ++i) d += std::fabs(found[n][i] - reference[i]);
        if (best < 0 || d < bestDistance) {
            best = n;
            bestDistance = d;
        }
    }
    if (best < 0) return false;
    std::copy(found[best], found[best] + 6, joints);
    return true;
}

}  // namespace robot_sim
