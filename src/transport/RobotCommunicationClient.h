#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "transport/CommunicationMateType.h"
#include "transport/CommunicationRequest.h"
#include "transport/CommunicationResponse.h"
#include "transport/RobotStreamReader.h"

// The TCP connection to one robot controller: frames outgoing requests, runs the
// receive thread that cuts the stream into frames and hands each one to
// responseProcess, and turns a lost connection into robot event 27
// "Server disconnected.".
//
// Frame: start marker EE CC FF FF, int32 length (= payload + 12), int32 command
// code, payload, 4-byte check field (sent as zeros), end marker FF FF FF FF.
// Integers are little-endian. Check field and end marker are not verified on receipt.
//
// A derived class must call stopHeartbeatThread() and disconnectRobotServer() in
// its own destructor: the receive and heartbeat threads call the virtual
// handlers, which must not run once the derived part is gone.
class RobotCommunicationClient {
public:
    static const uint8_t ROBOT_COMMAND_SOF[4];
    static const uint8_t ROBOT_COMMAND_END[4];
    static const uint8_t ROBOT_COMMAND_CRC[4];

    static constexpr int32_t kMaxLengthField = 4194039;       // largest length field sent
    static constexpr int32_t kMaxPayloadLength = kMaxLengthField - 12;  // 4194027
    static constexpr int32_t kReceiveBufferSize = 4194304;    // largest length field accepted
    static constexpr int32_t kSendBufferSize = 4194048;
    static constexpr int kReceiveTimeoutMs = 2000;
    static constexpr int kSendTimeoutMs = 3000;
    static constexpr int kReceivePollMs = 100;

    RobotCommunicationClient();
    virtual ~RobotCommunicationClient();
    RobotCommunicationClient(const RobotCommunicationClient&) = delete;
    RobotCommunicationClient& operator=(const RobotCommunicationClient&) = delete;

    // Address (IPv4 dotted decimal, no name look-up) and port used by the next connect.
    void setServerIP(const std::string& ip);
    void setServerPort(int port);
    bool getCurrentConnectStatus() const { return m_connected.load(); }

    // Opens the connection and starts the receive thread. 0 on success; 10001 if
    // already connected or the connection cannot be opened (status unchanged).
    int connectRobotServer();
    // Only creates, configures (time-outs, TCP_NODELAY) and connects the socket. 0 or 10001.
    int connectCommunicationServer();
    // Stops the receive thread and closes the socket (no event is emitted). Always 0.
    int disconnectRobotServer();
    int disconnectCommunicationServer();

    // Frames the request and writes it on the current socket. True when every byte
    // was written; false (with a level-3 log) for a payload above 4194027 bytes,
    // no connection or a failed write. Never closes the connection.
    bool encodeAndSendCommunicationPackage(const CommunicationRequest& request);
    bool encodeAndSendCommunicationPackage(int socketFd, const CommunicationRequest& request);

    // Receives one frame into `buffer`: on success the length field's count L of
    // bytes (code, payload, check field, end marker); 0 when the peer closed, the
    // length field is 0 or negative, or it exceeds bufferLength (the connection
    // must then be dropped); otherwise a failure count of at most 8 (1 after one
    // junk byte was skipped) or -1, with nothing delivered.
    int64_t recvRobotCommunicationPackage(int socketFd, char* buffer, int64_t bufferLength);

    // Byte-level helpers on the buffered stream of `socketFd`.
    // Header: 4 when the start marker was consumed, 1 when one junk byte was
    // skipped, else the receive result (0 peer closed, -1 error or time-out).
    int64_t recvRobotMessageHead(int socketFd);
    // Reads (flags 0) or peeks (MSG_PEEK) exactly `length` bytes: `length`, 0 when
    // the peer closed, -1 on error or time-out; 0 at once for length <= 0.
    int64_t recvMessageBaseMethed(int socketFd, char* buffer, int64_t length, int flags);
    int64_t recvPeek(int socketFd, char* buffer, int64_t length);
    int64_t recvCommunicationData(int socketFd, char* buffer, int64_t length);
    // Writes all bytes, retrying interrupted and short writes: the total, or 0 / -1
    // as soon as one write returns 0 or fails.
    int64_t sendCommunicationData(int socketFd, const char* data, int64_t length);

    // Writes the synthetic frame "code 2 + event 27, code 0, 'Server disconnected.'"
    // into buffer; outLength is its size (encoded event + 4). False when it does not fit.
    bool makeDisconnectEventCommunicationPackage(char* buffer, int bufferLength, int& outLength);

    // Thread entries (argument: the client). Both return 0.
    static int eventLoopThread(void* client);
    static int communicationHeartbeatThread(void* client);

    // Runs communicationHeartbeatThread on a thread owned by this client, and stops
    // and joins it. Nothing starts it by itself.
    void startHeartbeatThread();
    void stopHeartbeatThread();

protected:
    // Called on the receive thread per frame: `frame` points at the command code,
    // `length` counts code and payload (4 + n). socketFd is -1 for the synthetic
    // disconnect event.
    virtual void responseProcess(int socketFd, const char* frame, int length) = 0;
    // Called by the heartbeat routine when the controller stopped answering.
    virtual void disconnectProcess() = 0;
    // Sends one heartbeat request; 0 on success.
    virtual int heartbeatService() = 0;

    int currentSocket() const { return m_socket.load(); }

private:
    void recvCommunicationPackageLoop();
    void heartbeatLoop();
    void applySocketTimeouts(int fd);
    // Closes the socket after every sender has left it.
    void closeSocket();
    // Tells the receive thread to stop and wakes it; joins unless called on it.
    void stopReceiveThread();
    void emitDisconnectEvent(int socketFd);
    bool onReceiveThread() const { return std::this_thread::get_id() == m_receiveThreadId.load(); }

    std::string m_serverIP = "127.0.0.1";
    int m_serverPort = 8899;
    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopReceive{false};

    std::thread m_receiveThread;
    std::atomic<std::thread::id> m_receiveThreadId{};
    std::mutex m_receiveStartMutex;
    std::condition_variable m_receiveStartCond;
    bool m_receiveStarted = false;

    std::thread m_heartbeatThread;
    std::mutex m_heartbeatMutex;
    std::condition_variable m_heartbeatCond;
    bool m_stopHeartbeat = false;

    std::unique_ptr<char[]> m_recvBuffer;
    std::unique_ptr<char[]> m_sendBuffer;
    RobotStreamReader m_reader;
    std::mutex m_sendMutex;    // guards the send buffer and the write of one frame
    std::mutex m_socketMutex;  // guards shutting down and closing the descriptor
};
