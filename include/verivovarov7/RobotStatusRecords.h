#pragma once

/* Records in which the SDK hands controller state to its callers: joint status
 * and drive data, diagnosis, safety configuration and status, device
 * information, I/O values and catalogue entries, and robot events. Plain values
 * with fixed-size members, shared by C and C++ (C++: namespace
 * movri_robot_namespace), apart from the C++ event record, whose text is a
 * std::string; C sees events as RS_ROBOT_EVENT_INFO (verivovarov7.h).
 *
 * Members are often narrower than the wire fields they are filled from; the
 * codec keeps the low bits when narrowing and widens with the member's
 * signedness when encoding. Text members are NUL-terminated and zero-filled. */

#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
#include <string>
#else
#include <stdbool.h>
#endif

#include "Export.h"

VV7_RECORDS_BEGIN

// ---- Enumerations (all 32-bit) -------------------------------------------------

// Kind of an I/O catalogue entry: 0-7 belong to the interface board, 8-10 to the tool.
typedef enum RobotIoType VV7_ENUM32 {
    BoardControllerDI = 0,
    BoardControllerDO = 1,
    BoardControllerAI = 2,
    BoardControllerAO = 3,
    BoardUserDI = 4,
    BoardUserDO = 5,
    BoardUserAI = 6,
    BoardUserAO = 7,
    ToolDI = 8,
    ToolDO = 9,
    ToolAI = 10,
} RobotIoType;

typedef enum IO_STATUS VV7_ENUM32 {
    IoStatusLow = 0,
    IoStatusHigh = 1,
} IO_STATUS;

// Addresses of the four tool digital lines T_DI/O_00 to T_DI/O_03.
typedef enum ToolDigitalIOAddr VV7_ENUM32 {
    TOOL_DIGITAL_IO_0 = 0,
    TOOL_DIGITAL_IO_1 = 1,
    TOOL_DIGITAL_IO_2 = 2,
    TOOL_DIGITAL_IO_3 = 3,
} ToolDigitalIOAddr;

// Direction of a tool digital line; a line of direction d is reported with RobotIoType 8 + d.
typedef enum ToolIOType VV7_ENUM32 {
    ToolIoInput = 0,
    ToolIoOutput = 1,
} ToolIOType;

// The enumerations below carry numbers defined by the controller. The SDK
// passes them through unchanged, so every int32 value is valid; the named
// values are only the ones the SDK itself mentions.

// Tool supply voltage selector.
typedef enum ToolPowerType VV7_ENUM32 {
    OUT_0V = 0,
} ToolPowerType;

typedef enum RobotMoveControlCommand VV7_ENUM32 {
    MoveControlSlowStop = 0,
    MoveControlPause = 1,
    MoveControlContinue = 2,
} RobotMoveControlCommand;

typedef enum RobotState VV7_ENUM32 {
    RobotStateStopped = 0,
} RobotState;

typedef enum RobotWorkMode VV7_ENUM32 {
    RobotWorkModeReal = 0,
} RobotWorkMode;

typedef enum RobotControlCommand VV7_ENUM32 {
    RobotControlCommandNone = 0,
} RobotControlCommand;

typedef enum update_board_firmware_cmd VV7_ENUM32 {
    update_board_firmware_cmd_none = 0,
} update_board_firmware_cmd;

// State of the robot service reported as the code of the start-up-done event.
typedef enum ROBOT_SERVICE_STATE VV7_ENUM32 {
    ROBOT_SERVICE_READY = 0,
} ROBOT_SERVICE_STATE;

// Robot event type numbers. Only the types the control core reacts to are
// named; any other number is delivered to the caller unchanged.
typedef enum RobotEventType VV7_ENUM32 {
    RobotEventMoveStopped = 6,
    RobotEventStartupDone = 20,
    RobotEventShutdownDone = 21,
    RobotEventAtTrackTargetPos = 22,
    RobotEventMoveEnded = 26,
    RobotEventSocketDisconnected = 27,
    RobotEventHandShakeSucceeded = 35,
    RobotEventHandShakeFailed = 36,
    RobotEventJoint6RotationChanged = 42,
    RobotEventMoveStoppedByBoard = 44,
    RobotEventPauseDone = 45,
    RobotEventContinueDone = 46,
    RobotEventNone = 1000,  // no event yet; not a controller event
    // The library's own, with reconnecting on: the robot is back (code: the
    // attempt that brought it back), and an attempt failed (code: its number,
    // content: its result).
    RobotEventReconnected = 3000,
    RobotEventReconnectAttemptFailed = 3001,
} RobotEventType;

// ---- Joint records -------------------------------------------------------------

typedef struct JointStatus {
    int32_t jointCurrentI;      // motor current
    int32_t jointSpeedMoto;     // motor speed
    float jointPosJ;            // joint position
    float jointCurVol;          // supply voltage
    float jointCurTemp;         // temperature
    int32_t jointTagCurrentI;   // target current
    float jointTagSpeedMoto;    // target speed
    float jointTagPosJ;         // target position
    uint16_t jointErrorNum;     // error number (low 16 bits of the wire value)
} JointStatus;

// Raw drive register values of one joint.
typedef struct JointCommonData {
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
} JointCommonData;

// ---- Diagnosis and safety ------------------------------------------------------

typedef struct RobotDiagnosis {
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
    uint16_t macTargetPosBufferSize;
    uint16_t macTargetPosDataSize;
    uint8_t macDataInterruptWarning;
} RobotDiagnosis;

typedef struct RobotGravityComponent {
    float x;
    float y;
    float z;
} RobotGravityComponent;

typedef struct RobotSafetyConfig {
    uint16_t robotReducedConfigJointSpeed[6];
    uint32_t robotReducedConfigTcpSpeed;
    uint32_t robotReducedConfigTcpForce;
    uint32_t robotReducedConfigMomentum;
    uint32_t robotReducedConfigPower;
    uint8_t robotSafeguradResetConfig;
    uint8_t robotOperationalModeConfig;
} RobotSafetyConfig;

typedef struct OrpeSafetyStatus {
    uint8_t orpePause;
    uint8_t orpeStop;
    uint8_t orpeError[16];
    uint8_t systemEmergencyStop;
    uint8_t reducedModeError;
    uint8_t safetyguardResetSucc;
} OrpeSafetyStatus;

// ---- Device information --------------------------------------------------------

typedef struct JointVersion {
    char hwVersion[8];   // at most 7 characters
    char swVersion[16];  // at most 15 characters
} JointVersion;

// Texts are cut to the lengths noted; `desc` and `extendIoBoardVersion` keep
// at most 11 characters although their members are wider.
typedef struct RobotDevInfo {
    uint8_t type;
    char revision[16];               // at most 15 characters
    char manuID[16];                 // at most 15 characters
    char jointType[16];              // at most 15 characters
    JointVersion jointVer[8];        // first 8 joints
    char desc[64];                   // at most 11 characters
    char jointProductID[8][16];      // first 8 entries, at most 15 characters each
    char slaveDevVersion[16];        // at most 15 characters
    char extendIoBoardVersion[16];   // at most 11 characters
} RobotDevInfo;

// ---- I/O -----------------------------------------------------------------------

typedef struct RobotDiagnosisIODesc {
    uint8_t addr;
    uint8_t value;  // 0/1 for a digital level; an I/O kind or power selector in some requests
    uint8_t type;   // for tool digital I/O the direction (0 input, 1 output)
} RobotDiagnosisIODesc;

typedef struct RobotAnalogIODesc {
    uint8_t addr;
    float value;
    uint8_t type;
} RobotAnalogIODesc;

// One entry of the I/O catalogue.
typedef struct RobotIoDesc {
    char ioId[32];    // at most 31 characters
    RobotIoType ioType;
    char ioName[32];  // at most 31 characters
    int32_t ioAddr;
    double ioValue;   // -1 where no value was read
} RobotIoDesc;

// ---- Events --------------------------------------------------------------------

#ifdef __cplusplus
struct RobotEventInfo {
    RobotEventType eventType;
    int32_t eventCode;
    std::string eventContent;
};
#endif

VV7_RECORDS_END

/* The layout C and C++ share. */
VV7_STATIC_ASSERT(sizeof(VV7_REC(RobotIoType)) == 4 && sizeof(VV7_REC(IO_STATUS)) == 4 &&
                      sizeof(VV7_REC(ToolDigitalIOAddr)) == 4 && sizeof(VV7_REC(ToolIOType)) == 4 &&
                      sizeof(VV7_REC(ToolPowerType)) == 4 && sizeof(VV7_REC(RobotMoveControlCommand)) == 4 &&
                      sizeof(VV7_REC(RobotState)) == 4 && sizeof(VV7_REC(RobotWorkMode)) == 4 &&
                      sizeof(VV7_REC(RobotControlCommand)) == 4 && sizeof(VV7_REC(update_board_firmware_cmd)) == 4 &&
                      sizeof(VV7_REC(ROBOT_SERVICE_STATE)) == 4 && sizeof(VV7_REC(RobotEventType)) == 4,
                  "enumerations are 32-bit");
VV7_STATIC_ASSERT(sizeof(bool) == 1, "bool members are one byte");
VV7_STATIC_ASSERT(sizeof(VV7_REC(JointStatus)) == 36, "JointStatus layout");
VV7_STATIC_ASSERT(sizeof(VV7_REC(RobotDiagnosis)) == 52, "RobotDiagnosis layout");
VV7_STATIC_ASSERT(sizeof(VV7_REC(RobotIoDesc)) == 80, "RobotIoDesc layout");
VV7_STATIC_ASSERT(sizeof(VV7_REC(RobotDevInfo)) == 465, "RobotDevInfo layout");
