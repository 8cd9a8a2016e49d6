/*
 * Plain aggregates with no behaviour of their own: each struct only carries values, and nesting
 * follows the messages, such as one TCP parameter set per mode and the inertia tensor inside the
 * tool dynamics.
 */
#pragma once

// The records the simulated arm keeps for its parameters, safety state,
// diagnosis and joint data: its own, shaped after the wire messages that
// carry them (field names as in the schema), so the arm's state owes nothing
// to the client library's records.

#include <cstdint>

namespace robot_sim {

struct SimTcpParam {
    float positionX, positionY, positionZ, payload;
};

// Two complete TCP parameter sets, kept apart so each mode named by its field has its own.
struct SimRobotTcpParam {
    SimTcpParam paramAutorun;
    SimTcpParam paramManual;
};

// The six distinct components of a symmetric inertia tensor, its upper triangle.
struct SimToolInertia {
    double xx, xy, xz, yy, yz, zz;
};

// Doubles here, unlike the floats of SimTcpParam, so values keep their precision when copied
// between the two records.
struct SimToolDynamics {
    double positionX, positionY, positionZ, payload;
    SimToolInertia toolInertia;
};

struct SimJointOffset {
    double joint1, joint2, joint3, joint4, joint5, joint6;
};

struct SimSafetyConfig {
    // One reduced-mode speed limit per joint, six in all, in the same joint order as the joint
    // vectors elsewhere.
    uint16_t robotReducedConfigJointSpeed[6];
    uint32_t robotReducedConfigTcpSpeed;
    uint32_t robotReducedConfigTcpForce;
    uint32_t robotReducedConfigMomentum;
    uint32_t robotReducedConfigPower;
    uint8_t robotSafeguradResetConfig;
    uint8_t robotOperationalModeConfig;
};

struct SimSafetyStatus {
    uint8_t orpePause;
    uint8_t orpeStop;
    uint8_t orpeError[16];
    uint8_t systemEmergencyStop;
    uint8_t reducedModeError;
    uint8_t safetyguardResetSucc;
};

struct SimGravity {
    float x, y, z;
};

struct SimDiagnosis {
    uint8_t armCanbusStatus;
    float armPowerCurrent;
    float armPowerVoltage;
    bool armPowerStatus;
    int8_t contorllerTemp;
    uint8_t contorllerHumidity;
    bool remoteHalt;
    bool softEmergency;
    bool remoteEmergency;
    bool robotCollision;
    bool forceControlMode;
    bool brakeStuats;
    float robotEndSpeed;
    int32_t robotMaxAcc;
    bool orpeStatus;
    bool enableReadPose;
    bool robotMountingPoseChanged;
    bool encoderErrorStatus;
    bool staticCollisionDetect;
    uint8_t jointCollisionDetect;
    bool encoderLinesError;
    bool jointErrorStatus;
    bool singularityOverSpeedAlarm;
    bool robotCurrentAlarm;
    uint8_t toolIoError;
    bool robotMountingPoseWarning;
    // Written by the stream engine: the buffer capacity, its current fill and the interruption
    // count, which the engine caps at 255 so that it fits the 8-bit field.
    uint16_t macTargetPosBufferSize;
    uint16_t macTargetPosDataSize;
    uint8_t macDataInterruptWarning;
};

// Per-joint drive record in which targets and position limits are 32-bit signed integers and the
// remaining fields, limits and gains alike, are 16-bit.
struct SimJointData {
    int16_t JointCurVol;
    int16_t JointCurTemp;
    int16_t JointWorkMode;
    int16_t JointDriEnable;
    int16_t JointOpenPwm;
    int32_t JointTagCurrent;
    int32_t JointTagSpeed;
    int32_t JointTagPos;
    int16_t JointMaxCur;
    int16_t JointMaxSpeed;
    int16_t JointMaxAcc;
    int32_t JointMINPos;
    int32_t JointMAXPos;
    int16_t JointSEVLock;
    int16_t JointCurP;
    int16_t JointCurI;
    int16_t JointCurD;
    int16_t JointSpeedP;
    int16_t JointSpeedI;
    int16_t JointSpeedD;
    int16_t JointSpeedDS;
    int16_t JointPosP;
    int16_t JointPosI;
    int16_t JointPosD;
    int16_t JointPosDS;
};

}  // namespace robot_sim
