// Reconnecting a robot whose connection was lost.

#include <string>

#include "facade/ServiceInterfaceInternal.h"
#include "facade/ServiceInterfaceImpl.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

// Maps a push kind to the core setter that turns it on: joint status, joint angle for road points,
// and end speed for any other kind. The result is the core's status.
int ServiceInterface::Impl::switchPushOn(int kind) {
    RobotControlServices& core = *m_robotControlServices;
    switch (kind) {
        case PushJointStatus:
            return core.setRealTimeJointStatusPush(true);
        case PushRoadPoint:
            return core.setRealTimeJointAnglePush(true);
        default:
            return core.setRealTimeEndSpeedPush(true);
    }
}

// The reconnector sees only these three hooks: attempt runs reconnectOnce, connected asks the
// core, and report turns each attempt into an event. Every hook captures this, so the reconnector
// must not outlive the Impl.
void ServiceInterface::Impl::createReconnector() {
    RobotReconnector::Hooks hooks;
    hooks.attempt = [this](const std::atomic<bool>& aborted) { return reconnectOnce(aborted); };
    hooks.connected = [this] { return m_robotControlServices->getCurrentConnectStatus(); };
    hooks.report = [this](const ReconnectAttempt& attempt) { reportReconnectAttempt(attempt); };
    m_reconnector = std::make_unique<RobotReconnector>(std::move(hooks));
}

int ServiceInterface::Impl::reconnectOnce(const std::atomic<bool>& aborted) {
    SessionMemory session;
    {
        // Copies the session under the lock, so the attempt works on one consistent snapshot even
        // while m_session changes.
        std::lock_guard<std::mutex> lock(m_sessionMutex);
        session = m_session;
    }
    RobotControlServices& core = *m_robotControlServices;
    // An abort seen before log-in skips the log-in entirely.
    if (aborted.load()) {
        return RcSocketDisconnected;
    }
    RobotType type{};
    RobotDhPara dhPara{};
    int result = core.loginService(session.host, session.port, session.userName, session.password, type, dhPara);
    // Turns the pushes back on in index order, but only those flagged on; it stops at the first
    // failure or abort.
    for (int kind = 0; kind < PushKindCount && result == RcSuccess; ++kind) {
        if (aborted.load()) {
            result = RcSocketDisconnected;
        } else if (m_pushOn[kind].load()) {
            result = switchPushOn(kind);
        }
    }
    // The handshake is redone only if the lost session had done one, and it uses the session's
    // stored wait flag.
    if (result == RcSuccess && session.handshakeDone) {
        result = aborted.load() ? RcSocketDisconnected : core.robotHandShakeService(session.handshakeWaited);
    }
    if (result == RcSuccess && aborted.load()) {
        result = RcSocketDisconnected;  // given up meanwhile: the log-out or log-in that did it wins
    }
    if (result != RcSuccess) {
        // A half-restored robot is not handed to the program; the next attempt starts clean.
        core.closeWithin(std::chrono::steady_clock::now() + core.transportSettings().responseTimeout);
    }
    return result;
}

// eventCode carries the attempt number. On failure the content is the numeric result written as
// text.
void ServiceInterface::Impl::reportReconnectAttempt(const ReconnectAttempt& attempt) {
    RobotEventInfo event;
    event.eventCode = attempt.number;
    if (attempt.result == RcSuccess) {
        event.eventType = RobotEventReconnected;
        event.eventContent = "Server reconnected.";
    } else {
        event.eventType = RobotEventReconnectAttemptFailed;
        event.eventContent = std::to_string(attempt.result);
    }
    // Delivered like the controller's events, on the core's delivery thread.
    m_robotControlServices->robotRealTimeEventProcess(event);
}

// Inside a callback the deadline is now, so an attempt in progress is not waited for. Otherwise
// the wait lasts up to one response timeout. Returns attemptEndedBy's answer for that deadline.
bool ServiceInterface::Impl::endReconnecting(bool insideCallback) {
    RobotControlServices& core = *m_robotControlServices;
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = insideCallback ? now : now + core.transportSettings().responseTimeout;
    if (m_reconnector->disarm()) {
        // Ends the requests of an attempt in progress at once; the attempt
        // closes the connection itself, never beside another close.
        core.abandonConnection();
    }
    return m_reconnector->attemptEndedBy(deadline);
}

int ServiceInterface::robotServiceSetReconnect(const ReconnectSettings& settings) {
    return m_impl->m_reconnector->setSettings(settings);
}

ServiceInterface::ReconnectSettings ServiceInterface::robotServiceGetReconnect() const {
    return m_impl->m_reconnector->settings();
}

int ServiceInterface::robotServiceGetConnectionState() const {
    // An attempt in progress is reported as restoring, whatever the core's current status is.
    if (m_impl->m_reconnector->reconnecting()) {
        return RS_CONNECTION_RESTORING;
    }
    return m_impl->m_robotControlServices->getCurrentConnectStatus() ? RS_CONNECTION_UP : RS_CONNECTION_DOWN;
}

int ServiceInterface::robotServiceWaitConnected(std::chrono::milliseconds timeout) {
    // A negative timeout is refused. Zero only checks the state at once.
    if (timeout.count() < 0) {
        return RcBadParameter;
    }
    m_impl->m_reconnector->reconnectingEndedBy(RobotReconnector::Clock::now() + timeout);
    // Reports the actual link after the wait, so a reconnect that failed, or one still running at
    // the deadline, gives RcSocketDisconnected.
    return m_impl->m_robotControlServices->getCurrentConnectStatus() ? RcSuccess : RcSocketDisconnected;
}

std::vector<ServiceInterface::ReconnectAttempt> ServiceInterface::robotServiceGetReconnectAttempts() const {
    return m_impl->m_reconnector->attemptLog();
}
