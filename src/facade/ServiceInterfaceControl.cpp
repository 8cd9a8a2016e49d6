// The facade's control and status calls: power, brakes, start-up, modes,
// safety configuration, joint parameters, diagnosis and firmware.

#include "facade/ServiceInterfaceInternal.h"

#include <cstring>
#include <thread>

#include "facade/ServiceInterfaceImpl.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace {

// The integers are passed unchanged as the kind argument of setJointParamService, and each
// robotServiceSetJointParam_* wrapper below picks exactly one of them.
enum JointParamKind {
    JointParamCurrentIP = 0,
    JointParamCurrentII = 1,
    JointParamCurrentID = 2,
    JointParamSpeedP = 3,
    JointParamSpeedI = 4,
    JointParamSpeedD = 5,
    JointParamSpeedDS = 6,
    JointParamPosP = 7,
    JointParamPosI = 8,
    JointParamPosD = 9,
    JointParamPosDS = 10,
};

// The character at `index` of a text of at most `size` bytes, or NUL past its end.
char charAt(const char* text, size_t size, size_t index) {
    // strnlen stops at `size`, so a revision array that fills its whole buffer with no NUL is
    // still read in bounds; for "ab" in an 8-byte array, index 3 gives NUL because the length is
    // 2.
    return index < strnlen(text, size) ? text[index] : '\0';
}

// Controllers from revision x3x1 on keep a safety configuration.
bool revisionKeepsSafetyConfig(const RobotDevInfo& devInfo) {
    // Only the characters at positions 1 and 3 of the revision text are compared, as characters
    // and not as parsed numbers.
    const char major = charAt(devInfo.revision, sizeof(devInfo.revision), 1);
    const char minor = charAt(devInfo.revision, sizeof(devInfo.revision), 3);
    // For a revision "a3b1" major is '3' and minor '1', so the configuration is kept; for "a3b0"
    // it is not; a zero-filled record gives NUL for both, which compares below '3' and yields
    // false.
    return major > '3' || (major == '3' && minor > '0');
}

// The controller's tool-load record: the same load for automatic and manual
// mode, narrowed to float (inertia is not sent).
RobotTcpParam tcpParamOfTool(const ToolDynamicsParam& tool) {
    // Value-initialised so any field of TcpParam not set below is zero in both copies.
    TcpParam load{};
    load.positionX = static_cast<float>(tool.positionX);
    load.positionY = static_cast<float>(tool.positionY);
    load.positionZ = static_cast<float>(tool.positionZ);
    load.payload = static_cast<float>(tool.payload);
    // The same record fills both the automatic and the manual slot, so one setter call changes the
    // load for both modes.
    return RobotTcpParam{load, load};
}

// An online-mode flag from a control-box input; `flagOnFailure` when it cannot be read.
int readOnlineInput(ServiceInterface& facade, const char* inputName, bool flagOnFailure, bool& flag) {
    // Zero-initialised so a failed read that leaves `value` untouched still compares below the
    // threshold.
    double value = 0;
    const int result = facade.robotServiceGetBoardIOStatus(BoardControllerDI, inputName, value);
    // The input counts as set above 0.5; on failure the flag takes the caller's default while the
    // error code is still returned, so a caller can use the flag and also see that it was not
    // read.
    flag = result == RcSuccess ? value > 0.5 : flagOnFailure;
    return result;
}

}  // namespace

// Compares the six reduced joint speeds and then the scalar limits and configs with exact ==, so
// any difference in a single field makes the configurations unequal.
bool verivovarov7::detail::robotSafetyConfigIsEqual(const RobotSafetyConfig& a, const RobotSafetyConfig& b) {
    // Exactly six joints are compared; the arrays are indexed 0 to 5.
    for (int joint = 0; joint < 6; ++joint) {
        if (a.robotReducedConfigJointSpeed[joint] != b.robotReducedConfigJointSpeed[joint]) {
            return false;
        }
    }
    return a.robotReducedConfigTcpSpeed == b.robotReducedConfigTcpSpeed &&
           a.robotReducedConfigTcpForce == b.robotReducedConfigTcpForce &&
           a.robotReducedConfigMomentum == b.robotReducedConfigMomentum &&
           a.robotReducedConfigPower == b.robotReducedConfigPower &&
           a.robotSafeguradResetConfig == b.robotSafeguradResetConfig &&
           a.robotOperationalModeConfig == b.robotOperationalModeConfig;
}

// ---- Control and status ----

int ServiceInterface::rootServiceRobotControl(RobotControlCommand command) {
    // From here on most facade calls forward their arguments to the control services and return
    // their code unchanged.
    return m_impl->m_robotControlServices->robotControlService(command);
}
int ServiceInterface::robotServicePowerControl(bool powerOn) {
    return m_impl->m_robotControlServices->armPowerControlService(powerOn);
}
int ServiceInterface::robotServiceReleaseBrake() {
    return m_impl->m_robotControlServices->rootReleaseBrake();
}

// Only the tool's position and payload reach the controller, narrowed to float; its inertia is
// dropped by tcpParamOfTool.
int ServiceInterface::rootServiceRobotStartup(const ToolDynamicsParam& tool, unsigned char collisionClass,
                                              bool readPose, bool staticCollisionDetect, int maxAcc,
                                              ROBOT_SERVICE_STATE& state, bool block) {
    return m_impl->m_robotControlServices->robotStartupService(tcpParamOfTool(tool), collisionClass, readPose,
                                                               staticCollisionDetect, maxAcc, state, block);
}

int ServiceInterface::robotServiceRobotShutdown(bool block) {
    return m_impl->m_robotControlServices->robotShutdownService(block);
}
int ServiceInterface::getDynIdentifyResultsService(std::vector<int>& results) {
    return m_impl->m_robotControlServices->getDynIdentifyResultsService(results);
}
int ServiceInterface::robotServiceGetRobotWorkMode(RobotWorkMode& mode) {
    return m_impl->m_robotControlServices->getRobotWorkModeService(mode);
}
int ServiceInterface::robotServiceSetRobotWorkMode(RobotWorkMode mode) {
    return m_impl->m_robotControlServices->setRobotWorkModeService(mode);
}
int ServiceInterface::robotServiceSetEnableForceTeachWhenProjectIsRunning(bool enable) {
    return m_impl->m_robotControlServices->setEnableForceTeachWhenProjectIsRunning(enable);
}
int ServiceInterface::robotServiceGetRobotGravityComponent(RobotGravityComponent& gravity) {
    return m_impl->m_robotControlServices->getRobotGravityComponent(gravity);
}
int ServiceInterface::robotServiceSetRobotCollisionClass(int collisionClass) {
    return m_impl->m_robotControlServices->setRobotCollisionClassService(collisionClass);
}

int ServiceInterface::robotServiceGetRobotCollisionCurrentService(int& collisionClass) {
    // The out parameter is written only on success, so on failure `collisionClass` keeps the
    // caller's value.
    RobotCollisionCurrent current{};
    const int result = m_impl->m_robotControlServices->getRobotCollisionCurrentService(current);
    if (result == RcSuccess) {
        collisionClass = current.collisionClass;
    }
    return result;
}

int ServiceInterface::robotServiceGetRobotDevInfoService(RobotDevInfo& devInfo) {
    return m_impl->m_robotControlServices->getRobotDevInfoService(devInfo);
}
int ServiceInterface::robotServiceCollisionRecover() {
    return m_impl->m_robotControlServices->collisionRecover();
}
int ServiceInterface::robotServiceGetRobotCurrentState(RobotState& state) {
    return m_impl->m_robotControlServices->getRobotCurrentStateService(state);
}
int ServiceInterface::robotServiceGetIsRealRobotExist(bool& exist) {
    return m_impl->m_robotControlServices->getIsRealRobotExist(exist);
}
int ServiceInterface::robotServiceGetJoint6Rotate360EnableFlag(bool& enabled) {
    return m_impl->m_robotControlServices->getJoint6Rotate360EnableFlag(enabled);
}
int ServiceInterface::robotServiceGetRobotJointStatus(JointStatus* jointStatus, int count) {
    return m_impl->m_robotControlServices->getRobotJointStatus(jointStatus, count);
}
int ServiceInterface::robotServiceGetRobotDiagnosisInfo(RobotDiagnosis& diagnosis) {
    return m_impl->m_robotControlServices->getRobotDiagnosisInfo(diagnosis);
}
int ServiceInterface::robotServiceGetJointAngleInfo(JointParam& joints) {
    return m_impl->m_robotControlServices->getCurrentJointAngle(joints);
}
int ServiceInterface::robotServiceGetCorrectedWaypoint(wayPoint_S in, wayPoint_S& out) {
    return m_impl->m_robotControlServices->getCorrectedWaypoint(in, out);
}
int ServiceInterface::robotServiceSetRobotAtOriginPose() {
    return m_impl->m_robotControlServices->setRobotAtOriginPoseService();
}
int ServiceInterface::robotServiceSetRobotOrpePause(unsigned char value) {
    return m_impl->m_robotControlServices->setRobotOrpePause(value);
}
int ServiceInterface::robotServiceSetRobotOrpeStop(unsigned char value) {
    return m_impl->m_robotControlServices->setRobotOrpeStop(value);
}
// Project start-up and stop are the stop flag set to 0 and 1 through setRobotOrpeStop, not
// separate controller requests.
int ServiceInterface::robotServiceSetRobotProjectStartup() {
    return m_impl->m_robotControlServices->setRobotOrpeStop(0);
}
int ServiceInterface::robotServiceSetRobotProjectStop() {
    return m_impl->m_robotControlServices->setRobotOrpeStop(1);
}
int ServiceInterface::robotServiceSetRobotOrpeError(unsigned char* data, int length) {
    return m_impl->m_robotControlServices->setRobotOrpeError(data, length);
}
int ServiceInterface::robotServiceClearSystemEmergencyStop(unsigned char value) {
    return m_impl->m_robotControlServices->clearSystemEmergencyStop(value);
}
int ServiceInterface::robotServiceClearReducedModeError(unsigned char value) {
    return m_impl->m_robotControlServices->clearReducedModeError(value);
}
int ServiceInterface::robotServiceRobotSafetyguardResetSucc(unsigned char value) {
    return m_impl->m_robotControlServices->robotSafetyguardResetSucc(value);
}
int ServiceInterface::robotServiceGetRobotSafetyConfig(RobotSafetyConfig& config) {
    return m_impl->m_robotControlServices->getRobotSafetyConfig(config);
}

// Setting is skipped for controllers whose revision does not keep a safety configuration; such a
// call reports success with nothing sent.
int ServiceInterface::robotServiceSetRobotSafetyConfig(const RobotSafetyConfig& config) {
    // A failed read leaves the zero-filled record, which older controllers also give.
    RobotDevInfo devInfo{};
    // The result of the read is ignored on purpose; only the revision characters decide.
    m_impl->m_robotControlServices->getRobotDevInfoService(devInfo);
    if (!revisionKeepsSafetyConfig(devInfo)) {
        return RcSuccess;
    }
    const int result = m_impl->m_robotControlServices->setRobotSafetyConfig(config);
    if (result != RcSuccess) {
        return result;
    }
    // After a successful write the configuration is read back until it matches what was sent. With
    // N attempts there are up to N reads and N pauses, because a pause also follows the last
    // failed read before RcFailed is returned.
    for (int attempt = 0; attempt < kSafetyConfigReadBackAttempts; ++attempt) {
        RobotSafetyConfig readBack{};
        // A failed read and a mismatching read both count as a failed attempt; neither ends the
        // loop early.
        if (m_impl->m_robotControlServices->getRobotSafetyConfig(readBack) == RcSuccess &&
            robotSafetyConfigIsEqual(config, readBack)) {
            return RcSuccess;
        }
        std::this_thread::sleep_for(m_impl->m_safetyReadBackPause);
    }
    return RcFailed;
}

int ServiceInterface::robotServiceGetOrpeSafetyStatus(OrpeSafetyStatus& status) {
    return m_impl->m_robotControlServices->getOrpeSafetyStatus(status);
}
int ServiceInterface::robotServiceUpdateRobotBoardFirmware(update_board_firmware_cmd command, const void* data,
                                                           unsigned short length) {
    return m_impl->m_robotControlServices->updateRobotBoardFirmwareService(command, data, length);
}
int ServiceInterface::robotServiceGetBoardFirmwareUpdateResultService(bool& succeeded) {
    return m_impl->m_robotControlServices->getBoardFirmwareUpdateResultService(succeeded);
}
int ServiceInterface::robotServiceGetRobotEthernetDeviceName(std::string& name) {
    return m_impl->m_robotControlServices->getRobotEthernetDeviceNameService(name);
}
int ServiceInterface::robotServiceGetServerVersionInfo(std::string& version) {
    return m_impl->m_robotControlServices->getServerVersionInfoService(version);
}
int ServiceInterface::robotServiceSetRobotJointOffset(RobotJointOffset& offset) {
    return m_impl->m_robotControlServices->setRobotJointOffsetService(offset);
}
int ServiceInterface::robotServiceGetJointCommonData(JointCommonData* jointData, int count) {
    return m_impl->m_robotControlServices->getJointCommonData(jointData, count);
}
int ServiceInterface::robotServiceJointSaveDataFlash(int value) {
    return m_impl->m_robotControlServices->jointSaveDataFlashService(value);
}
int ServiceInterface::robotServiceSetRobotMaxACC(int /*maxAcc*/) { return RcSuccess; }
int ServiceInterface::robotServiceGetMacCommunicationStatus(bool& status) {
    status = true;
    return RcSuccess;
}

// Shared by the eleven joint-parameter setters; `kind` is one of the JointParamKind values.
int ServiceInterface::Impl::setJointParam(int kind, int joint, unsigned short value) {
    return m_robotControlServices->setJointParamService(kind, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_CurrentIP(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamCurrentIP, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_CurrentII(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamCurrentII, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_CurrentID(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamCurrentID, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_SpeedP(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamSpeedP, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_SpeedI(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamSpeedI, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_SpeedD(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamSpeedD, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_SpeedDS(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamSpeedDS, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_PosP(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamPosP, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_PosI(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamPosI, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_PosD(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamPosD, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_PosDS(int joint, unsigned short value) {
    return m_impl->setJointParam(JointParamPosDS, joint, value);
}

int ServiceInterface::robotServiceSetToolDynamicsParam(const ToolDynamicsParam& tool) {
    return m_impl->m_robotControlServices->setTcpParamService(tcpParamOfTool(tool));
}

// A value-initialised ToolDynamicsParam sends a zero position and a zero payload.
int ServiceInterface::robotServiceSetNoneToolDynamicsParam() {
    return robotServiceSetToolDynamicsParam(ToolDynamicsParam{});
}

// Only the automatic-mode copy is read back, and the inertia comes back zeroed, so a set followed
// by a get returns the float-narrowed position and payload with no inertia.
int ServiceInterface::robotServiceGetToolDynamicsParam(ToolDynamicsParam& tool) {
    RobotTcpParam param{};
    const int result = m_impl->m_robotControlServices->getTcpParamService(param);
    // On failure `tool` is left untouched.
    if (result != RcSuccess) {
        return result;
    }
    tool.positionX = param.paramAutorun.positionX;
    tool.positionY = param.paramAutorun.positionY;
    tool.positionZ = param.paramAutorun.positionZ;
    tool.payload = param.paramAutorun.payload;
    tool.toolInertia = ToolInertia{};
    return RcSuccess;
}

int ServiceInterface::robotServiceIsOnlineMode(bool& isOnline) {
    // Online mode is read from input "CI00" and taken as off when the input cannot be read.
    return readOnlineInput(*this, "CI00", false, isOnline);
}
int ServiceInterface::robotServiceIsOnlineMasterMode(bool& isMaster) {
    // Master mode is read from input "CI01" and taken as on when the input cannot be read.
    return readOnlineInput(*this, "CI01", true, isMaster);
}

int ServiceInterface::robotServiceEnableForceControlPlan(bool enable) {
    // Blocks the calling thread for one second before the request is passed on.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return m_impl->m_forceControl->EnableForceControlPlan(enable);
}
