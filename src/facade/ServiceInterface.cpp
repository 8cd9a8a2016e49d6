#include "facade/FacadeDebugOutput.h"
#include "facade/ServiceInterface.h"

#include <cstring>
#include <exception>
#include <thread>

#include "core/ErrorInfoService.h"
#include "facade/ServiceInterfaceImpl.h"
#include "facade/TrackProgressMap.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

RobotLogPrint* ServiceInterface::S_RobotLogPrintPtr = nullptr;

namespace {

// The facade callbacks the current thread is inside, innermost first. A
// registration made from inside one never waits: the running callback may be
// its own, and another thread's callback might itself be waiting for the slot
// this thread is running. A facade destroyed from inside one of its own
// callbacks finishes its destruction on another thread once the callback returns.
struct CallbackFrame {
    const void* impl;
    const CallbackFrame* outer;
};
thread_local const CallbackFrame* t_callbackFrames = nullptr;

bool insideCallbackOf(const void* impl) {
    for (const CallbackFrame* frame = t_callbackFrames; frame != nullptr; frame = frame->outer) {
        if (frame->impl == impl) {
            return true;
        }
    }
    return false;
}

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

// The controller's tool-load record: the same load for automatic and manual
// mode, narrowed to float (inertia is not sent).
RobotTcpParam tcpParamOfTool(const ToolDynamicsParam& tool) {
    TcpParam load{};
    load.positionX = static_cast<float>(tool.positionX);
    load.positionY = static_cast<float>(tool.positionY);
    load.positionZ = static_cast<float>(tool.positionZ);
    load.payload = static_cast<float>(tool.payload);
    return RobotTcpParam{load, load};
}

// An online-mode flag from a control-box input; `flagOnFailure` when it cannot be read.
int readOnlineInput(ServiceInterface& facade, const char* inputName, bool flagOnFailure, bool& flag) {
    double value = 0;
    const int result = facade.robotServiceGetBoardIOStatus(BoardControllerDI, inputName, value);
    flag = result == RcSuccess ? value > 0.5 : flagOnFailure;
    return result;
}

}  // namespace

bool verivovarov7::detail::robotSafetyConfigIsEqual(const RobotSafetyConfig& a, const RobotSafetyConfig& b) {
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

ServiceInterface::ServiceInterface() : m_impl(std::make_unique<Impl>()) {
    if (S_RobotLogPrintPtr == nullptr) {
        S_RobotLogPrintPtr = RobotLogPrint::createInstance();
    }
    Impl& impl = *m_impl;
    impl.m_robotControlServices = std::make_unique<RobotControlServices>();
    RobotControlServices* core = impl.m_robotControlServices.get();
    impl.m_robotMoveService = std::make_unique<RobotMoveService>(core);
    impl.m_robotIoService = std::make_unique<RobotIoService>(core);
    impl.m_robotConveyorTrack = std::make_unique<RobotConveyorTrack>(core);
    impl.m_robotOtherService = std::make_unique<robotOtherService>(core);
    impl.m_forceControl = std::make_unique<ForceControl>(core);
    impl.createReconnector();

    core->robotServiceRegisterRealTimeJointStatusCallbackService(&Impl::realTimeJointStatusReceiver, &impl);
    core->robotServiceRegisterRealTimeRoadPointCallbackService(&Impl::realTimeRoadPointReceiver, &impl);
    core->robotServiceRegisterRobotEventInfoCallbackService(&Impl::robotEventReceiver, &impl);
    core->robotServiceRegisterRealTimeEndSpeedCallbackService(&Impl::realTimeEndSpeedReceiver, &impl);
    core->robotServiceRegisterMovepProgressNotifyCallbackService(&Impl::movepProgressReceiver, &impl);
}

ServiceInterface::~ServiceInterface() {
    std::unique_ptr<Impl> impl = std::move(m_impl);
    RobotControlServices& core = *impl->m_robotControlServices;
    const bool ownCallback = insideCallbackOf(impl.get());
    // Inside any callback nothing waits for another robot's callback, which
    // might itself be waiting for this one.
    const auto waitUntil = t_callbackFrames != nullptr
                               ? std::chrono::steady_clock::now()
                               : std::chrono::steady_clock::now() + core.transportSettings().responseTimeout;
    // No reconnecting from now on; an attempt in progress gives up at once.
    impl->m_reconnector->stopBy(std::chrono::steady_clock::now());
    core.abandonConnection();
    // Then close the connection (never beside an attempt's own close):
    // requests and blocking waits on it end, and its running handler is
    // waited for, though never longer than a reply.
    bool idle = impl->m_reconnector->stopBy(waitUntil) && core.closeWithin(waitUntil);
    // No callback starts from now on; one running may still finish.
    impl->clearSlots();
    idle = idle && !ownCallback && impl->callbacksEndedBy(waitUntil);
    if (idle) {
        impl->release();
    } else {
        Impl::releaseWhenIdle(std::move(impl));
    }
}

void ServiceInterface::Impl::clearSlots() {
    clearSlot(m_jointStatusSlot);
    clearSlot(m_roadPointSlot);
    clearSlot(m_robotEventSlot);
    clearSlot(m_endSpeedSlot);
    clearSlot(m_movepProgressSlot);
}

bool ServiceInterface::Impl::callbacksEndedBy(std::chrono::steady_clock::time_point deadline) {
    return slotIdleBy(m_jointStatusSlot, deadline) && slotIdleBy(m_roadPointSlot, deadline) &&
           slotIdleBy(m_robotEventSlot, deadline) && slotIdleBy(m_endSpeedSlot, deadline) &&
           slotIdleBy(m_movepProgressSlot, deadline);
}

void ServiceInterface::Impl::release() {
    // Waits for a handler or callback still running; on the thread of
    // releaseWhenIdle that is what it is there for. An attempt that connected
    // after the close has closed again before its thread ends.
    m_reconnector->join();
    m_robotControlServices->disconnectRobotServer();
    Impl::storeCallback(m_jointStatusSlot, RealTimeJointStatusCallback(nullptr), nullptr);
    Impl::storeCallback(m_roadPointSlot, RealTimeRoadPointCallback(nullptr), nullptr);
    Impl::storeCallback(m_robotEventSlot, RobotEventCallback(nullptr), nullptr);
    Impl::storeCallback(m_endSpeedSlot, RealTimeEndSpeedCallback(nullptr), nullptr);
    Impl::storeCallback(m_movepProgressSlot, MovepProgressCallback(nullptr), nullptr);
    // The core joins its event thread, the last caller of the receivers, before
    // the slots go; the services hold only a pointer to it.
    m_robotControlServices.reset();
    m_reconnector.reset();
    m_forceControl.reset();
    m_robotOtherService.reset();
    m_robotConveyorTrack.reset();
    m_robotIoService.reset();
    m_robotMoveService.reset();
}

void ServiceInterface::Impl::releaseWhenIdle(std::unique_ptr<Impl> impl) {
    // The connection is closed and no callback starts any more; what still runs
    // (the callback that destroyed the facade, or one that does not return) is
    // waited for here, so that neither the caller nor the process's exit waits.
    Impl* owned = impl.release();
    try {
        std::thread([owned] {
            std::unique_ptr<Impl> finishing(owned);
            finishing->release();
        }).detach();
    } catch (const std::exception& error) {
        // Freeing it under a running callback would be worse than keeping it.
        robotLog(RobotLogError, "sdk log: A robot cannot be released while its callback runs (%s); it is kept.",
                 error.what());
    }
}

RobotControlServices& ServiceInterface::controlServicesForTesting() {
    return *m_impl->m_robotControlServices;
}

void ServiceInterface::setSafetyConfigReadBackPauseForTesting(std::chrono::milliseconds pause) {
    m_impl->m_safetyReadBackPause = pause;
}

// ---- Callback slots ----

template <typename Fn>
void ServiceInterface::Impl::storeCallback(CallbackSlot<Fn>& slot, Fn callback, void* userData) {
    std::unique_lock<std::mutex> lock(slot.mutex);
    slot.callback = callback;
    slot.userData = userData;
    if (t_callbackFrames != nullptr || !slot.running) {
        return;
    }
    // The next call already sees the new pair; wait for the call in progress.
    // No deadline: it ends when the caller's callback returns.
    const uint64_t inProgress = slot.invocations;
    slot.finished.wait(lock, [&] { return !slot.running || slot.invocations != inProgress; });
}

template <typename Fn>
void ServiceInterface::Impl::clearSlot(CallbackSlot<Fn>& slot) {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.callback = nullptr;
    slot.userData = nullptr;
}

template <typename Fn>
bool ServiceInterface::Impl::slotIdleBy(CallbackSlot<Fn>& slot, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(slot.mutex);
    return slot.finished.wait_until(lock, deadline, [&] { return !slot.running; });
}

template <typename Fn, typename... Args>
void ServiceInterface::Impl::invokeCallback(CallbackSlot<Fn>& slot, Args... args) {
    std::unique_lock<std::mutex> lock(slot.mutex);
    const Fn callback = slot.callback;
    if (callback == nullptr) {
        return;
    }
    void* const userData = slot.userData;
    slot.running = true;
    ++slot.invocations;
    lock.unlock();

    // Ends the call's marks also when the callback throws (the connection then ends).
    struct Running {
        CallbackSlot<Fn>& slot;
        std::unique_lock<std::mutex>& lock;
        CallbackFrame frame;
        ~Running() {
            t_callbackFrames = frame.outer;
            lock.lock();
            slot.running = false;
            slot.finished.notify_all();
        }
    } running{slot, lock, {this, t_callbackFrames}};
    t_callbackFrames = &running.frame;
    callback(args..., userData);
}

void ServiceInterface::Impl::realTimeJointStatusReceiver(const JointStatus* status, int count, void* impl) {
    auto* self = static_cast<Impl*>(impl);
    self->invokeCallback(self->m_jointStatusSlot, status, count);
}

void ServiceInterface::Impl::realTimeRoadPointReceiver(const wayPoint_S* waypoint, void* impl) {
    auto* self = static_cast<Impl*>(impl);
    self->invokeCallback(self->m_roadPointSlot, waypoint);
}

void ServiceInterface::Impl::robotEventReceiver(const RobotEventInfo* event, void* impl) {
    auto* self = static_cast<Impl*>(impl);
    // The callback gets a copy of its own that lives until it returns.
    const RobotEventInfo copy = *event;
    if (copy.eventType == RobotEventSocketDisconnected) {
        self->m_reconnector->connectionLost();
    }
    self->invokeCallback(self->m_robotEventSlot, &copy);
}

void ServiceInterface::Impl::realTimeEndSpeedReceiver(double speed, void* impl) {
    auto* self = static_cast<Impl*>(impl);
    self->invokeCallback(self->m_endSpeedSlot, speed);
}

void ServiceInterface::Impl::movepProgressReceiver(int step, void* impl) {
    auto* self = static_cast<Impl*>(impl);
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
    Impl& impl = *m_impl;
    if (!impl.endReconnecting(t_callbackFrames != nullptr)) {
        return RcFailed;  // from a callback, while an attempt still ends
    }
    impl.startEnvironmentRecording(host, port);
    const int result = impl.m_robotControlServices->loginService(host, port, userName, password, robotType, dhPara);
    if (result == RcSuccess) {
        {
            std::lock_guard<std::mutex> lock(impl.m_sessionMutex);
            impl.m_session = Impl::SessionMemory{host, port, userName, password, false, false};
        }
        impl.m_reconnector->arm();
    }
    return result;
}

int ServiceInterface::robotServiceLogout() {
    if (!m_impl->endReconnecting(t_callbackFrames != nullptr)) {
        return RcSuccess;  // the attempt still ending closes what it opened
    }
    if (t_callbackFrames != nullptr) {
        // From a callback: no wait for a handler of this robot, which may be a
        // callback waiting for this one.
        m_impl->m_robotControlServices->closeWithin(std::chrono::steady_clock::now());
        m_impl->stopEnvironmentRecording();
        return RcSuccess;
    }
    const int result = m_impl->m_robotControlServices->logoutService();
    m_impl->stopEnvironmentRecording();
    return result;
}

int ServiceInterface::robotServiceRobotHandShake(bool waitResult) {
    const int result = m_impl->m_robotControlServices->robotHandShakeService(waitResult);
    if (result == RcSuccess) {
        std::lock_guard<std::mutex> lock(m_impl->m_sessionMutex);
        m_impl->m_session.handshakeDone = true;
        m_impl->m_session.handshakeWaited = waitResult;
    }
    return result;
}

int ServiceInterface::robotServiceGetConnectStatus(bool& connected) {
    connected = m_impl->m_robotControlServices->getCurrentConnectStatus();
    return RcSuccess;
}

int ServiceInterface::robotServiceSetRealTimeJointStatusPush(bool enable) {
    m_impl->m_pushOn[Impl::PushJointStatus].store(enable);
    return m_impl->m_robotControlServices->setRealTimeJointStatusPush(enable);
}

int ServiceInterface::robotServiceSetRealTimeRoadPointPush(bool enable) {
    m_impl->m_pushOn[Impl::PushRoadPoint].store(enable);
    return m_impl->m_robotControlServices->setRealTimeJointAnglePush(enable);
}

int ServiceInterface::robotServiceSetRealTimeEndSpeedPush(bool enable) {
    m_impl->m_pushOn[Impl::PushEndSpeed].store(enable);
    return m_impl->m_robotControlServices->setRealTimeEndSpeedPush(enable);
}

int ServiceInterface::robotServiceRegisterRealTimeJointStatusCallback(RealTimeJointStatusCallback callback,
                                                                      void* userData) {
    robotServiceSetRealTimeJointStatusPush(callback != nullptr);
    Impl::storeCallback(m_impl->m_jointStatusSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterRealTimeRoadPointCallback(RealTimeRoadPointCallback callback,
                                                                    void* userData) {
    robotServiceSetRealTimeRoadPointPush(callback != nullptr);
    Impl::storeCallback(m_impl->m_roadPointSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterRealTimeEndSpeedCallback(RealTimeEndSpeedCallback callback,
                                                                   void* userData) {
    robotServiceSetRealTimeEndSpeedPush(callback != nullptr);
    Impl::storeCallback(m_impl->m_endSpeedSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterRobotEventInfoCallback(RobotEventCallback callback, void* userData) {
    Impl::storeCallback(m_impl->m_robotEventSlot, callback, userData);
    return RcSuccess;
}

int ServiceInterface::robotServiceRegisterMovepStepNumNotifyCallback(MovepProgressCallback callback,
                                                                     void* userData) {
    Impl::storeCallback(m_impl->m_movepProgressSlot, callback, userData);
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
    return m_impl->m_robotControlServices->robotControlService(command);
}
int ServiceInterface::robotServicePowerControl(bool powerOn) {
    return m_impl->m_robotControlServices->armPowerControlService(powerOn);
}
int ServiceInterface::robotServiceReleaseBrake() {
    return m_impl->m_robotControlServices->rootReleaseBrake();
}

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

int ServiceInterface::robotServiceSetRobotSafetyConfig(const RobotSafetyConfig& config) {
    // A failed read leaves the zero-filled record, which older controllers also give.
    RobotDevInfo devInfo{};
    m_impl->m_robotControlServices->getRobotDevInfoService(devInfo);
    if (!revisionKeepsSafetyConfig(devInfo)) {
        return RcSuccess;
    }
    const int result = m_impl->m_robotControlServices->setRobotSafetyConfig(config);
    if (result != RcSuccess) {
        return result;
    }
    for (int attempt = 0; attempt < kSafetyConfigReadBackAttempts; ++attempt) {
        RobotSafetyConfig readBack{};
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

int ServiceInterface::robotServiceSetNoneToolDynamicsParam() {
    return robotServiceSetToolDynamicsParam(ToolDynamicsParam{});
}

int ServiceInterface::robotServiceGetToolDynamicsParam(ToolDynamicsParam& tool) {
    RobotTcpParam param{};
    const int result = m_impl->m_robotControlServices->getTcpParamService(param);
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
    return readOnlineInput(*this, "CI00", false, isOnline);
}
int ServiceInterface::robotServiceIsOnlineMasterMode(bool& isMaster) {
    return readOnlineInput(*this, "CI01", true, isMaster);
}

int ServiceInterface::robotServiceEnableForceControlPlan(bool enable) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return m_impl->m_forceControl->EnableForceControlPlan(enable);
}

// ---- Errors ----

std::string ServiceInterface::getErrDescByCode(RobotErrorCode code) { return ErrorInfoService::getErrDescByCode(code); }

void ServiceInterface::robotServiceSetDebugOutput(bool enable) { FacadeDebugOutput::setEnabled(enable); }

std::string ServiceInterface::robotServiceGetLastRefusalText() const {
    return m_impl->m_robotControlServices->lastRefusalText();
}
