/*
 * Implements the kinematics members of Ikfunc: model selection from a built-in link-length table,
 * forward and inverse kinematics, and quaternion, matrix and roll-pitch-yaw conversions. Joint
 * angles are negated on the way into ComputeIkLib, ComputeFk_Nel and computeFkPosition, and solver
 * results are negated back. Inverse kinematics runs in three stages: solve in closed form, keep
 * solutions inside the joint limits whose forward position lands on the target, then pick the one
 * with the smallest summed joint distance. The two atomic full-turn flags are the only shared
 * state here, and only ArmIk reads them.
 */
#include "kinematics/Ikfunc.h"

#include <cmath>

#include "kinematics/KinematicsModel.h"
#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

// Read with relaxed ordering in ArmIk, so a change takes effect on a later call but orders no
// other data.
std::atomic<bool> Ikfunc::joint1Rot360{false};
std::atomic<bool> Ikfunc::joint6Rot360{false};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;
// Nearest-solution search starts below this summed joint distance.
constexpr double kInitialDistanceBound = 10000.0;

// Fields are passed to setDhParaLen in exactly this order, the last one as the split value.
struct DhRow {
    double A3, A4, D1, D2, D5, D6, D2Split;
};

// Built-in link lengths per robot type, metres.
constexpr DhRow kDhTable[10] = {
    {0.408, 0.376, 0.0985, 0.1215, 0.1025, 0.094, -0.019},
    {0.552, 0.495, 0.1632, 0.178, 0.1025, 0.094, 0.0},
    {0.647, 0.6005, 0.1632, 0.2013, 0.1025, 0.094, 0.0},
    {0.229, 0.2015, 0.1395, 0.11055, 0.08955, 0.09055, 0.0},
    {0.266, 0.2565, 0.157, 0.119, 0.1025, 0.094, 0.0},
    {0.245, 0.215, 0.1215, 0.1215, 0.1025, 0.094, -0.019},
    {0.608, 0.6395, 0.1215, 0.1215, 0.1025, 0.094, -0.019},
    {0.632, 0.6005, 0.1632, 0.2013, 0.1025, 0.094, 0.0},
    {0.48, 0.37, 0.163, 0.191, 0.1175, 0.1035, 0.0},
    {0.753, 0.72, 0.1955, 0.1935, 0.127, 0.1063, 0.0},
};

void copyPose(const cartesianPos_U& pos, const Ori& ori, cartesianPos_U& posOut, Ori& oriOut) {
    posOut = pos;
    oriOut = ori;
}

// A solution is valid inside the joint limits and when it reproduces the
// target position; written so that non-finite values are rejected too.
bool isValidSolution(const double* q, const cartesianPos_U& target) {
    // Angles are negated here because the forward routine takes the opposite sign convention to
    // the public joint angles.
    double theta[6];
    for (int k = 0; k < 6; ++k) {
        if (!(std::fabs(q[k]) < Ikfunc::kJointLimit)) {
            return false;
        }
        theta[k] = -q[k];
    }
    double pos[3];
    computeFkPosition(theta, pos);
    const double dx = pos[0] - target.x;
    const double dy = pos[1] - target.y;
    const double dz = pos[2] - target.z;
    // A NaN position makes this comparison false, so such a solution is rejected as well.
    return std::sqrt(dx * dx + dy * dy + dz * dz) <= Ikfunc::kPositionTolerance;
}

// Closed-form solutions of the target's pose in joint angles, its joints as
// reference; not yet filtered.
int solveUnfiltered(const wayPoint_S& target, double (*solutions)[8]) {
    double ref[6];
    for (int k = 0; k < 6; ++k) {
        ref[k] = -target.jointpos[k];
    }
    double R[9];
    Ikfunc::QuaternionToOriMatrix(target.orientation, R);
    double p[3] = {target.cartPos.x, target.cartPos.y, target.cartPos.z};
    // n is the number of solution columns filled; when n is zero or negative the negation loop
    // below does nothing and n is returned unchanged.
    const int n = ComputeIkLib(ref, R, p, solutions);
    for (int k = 0; k < 6; ++k) {
        for (int j = 0; j < n; ++j) {
            solutions[k][j] = 0.0 - solutions[k][j];  // negated, without producing -0
        }
    }
    return n;
}

bool isValidColumn(const double (*solutions)[8], int j, const cartesianPos_U& target) {
    const double q[6] = {solutions[0][j], solutions[1][j], solutions[2][j],
                         solutions[3][j], solutions[4][j], solutions[5][j]};
    return isValidSolution(q, target);
}

// Keeps the valid solutions in the first columns: a rejected one is replaced
// by the last remaining solution, which is examined in its place.
int filterValid(double (*solutions)[8], int n, const cartesianPos_U& target) {
    // Example: with n = 3 and column 1 invalid, column 2 is copied into column 1, n becomes 2, and
    // column 1 is tested again. The original column order is therefore not kept.
    int j = 0;
    while (j < n) {
        if (isValidColumn(solutions, j, target)) {
            ++j;
            continue;
        }
        --n;
        for (int k = 0; k < 6; ++k) {
            solutions[k][j] = solutions[k][n];
        }
    }
    return n;
}

// Summed joint distance of solution j from the reference. Joints 1 and 6 may
// take a full turn towards the reference when their flag is set; `chosen`
// (when given) receives the joints so adjusted.
double jointDistance(const double (*solutions)[8], int j, const double* reference, const bool* fullTurn,
                     double* chosen) {
    // Example with the flag set: q = 3.0 and reference -3.0 give e = 6.0 > pi with q > 0, so q
    // becomes 3.0 - 2pi, about -3.283, and the joint adds about 0.283 instead of 6.0.
    double distance = 0.0;
    for (int k = 0; k < 6; ++k) {
        double q = solutions[k][j];
        double e = q - reference[k];
        if (fullTurn[k]) {
            // Requiring q to have the sign opposite to the shift means a negative angle is only
            // raised and a positive one only lowered, so an adjusted joint stays within one turn
            // of zero.
            if (e < -kPi && q < 0.0) {
                q += kTwoPi;
                e += kTwoPi;
            } else if (e > kPi && q > 0.0) {
                q -= kTwoPi;
                e -= kTwoPi;
            }
        }
        distance += std::fabs(e);
        if (chosen != nullptr) {
            chosen[k] = q;
        }
    }
    return distance;
}

// Row-major 3x3 product A * B; out must not alias A or B, because entries are written while rows
// of A are still being read.
void rotationTimes(const double* A, const double* B, double* out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i * 3 + j] = A[i * 3] * B[j] + A[i * 3 + 1] * B[3 + j] + A[i * 3 + 2] * B[6 + j];
        }
    }
}

}  // namespace

namespace {

// The table row of `type`; row 0 (and type 0) for a type outside the table.
const DhRow& tableRow(movri_robot_type& type) {
    // The reference parameter lets the substitution of type 0 reach the caller, and SetDhParaLen
    // relies on this.
    const int index = static_cast<int>(type);
    if (index >= 0 && index < 10) {
        return kDhTable[index];
    }
    type = movri_robot_type_0;
    return kDhTable[0];
}

}  // namespace

// The copy keeps the requested type, so the return value reports whether tableRow had to
// substitute type 0.
bool Ikfunc::SetDhParaLen(movri_robot_type type) {
    const movri_robot_type asked = type;
    const DhRow& row = tableRow(type);
    setDhParaLen(type, row.A3, row.A4, row.D1, row.D2, row.D5, row.D6, row.D2Split);
    return type == asked;
}

void Ikfunc::setDhParameters(movri_robot_type type, double A3, double A4, double D1, double D2, double D5,
                             double D6) {
    // The row and its corrections are stored in one step, so a receive thread
    // computing meanwhile never sees the row without them.
    const DhRow& row = tableRow(type);
    // The corrections are stored in single precision. Example for type 0 with A3 = 0.41: 0.41 -
    // 0.408 = 0.002. Only a[2], a[3] and d[0], d[1], d[4], d[5] can be non-zero.
    const float a[6] = {0.0f, 0.0f, static_cast<float>(A3 - row.A3), static_cast<float>(A4 - row.A4), 0.0f, 0.0f};
    const float d[6] = {static_cast<float>(D1 - row.D1), static_cast<float>(D2 - row.D2), 0.0f, 0.0f,
                        static_cast<float>(D5 - row.D5), static_cast<float>(D6 - row.D6)};
    setDhParaLenCorrected(type, row.A3, row.A4, row.D1, row.D2, row.D5, row.D6, row.D2Split, a, d);
}

void Ikfunc::waypoint2Pose(Pose_S* poses, wayPoint_S* waypoints, int count) {
    for (int i = 0; i < count; ++i) {
        copyPose(waypoints[i].cartPos, waypoints[i].orientation, poses[i].position, poses[i].orientation);
    }
}

void Ikfunc::pose2Waypoint(wayPoint_S* waypoints, Pose_S* poses, int count) {
    for (int i = 0; i < count; ++i) {
        copyPose(poses[i].position, poses[i].orientation, waypoints[i].cartPos, waypoints[i].orientation);
    }
}

// The solver's rotation becomes a quaternion; if that conversion fails, ori keeps its previous
// value.
bool Ikfunc::ArmFk(movri_robot_namespace::Pos& pos, Ori& ori, const double* q) {
    const double theta[6] = {-q[0], -q[1], -q[2], -q[3], -q[4], -q[5]};
    double p[3];
    double R[9];
    ComputeFk_Nel(theta, p, R);
    pos.x = p[0];
    pos.y = p[1];
    pos.z = p[2];
    OriMatrixToQuaternion(R, ori);
    return true;
}

bool Ikfunc::ArmFk(wayPoint_S& waypoint) {
    movri_robot_namespace::Pos pos;
    ArmFk(pos, waypoint.orientation, waypoint.jointpos);
    waypoint.cartPos = {pos.x, pos.y, pos.z};
    return true;
}

// A zero or negative solver count is passed on to the caller without filtering.
int Ikfunc::ComputeIk_new(wayPoint_S& target, double (*solutions)[8]) {
    const int n = solveUnfiltered(target, solutions);
    if (n <= 0) {
        return n;
    }
    return filterValid(solutions, n, target.cartPos);
}

bool Ikfunc::ArmIk(wayPoint_S& target, const double* ref, bool, bool) {
    double solutions[6][8];
    int n = solveUnfiltered(target, solutions);
    if (n <= 0) {
        return false;
    }
    double reference[6];
    for (int k = 0; k < 6; ++k) {
        // Distances are measured in the public sign convention, because the solution table has
        // already been negated back.
        reference[k] = ref != nullptr ? ref[k] : target.jointpos[k];
    }
    // Only joints 1 and 6 can be shifted by a full turn; the other joints are always compared as
    // they are.
    const bool fullTurn[6] = {joint1Rot360.load(std::memory_order_relaxed), false, false, false, false,
                              joint6Rot360.load(std::memory_order_relaxed)};

    // The nearest valid solution is wanted, so solutions are checked nearest
    // first and the first valid one ends the search; most calls need a single
    // forward position instead of one per solution. Only a distance below the
    // initial bound can be chosen, so a reference that is not finite (or absurdly
    // far) chooses nothing, and that is a failure.
    double distances[8];
    // Insertion sort by distance. Example: distances 0.5, 0.2, 0.9 give order [1, 0, 2], so column
    // 1 is validated first.
    int order[8];
    int candidates = 0;
    for (int j = 0; j < n; ++j) {
        distances[j] = jointDistance(solutions, j, reference, fullTurn, nullptr);
        if (distances[j] < kInitialDistanceBound) {
            int i = candidates++;
            for (; i > 0 && distances[order[i - 1]] > distances[j]; --i) {
                order[i] = order[i - 1];
            }
            order[i] = j;
        }
    }
    int best = -1;
    // The loop stops at the first candidate that passes validation, so at most one forward
    // position is computed when no distances tie.
    for (int i = 0; i < candidates && best < 0; ++i) {
        if (isValidColumn(solutions, order[i], target.cartPos)) {
            best = order[i];
        }
    }
    if (best < 0) {
        return false;
    }
    // On an exact tie the earlier column of the filtered table wins; that
    // order needs every solution checked, so take the long way then.
    for (int i = 0; i < candidates; ++i) {
        if (order[i] != best && distances[order[i]] == distances[best]) {
            n = filterValid(solutions, n, target.cartPos);
            // The strict comparison keeps the earlier column when two distances are equal, and the
            // bound excludes the same distances as in the first pass.
            double bound = kInitialDistanceBound;
            for (int j = 0; j < n; ++j) {
                const double distance = jointDistance(solutions, j, reference, fullTurn, nullptr);
                if (distance < bound) {
                    bound = distance;
                    best = j;
                }
            }
            break;
        }
    }
    // Recomputes the chosen column with the full-turn shifts applied and writes it into
    // target.jointpos. Joints 1 or 6 can therefore leave (-pi, pi].
    jointDistance(solutions, best, reference, fullTurn, target.jointpos);
    return true;
}

bool Ikfunc::ArmIkProtect(wayPoint_S& target, double* ref, bool a, bool b) {
    if (!ArmIk(target, ref, a, b)) {
        return false;
    }
    // ref is written only after a successful solve, so on failure it still holds the caller's
    // reference.
    if (ref != nullptr) {
        for (int k = 0; k < 6; ++k) {
            ref[k] = target.jointpos[k];
        }
    }
    return true;
}

// q serves as both the reference and the output, and it is left unchanged when ArmIk fails.
bool Ikfunc::api_arm_ik(movri_robot_namespace::Pos pos, Ori ori, double* q) {
    wayPoint_S target;
    target.cartPos = {pos.x, pos.y, pos.z};
    target.orientation = ori;
    for (int k = 0; k < 6; ++k) {
        target.jointpos[k] = q[k];
    }
    if (!ArmIk(target, q)) {
        return false;
    }
    for (int k = 0; k < 6; ++k) {
        q[k] = target.jointpos[k];
    }
    return true;
}

void Ikfunc::QuaternionToOriMatrix(Ori q, double* R) {
    // Dividing by the norm means a quaternion of any non-zero length yields the matrix of its unit
    // version.
    const double n = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
    const double w = q.w / n;
    const double x = q.x / n;
    const double y = q.y / n;
    const double z = q.z / n;
    R[0] = 1.0 - 2.0 * (y * y + z * z);
    R[1] = 2.0 * (x * y - w * z);
    R[2] = 2.0 * (x * z + w * y);
    R[3] = 2.0 * (x * y + w * z);
    R[4] = 1.0 - 2.0 * (x * x + z * z);
    R[5] = 2.0 * (y * z - w * x);
    R[6] = 2.0 * (x * z - w * y);
    R[7] = 2.0 * (y * z + w * x);
    R[8] = 1.0 - 2.0 * (x * x + y * y);
}

bool Ikfunc::OriMatrixToQuaternion(const double* R, Ori& q) {
    // w2 = (trace + 1) / 4, and each other square comes from its diagonal entry. For the identity
    // matrix w2 = 1 and the others are (1+1)/2 - 1 = 0, giving (1, 0, 0, 0).
    const double w2 = (R[0] + R[4] + R[8] + 1.0) / 4.0;
    double squares[4] = {w2, (R[0] + 1.0) / 2.0 - w2, (R[4] + 1.0) / 2.0 - w2, (R[8] + 1.0) / 2.0 - w2};
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (squares[i] < 0.0) {
            robotLog(RobotLogInfo, "negative quaternion square: %d %f", i, squares[i]);
            squares[i] = 0.0;
        }
        v[i] = std::sqrt(squares[i]);
    }
    // w is always taken as non-negative, and x, y and z take their signs from the antisymmetric
    // parts. Example: 90 degrees about z gives squares (0.5, 0, 0, 0.5); R[3] - R[1] = 2 > 0, so q
    // = (0.707, 0, 0, 0.707).
    if (R[7] - R[5] < 0.0) v[1] = -v[1];
    if (R[2] - R[6] < 0.0) v[2] = -v[2];
    if (R[3] - R[1] < 0.0) v[3] = -v[3];
    // Renormalising compensates for the squares that were clamped to zero above.
    const double n = NORM(v[0], v[1], v[2], v[3]);
    // A degenerate (or non-finite) matrix has no quaternion.
    if (!(n > 0.0) || !std::isfinite(n)) {
        return false;
    }
    q.w = v[0] / n;
    q.x = v[1] / n;
    q.y = v[2] / n;
    q.z = v[3] / n;
    return true;
}

void Ikfunc::QuaternionMultply(Ori& a, Ori b, bool aFirst) {
    // Copies are taken before a is overwritten, because a is both an operand and the result.
    const Ori l = aFirst ? a : b;
    const Ori r = aFirst ? b : a;
    a.w = l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z;
    a.x = l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y;
    a.y = l.w * r.y - l.x * r.z + l.y * r.w + l.z * r.x;
    a.z = l.w * r.z + l.x * r.y - l.y * r.x + l.z * r.w;
}

void Ikfunc::QuaternionInversion(Ori& q) {
    // Negating the vector part gives the inverse only for a unit quaternion.
    q.x = -q.x;
    q.y = -q.y;
    q.z = -q.z;
}

// Zero counts as positive.
double Ikfunc::SIGN(double v) { return v >= 0.0 ? 1.0 : -1.0; }

double Ikfunc::NORM(double a, double b, double c, double d) { return std::sqrt(a * a + b * b + c * c + d * d); }

void Ikfunc::posOri2homoArr(cartesianPos_U p, Ori q, double* R, double* t) {
    t[0] = p.x;
    t[1] = p.y;
    t[2] = p.z;
    QuaternionToOriMatrix(q, R);
}

void Ikfunc::hMatrixMultiply(const double* R1, const double* t1, const double* R2, const double* t2,
                             Pose_S* pose, double* Rout) {
    double R[9];
    rotationTimes(R1, R2, R);
    // The pose receives R1 * t2 + t1 and the quaternion of R1 * R2. Rout is written only when that
    // branch is not taken.
    if (t1 != nullptr && t2 != nullptr && pose != nullptr) {
        pose->position.x = R1[0] * t2[0] + R1[1] * t2[1] + R1[2] * t2[2] + t1[0];
        pose->position.y = R1[3] * t2[0] + R1[4] * t2[1] + R1[5] * t2[2] + t1[1];
        pose->position.z = R1[6] * t2[0] + R1[7] * t2[1] + R1[8] * t2[2] + t1[2];
        OriMatrixToQuaternion(R, pose->orientation);
    } else if (Rout != nullptr) {
        for (int i = 0; i < 9; ++i) {
            Rout[i] = R[i];
        }
    }
}

void Ikfunc::hMatrixVectorProduct(bool inverse, const double* t, const double* M, bool rotationOnly,
                                  const double* v, double* out) {
    if (v == nullptr || out == nullptr) {
        return;
    }
    double R[9];
    double trans[3] = {0.0, 0.0, 0.0};
    // Example: with t null and rotationOnly false, M is read as 3x4, with rows at M[0..3], M[4..7]
    // and M[8..11] and the translation in M[3], M[7] and M[11].
    const bool wide = t == nullptr && !rotationOnly;  // 3x4 with the translation in column 4
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            R[i * 3 + j] = wide ? M[i * 4 + j] : M[i * 3 + j];
        }
        if (wide) {
            trans[i] = M[i * 4 + 3];
        } else if (t != nullptr) {
            trans[i] = t[i];
        }
    }
    double in[3] = {v[0], v[1], v[2]};
    // The inverse is computed as R^T (v - t), using the transpose as the inverse of a rotation.
    // With rotationOnly set, the subtraction is skipped.
    if (inverse) {
        if (!rotationOnly) {
            for (int i = 0; i < 3; ++i) in[i] -= trans[i];
        }
        for (int i = 0; i < 3; ++i) {
            // R[i], R[3 + i] and R[6 + i] form column i, so this line multiplies by the transpose.
            out[i] = R[i] * in[0] + R[3 + i] * in[1] + R[6 + i] * in[2];
        }
        return;
    }
    for (int i = 0; i < 3; ++i) {
        out[i] = R[i * 3] * in[0] + R[i * 3 + 1] * in[1] + R[i * 3 + 2] * in[2] + (rotationOnly ? 0.0 : trans[i]);
    }
}

void Ikfunc::RPYToQuaternion(Ori& q, const float* rpy) {
    const double roll = rpy[0];
    const double pitch = rpy[1];
    const double yaw = rpy[2];
    // Every factor uses half the angle, as in the quaternion of a single-axis rotation.
    const double cr = std::cos(roll / 2.0), sr = std::sin(roll / 2.0);
    const double cp = std::cos(pitch / 2.0), sp = std::sin(pitch / 2.0);
    const double cy = std::cos(yaw / 2.0), sy = std::sin(yaw / 2.0);
    q.w = cr * cp * cy + sr * sp * sy;
    q.x = sr * cp * cy - cr * sp * sy;
    q.y = cr * sp * cy + sr * cp * sy;
    q.z = cr * cp * sy - sr * sp * cy;
}

void Ikfunc::quaternionToRPY(Ori q, float* out) {
    const float w = static_cast<float>(q.w);
    const float x = static_cast<float>(q.x);
    const float y = static_cast<float>(q.y);
    const float z = static_cast<float>(q.z);
    // For a unit quaternion f is R[0] and g is R[3], so the yaw is atan2(R[3], R[0]).
    const float f = 2.0f * (w * w + x * x) - 1.0f;
    const float g = 2.0f * (x * y + w * z);
    float yaw, pitch, roll;
    // The threshold is compared in single precision, so only f and g that are zero, or nearly so,
    // take this branch.
    if (std::fabs(f) < 1e-16f && std::fabs(g) < 1e-16f) {
        // Pitch at +-90 degrees: yaw and roll share one axis, roll takes it all.
        yaw = 0.0f;
        pitch = std::atan2(-2.0f * (x * z - w * y), f);
        roll = std::atan2(-2.0f * (y * z - w * x), 2.0f * (w * w + y * y) - 1.0f);
    } else {
        yaw = std::atan2(g, f);
        pitch = std::atan2(-2.0f * (x * z - w * y), std::sqrt(f * f + g * g));
        roll = std::atan2(2.0f * (y * z + w * x), 2.0f * (w * w + z * z) - 1.0f);
    }
    const float pi = static_cast<float>(kPi);
    // The output order is yaw, pitch, roll, which is the reverse of the input order of
    // RPYToQuaternion, and the values are in degrees rather than radians.
    out[0] = yaw * 180.0f / pi;
    out[1] = pitch * 180.0f / pi;
    out[2] = roll * 180.0f / pi;
}

}  // namespace verivovarov7::detail
