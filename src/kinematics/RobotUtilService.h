#pragma once

// Entry points of the local kinematics: forward and inverse kinematics on the
// SDK's waypoints, orientation conversions, the kinematic model's set-up and
// the record initialisers. All members are static; no request reaches the
// controller. Angles in radians, lengths in metres, quaternions (w, x, y, z).

#include <string>
#include <vector>

#include "protocol/RobotSdkTypes.h"

// Inside this class Pos, Ori, Rpy and wayPoint_S name the SDK records of
// movri_robot_namespace; the kinematics' own records are ::Ori, ::wayPoint_S.
class RobotUtilService {
public:
    using Pos = movri_robot_namespace::Pos;
    using Ori = movri_robot_namespace::Ori;
    using Rpy = movri_robot_namespace::Rpy;
    using wayPoint_S = movri_robot_namespace::wayPoint_S;
    using MoveRelative = movri_robot_namespace::MoveRelative;
    using ToolInEndDesc = movri_robot_namespace::ToolInEndDesc;
    using ToolInertia = movri_robot_namespace::ToolInertia;
    using ToolDynamicsParam = movri_robot_namespace::ToolDynamicsParam;
    using CoordCalibrateByJointAngleAndTool = movri_robot_namespace::CoordCalibrateByJointAngleAndTool;
    using RobotDhPara = movri_robot_namespace::RobotDhPara;

    // --- Kinematic model ---
    // Sets the model from the type and link lengths the controller reports.
    static void setRobotDhParam(int type, const RobotDhPara& dh);
    // Full-turn flags of joints 1 and 6; log the change and return 0.
    static int setJoint1Rot360(bool enable);
    static int setJoint6Rot360(bool enable);

    // --- Kinematics ---
    // out = flange pose of the six joint angles q, with q. 10002 (nothing
    // written) when count is not 6 or a joint is not finite; otherwise 0.
    static int robotFk(const double* q, int count, wayPoint_S& out);
    // Inverse solution of the pose nearest to the six reference joints `ref`.
    // 0 with out = (pos, ori, solution); 10012 (out unchanged) when there is none.
    static int robotIk(const double* ref, const Pos& pos, const Ori& ori, wayPoint_S& out);
    // Every valid inverse solution of the pose as a waypoint; always 0 (an
    // unreachable pose gives an empty list).
    static int robotIk(const Pos& pos, const Ori& ori, std::vector<wayPoint_S>& out);

    // --- Orientation ---
    // Roll, pitch, yaw (radians, narrowed to single precision) to quaternion; 0.
    static int RPYToQuaternion(const Rpy& rpy, Ori& q);
    // Quaternion to roll, pitch, yaw in radians (single-precision accuracy); 0.
    static int quaternionToRPY(const Ori& q, Rpy& rpy);
    // Rotation matrix (9 doubles, row-major) to quaternion; 0, or 10001 with q unchanged.
    static int oriMatrixToQuaternion(const double* R, Ori& q);
    // q = (1, 0, 0, 0).
    static void initOrientation(Ori& q);

    // --- Waypoint conversions between the kinematics' record and the SDK's ---
    static void ikFunRoadPintToMovriWayPoint(const ::wayPoint_S& in, wayPoint_S& out);
    static void MovriWayPointToikFunRoadPint(const wayPoint_S& in, ::wayPoint_S& out);

    // Reads up to six joint angles separated by one character each ("0.1,0.2,...");
    // joints not read stay 0. out receives the angles and their flange pose; true.
    static bool jointStringToWaypoint(const std::string& text, wayPoint_S& out);

    // --- Record initialisers (each overwrites the whole record) ---
    static void initPosDataType(Pos& pos);
    static void initOriDataType(Ori& ori);
    static void initMoveRelativeDataType(MoveRelative& relative);
    static void initWayPointDataType(wayPoint_S& waypoint);  // zero joints and their pose
    static void initToolInEndDescDataType(ToolInEndDesc& tool);
    static void initCoordCalibrateByJointAngleAndToolDataType(CoordCalibrateByJointAngleAndTool& frame);
    static void initToolInertiaDataType(ToolInertia& inertia);
    static void initToolDynamicsParamDataType(ToolDynamicsParam& dynamics);

    // Coordinate frames and calibration
};
