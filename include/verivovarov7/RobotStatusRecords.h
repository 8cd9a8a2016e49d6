#pragma once

// Records in which the SDK hands controller state to its callers: joint status
// and drive data, diagnosis, safety configuration and status, device
// information, I/O values and catalogue entries, tool I/O status, events and
// the decoded forms of two generic replies. Plain values with fixed-size
// members (apart from the two texts of unbounded length).
//
// Members are often narrower than the wire fields they are filled from; the
// codec keeps the low bits when narrowing and widens with the member's
// signedness when encoding. Text members are NUL-terminated and zero-filled.

#include <cstddef>
#include <cstdint>
#include <string>

namespace movri_robot_namespace {

// ---- Enumerations (all 32-bit) -------------------------------------------------

// Kind of an I/O catalogue entry: 0-7 belong to the interface board, 8-10 to the tool.
enum RobotIoType : int32_t {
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
};

enum IO_STATUS : int32_t {
    IoStatusLow = 0,
    IoStatusHigh = 1,
};

// Addresses of the four tool digital lines T_DI/O_00 to T_DI/O_03.
enum ToolDigitalIOAddr : int32_t {
    TOOL_DIGITAL_IO_0 = 0,
    TOOL_DIGITAL_IO_1 = 1,
    TOOL_DIGITAL_IO_2 = 2,
    TOOL_DIGITAL_IO_3 = 3,
};

// Direction of a tool digital line; a line of direction d is reported with RobotIoType 8 + d.
enum ToolIOType : int32_t {
    ToolIoInput = 0,
    ToolIoOutput = 1,
};

// The enumerations below carry numbers defined by the controller. The SDK
// passes them through unchanged, so every int32 value is valid; the named
// values are only the ones the SDK itself mentions.

// Tool supply voltage selector.
enum ToolPowerType : int32_t {
    OUT_0V = 0,
};

enum RobotMoveControlCommand : int32_t {
    MoveControlSlowStop = 0,
    MoveControlPause = 1,
    MoveControlContinue = 2,
};

enum RobotState : int32_t {
    RobotStateStopped = 0,
};

enum RobotWorkMode : int32_t {
    RobotWorkModeReal = 0,
};

enum RobotControlCommand : int32_t {
    RobotControlCommandNone = 0,
};

enum update_board_firmware_cmd : int32_t {
    update_board_firmware_cmd_none = 0,
};

// State of the robot service reported as the code of the start-up-done event.
enum ROBOT_SERVICE_STATE : int32_t {
    ROBOT_SERVICE_READY = 0,
};

// Robot event type numbers. Only the types the control core reacts to are
// named; any other number is delivered to the caller unchanged.
enum RobotEventType : int32_t {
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
};

// ---- Joint records -------------------------------------------------------------

struct JointStatus {
    int32_t jointCurrentI;      // motor current
    int32_t jointSpeedMoto;     // motor speed
    float jointPosJ;            // joint position
    float jointCurVol;          // supply voltage
    float jointCurTemp;         // temperature
    int32_t jointTagCurrentI;   // target current
    float jointTagSpeedMoto;    // target speed
    float jointTagPosJ;         // target position
    uint16_t jointErrorNum;     // error number (low 16 bits of the wire value)
};

// Raw drive register values of one joint.
struct JointCommonData {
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

// ---- Diagnosis and safety ------------------------------------------------------

struct RobotDiagnosis {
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
};

struct RobotGravityComponent {
    float x;
    float y;
    float z;
};

struct RobotSafetyConfig {
    uint16_t robotReducedConfigJointSpeed[6];
    uint32_t robotReducedConfigTcpSpeed;
    uint32_t robotReducedConfigTcpForce;
    uint32_t robotReducedConfigMomentum;
    uint32_t robotReducedConfigPower;
    uint8_t robotSafeguradResetConfig;
    uint8_t robotOperationalModeConfig;
};

struct OrpeSafetyStatus {
    uint8_t orpePause;
    uint8_t orpeStop;
    uint8_t orpeError[16];
    uint8_t systemEmergencyStop;
    uint8_t reducedModeError;
    uint8_t safetyguardResetSucc;
};

// ---- Device information --------------------------------------------------------

struct JointVersion {
    char hwVersion[8];   // at most 7 characters
    char swVersion[16];  // at most 15 characters
};

// Texts are cut to the lengths noted; `desc` and `extendIoBoardVersion` keep
// at most 11 characters although their members are wider.
struct RobotDevInfo {
    uint8_t type;
    char revision[16];               // at most 15 characters
    char manuID[16];                 // at most 15 characters
    char jointType[16];              // at most 15 characters
    JointVersion jointVer[8];        // first 8 joints
    char desc[64];                   // at most 11 characters
    char jointProductID[8][16];      // first 8 entries, at most 15 characters each
    char slaveDevVersion[16];        // at most 15 characters
    char extendIoBoardVersion[16];   // at most 11 characters
};

// ---- I/O -----------------------------------------------------------------------

struct RobotDiagnosisIODesc {
    uint8_t addr;
    uint8_t value;  // 0/1 for a digital level; an I/O kind or power selector in some requests
    uint8_t type;   // for tool digital I/O the direction (0 input, 1 output)
};

struct RobotAnalogIODesc {
    uint8_t addr;
    float value;
    uint8_t type;
};

// One entry of the I/O catalogue.
struct RobotIoDesc {
    char ioId[32];    // at most 31 characters
    RobotIoType ioType;
    char ioName[32];  // at most 31 characters
    int32_t ioAddr;
    double ioValue;   // -1 where no value was read
};

// ---- Events --------------------------------------------------------------------

struct RobotEventInfo {
    RobotEventType eventType;
    int32_t eventCode;
    std::string eventContent;
};

}  // namespace movri_robot_namespace
