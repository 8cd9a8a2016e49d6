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
namespace verivovarov7::detail {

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
    // written) when count is not 6, q is null or a joint is not finite; otherwise 0.
    static int robotFk(const double* q, int count, wayPoint_S& out);
    // Inverse solution of the pose nearest to the six reference joints `ref`.
    // 0 with out = (pos, ori, solution); 10012 (out unchanged, logged) when there
    // is none or the reference is not finite; 10002 when ref is null.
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
    // Frame types: 0 base, 1 end (the flange or its tool), 2 a user frame taught
    // by three joint configurations with the frame's own tool. A user frame is
    // recomputed from its description at every call, with the current model.
    using ToolKinematicsOriCalibrateMathod = movri_robot_namespace::ToolKinematicsOriCalibrateMathod;

    // Copies type and method; for a type other than 0 the three waypoints get the
    // tool poses in base at the three configurations. 0, or 10002 for joints that
    // are not finite.
    static int CoordCalibrateTypeConvert(const CoordCalibrateByJointAngleAndTool& frame,
                                         CoordCalibrateByToolEndPoint& out);
    // User frame of the three waypoints' positions (see Ikfunc::userCoordinateCalib
    // for the three outputs). 10002 unless the type is 2; 10015 when the method is
    // outside 0 to 8 or the points coincide or lie on one line; otherwise 0.
    static int coordinateSystemCalibration(const CoordCalibrateByToolEndPoint& frame, double* baseOrigin,
                                           double* axes, double* origin);
    static int coordinateSystemCalibration(const CoordCalibrateByJointAngleAndTool& frame, double* baseOrigin,
                                           double* axes, double* origin);
    // 0 when the description yields a user frame; the calibration's code otherwise.
    static int checkCoordinateSystemCalibration(const CoordCalibrateByJointAngleAndTool& frame);

    // True when the tool is the bare flange (position 0, orientation identity, within 1e-5).
    static bool isNoneTool(const ToolInEndDesc& tool);
    // out = flange (x) toolInFlange; 0.
    static int endOrientation2ToolOrientation(Ori& toolInFlange, const Ori& flange, Ori& out);
    // out = tool (x) conjugate(toolInFlange); 0.
    static int toolOrientation2EndOrientation(Ori& toolInFlange, const Ori& tool, Ori& out);
    // Tool pose in base of a flange waypoint; out keeps the flange's joints; 0.
    static int base2BaseAdditionalTool(const wayPoint_S& flange, const ToolInEndDesc& tool, wayPoint_S& out);
    // out = waypoint position + R(waypoint orientation (x) toolOrientation) * offset:
    // an offset along the tool's axes applied at the flange position; 0.
    static int endPosition2BasePosition(const wayPoint_S& waypoint, const Pos& offset, Pos& out,
                                        Ori toolOrientation);

    // Flange pose in base to the pose of `tool` in the frame (type 0: base;
    // 1: the tool in the flange frame; otherwise the user frame). 0; 10016 when
    // the user frame cannot be calibrated (outputs untouched).
    static int base2UserCoordinate(const Pos& position, const Ori& orientation,
                                   const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                                   Pos& outPosition, Ori& outOrientation);
    // Pose of `tool` in the frame (type 0 or 2) to the flange pose in base. 0;
    // 10002 for the end frame; 10017 for a zero orientation, another type or a
    // failing calibration (outputs untouched).
    static int user2BaseCoordinate(const Pos& position, const Ori& orientation,
                                   const CoordCalibrateByJointAngleAndTool& frame, const ToolInEndDesc& tool,
                                   Pos& outPosition, Ori& outOrientation);
    // A point of the frame (type 0 or 2) in base coordinates. 0; 10002 for other
    // types; the conversion's code when the user frame fails.
    static int userCoordPoint2BasePoint(const Pos& point, const CoordCalibrateByJointAngleAndTool& frame,
                                        Pos& out);
    // An offset vector (3 doubles) of the frame turned into base axes. 0; 10002
    // for types other than 0 and 2; the conversion's code when the frame fails.
    static int offsetVectorUserCoord2Base(const double* offset, const CoordCalibrateByJointAngleAndTool& frame,
                                          double* out);
    // A relative motion given in the frame as the controller's base-frame offset:
    // type 0 as given; type 2 conjugated into base axes; any other type is the end
    // frame at `waypoint` with `tool`, where a frame without a tool and a set
    // `tool` give an absolute target marked by w + 6. False (outputs untouched)
    // when the user frame cannot be calibrated.
    static bool relativeMoveAndRot(wayPoint_S& waypoint, const CoordCalibrateByJointAngleAndTool& frame,
                                   ToolInEndDesc tool, const Pos& offsetPosition, const Ori& offsetOrientation,
                                   Pos& outPosition, Ori& outOrientation);

    // Tool position and orientation from at least 4 flange poses touching one
    // point and 0, 2 (method 3-5) or 3 (method 0-2) orientation poses. 0;
    // 10014 for too few poses or the wrong number of orientation poses; 10013
    // when the poses do not determine the tool.
    static int toolCalibration(const std::vector<wayPoint_S>& positionPoses,
                               const std::vector<wayPoint_S>& orientationPoses,
                               ToolKinematicsOriCalibrateMathod method, ToolInEndDesc& out);
    // Tool position only (`method` is not used); orientation (1, 0, 0, 0). 0;
    // 10014 for fewer than 4 poses; 10013 when the poses do not determine it.
    static int toolCalibration(const std::vector<wayPoint_S>& positionPoses, char method, ToolInEndDesc& out);
};

}  // namespace verivovarov7::detail
