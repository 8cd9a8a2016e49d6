#pragma once

// Kinematics on the library's records: forward and inverse kinematics in joint
// angles, the solution filter and choice, quaternion, matrix and roll-pitch-yaw
// helpers. All members are static. Angles in radians, lengths in metres,
// quaternions (w, x, y, z), rotation matrices 9 doubles row-major.

#include <atomic>

#include "protocol/RobotSdkTypes.h"

class Ikfunc {
public:
    // Joints 1 and 6 may leave (-pi, pi] when the nearest solution is chosen.
    static std::atomic<bool> joint1Rot360;
    static std::atomic<bool> joint6Rot360;

    // Joint limit of every valid inverse solution (exclusive), radians.
    static constexpr double kJointLimit = 3.0508355324860883;
    // Largest flange position error of a valid inverse solution, metres.
    static constexpr double kPositionTolerance = 0.0001;

    // --- Model ---
    // Stores the built-in link lengths of `type`; true for types 0 to 9, any
    // other type stores row 0 with type 0 and returns false.
    static bool SetDhParaLen(movri_robot_type type);
    // Selects the row of `type`, then applies the single-precision differences
    // between the given lengths and the row.
    static void setDhParameters(movri_robot_type type, double A3, double A4, double D1, double D2, double D5,
                                double D6);

    // --- Records ---
    // Copy position and orientation (the first seven values) of `count` records; joints untouched.
    static void waypoint2Pose(Pose_S* poses, wayPoint_S* waypoints, int count);
    static void pose2Waypoint(wayPoint_S* waypoints, Pose_S* poses, int count);

    // --- Forward kinematics (always true) ---
    static bool ArmFk(movri_robot_namespace::Pos& pos, Ori& ori, const double* q);
    // Pose of the waypoint's own joint angles, written into the waypoint.
    static bool ArmFk(wayPoint_S& waypoint);

    // --- Inverse kinematics ---
    // Valid solutions (joint angles) of the target's pose, the target's joints
    // serving as reference. solutions[k][j] is joint k+1 of solution j. Returns the count.
    static int ComputeIk_new(wayPoint_S& target, double (*solutions)[8]);
    // Writes the valid solution nearest to `ref` (the target's joints when null)
    // into the target's joints. False, target unchanged, when there is none.
    static bool ArmIk(wayPoint_S& target, const double* ref, bool = false, bool = false);
    // ArmIk, and on success the chosen joints also go to `ref` (or the target when null).
    static bool ArmIkProtect(wayPoint_S& target, double* ref, bool = false, bool = false);
    // Inverse kinematics with q (six angles) as reference; q receives the solution.
    static bool api_arm_ik(movri_robot_namespace::Pos pos, Ori ori, double* q);

    // --- Orientation and transforms ---
    // Rotation matrix of the (normalised) quaternion.
    static void QuaternionToOriMatrix(Ori q, double* R);
    // Quaternion of a rotation matrix; false (q unchanged) when it degenerates.
    static bool OriMatrixToQuaternion(const double* R, Ori& q);
    // aFirst: a = a (x) b; otherwise a = b (x) a (Hamilton product).
    static void QuaternionMultply(Ori& a, Ori b, bool aFirst);
    // Conjugate.
    static void QuaternionInversion(Ori& q);
    // 1 for v >= 0, else -1.
    static double SIGN(double v);
    // Euclidean norm of four values.
    static double NORM(double a, double b, double c, double d);
    // t = p, R = matrix of q.
    static void posOri2homoArr(cartesianPos_U p, Ori q, double* R, double* t);
    // (R1, t1) * (R2, t2). With t1, t2 and pose given, pose gets the translation
    // and quaternion; otherwise Rout (when given) gets the rotation.
    static void hMatrixMultiply(const double* R1, const double* t1, const double* R2, const double* t2,
                                Pose_S* pose, double* Rout);
    // Applies a transform (or its inverse) to point v. M is a 3x3 rotation with
    // translation t, or with t null and not rotationOnly a 3x4 matrix whose last
    // column is the translation. rotationOnly: rotation part only. Nothing is
    // written when v or out is null.
    static void hMatrixVectorProduct(bool inverse, const double* t, const double* M, bool rotationOnly,
                                     const double* v, double* out);
    // rpy = (roll, pitch, yaw), radians: q = qz(yaw) (x) qy(pitch) (x) qx(roll).
    static void RPYToQuaternion(Ori& q, const float* rpy);
    // out = (yaw, pitch, roll) in degrees, computed in single precision.
    static void quaternionToRPY(Ori q, float* out);

    // Coordinate frames and calibration
};
