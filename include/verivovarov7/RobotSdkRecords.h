#pragma once

/* Plain records and enumerations that callers of the SDK exchange with it:
 * geometry, waypoints, tools, frames and motion parameters.
 * Value types: fixed-size members, no pointers, copied freely.
 * Units: radians, rad/s, rad/s^2, metres, m/s, m/s^2, kilograms; quaternions w, x, y, z.
 * C and C++ both include this header (C++: namespace movri_robot_namespace). */

#include <stdint.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#include "Export.h"

VV7_RECORDS_BEGIN

typedef struct Pos {
    double x;
    double y;
    double z;
} Pos;

typedef struct Ori {
    double w;
    double x;
    double y;
    double z;
} Ori;

typedef struct Rpy {
    double rx;
    double ry;
    double rz;
} Rpy;

typedef struct wayPoint_S {
    Pos cartPos;
    Ori orientation;
    double jointpos[6];
} wayPoint_S;

typedef struct JointParam {
    double jointPos[6];
} JointParam;

typedef struct JointVelcAccParam {
    double jointPara[6];
} JointVelcAccParam;

typedef struct RobotJointOffset {
    double joint1;
    double joint2;
    double joint3;
    double joint4;
    double joint5;
    double joint6;
} RobotJointOffset;

typedef struct RobotDhPara {
    double A3;
    double A4;
    double D1;
    double D2;
    double D5;
    double D6;
} RobotDhPara;

typedef struct ToolInEndDesc {
    Pos toolInEndPosition;
    Ori toolInEndOrientation;
} ToolInEndDesc;

typedef struct ToolInertia {
    double xx;
    double xy;
    double xz;
    double yy;
    double yz;
    double zz;
} ToolInertia;

typedef struct ToolDynamicsParam {
    double positionX;
    double positionY;
    double positionZ;
    double payload;
    ToolInertia toolInertia;
} ToolDynamicsParam;

typedef struct CoordCalibrateByJointAngleAndTool {
    int32_t coordType;  // 0: robot base frame (points ignored); otherwise a user frame
    int32_t methods;
    JointParam jointPara[3];
    ToolInEndDesc toolDesc;
} CoordCalibrateByJointAngleAndTool;

typedef struct MoveRelative {
    bool ena;
    float relativePosition[3];
    Ori relativeOri;
} MoveRelative;

typedef enum move_track {
    NO_TRACK = 0,
    TRACKING = 1,
    ARC_CIR = 2,
    CARTESIAN_MOVEP = 3,
    CARTESIAN_CUBICSPLINE = 4,
    CARTESIAN_UBSPLINEINTP = 5,
    CARTESIAN_GNUBSPLINEINTP = 6,
    CARTESIAN_LOOKAHEAD = 7,
    JIONT_CUBICSPLINE = 8,
    JOINT_UBSPLINEINTP = 9,
    JOINT_GNUBSPLINEINTP = 10,
    // Used only inside the motion service; replaced by ARC_CIR before a profile is sent.
    ARC = 11,
    CARTESIAN_MOVEP_ARC = 12,
    CARTESIAN_CIRCLE = 13,
    CARTESIAN_MOVEP_CIRCLE = 14,
    TRACK_ARC_CIR_LIB = 101,
} move_track;

typedef enum teach_mode {
    NO_TEACH = 0,
    JOINT1 = 1,
    JOINT2 = 2,
    JOINT3 = 3,
    JOINT4 = 4,
    JOINT5 = 5,
    JOINT6 = 6,
    MOV_X = 7,
    MOV_Y = 8,
    MOV_Z = 9,
    ROT_X = 10,
    ROT_Y = 11,
    ROT_Z = 12,
} teach_mode;

typedef enum ToolKinematicsOriCalibrateMathod VV7_ENUM32 {  // callers may pass any value; only 0-5 are methods
    ToolOriCalibrateMethod0 = 0,
    ToolOriCalibrateMethod1 = 1,
    ToolOriCalibrateMethod2 = 2,
    ToolOriCalibrateMethod3 = 3,
    ToolOriCalibrateMethod4 = 4,
    ToolOriCalibrateMethod5 = 5,
} ToolKinematicsOriCalibrateMathod;

// Selector of the dynamics-identification trajectory; forwarded unchanged.
typedef enum Robot_Dyn_identify_traj VV7_ENUM32 {
    Dyn_identify_traj_none = 0,
    Dyn_identify_traj_robot = 1,
    Dyn_identify_traj_tool = 2,
} Robot_Dyn_identify_traj;

// Robot type reported by the controller at login; forwarded unchanged.
typedef enum RobotType VV7_ENUM32 {
    RobotTypeDefault = 0,
} RobotType;

typedef struct MoveProfile_t {
    double jointMaxAcc[6];
    double jointMaxVelc[6];
    double endMaxLineAcc;
    double endMaxLineVelc;
    MoveRelative relativeMove;
    CoordCalibrateByJointAngleAndTool userCoord;
    uint64_t reserved;  // never read or written by the SDK
    ToolInEndDesc toolInEndDesc;
} MoveProfile_t;

typedef struct JointRange {
    double minValue;
    double maxValue;
} JointRange;

typedef struct JointRangeOfMotion {
    bool enable;
    JointRange rangeValues[6];
} JointRangeOfMotion;

typedef struct RegulateSpeedModeConfig_t {
    double scalarParam1;
    double scalarParam2;
    double jointParam1[6];
    double jointParam2[6];
} RegulateSpeedModeConfig_t;

typedef struct WeaveMove {
    bool weaveEnable;
    int32_t weaveMode;
    double weaveParam[4];
} WeaveMove;

typedef struct SeamTracking {
    bool trackEnable;
    wayPoint_S currentRoadPoint;
    wayPoint_S nextRoadPoint;
    int32_t timeInterval;
    double currentPosError[3];
    double maxVel;
    double maxAcc;
    bool paraChanged;
} SeamTracking;

typedef struct RobotRecongnitionParam {
    uint8_t kind;
    uint8_t length;  // number of valid entries in data
    uint8_t data[256];
} RobotRecongnitionParam;

VV7_RECORDS_END

/* The layout C and C++ share: sizes on every platform with 8-byte doubles. */
VV7_STATIC_ASSERT(sizeof(VV7_REC(wayPoint_S)) == 104, "wayPoint_S layout");
VV7_STATIC_ASSERT(sizeof(VV7_REC(CoordCalibrateByJointAngleAndTool)) == 208, "frame record layout");
VV7_STATIC_ASSERT(sizeof(VV7_REC(MoveRelative)) == 48, "MoveRelative layout");
VV7_STATIC_ASSERT(sizeof(VV7_REC(MoveProfile_t)) == 432, "MoveProfile_t layout");
VV7_STATIC_ASSERT(sizeof(VV7_REC(move_track)) == 4 && sizeof(VV7_REC(teach_mode)) == 4 &&
                      sizeof(VV7_REC(ToolKinematicsOriCalibrateMathod)) == 4 &&
                      sizeof(VV7_REC(Robot_Dyn_identify_traj)) == 4 && sizeof(VV7_REC(RobotType)) == 4,
                  "enumerations are 32-bit");

#ifdef __cplusplus
class MoveConditionClass {
public:
    enum coordinate_refer {
        BaseCoordinate = 0,
        EndCoordinate = 1,
        WorldCoordinate = 2,
    };
};
#endif
