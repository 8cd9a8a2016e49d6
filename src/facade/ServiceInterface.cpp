#include "facade/ServiceInterface.h"

#include <cstring>

#include "core/ErrorInfoService.h"
#include "facade/TrackProgressMap.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"
#include "services/ForceControl.h"
#include "services/RobotConveyorTrack.h"
#include "services/RobotIoService.h"
#include "services/robotOtherService.h"

using namespace movri_robot_namespace;

RobotLogPrint* ServiceInterface::S_RobotLogPrintPtr = nullptr;

namespace {

// How many facade callbacks the current thread is inside. A registration made
// from inside one never waits: the running callback may be its own, and another
// thread's callback might itself be waiting for the slot this thread is running.
thread_local int t_callbackDepth = 0;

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
    return index < strnlen(text, size) ? text[index] : '\0';
}

// Controllers from revision x3x1 on keep a safety configuration.
bool revisionKeepsSafetyConfig(const RobotDevInfo& devInfo) {
    const char major = charAt(devInfo.revision, sizeof(devInfo.revision), 1);
    const char minor = charAt(devInfo.revision, sizeof(devInfo.revision), 3);
    return major > '3' || (major == '3' && minor > '0');
}

}  // namespace

bool robotSafetyConfigIsEqual(const RobotSafetyConfig& a, const RobotSafetyConfig& b) {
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

// ---- Lifecycle ----

ServiceInterface::ServiceInterface() {
    if (S_RobotLogPrintPtr == nullptr) {
        S_RobotLogPrintPtr = RobotLogPrint::createInstance();
    }
    m_robotControlServices = std::make_unique<RobotControlServices>();
    RobotControlServices* core = m_robotControlServices.get();
    m_robotMoveService = std::make_unique<RobotMoveService>(core);
    m_robotIoService = std::make_unique<RobotIoService>(core);
    m_robotConveyorTrack = std::make_unique<RobotConveyorTrack>(core);
    m_robotOtherService = std::make_unique<robotOtherService>(core);
    m_forceControl = std::make_unique<ForceControl>(core);

    core->robotServiceRegisterRealTimeJointStatusCallbackService(&realTimeJointStatusReceiver, this);
    core->robotServiceRegisterRealTimeRoadPointCallbackService(&realTimeRoadPointReceiver, this);
    core->robotServiceRegisterRobotEventInfoCallbackService(&robotEventReceiver, this);
    core->robotServiceRegisterRealTimeEndSpeedCallbackService(&realTimeEndSpeedReceiver, this);
    core->robotServiceRegisterMovepProgressNotifyCallbackService(&movepProgressReceiver, this);
}

ServiceInterface::~ServiceInterface() {
    // Close the connection first: joins the receive thread and ends blocking waits.
    m_robotControlServices->disconnectRobotServer();
    // Empty the slots; each waits for a callback still running on the event
    // thread, so no caller callback runs once this returns.
    storeCallback(m_jointStatusSlot, RealTimeJointStatusCallback(nullptr), nullptr);
    storeCallback(m_roadPointSlot, RealTimeRoadPointCallback(nullptr), nullptr);
    storeCallback(m_robotEventSlot, RobotEventCallback(nullptr), nullptr);
    storeCallback(m_endSpeedSlot, RealTimeEndSpeedCallback(nullptr), nullptr);
    storeCallback(m_movepProgressSlot, MovepProgressCallback(nullptr), nullptr);
    // The core joins its event thread, the last caller of the receivers, before
    // the slots go; the services hold only a pointer to it.
    m_robotControlServices.reset();
    m_forceControl.reset();
    m_robotOtherService.reset();
    m_robotConveyorTrack.reset();
    m_robotIoService.reset();
    m_robotMoveService.reset();
}

// ---- Callback slots ----

template <typename Fn>
void ServiceInterface::storeCallback(CallbackSlot<Fn>& slot, Fn callback, void* userData) {
    std::unique_lock<std::mutex> lock(slot.mutex);
    slot.callback = callback;
    slot.userData = userData;
    if (t_callbackDepth > 0 || !slot.running) {
        return;
    }
    // The next call already sees the new pair; wait for the call in progress.
    // No deadline: it ends when the caller's callback returns.
    const uint64_t inProgress = slot.invocations;
    slot.finished.wait(lock, [&] { return !slot.running || slot.invocations != inProgress; });
}

template <typename Fn, typename... Args>
void ServiceInterface::invokeCallback(CallbackSlot<Fn>& slot, Args... args) {
    std::unique_lock<std::mutex> lock(slot.mutex);
    const Fn callback = slot.callback;
    if (callback == nullptr) {
        return;
    }
    void* const userData = slot.userData;
    slot.running = true;
    ++slot.invocations;
    lock.unlock();

    ++t_callbackDepth;
    callback(args..., userData);
    --t_callbackDepth;

    lock.lock();
    slot.running = false;
    slot.finished.notify_all();
}

void ServiceInterface::realTimeJointStatusReceiver(const JointStatus* status, int count, void* facade) {
    auto* self = static_cast<ServiceInterface*>(facade);
    self->invokeCallback(self->m_jointStatusSlot, status, count);
}

void ServiceInterface::realTimeRoadPointReceiver(const wayPoint_S* waypoint, void* facade) {
    auto* self = static_cast<ServiceInterface*>(facade);
    self->invokeCallback(self->m_roadPointSlot, waypoint);
}

void ServiceInterface::robotEventReceiver(const RobotEventInfo* event, void* facade) {
    auto* self = static_cast<ServiceInterface*>(facade);
    // The callback gets a copy of its own that lives until it returns.
    const RobotEventInfo copy = *event;
    self->invokeCallback(self->m_robotEventSlot, &copy);
}

void ServiceInterface::realTimeEndSpeedReceiver(double speed, void* facade) {
    auto* self = static_cast<ServiceInterface*>(facade);
    self->invokeCallback(self->m_endSpeedSlot, speed);
}

void ServiceInterface::movepProgressReceiver(int step, void* facade) {
    auto* self = static_cast<ServiceInterface*>(facade);
    const int trackPointIndex = TrackProgressMap::shared().translateStep(step);
    self->invokeCallback(self->m_movepProgressSlot, trackPointIndex);
}

// ---- Login and push control ----

int ServiceInterface::robotServiceLogin(const char* host, int port, const char* userName, const char* password) {
    RobotType robotType{};
    RobotDhPara dhPara{};
    return robotServiceLogin(host, port, userName, password, robotType, dhPara);
}

int ServiceInterface::robotServiceLogin(const char* host, int port, const char* userName, const char* password,
                                        RobotType& robotType, RobotDhPara& dhPara) {
    if (host == nullptr || userName == nullptr || password == nullptr) {
        return RcBadParameter;
    }
    return m_robotControlServices->loginService(host, port, userName, password, robotType, dhPara);
}

int ServiceInterface::robotServiceLogout() { return m_robotControlServices->logoutService(); }

int ServiceInterface::robotServiceRobotHandShake(bool waitResult) {
    return m_robotControlServices->robotHandShakeService(waitResult);
}

int ServiceInterface::robotServiceGetConnectStatus(bool& connected) {
    connected = m_robotControlServices->getCurrentConnectStatus();
    return RcSuccess;
}

int ServiceInterface::robotServiceSetRealTimeJointStatusPush(bool enable) {
    return m_robotControlServices->setRealTimeJointStatusPush(enable);
}

int ServiceInterface::robotServiceSetRealTimeRoadPointPush(bool enable) {
    return m_robotControlServices->setRealTimeJointAnglePush(enable);
}

int ServiceInterface::robotServiceSetRealTimeEndSpeedPush(bool enable) {
    return m_robotControlServices->setRealTimeEndSpeedPush(enable);
}

int ServiceInterface::robotServiceRegisterRealTimeJointStatusCallback(RealTimeJointStatusCallback callback,
                                                                      void* userData) {
    robotServiceSetRealTimeJointStatusPush(callback != nullptr);
    storeCallback(m_jointStatusSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterRealTimeRoadPointCallback(RealTimeRoadPointCallback callback,
                                                                    void* userData) {
    robotServiceSetRealTimeRoadPointPush(callback != nullptr);
    storeCallback(m_roadPointSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterRealTimeEndSpeedCallback(RealTimeEndSpeedCallback callback,
                                                                   void* userData) {
    robotServiceSetRealTimeEndSpeedPush(callback != nullptr);
    storeCallback(m_endSpeedSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterRobotEventInfoCallback(RobotEventCallback callback, void* userData) {
    storeCallback(m_robotEventSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterMovepStepNumNotifyCallback(MovepProgressCallback callback,
                                                                     void* userData) {
    storeCallback(m_movepProgressSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterLogPrintCallback(LogPrintCallback callback, void* userData) {
    if (S_RobotLogPrintPtr != nullptr) {
        S_RobotLogPrintPtr->registerRobotLogPrintCallback(callback, userData);
    }
    return RcSuccess;
}

// ---- Record initialisers ----

void ServiceInterface::initPosDataType(Pos& pos) { RobotUtilService::initPosDataType(pos); }
void ServiceInterface::initOriDataType(Ori& ori) { RobotUtilService::initOriDataType(ori); }
void ServiceInterface::initMoveRelativeDataType(MoveRelative& relative) {
    RobotUtilService::initMoveRelativeDataType(relative);
}
void ServiceInterface::initWayPointDataType(wayPoint_S& waypoint) { RobotUtilService::initWayPointDataType(waypoint); }
void ServiceInterface::initToolInEndDescDataType(ToolInEndDesc& tool) {
    RobotUtilService::initToolInEndDescDataType(tool);
}
void ServiceInterface::initCoordCalibrateByJointAngleAndToolDataType(CoordCalibrateByJointAngleAndTool& frame) {
    RobotUtilService::initCoordCalibrateByJointAngleAndToolDataType(frame);
}
void ServiceInterface::initToolInertiaDataType(ToolInertia& inertia) {
    RobotUtilService::initToolInertiaDataType(inertia);
}
void ServiceInterface::initToolDynamicsParamDataType(ToolDynamicsParam& dynamics) {
    RobotUtilService::initToolDynamicsParamDataType(dynamics);
}

// ---- Control and status ----

int ServiceInterface::rootServiceRobotControl(RobotControlCommand command) {
    return m_robotControlServices->robotControlService(command);
}
int ServiceInterface::robotServicePowerControl(bool powerOn) {
    return m_robotControlServices->armPowerControlService(powerOn);
}
int ServiceInterface::robotServiceReleaseBrake() { return m_robotControlServices->rootReleaseBrake(); }

RobotTcpParam ServiceInterface::tcpParamOfTool(const ToolDynamicsParam& tool) {
    TcpParam load{};
    load.positionX = static_cast<float>(tool.positionX);
    load.positionY = static_cast<float>(tool.positionY);
    load.positionZ = static_cast<float>(tool.positionZ);
    load.payload = static_cast<float>(tool.payload);
    return RobotTcpParam{load, load};
}

int ServiceInterface::rootServiceRobotStartup(const ToolDynamicsParam& tool, unsigned char collisionClass,
                                              bool readPose, bool staticCollisionDetect, int maxAcc,
                                              ROBOT_SERVICE_STATE& state, bool block) {
    return m_robotControlServices->robotStartupService(tcpParamOfTool(tool), collisionClass, readPose,
                                                       staticCollisionDetect, maxAcc, state, block);
}

int ServiceInterface::robotServiceRobotShutdown(bool block) {
    return m_robotControlServices->robotShutdownService(block);
}
int ServiceInterface::getDynIdentifyResultsService(std::vector<int>& results) {
    return m_robotControlServices->getDynIdentifyResultsService(results);
}
int ServiceInterface::robotServiceGetRobotWorkMode(RobotWorkMode& mode) {
    return m_robotControlServices->getRobotWorkModeService(mode);
}
int ServiceInterface::robotServiceSetRobotWorkMode(RobotWorkMode mode) {
    return m_robotControlServices->setRobotWorkModeService(mode);
}
int ServiceInterface::robotServiceSetEnableForceTeachWhenProjectIsRunning(bool enable) {
    return m_robotControlServices->setEnableForceTeachWhenProjectIsRunning(enable);
}
int ServiceInterface::robotServiceGetRobotGravityComponent(RobotGravityComponent& gravity) {
    return m_robotControlServices->getRobotGravityComponent(gravity);
}
int ServiceInterface::robotServiceSetRobotCollisionClass(int collisionClass) {
    return m_robotControlServices->setRobotCollisionClassService(collisionClass);
}

int ServiceInterface::robotServiceGetRobotCollisionCurrentService(int& collisionClass) {
    RobotCollisionCurrent current{};
    const int result = m_robotControlServices->getRobotCollisionCurrentService(current);
    if (result == RcSuccess) {
        collisionClass = current.collisionClass;
    }
    return result;
}

int ServiceInterface::robotServiceGetRobotDevInfoService(RobotDevInfo& devInfo) {
    return m_robotControlServices->getRobotDevInfoService(devInfo);
}
int ServiceInterface::robotServiceCollisionRecover() { return m_robotControlServices->collisionRecover(); }
int ServiceInterface::robotServiceGetRobotCurrentState(RobotState& state) {
    return m_robotControlServices->getRobotCurrentStateService(state);
}
int ServiceInterface::robotServiceGetIsRealRobotExist(bool& exist) {
    return m_robotControlServices->getIsRealRobotExist(exist);
}
int ServiceInterface::robotServiceGetJoint6Rotate360EnableFlag(bool& enabled) {
    return m_robotControlServices->getJoint6Rotate360EnableFlag(enabled);
}
int ServiceInterface::robotServiceGetRobotJointStatus(JointStatus* jointStatus, int count) {
    return m_robotControlServices->getRobotJointStatus(jointStatus, count);
}
int ServiceInterface::robotServiceGetRobotDiagnosisInfo(RobotDiagnosis& diagnosis) {
    return m_robotControlServices->getRobotDiagnosisInfo(diagnosis);
}
int ServiceInterface::robotServiceGetJointAngleInfo(JointParam& joints) {
    return m_robotControlServices->getCurrentJointAngle(joints);
}
int ServiceInterface::robotServiceGetCorrectedWaypoint(wayPoint_S in, wayPoint_S& out) {
    return m_robotControlServices->getCorrectedWaypoint(in, out);
}
int ServiceInterface::robotServiceSetRobotAtOriginPose() {
    return m_robotControlServices->setRobotAtOriginPoseService();
}
int ServiceInterface::robotServiceSetRobotOrpePause(unsigned char value) {
    return m_robotControlServices->setRobotOrpePause(value);
}
int ServiceInterface::robotServiceSetRobotOrpeStop(unsigned char value) {
    return m_robotControlServices->setRobotOrpeStop(value);
}
int ServiceInterface::robotServiceSetRobotProjectStartup() { return m_robotControlServices->setRobotOrpeStop(0); }
int ServiceInterface::robotServiceSetRobotProjectStop() { return m_robotControlServices->setRobotOrpeStop(1); }
int ServiceInterface::robotServiceSetRobotOrpeError(unsigned char* data, int length) {
    return m_robotControlServices->setRobotOrpeError(data, length);
}
int ServiceInterface::robotServiceClearSystemEmergencyStop(unsigned char value) {
    return m_robotControlServices->clearSystemEmergencyStop(value);
}
int ServiceInterface::robotServiceClearReducedModeError(unsigned char value) {
    return m_robotControlServices->clearReducedModeError(value);
}
int ServiceInterface::robotServiceRobotSafetyguardResetSucc(unsigned char value) {
    return m_robotControlServices->robotSafetyguardResetSucc(value);
}
int ServiceInterface::robotServiceGetRobotSafetyConfig(RobotSafetyConfig& config) {
    return m_robotControlServices->getRobotSafetyConfig(config);
}

int ServiceInterface::robotServiceSetRobotSafetyConfig(const RobotSafetyConfig& config) {
    // A failed read leaves the zero-filled record, which older controllers also give.
    RobotDevInfo devInfo{};
    m_robotControlServices->getRobotDevInfoService(devInfo);
    if (!revisionKeepsSafetyConfig(devInfo)) {
        return RcSuccess;
    }
    const int result = m_robotControlServices->setRobotSafetyConfig(config);
    if (result != RcSuccess) {
        return result;
    }
    for (int attempt = 0; attempt < kSafetyConfigReadBackAttempts; ++attempt) {
        RobotSafetyConfig readBack{};
        if (m_robotControlServices->getRobotSafetyConfig(readBack) == RcSuccess &&
            robotSafetyConfigIsEqual(config, readBack)) {
            return RcSuccess;
        }
        std::this_thread::sleep_for(m_safetyReadBackPause);
    }
    return RcFailed;
}

int ServiceInterface::robotServiceGetOrpeSafetyStatus(OrpeSafetyStatus& status) {
    return m_robotControlServices->getOrpeSafetyStatus(status);
}
int ServiceInterface::robotServiceUpdateRobotBoardFirmware(update_board_firmware_cmd command, const void* data,
                                                           unsigned short length) {
    return m_robotControlServices->updateRobotBoardFirmwareService(command, data, length);
}
int ServiceInterface::robotServiceGetBoardFirmwareUpdateResultService(bool& succeeded) {
    return m_robotControlServices->getBoardFirmwareUpdateResultService(succeeded);
}
int ServiceInterface::robotServiceGetRobotEthernetDeviceName(std::string& name) {
    return m_robotControlServices->getRobotEthernetDeviceNameService(name);
}
int ServiceInterface::robotServiceGetServerVersionInfo(std::string& version) {
    return m_robotControlServices->getServerVersionInfoService(version);
}
int ServiceInterface::robotServiceSetRobotJointOffset(RobotJointOffset& offset) {
    return m_robotControlServices->setRobotJointOffsetService(offset);
}
int ServiceInterface::robotServiceGetJointCommonData(JointCommonData* jointData, int count) {
    return m_robotControlServices->getJointCommonData(jointData, count);
}
int ServiceInterface::robotServiceJointSaveDataFlash(int value) {
    return m_robotControlServices->jointSaveDataFlashService(value);
}
int ServiceInterface::robotServiceSetRobotMaxACC(int /*maxAcc*/) { return RcSuccess; }
int ServiceInterface::robotServiceGetMacCommunicationStatus(bool& status) {
    status = true;
    return RcSuccess;
}

int ServiceInterface::setJointParam(int kind, int joint, unsigned short value) {
    return m_robotControlServices->setJointParamService(kind, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_CurrentIP(int joint, unsigned short value) {
    return setJointParam(JointParamCurrentIP, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_CurrentII(int joint, unsigned short value) {
    return setJointParam(JointParamCurrentII, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_CurrentID(int joint, unsigned short value) {
    return setJointParam(JointParamCurrentID, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_SpeedP(int joint, unsigned short value) {
    return setJointParam(JointParamSpeedP, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_SpeedI(int joint, unsigned short value) {
    return setJointParam(JointParamSpeedI, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_SpeedD(int joint, unsigned short value) {
    return setJointParam(JointParamSpeedD, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_SpeedDS(int joint, unsigned short value) {
    return setJointParam(JointParamSpeedDS, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_PosP(int joint, unsigned short value) {
    return setJointParam(JointParamPosP, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_PosI(int joint, unsigned short value) {
    return setJointParam(JointParamPosI, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_PosD(int joint, unsigned short value) {
    return setJointParam(JointParamPosD, joint, value);
}
int ServiceInterface::robotServiceSetJointParam_PosDS(int joint, unsigned short value) {
    return setJointParam(JointParamPosDS, joint, value);
}

int ServiceInterface::robotServiceSetToolDynamicsParam(const ToolDynamicsParam& tool) {
    return m_robotControlServices->setTcpParamService(tcpParamOfTool(tool));
}

int ServiceInterface::robotServiceSetNoneToolDynamicsParam() {
    return robotServiceSetToolDynamicsParam(ToolDynamicsParam{});
}

int ServiceInterface::robotServiceGetToolDynamicsParam(ToolDynamicsParam& tool) {
    RobotTcpParam param{};
    const int result = m_robotControlServices->getTcpParamService(param);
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

int ServiceInterface::readOnlineInput(const char* inputName, bool flagOnFailure, bool& flag) {
    double value = 0;
    const int result = robotServiceGetBoardIOStatus(BoardControllerDI, inputName, value);
    flag = result == RcSuccess ? value > 0.5 : flagOnFailure;
    return result;
}

int ServiceInterface::robotServiceIsOnlineMode(bool& isOnline) { return readOnlineInput("CI00", false, isOnline); }
int ServiceInterface::robotServiceIsOnlineMasterMode(bool& isMaster) {
    return readOnlineInput("CI01", true, isMaster);
}

int ServiceInterface::robotServiceEnableForceControlPlan(bool enable) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return m_forceControl->EnableForceControlPlan(enable);
}

// ---- Errors ----

std::string ServiceInterface::getErrDescByCode(RobotErrorCode code) { return ErrorInfoService::getErrDescByCode(code); }
