#include "transport/RobotCommunicationClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

#include "core/RobotErrorCode.h"
#include "log/RobotLogPrint.h"
#include "protocol/ProtoEncodeDecode.h"
#include "protocol/RobotStatusTypes.h"

const uint8_t RobotCommunicationClient::ROBOT_COMMAND_SOF[4] = {0xEE, 0xCC, 0xFF, 0xFF};
const uint8_t RobotCommunicationClient::ROBOT_COMMAND_END[4] = {0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t RobotCommunicationClient::ROBOT_COMMAND_CRC[4] = {0x00, 0x00, 0x00, 0x00};

namespace {

using movri_robot_namespace::RcFailed;
using movri_robot_namespace::RcSuccess;

constexpr int kTrailerSize = 8;  // check field and end marker

void putInt32(char* out, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

int32_t getInt32(const uint8_t* in) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<uint32_t>(in[i]) << (8 * i);
    }
    return static_cast<int32_t>(v);
}

// A failed frame reports at most 8, so the loop can tell it from a delivered frame.
int64_t failureResult(int64_t r) { return r <= 8 ? r : 8; }

timeval toTimeval(int ms) {
    timeval tv{};
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return tv;
}

}  // namespace

RobotCommunicationClient::RobotCommunicationClient()
    : m_recvBuffer(new char[kReceiveBufferSize]),
      m_sendBuffer(new char[kSendBufferSize]),
      m_reader(kReceiveBufferSize) {}

RobotCommunicationClient::~RobotCommunicationClient() {
    stopHeartbeatThread();
    disconnectCommunicationServer();
    if (m_receiveThread.joinable()) {
        // Only left over when the last disconnect ran on the receive thread itself.
        m_receiveThread.join();
    }
    closeSocket();
}

void RobotCommunicationClient::setServerIP(const std::string& ip) { m_serverIP = ip; }

void RobotCommunicationClient::setServerPort(int port) { m_serverPort = port; }

void RobotCommunicationClient::applySocketTimeouts(int fd) {
    timeval recvTimeout = toTimeval(kReceiveTimeoutMs);
    timeval sendTimeout = toTimeval(kSendTimeoutMs);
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
    m_socket.store(fd);
    return RcSuccess;
}

int RobotCommunicationClient::connectRobotServer() {
    if (m_connected.load() || onReceiveThread()) {
        return RcFailed;
    }
    // A receive thread that ended on a server close is still to be joined, and its socket closed.
    if (m_receiveThread.joinable() && !onReceiveThread()) {
        m_receiveThread.join();
    }
    closeSocket();
    if (connectCommunicationServer() != RcSuccess) {
        return RcFailed;
    }
    m_reader.reset(m_socket.load());
    m_stopReceive.store(false);
    {
        std::lock_guard<std::mutex> lock(m_receiveStartMutex);
        m_receiveStarted = false;
    }
    m_connected.store(true);
    m_receiveThread = std::thread(eventLoopThread, this);
    // Return once the receive thread runs (bounded: at most 300 ms).
    std::unique_lock<std::mutex> lock(m_receiveStartMutex);
    m_receiveStartCond.wait_for(lock, std::chrono::milliseconds(300), [this] { return m_receiveStarted; });
    return RcSuccess;
}

int RobotCommunicationClient::disconnectRobotServer() { return disconnectCommunicationServer(); }

void RobotCommunicationClient::stopReceiveThread() {
    m_stopReceive.store(true);
    {
        // Wakes the receive thread out of poll or recv; the descriptor stays open
        // until it has been joined.
        std::lock_guard<std::mutex> lock(m_socketMutex);
        int fd = m_socket.load();
        if (fd != -1) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    if (!m_receiveThread.joinable() || onReceiveThread()) {
        return;
    }
    try {
        m_receiveThread.join();
        robotLog(RobotLogInfo, "pthread_join:Receive data thread exited successfully.");
    } catch (const std::system_error&) {
        robotLog(RobotLogError, "pthread_join:Receive data thread exit failed.");
    }
}

int RobotCommunicationClient::disconnectCommunicationServer() {
    m_connected.store(false);
    stopReceiveThread();
    if (!onReceiveThread()) {
        closeSocket();
    }
    return RcSuccess;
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
    int64_t written = sendCommunicationData(fd, out, total);
    if (written != total) {
        robotLog(RobotLogError, "sdk communication log: Socket send messages error. errorcode=%d",
                 static_cast<int>(written));
        return false;
    }
    return true;
}

int64_t RobotCommunicationClient::sendCommunicationData(int socketFd, const char* data, int64_t length) {
    int64_t total = 0;
    while (total < length) {
        // One write per frame when the kernel takes it whole; MSG_NOSIGNAL keeps a
        // closed peer from raising SIGPIPE.
        ssize_t r = ::send(socketFd, data + total, static_cast<size_t>(length - total), MSG_NOSIGNAL);
        if (r > 0) {
            total += r;
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            return r == 0 ? 0 : -1;
        }
    }
    return total;
}

int64_t RobotCommunicationClient::recvMessageBaseMethed(int socketFd, char* buffer, int64_t length, int flags) {
    if (length <= 0) {
        return 0;
    }
    if (m_reader.fd() != socketFd) {
        m_reader.reset(socketFd);
    }
    if (flags & MSG_PEEK) {
        return m_reader.peek(buffer, length, kReceiveTimeoutMs);
    }
    return m_reader.read(buffer, length, kReceiveTimeoutMs);
}

int64_t RobotCommunicationClient::recvPeek(int socketFd, char* buffer, int64_t length) {
    return recvMessageBaseMethed(socketFd, buffer, length, MSG_PEEK);
}

int64_t RobotCommunicationClient::recvCommunicationData(int socketFd, char* buffer, int64_t length) {
    return recvMessageBaseMethed(socketFd, buffer, length, 0);
}

int64_t RobotCommunicationClient::recvRobotMessageHead(int socketFd) {
    char head[4];
    int64_t r = recvPeek(socketFd, head, 4);
    if (r != 4) {
        return r;
    }
    if (std::memcmp(head, ROBOT_COMMAND_SOF, 4) != 0) {
        // Resynchronise one byte per attempt.
        m_reader.consume(1);
        return 1;
    }
    m_reader.consume(4);
    return 4;
}

int64_t RobotCommunicationClient::recvRobotCommunicationPackage(int socketFd, char* buffer, int64_t bufferLength) {
    int64_t r = recvRobotMessageHead(socketFd);
    if (r != 4 && m_stopReceive.load()) {
        return failureResult(r);  // our own shutdown ended the read: nothing to report
    }
    if (r != 4) {
        robotLog(RobotLogError, "sdk communication log: Recv Header error.");
        robotLog(RobotLogError, "sdk communication log: Recv lengthBlock error.");
        robotLog(RobotLogError, "sdk communication log:  Recv text block error.");
        return failureResult(r);
    }
    uint8_t lengthField[4];
    r = recvCommunicationData(socketFd, reinterpret_cast<char*>(lengthField), 4);
    if (r != 4) {
        robotLog(RobotLogError, "sdk communication log: Recv lengthBlock error.");
        robotLog(RobotLogError, "sdk communication log:  Recv text block error.");
        return failureResult(r);
    }
    const int32_t length = getInt32(lengthField);
    const int64_t limit = bufferLength < static_cast<int64_t>(m_reader.capacity())
                              ? bufferLength
                              : static_cast<int64_t>(m_reader.capacity());
    if (length > limit) {
        // Skipping that many bytes of a stream that has lost its framing would only
        // deliver garbage: the connection is dropped like a server close.
        robotLog(RobotLogError, "sdk communication log:  Recv text block error.");
        robotLog(RobotLogError, "sdk communication log: Frame length %d exceeds the receive buffer of %lld bytes.",
                 length, static_cast<long long>(limit));
        return 0;
    }
    r = m_reader.fill(length, kReceiveTimeoutMs);
    if (r != length) {
        robotLog(RobotLogError, "sdk communication log:  Recv text block error.");
        return failureResult(r);
    }
    if (length > 0) {
        std::memcpy(buffer, m_reader.data(), static_cast<size_t>(length));
        m_reader.consume(static_cast<size_t>(length));
    }
    return length;
}

bool RobotCommunicationClient::makeDisconnectEventCommunicationPackage(char* buffer, int bufferLength,
                                                                       int& outLength) {
    if (bufferLength < 4) {
        return false;
    }
    putInt32(buffer, CommunicationMateType::CommunicationType_Event);
    movri_robot_namespace::RobotEventInfo event;
    event.eventType = movri_robot_namespace::RobotEventSocketDisconnected;
    event.eventCode = 0;
    event.eventContent = "Server disconnected.";
    int length = bufferLength - 4;
    if (!ProtoEncodeDecode::getResponse_Event(buffer + 4, length, event)) {
        return false;
    }
    outLength = length + 4;
    return true;
}

void RobotCommunicationClient::emitDisconnectEvent(int socketFd) {
    int length = 0;
    if (makeDisconnectEventCommunicationPackage(m_recvBuffer.get(), kReceiveBufferSize, length)) {
        responseProcess(socketFd, m_recvBuffer.get(), length);
    }
}

int RobotCommunicationClient::eventLoopThread(void* client) {
    auto* self = static_cast<RobotCommunicationClient*>(client);
    self->m_receiveThreadId.store(std::this_thread::get_id());
    robotLog(RobotLogInfo, "sdk log: Receive data thread startup ...");
    {
        std::lock_guard<std::mutex> lock(self->m_receiveStartMutex);
        self->m_receiveStarted = true;
    }
    self->m_receiveStartCond.notify_all();
    self->recvCommunicationPackageLoop();
    robotLog(RobotLogInfo, "sdk log: Receive data thread exit.");
    self->m_receiveThreadId.store(std::thread::id());
    return 0;
}

void RobotCommunicationClient::recvCommunicationPackageLoop() {
    // The stop flag is looked at only between frames, never inside one.
    while (!m_stopReceive.load() && m_connected.load() && m_socket.load() != -1) {
        const int fd = m_socket.load();
        bool readable = m_reader.buffered() > 0;
        bool exceptional = false;
        if (!readable) {
            pollfd p{fd, POLLIN | POLLPRI, 0};
            if (::poll(&p, 1, kReceivePollMs) <= 0) {
                continue;  // time-out or interrupted wait: nothing to do
            }
            readable = (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
            exceptional = (p.revents & POLLPRI) != 0;
        }
        if (readable) {
            int64_t r = recvRobotCommunicationPackage(fd, m_recvBuffer.get(), kReceiveBufferSize);
            if (r == 0) {
                if (m_stopReceive.load()) {
                    break;  // our own shutdown, not the server's
                }
                {
                    std::lock_guard<std::mutex> lock(m_socketMutex);
                    ::shutdown(fd, SHUT_RDWR);  // releases a sender blocked on this socket
                }
                closeSocket();
                m_connected.store(false);
                robotLog(RobotLogError, "sdk communication log: recv return 0, Server disconnenct.");
                emitDisconnectEvent(-1);
                break;
            }
            // Failed frames (negative, 1 to 8) are dropped; so is a frame too short to
            // hold its command code, which no handler could read.
            if (r < 0 || r - kTrailerSize < 4) {
                continue;
            }
            responseProcess(fd, m_recvBuffer.get(), static_cast<int>(r - kTrailerSize));
        }
        if (exceptional) {
            emitDisconnectEvent(fd);
            // Read the urgent byte so the condition clears instead of repeating every pass.
            char urgent;
            ::recv(fd, &urgent, 1, MSG_OOB | MSG_DONTWAIT);
        }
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
        if (m_heartbeatCond.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopHeartbeat; })) {
            break;
        }
        lock.unlock();
        bool alive = heartbeatService() == 0 || heartbeatService() == 0;
        lock.lock();
        if (!alive) {
            m_connected.store(false);
            lock.unlock();
            disconnectProcess();
            lock.lock();
            break;
        }
    }
    robotLog(RobotLogInfo, "sdk log: heartbeat thread exit.");
}

void RobotCommunicationClient::startHeartbeatThread() {
    stopHeartbeatThread();
    {
        std::lock_guard<std::mutex> lock(m_heartbeatMutex);
        m_stopHeartbeat = false;
    }
    m_heartbeatThread = std::thread(communicationHeartbeatThread, this);
}

void RobotCommunicationClient::stopHeartbeatThread() {
    {
        std::lock_guard<std::mutex> lock(m_heartbeatMutex);
        m_stopHeartbeat = true;
    }
    m_heartbeatCond.notify_all();
    if (m_heartbeatThread.joinable() && m_heartbeatThread.get_id() != std::this_thread::get_id()) {
        m_heartbeatThread.join();
    }
}
