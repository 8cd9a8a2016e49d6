#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "log/RepeatedLogLimiter.h"
#include "transport/CommunicationMateType.h"
#include "transport/CommunicationRequest.h"
#include "transport/CommunicationResponse.h"
#include "transport/RobotReceiveThread.h"
#include "transport/RobotStreamReader.h"
#include "transport/SessionRecorder.h"
#include "transport/TransportSettings.h"

// The TCP connection to one robot controller: frames outgoing requests, cuts
// the incoming stream into frames on the process's receive threads
// (RobotReceiveThread, shared by every connection) and hands each one to
// responseProcess, and turns a lost connection into robot event 27
// "Server disconnected.". A caller waiting for a reply may read the
// connection itself while no receive thread serves it (sendThenReadRepliesFor).
//
// Frame: start marker EE CC FF FF, int32 length (= payload + 12), int32 command
// code, payload, 4-byte check field (sent as zeros), end marker FF FF FF FF.
// Integers are little-endian. Check field and end marker are not verified on receipt.
//
// A derived class must call stopHeartbeatThread() and disconnectRobotServer() in
// its own destructor: the receive and heartbeat threads call the virtual
// handlers, which must not run once the derived part is gone. A client is not
// destroyed on a receive thread while its handler runs on another one (the
// facade hands such a destruction to a thread of its own).
namespace verivovarov7::detail {

class RobotCommunicationClient : private RobotReceiveThread::Connection {
public:
    static const uint8_t ROBOT_COMMAND_SOF[4];
    static const uint8_t ROBOT_COMMAND_END[4];
    static const uint8_t ROBOT_COMMAND_CRC[4];

    static constexpr int32_t kMaxLengthField = 4194039;       // largest length field sent
    static constexpr int32_t kMaxPayloadLength = kMaxLengthField - 12;  // 4194027
    static constexpr int32_t kReceiveBufferSize = 4194304;    // largest length field accepted
    static constexpr int32_t kSendBufferSize = 4194048;
    // Work done for one connection per turn of the receive threads, so one
    // connection's backlog never starves the others.
    static constexpr int64_t kReceiveBytesPerTurn = 256 * 1024;
    static constexpr int kFramesPerTurn = 64;
    // Frames kept back while a handler waits for the reply to its own request.
    // Past this, periodic pushes (joint status, joint angles, end speed, MOVEP
    // progress) are dropped so the reading goes on; any other frame past it
    // closes the connection.
    static constexpr size_t kDeferredBytesLimit = 4 * 1024 * 1024;

    RobotCommunicationClient();
    virtual ~RobotCommunicationClient();
    RobotCommunicationClient(const RobotCommunicationClient&) = delete;
    RobotCommunicationClient& operator=(const RobotCommunicationClient&) = delete;

    // Address (IPv4 dotted decimal, no name look-up) and port used by the next connect.
    void setServerIP(const std::string& ip);
    void setServerPort(int port);
    bool getCurrentConnectStatus() const { return m_connected.load(); }
    // Timings of this connection; socket options take effect at the next connect.
    void setTransportSettings(const TransportSettings& settings);
    TransportSettings transportSettings() const;

    // Opens the connection and has the receive threads serve it. 0 on success;
    // 10001 if already connected or the connection cannot be opened (status unchanged).
    int connectRobotServer();
    // Only creates, configures (time-outs, TCP_NODELAY) and connects the socket. 0 or 10001.
    int connectCommunicationServer();
    // Stops receiving (waiting for a frame being handled, unless called on a
    // receive thread) and closes the socket (no event is emitted). Always 0.
    int disconnectRobotServer();
    int disconnectCommunicationServer();
    // The same with the wait for a running handler bounded by `waitUntil`. True
    // when no handler of this connection runs any more; otherwise (a callback
    // that does not return, or a handler of another connection calling this)
    // the socket is shut down at once and closed when that handler returns.
    bool disconnectWithin(std::chrono::steady_clock::time_point waitUntil);

    // Frames the request and writes it on the current socket. True when every byte
    // was written; false (with a level-3 log) for a payload above 4194027 bytes,
    // no connection or a failed write. A frame written only in part leaves the
    // stream out of step, so it also closes the connection (event 27 follows).
    bool encodeAndSendCommunicationPackage(const CommunicationRequest& request);
    bool encodeAndSendCommunicationPackage(int socketFd, const CommunicationRequest& request);

    // Receives one frame into `buffer`: on success the length field's count L of
    // bytes (code, payload, check field, end marker); 0 when the peer closed, the
    // length field is 0 or negative, or it exceeds bufferLength (the connection
    // must then be dropped); otherwise a failure count of at most 8 (1 after one
    // junk byte was skipped) or -1, with nothing delivered.
    int64_t recvRobotCommunicationPackage(int socketFd, char* buffer, int64_t bufferLength);

    // Byte-level helpers that read `socketFd` directly, for a descriptor no
    // receive thread serves (they do not see bytes a receive thread buffered).
    // Header: 4 when the start marker was consumed, 1 when one junk byte was
    // skipped, else the receive result (0 peer closed, -1 error or time-out).
    int64_t recvRobotMessageHead(int socketFd);
    // Reads (flags 0) or peeks (MSG_PEEK) exactly `length` bytes, waiting up to
    // the receive time-out: `length`, 0 when the peer closed, -1 on error or
    // time-out; 0 at once for length <= 0.
    int64_t recvMessageBaseMethed(int socketFd, char* buffer, int64_t length, int flags);
    int64_t recvPeek(int socketFd, char* buffer, int64_t length);
    int64_t recvCommunicationData(int socketFd, char* buffer, int64_t length);
    // Writes all bytes, retrying interrupted and short writes: the total, or 0 / -1
    // as soon as one write returns 0 or fails.
    int64_t sendCommunicationData(int socketFd, const char* data, int64_t length);

    // Writes the synthetic frame "code 2 + event 27, code 0, 'Server disconnected.'"
    // into buffer; outLength is its size (encoded event + 4). False when it does not fit.
    bool makeDisconnectEventCommunicationPackage(char* buffer, int bufferLength, int& outLength);

    // The heartbeat thread's entry (argument: the client); returns 0.
    static int communicationHeartbeatThread(void* client);

    // Runs communicationHeartbeatThread on a thread owned by this client, and stops
    // and joins it. Nothing starts it by itself.
    void startHeartbeatThread();
    void stopHeartbeatThread();

    // Heartbeats run while at least one watch is open (a wait without deadline,
    // such as a blocking move, is in progress); the thread is started on demand
    // and idles between watches until stopHeartbeatThread().
    void beginHeartbeatWatch();
    void endHeartbeatWatch();

    // Number of urgent (out-of-band) bytes received and discarded on this client.
    uint64_t discardedUrgentBytes() const { return m_discardedUrgentBytes.load(); }
    // Periodic pushes dropped because too much was kept back while a handler
    // waited for its own reply.
    uint64_t droppedWhileKeptBack() const { return m_droppedWhileKeptBack.load(); }

    // ---- Session recording (off by default) ----
    // Records every frame sent and received from now on, across reconnects,
    // with notes on connecting, losing and closing the connection (see
    // SessionRecorder). AlreadyStarted while a recording runs; BadSettings and
    // CannotOpen leave recording off. `sink` null: the local file system.
    SessionRecorder::StartResult startSessionRecording(const SessionRecorderSettings& settings,
                                                       std::unique_ptr<SessionRecordSink> sink = nullptr);
    // Stops the recording, writing what is queued; its final counters (those
    // of the last recording, or zeros, when none runs).
    SessionRecorderStats stopSessionRecording();
    // Counters of the running recording, else of the last one.
    SessionRecorderStats sessionRecordingStats() const;
    bool sessionRecording() const { return m_recording.load(std::memory_order_relaxed); }

protected:
    // Called on a receive thread (or a caller reading its reply) per frame: `frame` points at the command code,
    // `length` counts code and payload (4 + n). socketFd is -1 for the synthetic
    // disconnect event.
    virtual void responseProcess(int socketFd, const char* frame, int length) = 0;
    // Called by the heartbeat routine when the controller stopped answering, after
    // the connection was shut down; reports the loss (event 27) to the owner.
    virtual void disconnectProcess() = 0;
    // Sends one heartbeat request; 0 on success. The heartbeat routine takes any
    // result but 10004, 10007 and 10008 (no reply) as a sign of life, and so a
    // heartbeat reply that came after its request gave up. Other bytes (pushes,
    // junk) are no answer.
    virtual int heartbeatService() = 0;

    int currentSocket() const { return m_socket.load(); }
    // True on the thread that serves this connection now: inside its own
    // handlers, or a caller reading its own reply.
    bool thisThreadServesThisConnection() const { return std::this_thread::get_id() == m_servingThreadId.load(); }

    // How reading replies on the caller's thread ended.
    enum class ReplyReadEnd { Done, NotReadable, TimedOut, Stopped };
    // Sends `request`, then reads this connection on the calling thread for
    // `readFor` from the moment it went out (`sentAt`; max() when it did not go
    // out whole: NotReadable then) or until `done()` holds, handing only frames
    // whose code `isReply` accepts to responseProcess. Possible inside this
    // connection's own handler (nothing else can read it then: other frames are
    // kept back, in order, until the handler returns), or when no receive thread
    // serves it (another frame ahead of the reply then hands the reading back to
    // the receive threads, so it is delivered first); NotReadable otherwise.
    // The connection is taken from the receive threads before the request goes
    // out, so that its reply does not wake one of them only to find the
    // connection taken. A send that would block gives it back first: the
    // receive threads read the controller's frames while it waits.
    template <typename Done>
    ReplyReadEnd sendThenReadRepliesFor(const CommunicationRequest& request,
                                        std::chrono::steady_clock::time_point& sentAt, Done done,
                                        bool (*isReply)(int code), std::chrono::steady_clock::duration readFor) {
        const DoneCheck check{&done, [](void* d) { return (*static_cast<Done*>(d))(); }};
        return sendThenReadReplies(request, sentAt, check, isReply, readFor);
    }

    // The connection can no longer be trusted (a frame written in part, a silent
    // controller, a disconnect reported by the controller itself): marks it not
    // connected and shuts the socket down, so the receive threads end it and close
    // it. Any thread; no event by itself.
    void shutdownForLoss();
    // True for the first caller per connection: that caller alone reports the
    // loss (event 27), however many paths notice it.
    bool claimConnectionLoss() { return !m_lossClaimed.exchange(true); }

private:
    struct DoneCheck {
        void* state;
        bool (*check)(void*);
        bool operator()() const { return check(state); }
    };
    // Called by a send that is about to block; `state` is the caller's.
    struct BeforeBlocking {
        void* state;
        void (*call)(void*);
    };
    ReplyReadEnd sendThenReadReplies(const CommunicationRequest& request, std::chrono::steady_clock::time_point& sentAt,
                                     DoneCheck done, bool (*isReply)(int code),
                                     std::chrono::steady_clock::duration readFor);
    bool encodeAndSend(int socketFd, const CommunicationRequest& request, BeforeBlocking* beforeBlocking);
    // Ends this thread's own reading: the receive threads serve the connection
    // again, at once when it left bytes or frames for them.
    void releaseOwnReading(uint64_t token);

    // Where the cutting of the stream stands: before a start marker, after it
    // (length field next), or after the length field (the rest of the frame next).
    // Broken: a length field no frame can have was read; the stream has lost its
    // framing for good, and whichever thread reads next ends the connection.
    enum class FrameStage { Marker, Length, Body, Broken };
    enum class DispatchEnd { NeedMoreBytes, Stopped, BadLength, TurnUsedUp, DeferredFull, OtherFrameFirst };

    RobotReceiveThread::Clock::time_point serviceReceive(uint64_t token, uint32_t events) override;
    // Hands the frames kept back, then the whole frames buffered, to
    // responseProcess, at most `maxFrames`. With `isReply` set only replies are
    // handed over; another frame is kept back (`keepOthersBack`) or ends the run.
    DispatchEnd dispatchBufferedFrames(int socketFd, int maxFrames, bool (*isReply)(int code), bool keepOthersBack);
    void dispatchFrame(int socketFd, const uint8_t* frame, size_t length);
    static bool isPeriodicPush(int code);
    // A frame started but not completed within incompleteFrameGiveUp is given up;
    // its bytes are then read as junk up to the next start marker.
    void expireIncompleteFrame();
    // The receive-error lines for a frame that broke off at `stage`.
    static void logIncompleteFrame(FrameStage stage);
    void heartbeatLoop();
    // Runs one service turn; serviceReceive adds the handling of failures.
    RobotReceiveThread::Clock::time_point serveTurn(uint64_t token, uint32_t events);
    void applySocketTimeouts(int fd);
    // Closes the socket after every sender has left it.
    void closeSocket();
    // Stops the receive threads serving this connection: marks it not connected,
    // shuts the socket down (so a reader anywhere sees the end at once), then
    // waits for a running handler until `waitUntil` (never on a receive thread).
    // True when none runs any more.
    bool stopReceiveThread(std::chrono::steady_clock::time_point waitUntil);
    void emitDisconnectEvent(int socketFd);
    // Receive thread, after the stream ended: stops receiving, closes the socket
    // and reports the loss once.
    void endLostConnection(uint64_t token, int socketFd);
    void discardUrgentData(int socketFd);
    // One receive of at most kReceiveBytesPerTurn into the reader, counted as a sign of life.
    int64_t receiveTurn();
    // Writes as much of `data` as the peer takes; `written` counts what went out.
    // With `beforeBlocking` set, a write that would block calls it once, then waits as any other.
    bool sendAll(int socketFd, const char* data, int64_t length, int64_t& written,
                 BeforeBlocking* beforeBlocking = nullptr);
    // Off the hot path unless a recording runs: one atomic load.
    void recordFrame(uint8_t direction, int32_t code, const uint8_t* payload, size_t length) {
        if (m_recording.load(std::memory_order_relaxed)) {
            recordToRecorder(direction, code, payload, length, nullptr);
        }
    }
    void recordNote(const std::string& text) {
        if (m_recording.load(std::memory_order_relaxed)) {
            recordToRecorder(0, 0, nullptr, 0, &text);
        }
    }
    // A received frame (code, payload, check field, end marker) about to be handled.
    void recordReceived(const uint8_t* frame, size_t length);
    void recordToRecorder(uint8_t direction, int32_t code, const uint8_t* payload, size_t length,
                          const std::string* note);
    std::string peerText() const;
    // Logs a run of skipped bytes once, when it ends.
    void reportSkippedRun();
    void startHeartbeatLoop(bool always);

    std::string m_serverIP = "127.0.0.1";
    int m_serverPort = 8899;
    std::atomic<int> m_socket{-1};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stopReceive{false};
    std::atomic<bool> m_lossClaimed{false};
    std::atomic<uint64_t> m_discardedUrgentBytes{0};
    std::atomic<uint64_t> m_droppedWhileKeptBack{0};
    std::atomic<uint64_t> m_heartbeatReplies{0};  // heartbeat replies received, late ones included
    std::atomic<bool> m_inService{false};      // a receive thread serves this connection now
    std::atomic<uint64_t> m_receiveToken{0};  // the watch on the receive threads, 0 for none
    // A watch stopped while its handler still ran; later stops and connects wait for it.
    std::atomic<uint64_t> m_retiredToken{0};
    // Set by a stop: a handler still running closes the socket when it returns.
    std::atomic<bool> m_closeWhenIdle{false};
    std::atomic<std::thread::id> m_servingThreadId{};

    // Used by whoever serves the connection: one receive thread, or a claimer
    // (set up by connect before the watch begins).
    int64_t m_skippedRun = 0;  // junk bytes skipped since the last frame start
    static constexpr int kSkipReportsPerSecond = 10;
    int m_skipReportsInWindow = 0;
    std::chrono::steady_clock::time_point m_skipReportWindowStart{};
    RepeatedLogLimiter m_skipReportLimiter;
    std::deque<std::string> m_deferredFrames;  // whole frames kept back, oldest first
    size_t m_deferredBytes = 0;
    FrameStage m_frameStage = FrameStage::Marker;
    int32_t m_frameLength = 0;
    RobotReceiveThread::Clock::time_point m_stageDeadline = RobotReceiveThread::Clock::time_point::max();

    std::thread m_heartbeatThread;
    std::mutex m_heartbeatThreadMutex;  // starting and joining m_heartbeatThread
    std::mutex m_heartbeatMutex;
    std::condition_variable m_heartbeatCond;
    bool m_stopHeartbeat = false;      // guarded by m_heartbeatMutex, as are the three below
    bool m_heartbeatRunning = false;
    bool m_heartbeatAlways = false;    // started by startHeartbeatThread: beats without a watch
    int m_heartbeatWatches = 0;

    // Session recording: m_recording mirrors whether m_recorder is set, so the
    // send and receive paths look at the mutex only while one runs.
    std::atomic<bool> m_recording{false};
    std::mutex m_recordControlMutex;  // one start or stop at a time; taken before m_recorderMutex
    mutable std::mutex m_recorderMutex;
    std::unique_ptr<SessionRecorder> m_recorder;  // guarded by m_recorderMutex, as is the member below
    SessionRecorderStats m_lastRecordingStats;

    std::unique_ptr<char[]> m_recvBuffer;
    std::unique_ptr<char[]> m_sendBuffer;
    RobotStreamReader m_reader;
    std::mutex m_sendMutex;    // guards the send buffer and the write of one frame
    std::mutex m_socketMutex;  // guards shutting down and closing the descriptor
    mutable std::mutex m_settingsMutex;
    TransportSettings m_settings;  // guarded by m_settingsMutex
};

}  // namespace verivovarov7::detail
