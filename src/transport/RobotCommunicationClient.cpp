#include "transport/RobotCommunicationClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>

#include "verivovarov7/RobotErrorCode.h"
#include "log/RobotLogPrint.h"
#include "transport/FrameFields.h"

namespace verivovarov7::detail {

const uint8_t RobotCommunicationClient::ROBOT_COMMAND_SOF[4] = {0xEE, 0xCC, 0xFF, 0xFF};
const uint8_t RobotCommunicationClient::ROBOT_COMMAND_END[4] = {0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t RobotCommunicationClient::ROBOT_COMMAND_CRC[4] = {0x00, 0x00, 0x00, 0x00};

namespace {

using movri_robot_namespace::RcFailed;
using movri_robot_namespace::RcSuccess;

// Any reply, even a refusal, shows the controller is there; only a heartbeat
// that got no reply (time-out, not sent, no connection) counts as a failure.
bool heartbeatAnswered(int result) {
    return result != movri_robot_namespace::RcRequestTimeout && result != movri_robot_namespace::RcSendRequestFailed &&
           result != movri_robot_namespace::RcSocketDisconnected;
}

void setIntOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof(value));
}

// Keepalive for an idle connection, the user time-out for unacknowledged data:
// either ends a connection whose peer has silently gone.
void applyDeadPeerDetection(int fd, const TransportSettings& settings) {
    setIntOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    setIntOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(settings.keepAliveIdle.count()));
    setIntOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(settings.keepAliveInterval.count()));
    setIntOption(fd, IPPROTO_TCP, TCP_KEEPCNT, settings.keepAliveProbes);
    setIntOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(settings.userTimeout.count()));
}

timeval toTimeval(std::chrono::milliseconds duration) {
    const auto ms = duration.count();
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

}  // namespace

RobotCommunicationClient::RobotCommunicationClient()
    : m_recvBuffer(new char[kReceiveBufferSize]),
      m_sendBuffer(new char[kSendBufferSize]),
      m_reader(kReceiveBufferSize),
      m_settings(defaultTransportSettings()) {}

void RobotCommunicationClient::setTransportSettings(const TransportSettings& settings) {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    m_settings = settings;
}

TransportSettings RobotCommunicationClient::transportSettings() const {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    return m_settings;
}

RobotCommunicationClient::~RobotCommunicationClient() {
    stopHeartbeatThread();
    disconnectCommunicationServer();
    closeSocket();
    stopSessionRecording();
}

SessionRecorder::StartResult RobotCommunicationClient::startSessionRecording(const SessionRecorderSettings& settings,
                                                                             std::unique_ptr<SessionRecordSink> sink) {
    std::lock_guard<std::mutex> control(m_recordControlMutex);
    {
        std::lock_guard<std::mutex> lock(m_recorderMutex);
        if (m_recorder) {
            return SessionRecorder::StartResult::AlreadyStarted;
        }
    }
    auto recorder = std::make_unique<SessionRecorder>(settings, std::move(sink));
    const SessionRecorder::StartResult result = recorder->start();
    if (result != SessionRecorder::StartResult::Started) {
        return result;
    }
    if (m_connected.load()) {
        recorder->recordNote("connection " + peerText() + " is up");
    }
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    m_recorder = std::move(recorder);
    m_recording.store(true);
    return result;
}

SessionRecorderStats RobotCommunicationClient::stopSessionRecording() {
    std::lock_guard<std::mutex> control(m_recordControlMutex);
    std::unique_ptr<SessionRecorder> recorder;
    {
        std::lock_guard<std::mutex> lock(m_recorderMutex);
        recorder = std::move(m_recorder);
        m_recording.store(false);
    }
    if (!recorder) {
        std::lock_guard<std::mutex> lock(m_recorderMutex);
        return m_lastRecordingStats;
    }
    // Outside m_recorderMutex: the writer may take a while, and nothing records meanwhile.
    recorder->stop();
    const SessionRecorderStats stats = recorder->stats();
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    m_lastRecordingStats = stats;
    return stats;
}

SessionRecorderStats RobotCommunicationClient::sessionRecordingStats() const {
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    return m_recorder ? m_recorder->stats() : m_lastRecordingStats;
}

void RobotCommunicationClient::recordToRecorder(uint8_t direction, int32_t code, const uint8_t* payload,
                                                size_t length, const std::string* note) {
    std::lock_guard<std::mutex> lock(m_recorderMutex);
    if (!m_recorder) {
        return;
    }
    if (note != nullptr) {
        m_recorder->recordNote(*note);
    } else {
        m_recorder->recordFrame(direction, code, payload, length);
    }
}

void RobotCommunicationClient::recordReceived(const uint8_t* frame, size_t length) {
    // Frames too short to hold a code and a trailer are dropped unhandled, and not recorded.
    if (length >= static_cast<size_t>(kTrailerSize) + 4) {
        recordFrame(1, getInt32(frame), frame + 4, length - 4 - kTrailerSize);
    }
}

std::string RobotCommunicationClient::peerText() const { return m_serverIP + ":" + std::to_string(m_serverPort); }

void RobotCommunicationClient::setServerIP(const std::string& ip) { m_serverIP = ip; }

void RobotCommunicationClient::setServerPort(int port) { m_serverPort = port; }

void RobotCommunicationClient::applySocketTimeouts(int fd) {
    const TransportSettings settings = transportSettings();
    timeval recvTimeout = toTimeval(settings.receiveTimeout);
    timeval sendTimeout = toTimeval(settings.sendTimeout);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &recvTimeout, sizeof(recvTimeout));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof(sendTimeout));
}

int RobotCommunicationClient::connectCommunicationServer() {
    if (m_connected.load() || m_socket.load() != -1) {
        return RcFailed;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(m_serverPort));
    if (m_serverPort < 0 || m_serverPort > 65535 || ::inet_pton(AF_INET, m_serverIP.c_str(), &addr.sin_addr) != 1) {
        return RcFailed;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return RcFailed;
    }
    applySocketTimeouts(fd);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
        ::close(fd);
        return RcFailed;
    }
    applySocketTimeouts(fd);
    // Requests are small and answered one by one: Nagle's algorithm would hold
    // each one back until the previous acknowledgement.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    applyDeadPeerDetection(fd, transportSettings());
    m_socket.store(fd);
    return RcSuccess;
}

int RobotCommunicationClient::connectRobotServer() {
    if (m_connected.load() || thisThreadServesThisConnection()) {
        return RcFailed;
    }
    // A connection that ended on a server close may still be reporting it, and
    // its socket is to be closed. A handler of the last connection that still
    // runs (a callback that has not returned) holds the buffers: no new one then.
    const auto waitUntil = std::chrono::steady_clock::now() + transportSettings().responseTimeout;
    if (!stopReceiveThread(waitUntil)) {
        robotLog(RobotLogError,
                 "sdk communication log: A handler of the previous connection is still running; cannot connect.");
        return RcFailed;
    }
    closeSocket();
    if (connectCommunicationServer() != RcSuccess) {
        return RcFailed;
    }
    const int fd = m_socket.load();
    m_reader.reset(fd);
    m_skippedRun = 0;
    m_deferredFrames.clear();
    m_deferredBytes = 0;
    m_frameStage = FrameStage::Marker;
    m_stageDeadline = RobotReceiveThread::Clock::time_point::max();
    m_closeWhenIdle.store(false);
    m_lossClaimed.store(false);
    m_stopReceive.store(false);
    m_connected.store(true);
    robotLog(RobotLogInfo, "sdk log: Receive data thread startup ...");
    const uint64_t token = RobotReceiveThread::instance().watch(fd, this);
    if (token == 0) {
        robotLog(RobotLogError, "sdk communication log: The connection cannot be watched for received data.");
        m_connected.store(false);
        closeSocket();
        return RcFailed;
    }
    m_receiveToken.store(token);
    recordNote("connected " + peerText());
    return RcSuccess;
}

int RobotCommunicationClient::disconnectRobotServer() { return disconnectCommunicationServer(); }

bool RobotCommunicationClient::stopReceiveThread(std::chrono::steady_clock::time_point waitUntil) {
    m_connected.store(false);
    m_stopReceive.store(true);
    // A service woken by the shutdown below then sees all this thread did
    // before it, the owner's destructor (which may be running) included.
    RobotReceiveThread::instance().orderBeforeLaterServices();
    {
        // First, so that whoever reads the connection now (a handler waiting for
        // its own reply, a caller reading its reply) sees the end at once. The
        // peer sees the close too; the descriptor is closed once nobody reads it.
        std::lock_guard<std::mutex> lock(m_socketMutex);
        const int fd = m_socket.load();
        if (fd != -1) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    const uint64_t token = m_receiveToken.exchange(0);
    const uint64_t waitedFor = token != 0 ? token : m_retiredToken.load();
    if (waitedFor == 0) {
        return true;
    }
    bool idle = RobotReceiveThread::instance().unwatch(waitedFor, waitUntil);
    if (!idle) {
        // A handler that outlives the wait closes the socket when it returns; set
        // only now, since the descriptor stays in use until the unwatch is done.
        // One that returned in between is seen by the second look.
        m_closeWhenIdle.store(true);
        idle = RobotReceiveThread::instance().unwatch(waitedFor, std::chrono::steady_clock::now());
    }
    m_retiredToken.store(idle ? 0 : waitedFor);
    if (token != 0) {
        recordNote("disconnected");
        robotLog(RobotLogInfo, "sdk log: Receive data thread exit.");
        if (idle) {
            robotLog(RobotLogInfo, "pthread_join:Receive data thread exited successfully.");
        }
    }
    return idle;
}

int RobotCommunicationClient::disconnectCommunicationServer() {
    disconnectWithin(std::chrono::steady_clock::time_point::max());
    return RcSuccess;
}

bool RobotCommunicationClient::disconnectWithin(std::chrono::steady_clock::time_point waitUntil) {
    const bool idle = stopReceiveThread(waitUntil);
    if (idle) {
        closeSocket();
    }
    return idle;
}

void RobotCommunicationClient::closeSocket() {
    // Taking the send mutex first waits for a sender still writing on the
    // descriptor, so it is never closed (and reused) under a write.
    std::lock_guard<std::mutex> sendLock(m_sendMutex);
    std::lock_guard<std::mutex> lock(m_socketMutex);
    int fd = m_socket.exchange(-1);
    if (fd != -1) {
        ::close(fd);
    }
}

bool RobotCommunicationClient::encodeAndSendCommunicationPackage(const CommunicationRequest& request) {
    return encodeAndSendCommunicationPackage(-1, request);
}

bool RobotCommunicationClient::encodeAndSendCommunicationPackage(int socketFd, const CommunicationRequest& request) {
    return encodeAndSend(socketFd, request, nullptr);
}

bool RobotCommunicationClient::encodeAndSend(int socketFd, const CommunicationRequest& request,
                                             BeforeBlocking* beforeBlocking) {
    std::lock_guard<std::mutex> lock(m_sendMutex);
    const int64_t length = static_cast<int64_t>(request.dataLength) + 12;
    if (length > kMaxLengthField) {
        robotLog(RobotLogError, "sdk communication log: The message size is larger than the specified size. length:%d",
                 static_cast<int>(length));
        return false;
    }
    if (request.dataLength < 0 || (request.dataLength > 0 && request.data == nullptr)) {
        robotLog(RobotLogError, "sdk communication log: Invalid payload length:%d", request.dataLength);
        return false;
    }
    // The default overload reads the descriptor under the send mutex, so it cannot be closed meanwhile.
    const int fd = socketFd >= 0 ? socketFd : m_socket.load();
    char* out = m_sendBuffer.get();
    std::memcpy(out, ROBOT_COMMAND_SOF, 4);
    putInt32(out + 4, static_cast<int32_t>(length));
    putInt32(out + 8, static_cast<int32_t>(request.commandType));
    if (request.dataLength > 0) {
        std::memcpy(out + 12, request.data, static_cast<size_t>(request.dataLength));
    }
    std::memcpy(out + 12 + request.dataLength, ROBOT_COMMAND_CRC, 4);
    std::memcpy(out + 16 + request.dataLength, ROBOT_COMMAND_END, 4);
    const int64_t total = static_cast<int64_t>(request.dataLength) + 20;
    // Recorded before it goes out, so a reply can never precede its request in the recording.
    recordFrame(0, static_cast<int32_t>(request.commandType), reinterpret_cast<const uint8_t*>(request.data),
                static_cast<size_t>(request.dataLength));
    int64_t written = 0;
    if (!sendAll(fd, out, total, written, beforeBlocking)) {
        recordNote("sending code " + std::to_string(static_cast<int>(request.commandType)) + " failed");
        robotLog(RobotLogError, "sdk communication log: Socket send messages error. errorcode=%d",
                 static_cast<int>(written > 0 ? written : -1));
        if (written > 0) {
            // The controller holds half a frame and would read the next one as its
            // rest: the stream cannot be resynchronised, so the connection ends.
            robotLog(RobotLogError,
                     "sdk communication log: Frame written only in part (%lld of %lld bytes), closing the connection.",
                     static_cast<long long>(written), static_cast<long long>(total));
            shutdownForLoss();
        }
        return false;
    }
    return true;
}

bool RobotCommunicationClient::sendAll(int socketFd, const char* data, int64_t length, int64_t& written,
                                       BeforeBlocking* beforeBlocking) {
    written = 0;
    while (written < length) {
        // One write per frame when the kernel takes it whole; MSG_NOSIGNAL keeps a
        // closed peer from raising SIGPIPE.
        const int flags = MSG_NOSIGNAL | (beforeBlocking != nullptr ? MSG_DONTWAIT : 0);
        ssize_t r = ::send(socketFd, data + written, static_cast<size_t>(length - written), flags);
        if (r > 0) {
            written += r;
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else if (r < 0 && beforeBlocking != nullptr && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            beforeBlocking->call(beforeBlocking->state);
            beforeBlocking = nullptr;
        } else {
            return false;
        }
    }
    return true;
}

int64_t RobotCommunicationClient::sendCommunicationData(int socketFd, const char* data, int64_t length) {
    int64_t written = 0;
    return sendAll(socketFd, data, length, written) ? written : -1;
}

void RobotCommunicationClient::shutdownForLoss() {
    m_connected.store(false);
    std::lock_guard<std::mutex> lock(m_socketMutex);
    const int fd = m_socket.load();
    if (fd != -1) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

int RobotCommunicationClient::communicationHeartbeatThread(void* client) {
    static_cast<RobotCommunicationClient*>(client)->heartbeatLoop();
    return 0;
}

void RobotCommunicationClient::heartbeatLoop() {
    robotLog(RobotLogInfo, "sdk log: Heartbeat thread startup ...");
    std::unique_lock<std::mutex> lock(m_heartbeatMutex);
    while (!m_stopHeartbeat && m_connected.load() && m_socket.load() != -1) {
        if (!m_heartbeatAlways && m_heartbeatWatches == 0) {
            // Idle between watches. No deadline: a new watch and a stop both notify.
            m_heartbeatCond.wait(lock, [this] { return m_stopHeartbeat || m_heartbeatWatches > 0; });
            continue;
        }
        const TransportSettings settings = transportSettings();
        if (m_heartbeatCond.wait_for(lock, settings.heartbeatInterval, [this] { return m_stopHeartbeat; })) {
            break;
        }
        if (!m_heartbeatAlways && m_heartbeatWatches == 0) {
            continue;
        }
        lock.unlock();
        const uint64_t repliesBefore = m_heartbeatReplies.load();
        bool alive = false;
        for (int attempt = 0; attempt < settings.heartbeatAttempts && !alive; ++attempt) {
            alive = heartbeatAnswered(heartbeatService());
        }
        // Only an answer shows the controller is there: a heartbeat reply, late
        // ones included. Pushes and junk do not (a controller whose command
        // handling hangs may still push). A handler of ours that still runs may
        // be why the reply was not read: the controller then gets another round.
        alive = alive || m_heartbeatReplies.load() != repliesBefore || m_inService.load();
        lock.lock();
        // A failure caused by our own disconnect or an already reported loss is no news.
        if (!alive && !m_stopHeartbeat && m_connected.load()) {
            lock.unlock();
            if (claimConnectionLoss()) {
                recordNote("connection lost (no heartbeat reply)");
                robotLog(RobotLogError, "sdk communication log: Heartbeat failed %d times, the server is lost.",
                         settings.heartbeatAttempts);
                shutdownForLoss();
                disconnectProcess();
            }
            lock.lock();
            break;
        }
    }
    m_heartbeatRunning = false;
    robotLog(RobotLogInfo, "sdk log: heartbeat thread exit.");
}

void RobotCommunicationClient::startHeartbeatLoop(bool always) {
    std::lock_guard<std::mutex> threadLock(m_heartbeatThreadMutex);
    {
        std::lock_guard<std::mutex> lock(m_heartbeatMutex);
        if (m_heartbeatRunning) {
            m_heartbeatAlways = m_heartbeatAlways || always;
            m_heartbeatCond.notify_all();
            return;
        }
        m_heartbeatRunning = true;
        m_heartbeatAlways = always;
        m_stopHeartbeat = false;
    }
    if (m_heartbeatThread.joinable()) {
        m_heartbeatThread.join();  // an earlier loop that has already ended
    }
    try {
        m_heartbeatThread = std::thread(communicationHeartbeatThread, this);
    } catch (const std::exception& error) {
        // Without heartbeats a silent controller is still found by TCP's own probes.
        std::lock_guard<std::mutex> lock(m_heartbeatMutex);
        m_heartbeatRunning = false;
        robotLog(RobotLogError, "sdk communication log: The heartbeat thread cannot be started: %s", error.what());
    }
}

void RobotCommunicationClient::startHeartbeatThread() { startHeartbeatLoop(true); }

void RobotCommunicationClient::beginHeartbeatWatch() {
    {
        std::lock_guard<std::mutex> lock(m_heartbeatMutex);
        ++m_heartbeatWatches;
    }
    startHeartbeatLoop(false);
}

void RobotCommunicationClient::endHeartbeatWatch() {
    std::lock_guard<std::mutex> lock(m_heartbeatMutex);
    if (m_heartbeatWatches > 0) {
        --m_heartbeatWatches;
    }
}

void RobotCommunicationClient::stopHeartbeatThread() {
    std::lock_guard<std::mutex> threadLock(m_heartbeatThreadMutex);
    {
        std::lock_guard<std::mutex> lock(m_heartbeatMutex);
        m_stopHeartbeat = true;
    }
    m_heartbeatCond.notify_all();
    if (m_heartbeatThread.joinable() && m_heartbeatThread.get_id() != std::this_thread::get_id()) {
        m_heartbeatThread.join();
    }
}

}  // namespace verivovarov7::detail
