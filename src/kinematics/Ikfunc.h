#pragma once

// Kinematics on the library's records: forward and inverse kinematics in joint
// angles, the solution filter and choice, quaternion, matrix and roll-pitch-yaw
// helpers. All members are static. Angles in radians, lengths in metres,
// quaternions (w, x, y, z), rotation matrices 9 doubles row-major.

#include <atomic>

#include "protocol/RobotSdkTypes.h"

namespace verivovarov7::detail {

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
    // A user frame is held as `origin` (its origin in base, metres), `axes` (3x3
    // row-major, rows = its x, y, z axes in base; maps base to user axes) and
    // `baseOrigin` (the base origin in user coordinates, -(axes * origin)).
    // Teaching points give positions only; `method` 0 to 8 picks the axes.

    // User frame from three taught poses. False when an output is null, the
    // method is outside 0 to 8, or the points coincide or lie on one line
    // (logged at level 2).
    static bool userCoordinateCalib(Pose_S* points, char method, double* baseOrigin, double* axes,
                                    double* origin);
    // Same operation as userCoordinateCalib.
    static bool api_user_coord_calib(Pose_S* points, char method, double* baseOrigin, double* axes,
                                     double* origin);

    // Tool centre point in base: flange position + R(flange) * toolPosition, into
    // `out` (3 doubles) or, with `out` null, into the flange position itself. A
    // null `toolPosition` gives the flange position.
    static void endPosition2ToolPosition(Pose_S& flange, double* toolPosition, double* out);
    // Flange position from a tool position and the flange orientation held in
    // `pose`: out = pose position - R(pose orientation) * toolPosition.
    static void toolPosition2EndPosition(Pose_S pose, cartesianPos_U& out, double* toolPosition);
    // out = flange (x) toolInFlange: the tool orientation in base.
    static void endOrientation2ToolOrientation(Ori toolInFlange, Ori flange, Ori& out);
    // out = tool (x) conjugate(toolInFlange): the flange orientation in base.
    static void toolOrientation2EndOrientation(Ori toolInFlange, Ori tool, Ori& out);

    // `out` holds the flange pose on entry. With both tool parts given it becomes
    // the tool pose in base. `to` = BaseCoordinate stops there (true); any other
    // frame then expresses it in the user frame of the three points' positions:
    // false (out = the pose in base) without points, with a method of 9 or more,
    // or when the calibration fails.
    static bool coordinateTransform(Pose_S& out, Pose_S flange, double* toolPosition, Ori* toolOrientation,
                                    MoveConditionClass::coordinate_refer to, wayPoint_S* points, char method);
    // The tool pose as seen in `frame`: the tool in the flange frame (EndCoordinate),
    // in base (BaseCoordinate) or in the user frame of the points (any other).
    // A missing tool part counts as no tool. False when the user frame fails.
    static bool waypointDisplay(Pose_S& out, Pose_S flange, MoveConditionClass::coordinate_refer frame,
                                double* toolPosition, Ori* toolOrientation, wayPoint_S* points, char method);
    // A tool pose in frame `from` to the flange pose in frame `to`, each Base or
    // World (the user frame of the points). The tool is removed only when both
    // parts are given; `toolOrientation` is left as it is. False for other frames,
    // a zero orientation, a failing calibration or a non-finite result.
    static bool robotCoordConvert(Pose_S& out, Pose_S in, Pose_S* points, char method, double* toolPosition,
                                  Ori* toolOrientation, MoveConditionClass::coordinate_refer to,
                                  MoveConditionClass::coordinate_refer from);

    // Tool calibration from flange poses (at least 4) that touch one fixed point:
    // result position = the tool centre point in the flange frame. With
    // orientation poses and `method` 0 to 5 (3 poses for 0-2, 2 for 3-5) the
    // orientation is computed too; otherwise result orientation is untouched.
    // False for a null list, fewer than 4 poses or a failing calibration.
    static bool api_tool_coord_calib(Pose_S* poses, unsigned count, Pose_S* orientationPoses, char method,
                                     Pose_S& result);
    // The tool calibration behind api_tool_coord_calib; `checkCondition` demands a
    // normal-matrix determinant above 0.01. `position` gets 3 doubles; `orientation`
    // (with orientation poses and method 0 to 5) the tool orientation.
    static bool toolCoordinateCalib(Pose_S* poses, int count, bool checkCondition, double* position,
                                    char method, Pose_S* orientationPoses, Ori* orientation);
};

}  // namespace verivovarov7::detail
