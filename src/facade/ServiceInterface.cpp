#include "facade/ServiceInterfaceInternal.h"

#include <cstring>
#include <exception>
#include <thread>

#include "core/ErrorInfoService.h"
#include "facade/FacadeDebugOutput.h"
#include "facade/ServiceInterfaceImpl.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

RobotLogPrint* ServiceInterface::S_RobotLogPrintPtr = nullptr;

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
    const bool ownCallback = Impl::insideCallbackOf(impl.get());
    // Inside any callback nothing waits for another robot's callback, which
    // might itself be waiting for this one.
    const auto waitUntil = Impl::insideAnyCallback()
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


void ServiceInterface::Impl::release() {
    // Waits for a handler or callback still running; on the thread of
    // releaseWhenIdle that is what it is there for. An attempt that connected
    // after the close has closed again before its thread ends.
    m_reconnector->join();
    m_robotControlServices->disconnectRobotServer();
    resetSlots();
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
    if (!impl.endReconnecting(Impl::insideAnyCallback())) {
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
    if (!m_impl->endReconnecting(Impl::insideAnyCallback())) {
        return RcSuccess;  // the attempt still ending closes what it opened
    }
    if (Impl::insideAnyCallback()) {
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

// ---- Errors ----

std::string ServiceInterface::getErrDescByCode(RobotErrorCode code) { return ErrorInfoService::getErrDescByCode(code); }

void ServiceInterface::robotServiceSetDebugOutput(bool enable) { FacadeDebugOutput::setEnabled(enable); }

std::string ServiceInterface::robotServiceGetLastRefusalText() const {
    return m_impl->m_robotControlServices->lastRefusalText();
}
