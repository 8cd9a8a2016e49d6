/*
 * Turns protocol command codes into the text written in log lines. A constant array pairs codes
 * with texts. The one instance, created on the first call to instance(), copies every pair into an
 * ordered map in its constructor, and getCommandDescByType then looks codes up there. The map is
 * filled only by the private initialiser, which only the constructor calls, so after instance()
 * returns, lookups only read it. A code absent from the array, whether a later enumerator or any
 * other value cast to the enumeration, resolves to a fixed fallback text.
 */
#include "transport/CommunicationMateType.h"

namespace verivovarov7::detail {

namespace {

// Codes 118 and above have no description.
const std::pair<CommunicationMateType::CommunicationCommandType, const char*> kCommandDescriptions[] = {
    {CommunicationMateType::CommunicationType_Login, "CommunicationType_Login"},
    {CommunicationMateType::CommunicationType_Logout, "CommunicationType_Logout"},
    {CommunicationMateType::CommunicationType_Event, "CommunicationType_Event"},
    {CommunicationMateType::CommunicationType_RealTimeJointStatus, "CommunicationType_RealTimeJointStatus"},
    {CommunicationMateType::CommunicationType_EnableRealTimeJointStatusPush, "CommunicationType_EnableRealTimeJointStatusPush"},
    {CommunicationMateType::CommunicationType_DisableRealTimeJointStatusPush, "CommunicationType_DisableRealTimeJointStatusPush"},
    {CommunicationMateType::CommunicationType_GetRobotJointStatus, "CommunicationType_GetRobotJointStatus"},
    {CommunicationMateType::CommunicationType_RealTimeRobotJointAngle, "CommunicationType_RealTimeRobotJointAngle"},
    {CommunicationMateType::CommunicationType_EnableRealTimeJointAnglePush, "CommunicationType_EnableRealTimeJointAnglePush"},
    {CommunicationMateType::CommunicationType_DisableRealTimeJointAnglePush, "CommunicationType_DisableRealTimeJointAnglePush"},
    {CommunicationMateType::CommunicationType_GetRobotJointAngle, "CommunicationType_GetRobotJointAngle"},
    {CommunicationMateType::CommunicationType_RealTimeRobotEndSpeed, "CommunicationType_RealTimeRobotEndSpeed"},
    {CommunicationMateType::CommunicationType_EnableRealTimeEndSpeedPush, "CommunicationType_EnableRealTimeEndSpeedPush"},
    {CommunicationMateType::CommunicationType_DisableRealTimeEndSpeedPush, "CommunicationType_DisableRealTimeEndSpeedPush"},
    {CommunicationMateType::CommunicationType_RealTimeRobotDiagnosis, "CommunicationType_RealTimeRobotDiagnosis"},
    {CommunicationMateType::CommunicationType_GetRobotDiagnosis, "CommunicationType_GetRobotDiagnosis"},
    {CommunicationMateType::CommunicationType_RobotStartup, "CommunicationType_RobotStartup"},
    {CommunicationMateType::CommunicationType_RobotShutdown, "CommunicationType_RobotShutdown "},
    {CommunicationMateType::CommunicationType_RobotControl, "CommunicationType_RobotControl"},
    {CommunicationMateType::CommunicationType_CollisionRecover, "CommunicationType_CollisionRecover"},
    {CommunicationMateType::CommunicationType_SetRobotPowerStatus, "CommunicationType_SetRobotPowerStatus"},
    {CommunicationMateType::CommunicationType_SetRobotReleaseBrake, "CommunicationType_SetRobotReleaseBrake"},
    {CommunicationMateType::CommunicationType_RobotMove, "CommunicationType_RobotMove"},
    {CommunicationMateType::CommunicationType_RobotTeachMoveStart, "CommunicationType_RobotTeachMoveStart"},
    {CommunicationMateType::CommunicationType_RobotTeachMoveStop, "CommunicationType_RobotTeachMoveStop"},
    {CommunicationMateType::CommunicationType_RobotMoveControl, "CommunicationType_RobotMoveControl"},
    {CommunicationMateType::CommunicationType_GetRobotCurrentState, "CommunicationType_GetRobotCurrentState"},
    {CommunicationMateType::CommunicationType_SetRobotTcpParam, "CommunicationType_SetRobotTcpParam"},
    {CommunicationMateType::CommunicationType_GetRobotTcpParam, "CommunicationType_GetRobotTcpParam"},
    {CommunicationMateType::CommunicationType_SetToolDynamicsParam, "CommunicationType_SetToolDynamicsParam"},
    {CommunicationMateType::CommunicationType_GetToolDynamicsParam, "CommunicationType_GetToolDynamicsParam"},
    {CommunicationMateType::CommunicationType_SetToolKinematicsParam, "CommunicationType_SetToolKinematicsParam"},
    {CommunicationMateType::CommunicationType_GetToolKinematicsParam, "CommunicationType_GetToolKinematicsParam"},
    {CommunicationMateType::CommunicationType_SetRobotMode, "CommunicationType_SetRobotMode"},
    {CommunicationMateType::CommunicationType_GetRobotMode, "CommunicationType_GetRobotMode"},
    {CommunicationMateType::CommunicationType_GetRobotGravityComponent, "CommunicationType_GetRobotGravityComponent"},
    {CommunicationMateType::CommunicationType_GetRobotCollisionCurrent, "CommunicationType_GetRobotCollisionCurrent"},
    {CommunicationMateType::CommunicationType_GetIsRealRobotExist, "CommunicationType_GetIsRealRobotExist"},
    {CommunicationMateType::CommunicationType_GetDeviceInfo, "CommunicationType_GetDeviceInfo"},
    {CommunicationMateType::CommunicationType_SetMaxAcc, "CommunicationType_SetMaxAcc "},
    {CommunicationMateType::CommunicationType_SetRobotCollisionGrade, "CommunicationType_SetRobotCollisionGrade"},
    {CommunicationMateType::CommunicationType_GetInterfaceBoardAllDIData, "CommunicationType_GetInterfaceBoardAllDIData"},
    {CommunicationMateType::CommunicationType_GetInterfaceBoardAllDOData, "CommunicationType_GetInterfaceBoardAllDOData"},
    {CommunicationMateType::CommunicationType_GetInterfaceBoardAllAIData, "CommunicationType_GetInterfaceBoardAllAIData"},
    {CommunicationMateType::CommunicationType_GetInterfaceBoardAllAOData, "CommunicationType_GetInterfaceBoardAllAOData"},
    {CommunicationMateType::CommunicationType_GetInterfaceBoardAllData, "CommunicationType_GetInterfaceBoardAllData"},
    {CommunicationMateType::CommunicationType_GetInterfaceBoardOneDIStatus, "CommunicationType_GetInterfaceBoardOneDIStatus"},
    {CommunicationMateType::CommunicationType_GetInterfaceBoardOneDOStatus, "CommunicationType_GetInterfaceBoardOneDOStatus"},
    {CommunicationMateType::CommunicationType_GetInterfaceBoardOneAIStatus, "CommunicationType_GetInterfaceBoardOneAIStatus"},
    {CommunicationMateType::CommunicationType_GetInterfaceBoardOneAOStatus, "CommunicationType_GetInterfaceBoardOneAOStatus"},
    {CommunicationMateType::CommunicationType_SetInterfaceBoardOneDOStatus, "CommunicationType_SetInterfaceBoardOneDOStatus"},
    {CommunicationMateType::CommunicationType_SetInterfaceBoardOneAOStatus, "CommunicationType_SetInterfaceBoardOneAOStatus"},
    {CommunicationMateType::CommunicationType_GetToolPowerVoltageType, "CommunicationType_GetToolPowerVoltageType"},
    {CommunicationMateType::CommunicationType_SetToolPowerVoltageType, "CommunicationType_SetToolPowerVoltageType"},
    {CommunicationMateType::CommunicationType_SetToolPowerTypeAndDigitalIOType, "CommunicationType_SetToolPowerTypeAndDigitalIOType"},
    {CommunicationMateType::CommunicationType_SetToolDigitalIOType, "CommunicationType_SetToolDigitalIOType     "},
    {CommunicationMateType::CommunicationType_GetToolPowerVoltage, "CommunicationType_GetToolPowerVoltage"},
    {CommunicationMateType::CommunicationType_GetToolAllDigitalIOStatus, "CommunicationType_GetToolAllDigitalIOStatus"},
    {CommunicationMateType::CommunicationType_GetToolAllAIStatus, "CommunicationType_GetToolAllAIStatus"},
    {CommunicationMateType::CommunicationType_SetToolDigitalIOStatus, "CommunicationType_SetToolDigitalIOStatus"},
    {CommunicationMateType::CommunicationType_SetRobotAtOriginPose, "CommunicationType_SetRobotAtOriginPose"},
    {CommunicationMateType::CommunicationType_GetRobotSafetyConfig, "CommunicationType_GetRobotSafetyConfig"},
    {CommunicationMateType::CommunicationType_SetRobotSafetyConfig, "CommunicationType_SetRobotSafetyConfig"},
    {CommunicationMateType::CommunicationType_GetOrpeSafetyStatus, "CommunicationType_GetOrpeSafetyStatus"},
    {CommunicationMateType::CommunicationType_SafetyIoAbout_setRobotOrpePause, "CommunicationType_SafetyIoAbout_setRobotOrpePause      "},
    {CommunicationMateType::CommunicationType_SafetyIoAbout_setRobotOrpeStop, "CommunicationType_SafetyIoAbout_setRobotOrpeStop        "},
    {CommunicationMateType::CommunicationType_SafetyIoAbout_setRobotOrpeError, "CommunicationType_SafetyIoAbout_setRobotOrpeError      "},
    {CommunicationMateType::CommunicationType_SafetyIoAbout_clearSystemEmergencyStop, "CommunicationType_SafetyIoAbout_clearSystemEmergencyStop"},
    {CommunicationMateType::CommunicationType_SafetyIoAbout_clearReducedModeError, "CommunicationType_SafetyIoAbout_clearReducedModeError "},
    {CommunicationMateType::CommunicationType_SafetyIoAbout_robotSafetyguardResetSucc, "CommunicationType_SafetyIoAbout_robotSafetyguardResetSucc"},
    {CommunicationMateType::CommunicationType_SystemHalt, "CommunicationType_SystemHalt"},
    {CommunicationMateType::CommunicationType_OfflineTrackWaypointAppend, "CommunicationType_OfflineTrackWaypointAppend"},
    {CommunicationMateType::CommunicationType_OfflineTrackWaypointClear, "CommunicationType_OfflineTrackWaypointClear"},
    {CommunicationMateType::CommunicationType_OfflineTrackMoveStartup, "CommunicationType_OfflineTrackMoveStartup"},
    {CommunicationMateType::CommunicationType_OfflineTrackMoveStop, "CommunicationType_OfflineTrackMoveStop"},
    {CommunicationMateType::CommunicationType_EnterTcp2CanbusMode, "CommunicationType_EnterTcp2CanbusMode"},
    {CommunicationMateType::CommunicationType_LeaveTcp2CanbusMode, "CommunicationType_LeaveTcp2CanbusMode"},
    {CommunicationMateType::CommunicationType_SetRobotPosData2Canbus, "CommunicationType_SetRobotPosData2Canbus"},
    {CommunicationMateType::CommunicationType_StartupOfflineExcitTraj, "CommunicationType_StartupOfflineExcitTraj"},
    {CommunicationMateType::CommunicationType_GetDynIdentifyResults, "CommunicationType_GetDynIdentifyResults"},
    {CommunicationMateType::CommunicationType_RobotHandShake, "CommunicationType_RobotHandShake"},
    {CommunicationMateType::CommunicationType_GetToolAllIoStatus, "CommunicationType_GetToolAllIoStatus"},
    {CommunicationMateType::CommunicationType_UpdateRobotBoardFirmware, "CommunicationType_UpdateRobotBoardFirmware"},
    {CommunicationMateType::CommunicationType_FirmwareUpdateResult, "CommunicationType_FirmwareUpdateResult"},
    {CommunicationMateType::CommunicationType_GetRobotEthernetDeviceName, "CommunicationType_GetRobotEthernetDeviceName"},
    {CommunicationMateType::CommunicationType_RobotMoveFastStop, "CommunicationType_RobotMoveFastStop"},
    {CommunicationMateType::CommunicationType_RobotSetJointOffset, "CommunicationType_RobotSetJointOffset"},
    {CommunicationMateType::CommunicationType_getEnableJoint6Rot360Flag, "CommunicationType_getEnableJoint6Rot360Flag"},
    {CommunicationMateType::CommunicationType_RobotMoveControlType, "CommunicationType_RobotMoveControlType"},
    {CommunicationMateType::CommunicationType_RobotMoveControlType_SlowStop, "CommunicationType_RobotMoveControlType_SlowStop"},
    {CommunicationMateType::CommunicationType_RobotMoveControlType_FastStop, "CommunicationType_RobotMoveControlType_FastStop"},
    {CommunicationMateType::CommunicationType_RobotMoveControlType_Pause, "CommunicationType_RobotMoveControlType_Pause"},
    {CommunicationMateType::CommunicationType_RobotMoveControlType_Continue, "CommunicationType_RobotMoveControlType_Continue"},
    {CommunicationMateType::CommunicationType_setConveyorEncoderReset, "CommunicationType_setConveyorEncoderReset"},
    {CommunicationMateType::CommunicationType_setConveyorStartup, "CommunicationType_setConveyorStartup"},
    {CommunicationMateType::CommunicationType_setConveyorStop, "CommunicationType_setConveyorStop"},
    {CommunicationMateType::CommunicationType_setConveyorDir, "CommunicationType_setConveyorDir"},
    {CommunicationMateType::CommunicationType_setRobotCameraCalib, "CommunicationType_setRobotCameraCalib"},
    {CommunicationMateType::CommunicationType_setConveyorVelc, "CommunicationType_setConveyorVelc"},
    {CommunicationMateType::CommunicationType_setEncoderValPerMeter, "CommunicationType_setEncoderValPerMeter"},
    {CommunicationMateType::CommunicationType_setStartWindowUpstream, "CommunicationType_setStartWindowUpstream"},
    {CommunicationMateType::CommunicationType_setStartWindowDownstream, "CommunicationType_setStartWindowDownstream"},
    {CommunicationMateType::CommunicationType_setConveyorTrackDownstream, "CommunicationType_setConveyorTrackDownstream"},
    {CommunicationMateType::CommunicationType_enableConveyorTrack, "CommunicationType_enableConveyorTrack"},
    {CommunicationMateType::CommunicationType_getConveyorEncoderVal, "CommunicationType_getConveyorEncoderVal"},
    {CommunicationMateType::CommunicationType_appendObject2ConveyorTrackQueue, "CommunicationType_appendObject2ConveyorTrackQueue"},
    {CommunicationMateType::CommunicationType_setRobotConveyorTrackMaxVelc, "CommunicationType_setRobotConveyorTrackMaxVelc"},
    {CommunicationMateType::CommunicationType_setRobotConveyorTrackMaxAcc, "CommunicationType_setRobotConveyorTrackMaxAcc"},
    {CommunicationMateType::CommunicationType_setRobotConveyorSystemDelay, "CommunicationType_setRobotConveyorSystemDelay"},
    {CommunicationMateType::CommunicationType_setRobotTool, "CommunicationType_setRobotTool"},
    {CommunicationMateType::CommunicationType_setWeaveMoveParameters, "CommunicationType_setWeaveMoveParameters"},
    {CommunicationMateType::CommunicationType_setJointRangeOfMotion, "CommunicationType_setJointRangeOfMotion"},
    {CommunicationMateType::CommunicationType_setRobotRecognitionParam, "CommunicationType_setRobotRecognitionParam"},
    {CommunicationMateType::CommunicationType_getRobotRecognitionParam, "CommunicationType_getRobotRecognitionParam"},
    {CommunicationMateType::CommunicationType_getJointAngleFromController, "CommunicationType_getJointAngleFromController"},
    {CommunicationMateType::CommunicationType_communicationHeart, "CommunicationType_communicationHeart"},
    {CommunicationMateType::CommunicationType_setSeamTrackingParameters, "CommunicationType_setSeamTrackingParameters"},
    {CommunicationMateType::CommunicationType_getSeamTrackingParameters, "CommunicationType_getSeamTrackingParameters"},
};

}  // namespace

// The constructor is private, so this is the only way to reach a table. The returned pointer
// refers to a static object that lives until static destruction at program exit, and it must never
// be deleted. Construction, which copies the whole array into the map, happens inside the first
// call, so that call costs more than the later ones.
CommunicationMateType* CommunicationMateType::instance() {
    // A function-local static is initialised exactly once, even under concurrent first calls.
    static CommunicationMateType table;
    // Every call returns the same address, so a caller may keep the pointer instead of calling
    // again.
    return &table;
}

// Filling the map here, inside the static's initialisation, means no caller can obtain the pointer
// before every description is in place. A lookup made right after the first instance() therefore
// already sees the full table.
CommunicationMateType::CommunicationMateType() { initCommunicationCommandTypeDescMap(); }

// Rebuilds the map from the constant array. The order of rows in the array does not matter,
// because the map orders its entries by code value. Lookups therefore behave the same however the
// rows are arranged.
void CommunicationMateType::initCommunicationCommandTypeDescMap() {
    // Clearing first means a second run would rebuild the map rather than keep leftover entries.
    // On the one run from the constructor, the map is still empty here.
    m_commandDescMap.clear();
    // Each element is a pair of a code and a pointer to a string literal, taken apart with a
    // structured binding. The loop covers every row of the array, because the array's size is
    // fixed at compile time and is known to the range-for.
    for (const auto& [type, desc] : kCommandDescriptions) {
        // emplace leaves an existing key unchanged, so if a code appeared in two rows the first
        // row's text would be kept: rows {5, "A"} and {5, "B"} would leave "A". The literal is
        // copied into a std::string owned by the map. Any trailing blanks in a text are kept
        // exactly as written.
        m_commandDescMap.emplace(type, desc);
    }
}

// Returns a copy, so the caller may keep or change the text without touching the table. The lookup
// takes time logarithmic in the number of described codes.
std::string CommunicationMateType::getCommandDescByType(CommunicationCommandType type) const {
    // find is used because operator[] is not available on a const map and would insert an empty
    // entry for an unknown code. With find, a lookup never changes the table.
    auto it = m_commandDescMap.find(type);
    // Code 59 gives "CommunicationType_SetToolDigitalIOStatus". Code 120, which is declared but
    // has no row, gives "unknow", as does kNoCommandType (139), which lies outside the
    // enumeration's listed values. The fallback string is built afresh on each such call.
    return it == m_commandDescMap.end() ? std::string("unknow") : it->second;
}

}  // namespace verivovarov7::detail
