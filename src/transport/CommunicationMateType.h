/*
 * Declares the command codes that frames carry and the process-wide table that turns a code into
 * log text. The enumeration has a fixed int32_t underlying type, so a code read from a frame as a
 * 32-bit integer converts to it without loss, even when the value has no enumerator. The two
 * constants after the enumeration size per-code storage and give a marker value outside that size.
 * The table object can be obtained only through instance().
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Command codes of the frame protocol and their description texts (used in log lines).
namespace verivovarov7::detail {

// Holds only the description map. All of its state is written during construction, and afterwards
// the const lookup is the only public operation.
class CommunicationMateType {
public:
    // Every frame carries one of these codes. Codes 2, 3, 7, 11 and 133 arrive
    // from the controller unasked (pushes); every other code is a request whose
    // response carries the same code.
    enum CommunicationCommandType : int32_t {
        // Codes run from 0 upward without gaps, one per enumerator up to 137. A code can therefore
        // index an array of kCommandTypeCount slots directly.
        CommunicationType_Login = 0,
        CommunicationType_Logout = 1,
        CommunicationType_Event = 2,
        CommunicationType_RealTimeJointStatus = 3,
        CommunicationType_EnableRealTimeJointStatusPush = 4,
        CommunicationType_DisableRealTimeJointStatusPush = 5,
        CommunicationType_GetRobotJointStatus = 6,
        CommunicationType_RealTimeRobotJointAngle = 7,
        CommunicationType_EnableRealTimeJointAnglePush = 8,
        CommunicationType_DisableRealTimeJointAnglePush = 9,
        CommunicationType_GetRobotJointAngle = 10,
        CommunicationType_RealTimeRobotEndSpeed = 11,
        CommunicationType_EnableRealTimeEndSpeedPush = 12,
        CommunicationType_DisableRealTimeEndSpeedPush = 13,
        CommunicationType_RealTimeRobotDiagnosis = 14,
        CommunicationType_GetRobotDiagnosis = 15,
        CommunicationType_RobotStartup = 16,
        CommunicationType_RobotShutdown = 17,
        CommunicationType_RobotControl = 18,
        CommunicationType_CollisionRecover = 19,
        CommunicationType_SetRobotPowerStatus = 20,
        CommunicationType_SetRobotReleaseBrake = 21,
        CommunicationType_RobotMove = 22,
        CommunicationType_RobotTeachMoveStart = 23,
        CommunicationType_RobotTeachMoveStop = 24,
        CommunicationType_RobotMoveControl = 25,
        CommunicationType_GetRobotCurrentState = 26,
        CommunicationType_SetRobotTcpParam = 27,
        CommunicationType_GetRobotTcpParam = 28,
        CommunicationType_SetToolDynamicsParam = 29,
        CommunicationType_GetToolDynamicsParam = 30,
        CommunicationType_SetToolKinematicsParam = 31,
        CommunicationType_GetToolKinematicsParam = 32,
        CommunicationType_SetRobotMode = 33,
        CommunicationType_GetRobotMode = 34,
        CommunicationType_GetRobotGravityComponent = 35,
        CommunicationType_GetRobotCollisionCurrent = 36,
        CommunicationType_GetIsRealRobotExist = 37,
        CommunicationType_GetDeviceInfo = 38,
        CommunicationType_SetMaxAcc = 39,
        CommunicationType_SetRobotCollisionGrade = 40,
        CommunicationType_GetInterfaceBoardAllDIData = 41,
        CommunicationType_GetInterfaceBoardAllDOData = 42,
        CommunicationType_GetInterfaceBoardAllAIData = 43,
        CommunicationType_GetInterfaceBoardAllAOData = 44,
        CommunicationType_GetInterfaceBoardAllData = 45,
        CommunicationType_GetInterfaceBoardOneDIStatus = 46,
        CommunicationType_GetInterfaceBoardOneDOStatus = 47,
        CommunicationType_GetInterfaceBoardOneAIStatus = 48,
        CommunicationType_GetInterfaceBoardOneAOStatus = 49,
        CommunicationType_SetInterfaceBoardOneDOStatus = 50,
        CommunicationType_SetInterfaceBoardOneAOStatus = 51,
        CommunicationType_GetToolPowerVoltageType = 52,
        CommunicationType_SetToolPowerVoltageType = 53,
        CommunicationType_SetToolPowerTypeAndDigitalIOType = 54,
        CommunicationType_SetToolDigitalIOType = 55,
        CommunicationType_GetToolPowerVoltage = 56,
        CommunicationType_GetToolAllDigitalIOStatus = 57,
        CommunicationType_GetToolAllAIStatus = 58,
        CommunicationType_SetToolDigitalIOStatus = 59,
        CommunicationType_SetRobotAtOriginPose = 60,
        CommunicationType_GetRobotSafetyConfig = 61,
        CommunicationType_SetRobotSafetyConfig = 62,
        CommunicationType_GetOrpeSafetyStatus = 63,
        CommunicationType_SafetyIoAbout_setRobotOrpePause = 64,
        CommunicationType_SafetyIoAbout_setRobotOrpeStop = 65,
        CommunicationType_SafetyIoAbout_setRobotOrpeError = 66,
        CommunicationType_SafetyIoAbout_clearSystemEmergencyStop = 67,
        CommunicationType_SafetyIoAbout_clearReducedModeError = 68,
        CommunicationType_SafetyIoAbout_robotSafetyguardResetSucc = 69,
        CommunicationType_SystemHalt = 70,
        CommunicationType_OfflineTrackWaypointAppend = 71,
        CommunicationType_OfflineTrackWaypointClear = 72,
        CommunicationType_OfflineTrackMoveStartup = 73,
        CommunicationType_OfflineTrackMoveStop = 74,
        CommunicationType_EnterTcp2CanbusMode = 75,
        CommunicationType_LeaveTcp2CanbusMode = 76,
        CommunicationType_SetRobotPosData2Canbus = 77,
        CommunicationType_StartupOfflineExcitTraj = 78,
        CommunicationType_GetDynIdentifyResults = 79,
        CommunicationType_RobotHandShake = 80,
        CommunicationType_GetToolAllIoStatus = 81,
        CommunicationType_UpdateRobotBoardFirmware = 82,
        CommunicationType_FirmwareUpdateResult = 83,
        CommunicationType_GetRobotEthernetDeviceName = 84,
        CommunicationType_RobotMoveFastStop = 85,
        CommunicationType_RobotSetJointOffset = 86,
        CommunicationType_getEnableJoint6Rot360Flag = 87,
        CommunicationType_RobotMoveControlType = 88,
        CommunicationType_RobotMoveControlType_SlowStop = 89,
        CommunicationType_RobotMoveControlType_FastStop = 90,
        CommunicationType_RobotMoveControlType_Pause = 91,
        CommunicationType_RobotMoveControlType_Continue = 92,
        CommunicationType_setConveyorEncoderReset = 93,
        CommunicationType_setConveyorStartup = 94,
        CommunicationType_setConveyorStop = 95,
        CommunicationType_setConveyorDir = 96,
        CommunicationType_setRobotCameraCalib = 97,
        CommunicationType_setConveyorVelc = 98,
        CommunicationType_setEncoderValPerMeter = 99,
        CommunicationType_setStartWindowUpstream = 100,
        CommunicationType_setStartWindowDownstream = 101,
        CommunicationType_setConveyorTrackDownstream = 102,
        CommunicationType_enableConveyorTrack = 103,
        CommunicationType_getConveyorEncoderVal = 104,
        CommunicationType_appendObject2ConveyorTrackQueue = 105,
        CommunicationType_setRobotConveyorTrackMaxVelc = 106,
        CommunicationType_setRobotConveyorTrackMaxAcc = 107,
        CommunicationType_setRobotConveyorSystemDelay = 108,
        CommunicationType_setRobotTool = 109,
        CommunicationType_setWeaveMoveParameters = 110,
        CommunicationType_setJointRangeOfMotion = 111,
        // Code 112 carries the int list [kind, length, data...] built by robotOtherService. Code
        // 113 is sent with a one-element list holding kind, and its reply is an int list of the
        // same layout.
        CommunicationType_setRobotRecognitionParam = 112,
        CommunicationType_getRobotRecognitionParam = 113,
        CommunicationType_getJointAngleFromController = 114,
        CommunicationType_communicationHeart = 115,
        // Codes 116 and 117 carry a SeamTracking record encoded and decoded by ProtoEncodeDecode,
        // through the core's status and content requests.
        CommunicationType_setSeamTrackingParameters = 116,
        CommunicationType_getSeamTrackingParameters = 117,
        // This is the first code without a row in the description array. From here to 137, log
        // lines show the fallback text.
        CommunicationType_getCorrectedWaypoint = 118,
        CommunicationType_getJointRangeOfMotion = 119,
        CommunicationType_setEnableForceTeachWhenProjectIsRunning = 120,
        CommunicationType_getJointCommonData = 121,
        CommunicationType_setJointParam = 122,
        CommunicationType_jointSaveDataFlash = 123,
        CommunicationType_getServerVersionInfo = 124,
        CommunicationType_getEnableJoint1Rot360Flag = 125,
        CommunicationType_enterRobotReduceMode = 126,
        CommunicationType_exitRobotReduceMode = 127,
        CommunicationType_getForceSensorData = 128,
        CommunicationType_calibToolAndSensor = 129,
        CommunicationType_enableForceControlPlan = 130,
        CommunicationType_setForceControlAttributes = 131,
        CommunicationType_forceControlCalibrationZero = 132,
        // Because it lies above 117, a frame of this code is logged with the fallback text rather
        // than its name.
        CommunicationType_movepProgressNotify = 133,
        CommunicationType_RobotMoveControlType_SlowStopWithBoardEvent = 134,
        CommunicationType_setRegulateSpeedModeConfig = 135,
        CommunicationType_getRegulateSpeedModeConfig = 136,
        // This is the highest code. kCommandTypeCount is a separate literal, so a new code 138
        // needs the count raised to 139 to get a slot. kNoCommandType (139) would then still lie
        // outside the slots 0 to 138, but a second new code would reach it.
        CommunicationType_enableRegulateSpeedMode = 137,
    };

    // Number of command codes (0 to 137), hence of response slots.
    static constexpr int kCommandTypeCount = 138;
    // Marks a response record that holds no frame; outside the slot range.
    static constexpr CommunicationCommandType kNoCommandType = static_cast<CommunicationCommandType>(139);

    // The process-wide table, built on first use; safe against concurrent first calls.
    static CommunicationMateType* instance();

    // Copy of the description of a code (some end in blanks); "unknow" for a code
    // without one. Never changes the table.
    std::string getCommandDescByType(CommunicationCommandType type) const;

private:
    // Private, so only instance() creates the single table.
    CommunicationMateType();
    // It is called only by the constructor, and it clears the map before filling it.
    void initCommunicationCommandTypeDescMap();

    // Keyed by code and ordered by code value. Its values are strings copied from the array's
    // literals, so the map does not depend on the array after construction.
    std::map<CommunicationCommandType, std::string> m_commandDescMap;
};

}  // namespace verivovarov7::detail
