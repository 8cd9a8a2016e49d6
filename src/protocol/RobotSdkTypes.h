#pragma once

// Records the kinematics and the motion service use internally, on top of the
// public SDK records.

#include "verivovarov7/RobotSdkRecords.h"


struct cartesianPos_U {
    double x;
    double y;
    double z;
};

struct Ori {
    double w;
    double x;
    double y;
    double z;
};

struct Pose_S {
    cartesianPos_U position;
    Ori orientation;
};

struct wayPoint_S {
    cartesianPos_U cartPos;
    Ori orientation;
    double jointpos[6];
};

struct joint_cart_U {
    double jointPara[6];
};

struct cartesian_Ori_U {
    double w;
    double x;
    double y;
    double z;
};

struct TcpParam {
    float positionX;
    float positionY;
    float positionZ;
    float payload;
};

struct RobotTcpParam {
    TcpParam paramAutorun;
    TcpParam paramManual;
};

struct CoordCalibrateByToolEndPoint {
    int32_t coordType;
    int32_t methods;
    wayPoint_S wayPointArray[3];
};

struct WrenchParam {
    double force[3];
    double torque[3];
};

struct FtSensorCalResult {
    WrenchParam wrench;
    double mass;
    double centroid[3];
    double angle[2];
};

enum move_mode {
    NO_MOVEMODE = 0,
    MODEJ = 1,
    MODEL = 2,
    MODEP = 3,
};

// Robot model selector of the kinematics: row of the link-length table.
enum movri_robot_type {
    movri_robot_type_0 = 0,
    movri_robot_type_1 = 1,
    movri_robot_type_2 = 2,
    movri_robot_type_3 = 3,
    movri_robot_type_4 = 4,
    movri_robot_type_5 = 5,
    movri_robot_type_6 = 6,
    movri_robot_type_7 = 7,
    movri_robot_type_8 = 8,
    movri_robot_type_9 = 9,
};

struct ArrivalAheadParam {
    int32_t arrivalAheadStat;  // 0 none, 1 by distance, 2 by time, 3 by blend distance
    double arrivalAheadThr;
};

struct RobotMoveProfile {
    move_mode moveMode;
    movri_robot_namespace::move_track subMoveMode;
    movri_robot_namespace::teach_mode teachMode;
    bool enableIterIk;
    bool toolTrack;
    movri_robot_namespace::Pos toolInEndPosition;
    movri_robot_namespace::Ori toolInEndOrientation;
    movri_robot_namespace::MoveRelative relativeMove;
    joint_cart_U maxVelc;
    joint_cart_U maxAcc;
    ArrivalAheadParam arrivalAhead;
    float blendRadius;
    int32_t circularLoopTimes;
    double jerkAccRatio;  // part of the record, never sent
};
