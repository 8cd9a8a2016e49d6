// The connection's receiving side: raw receives and frame reads, the frames a
// service or a caller waiting for its reply takes off the stream, the
// lost-connection event, and the give-up on a frame that stopped half-way.

#include "transport/RobotCommunicationClient.h"

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "log/RobotLogPrint.h"
#include "protocol/ProtoEncodeDecode.h"
#include "protocol/RobotStatusTypes.h"
#include "transport/FrameFields.h"
#include "verivovarov7/RobotErrorCode.h"

namespace verivovarov7::detail {

namespace {

// A failed frame reports at most 8, so the loop can tell it from a delivered frame.
int64_t failureResult(int64_t r) { return r <= 8 ? r : 8; }

}  // namespace

int64_t RobotCommunicationClient::recvMessageBaseMethed(int socketFd, char* buffer, int64_t length, int flags) {
    if (length <= 0) {
        return 0;
    }
    if (flags & MSG_PEEK) {
        // Waits until all `length` bytes are there (or the receive time-out) and leaves them in the stream.
        for (;;) {
            const ssize_t r = ::recv(socketFd, buffer, static_cast<size_t>(length), flags | MSG_WAITALL);
            if (r < 0 && errno == EINTR) {
                continue;
            }
            return r == length ? length : (r == 0 ? 0 : -1);
        }
    }
    int64_t total = 0;
    while (total < length) {
        const int64_t piece = length - total < 1024 ? length - total : 1024;
        const ssize_t r = ::recv(socketFd, buffer + total, static_cast<size_t>(piece), flags);
        if (r > 0) {
            total += r;
        } else if (r == 0) {
            return 0;
        } else if (errno != EINTR) {
            return -1;
        }
    }
    return total;
}

int64_t RobotCommunicationClient::recvPeek(int socketFd, char* buffer, int64_t length) {
    return recvMessageBaseMethed(socketFd, buffer, length, MSG_PEEK);
}

int64_t RobotCommunicationClient::recvCommunicationData(int socketFd, char* buffer, int64_t length) {
    return recvMessageBaseMethed(socketFd, buffer, length, 0);
}

int64_t RobotCommunicationClient::recvRobotMessageHead(int socketFd) {
    char head[4];
    const int64_t r = recvPeek(socketFd, head, 4);
    if (r != 4) {
        return r;
    }
    if (std::memcmp(head, ROBOT_COMMAND_SOF, 4) != 0) {
        // Resynchronises one byte per attempt.
        char junk;
        return recvCommunicationData(socketFd, &junk, 1) == 1 ? 1 : -1;
    }
    return recvCommunicationData(socketFd, head, 4);
}

void RobotCommunicationClient::reportSkippedRun() {
    if (m_skippedRun == 0) {
        return;
    }
    const long long skipped = static_cast<long long>(m_skippedRun);
    m_skippedRun = 0;
    // A few runs a second are reported each; a controller that keeps sending
    // junk gets one report a second with the count of those left out.
    const auto now = std::chrono::steady_clock::now();
    if (now - m_skipReportWindowStart >= std::chrono::seconds(1)) {
        m_skipReportWindowStart = now;
        m_skipReportsInWindow = 0;
    }
    uint64_t leftOut = 0;
    if (++m_skipReportsInWindow > kSkipReportsPerSecond && !m_skipReportLimiter.shouldLog(0, now, leftOut)) {
        return;
    }
    robotLog(RobotLogError, "sdk communication log: Recv Header error.");
    robotLog(RobotLogError, "sdk communication log: Recv lengthBlock error.");
    robotLog(RobotLogError, "sdk communication log:  Recv text block error.");
    if (leftOut > 0) {
        robotLog(RobotLogError,
                 "sdk communication log: Skipped %lld bytes before a frame start. (%llu similar reports left out)",
                 skipped, static_cast<unsigned long long>(leftOut));
    } else {
        robotLog(RobotLogError, "sdk communication log: Skipped %lld bytes before a frame start.", skipped);
    }
}

int64_t RobotCommunicationClient::recvRobotCommunicationPackage(int socketFd, char* buffer, int64_t bufferLength) {
    int64_t r = recvRobotMessageHead(socketFd);
    if (r != 4) {
        logIncompleteFrame(FrameStage::Marker);
        return failureResult(r);
    }
    uint8_t lengthField[4];
    r = recvCommunicationData(socketFd, reinterpret_cast<char*>(lengthField), 4);
    if (r != 4) {
        logIncompleteFrame(FrameStage::Length);
        return failureResult(r);
    }
    const int32_t length = getInt32(lengthField);
    if (length <= 0) {
        return 0;
    }
    if (length > bufferLength) {
        // Skipping that many bytes of a stream that has lost its framing would only
        // deliver garbage: the connection is to be dropped like a server close.
        robotLog(RobotLogError, "sdk communication log:  Recv text block error.");
        robotLog(RobotLogError, "sdk communication log: Frame length %d exceeds the receive buffer of %lld bytes.",
                 length, static_cast<long long>(bufferLength));
        return 0;
    }
    r = recvPeek(socketFd, buffer, length);
    if (r != length) {
        logIncompleteFrame(FrameStage::Body);
        return failureResult(r);
    }
    return recvCommunicationData(socketFd, buffer, length);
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

void RobotCommunicationClient::logIncompleteFrame(FrameStage stage) {
    switch (stage) {
        case FrameStage::Marker:
            robotLog(RobotLogError, "sdk communication log: Recv Header error.");
            [[fallthrough]];
        case FrameStage::Length:
            robotLog(RobotLogError, "sdk communication log: Recv lengthBlock error.");
            [[fallthrough]];
        case FrameStage::Body:
            robotLog(RobotLogError, "sdk communication log:  Recv text block error.");
            break;
        case FrameStage::Broken:
            break;  // reported when the length field was read
    }
}

namespace {

// Marks the calling thread as the one serving a connection, for as long as it does.
class ServingScope {
public:
    explicit ServingScope(std::atomic<std::thread::id>& serving)
        : m_serving(serving), m_outer(serving.exchange(std::this_thread::get_id())) {}
    ~ServingScope() { m_serving.store(m_outer); }
    ServingScope(const ServingScope&) = delete;
    ServingScope& operator=(const ServingScope&) = delete;

private:
    std::atomic<std::thread::id>& m_serving;
    std::thread::id m_outer;
};

}  // namespace

int64_t RobotCommunicationClient::receiveTurn() {
    return m_reader.receiveAvailable(static_cast<size_t>(kReceiveBytesPerTurn));
}

RobotReceiveThread::Clock::time_point RobotCommunicationClient::serviceReceive(uint64_t token, uint32_t events) {
    m_inService.store(true);
    RobotReceiveThread::Clock::time_point next = RobotReceiveThread::Clock::time_point::max();
    try {
        next = serveTurn(token, events);
    } catch (const std::exception& error) {
        // Out of memory or a handler that threw: this connection ends, the process goes on.
        robotLog(RobotLogError, "sdk communication log: Receiving failed (%s); closing the connection.", error.what());
        endLostConnection(token, m_socket.load());
    } catch (...) {
        robotLog(RobotLogError, "sdk communication log: Receiving failed; closing the connection.");
        endLostConnection(token, m_socket.load());
    }
    m_inService.store(false);
    if (m_stopReceive.load() && m_closeWhenIdle.load()) {
        // Stopped while this handler ran (from the handler itself, or by a stop
        // that did not wait for it): nobody reads the socket any more.
        closeSocket();
        return RobotReceiveThread::Clock::time_point::max();
    }
    return next;
}

RobotReceiveThread::Clock::time_point RobotCommunicationClient::serveTurn(uint64_t token, uint32_t events) {
    ServingScope serving(m_servingThreadId);
    const int fd = m_socket.load();
    bool streamEnded = false;
    bool workLeft = false;
    if (!m_stopReceive.load() && fd != -1) {
        if (events & EPOLLPRI) {
            discardUrgentData(fd);
        }
        // Also with no event: a connection served again for its leftovers may have more in the socket.
        if (events == 0 || (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))) {
            const int64_t r = receiveTurn();
            streamEnded = r == 0 || (r < 0 && m_reader.broken());
        }
        expireIncompleteFrame();
        // Frames that arrived before the close are still delivered.
        const DispatchEnd end = dispatchBufferedFrames(fd, kFramesPerTurn, nullptr, false);
        // Readiness is reported once per arrival: bytes that the last receive
        // (this turn's, or a handler's own read) left in the socket are this
        // connection's to come back for, and so is a close reported with bytes
        // before it (the receive that sees the end comes after them).
        const bool closeReported = (events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0;
        workLeft = end == DispatchEnd::TurnUsedUp || (!streamEnded && (m_reader.mayHaveMore() || closeReported));
        if (end == DispatchEnd::BadLength || (streamEnded && end == DispatchEnd::NeedMoreBytes)) {
            // A stream cut short by our own log-out is no receive error.
            if (end == DispatchEnd::NeedMoreBytes && !m_stopReceive.load()) {
                reportSkippedRun();
                logIncompleteFrame(m_frameStage);
            }
            endLostConnection(token, fd);
            workLeft = false;
        }
    }
    if (m_stopReceive.load() || m_socket.load() == -1) {
        return RobotReceiveThread::Clock::time_point::max();
    }
    if (workLeft || !m_deferredFrames.empty()) {
        return RobotReceiveThread::Clock::now();
    }
    return m_frameStage != FrameStage::Marker ? m_stageDeadline : RobotReceiveThread::Clock::time_point::max();
}

RobotCommunicationClient::ReplyReadEnd RobotCommunicationClient::sendThenReadReplies(
    const CommunicationRequest& request, std::chrono::steady_clock::time_point& sentAt, DoneCheck done,
    bool (*isReply)(int code), std::chrono::steady_clock::duration readFor) {
    using Clock = std::chrono::steady_clock;
    // Inside this connection's own handler nobody else can read it; elsewhere
    // only while no receive thread serves it.
    const bool nested = thisThreadServesThisConnection();
    const uint64_t token = m_receiveToken.load();
    const auto claim = [&] { return nested || (token != 0 && RobotReceiveThread::instance().claim(token)); };
    bool claimed = claim();
    struct GiveBack {
        RobotCommunicationClient* client;
        uint64_t token;
        bool* claimed;
    } giveBack{this, token, &claimed};
    BeforeBlocking beforeBlocking{&giveBack, [](void* state) {
                                      auto* g = static_cast<GiveBack*>(state);
                                      g->client->releaseOwnReading(g->token);
                                      *g->claimed = false;
                                  }};
    const bool sent = encodeAndSend(-1, request, claimed && !nested ? &beforeBlocking : nullptr);
    sentAt = sent ? Clock::now() : Clock::time_point::max();
    if (!sent) {
        if (claimed && !nested) {
            releaseOwnReading(token);
        }
        return ReplyReadEnd::NotReadable;
    }
    const Clock::time_point until = sentAt + readFor;
    claimed = claimed || claim();
    if (!claimed) {
        return ReplyReadEnd::NotReadable;
    }
    ReplyReadEnd end = ReplyReadEnd::TimedOut;
    {
        ServingScope serving(m_servingThreadId);
        const int fd = m_socket.load();
        for (;;) {
            if (done()) {
                end = ReplyReadEnd::Done;
                break;
            }
            if (m_stopReceive.load() || fd == -1) {
                end = ReplyReadEnd::Stopped;
                break;
            }
            // Inside a handler the frames ahead of the reply must wait for it;
            // elsewhere they go first, as the receive threads deliver them.
            const DispatchEnd dispatched = dispatchBufferedFrames(fd, kFramesPerTurn, isReply, nested);
            if (dispatched == DispatchEnd::TurnUsedUp) {
                continue;
            }
            if (dispatched == DispatchEnd::DeferredFull) {
                // Frames that must not be dropped (robot events) fill the room
                // kept back for them: the controller sends more than can wait,
                // so the connection ends, as it does when events overflow.
                robotLog(RobotLogError,
                         "sdk communication log: Frames kept back while a handler waits for its reply exceed %zu "
                         "bytes; closing the connection.",
                         kDeferredBytesLimit);
                shutdownForLoss();
                end = done() ? ReplyReadEnd::Done : ReplyReadEnd::Stopped;
                break;
            }
            if (dispatched == DispatchEnd::BadLength) {
                // The stream has lost its framing: nothing more can come from it.
                // The receive threads report the loss once this reader is done.
                shutdownForLoss();
                end = done() ? ReplyReadEnd::Done : ReplyReadEnd::Stopped;
                break;
            }
            if (dispatched != DispatchEnd::NeedMoreBytes || done()) {
                // Another frame first, a broken stream or a full backlog: left to the receive threads.
                end = done() ? ReplyReadEnd::Done : ReplyReadEnd::NotReadable;
                break;
            }
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) {
                break;
            }
            // Short slices, so a disconnect from another thread is seen soon.
            pollfd p{fd, POLLIN, 0};
            const int n = ::poll(&p, 1, left < 50 ? static_cast<int>(left) : 50);
            if (n < 0 && errno != EINTR) {
                end = ReplyReadEnd::Stopped;
                break;
            }
            if (n > 0) {
                const int64_t r = receiveTurn();
                if (r == 0 || (r < 0 && m_reader.broken())) {
                    // The end of the stream is reported by the receive threads, after the frames before it.
                    end = done() ? ReplyReadEnd::Done : ReplyReadEnd::Stopped;
                    break;
                }
            }
        }
    }
    if (!nested) {
        releaseOwnReading(token);
    }
    return end;
}

void RobotCommunicationClient::releaseOwnReading(uint64_t token) {
    using Clock = RobotReceiveThread::Clock;
    // A broken stream too is left to the receive threads at once: they end the connection.
    const bool leftovers = !m_deferredFrames.empty() || m_reader.buffered() > 0 || m_frameStage == FrameStage::Broken;
    RobotReceiveThread::instance().release(
        token, leftovers ? Clock::now() : (m_frameStage != FrameStage::Marker ? m_stageDeadline : Clock::time_point::max()));
}

bool RobotCommunicationClient::isPeriodicPush(int code) {
    return code == CommunicationMateType::CommunicationType_RealTimeJointStatus ||
           code == CommunicationMateType::CommunicationType_RealTimeRobotJointAngle ||
           code == CommunicationMateType::CommunicationType_RealTimeRobotEndSpeed ||
           code == CommunicationMateType::CommunicationType_movepProgressNotify;
}

void RobotCommunicationClient::dispatchFrame(int socketFd, const uint8_t* frame, size_t length) {
    // A frame too short to hold its command code is dropped: no handler could read it.
    if (length < static_cast<size_t>(kTrailerSize) + 4) {
        return;
    }
    if (getInt32(frame) == CommunicationMateType::CommunicationType_communicationHeart) {
        m_heartbeatReplies.fetch_add(1);
    }
    responseProcess(socketFd, reinterpret_cast<const char*>(frame), static_cast<int>(length) - kTrailerSize);
}

RobotCommunicationClient::DispatchEnd RobotCommunicationClient::dispatchBufferedFrames(int socketFd, int maxFrames,
                                                                                     bool (*isReply)(int code),
                                                                                     bool keepOthersBack) {
    // A stage's give-up time is set only when the bytes stop in the middle of
    // it, so a frame read whole costs no clock or settings look-up.
    const auto needMoreBytes = [this] {
        if (m_frameStage != FrameStage::Marker && m_stageDeadline == RobotReceiveThread::Clock::time_point::max()) {
            m_stageDeadline = RobotReceiveThread::Clock::now() + transportSettings().incompleteFrameGiveUp;
        }
        return DispatchEnd::NeedMoreBytes;
    };
    int served = 0;
    // Frames kept back while replies were read elsewhere came first.
    while (isReply == nullptr && !m_deferredFrames.empty()) {
        if (m_stopReceive.load()) {
            return DispatchEnd::Stopped;
        }
        if (served++ == maxFrames) {
            return DispatchEnd::TurnUsedUp;
        }
        const std::string frame = std::move(m_deferredFrames.front());
        m_deferredFrames.pop_front();
        m_deferredBytes -= frame.size();
        dispatchFrame(socketFd, reinterpret_cast<const uint8_t*>(frame.data()), frame.size());
    }
    for (;;) {
        // The stop flag is looked at only between frames, never inside one.
        if (m_stopReceive.load()) {
            return DispatchEnd::Stopped;
        }
        switch (m_frameStage) {
            case FrameStage::Broken:
                return DispatchEnd::BadLength;
            case FrameStage::Marker:
                if (m_reader.buffered() < 4) {
                    return needMoreBytes();
                }
                if (std::memcmp(m_reader.data(), ROBOT_COMMAND_SOF, 4) != 0) {
                    // Resynchronise: skip the whole run of buffered junk at once, up to
                    // what may be the next start marker.
                    m_skippedRun += static_cast<int64_t>(m_reader.skipToMarker(ROBOT_COMMAND_SOF, 4));
                    continue;
                }
                reportSkippedRun();
                m_reader.consume(4);
                m_frameStage = FrameStage::Length;
                m_stageDeadline = RobotReceiveThread::Clock::time_point::max();
                continue;
            case FrameStage::Length: {
                if (m_reader.buffered() < 4) {
                    return needMoreBytes();
                }
                const int32_t length = getInt32(m_reader.data());
                m_reader.consume(4);
                if (length <= 0 || length > kReceiveBufferSize) {
                    // Skipping that many bytes of a stream that has lost its framing would
                    // only deliver garbage: the connection is dropped like a server close.
                    if (length != 0) {
                        robotLog(RobotLogError, "sdk communication log:  Recv text block error.");
                    }
                    if (length > 0) {
                        robotLog(RobotLogError,
                                 "sdk communication log: Frame length %d exceeds the receive buffer of %d bytes.",
                                 length, kReceiveBufferSize);
                    }
                    m_frameStage = FrameStage::Broken;
                    return DispatchEnd::BadLength;
                }
                m_frameLength = length;
                m_frameStage = FrameStage::Body;
                m_stageDeadline = RobotReceiveThread::Clock::time_point::max();
                continue;
            }
            case FrameStage::Body: {
                const auto length = static_cast<size_t>(m_frameLength);
                if (m_reader.buffered() < length) {
                    return needMoreBytes();
                }
                const int32_t code = length >= 4 ? getInt32(m_reader.data()) : -1;
                if (isReply != nullptr && !isReply(code)) {
                    if (!keepOthersBack) {
                        // Left for the receive threads, which hand it over before the reply behind it.
                        return DispatchEnd::OtherFrameFirst;
                    }
                    if (m_deferredBytes + length > kDeferredBytesLimit) {
                        if (isPeriodicPush(code)) {
                            // Telemetry that a newer push replaces: dropped, so the
                            // reading (and the wait for the reply) goes on.
                            recordReceived(m_reader.data(), length);
                            m_reader.consume(length);
                            m_frameStage = FrameStage::Marker;
                            ++m_droppedWhileKeptBack;
                            continue;
                        }
                        return DispatchEnd::DeferredFull;
                    }
                    recordReceived(m_reader.data(), length);
                    m_deferredFrames.emplace_back(reinterpret_cast<const char*>(m_reader.data()), length);
                    m_deferredBytes += length;
                    m_reader.consume(length);
                    m_frameStage = FrameStage::Marker;
                    continue;
                }
                if (served++ == maxFrames) {
                    return DispatchEnd::TurnUsedUp;
                }
                m_frameStage = FrameStage::Marker;
                // Recorded as it is taken from the stream, in stream order, whichever thread reads it.
                recordReceived(m_reader.data(), length);
                if (isReply != nullptr) {
                    // A reply only fills its slot: no handler reads this connection meanwhile.
                    dispatchFrame(socketFd, m_reader.data(), length);
                    m_reader.consume(length);
                    continue;
                }
                // A handler may read this connection itself (a request sent from
                // it), which may move the buffered bytes: it gets a copy.
                char* copy = m_recvBuffer.get();
                std::memcpy(copy, m_reader.data(), length);
                m_reader.consume(length);
                dispatchFrame(socketFd, reinterpret_cast<const uint8_t*>(copy), length);
                continue;
            }
        }
    }
}

void RobotCommunicationClient::expireIncompleteFrame() {
    // A stage whose bytes are all there only waits for its turn.
    const size_t stageBytes = m_frameStage == FrameStage::Length ? 4 : static_cast<size_t>(m_frameLength);
    if (m_frameStage == FrameStage::Marker || m_frameStage == FrameStage::Broken ||
        RobotReceiveThread::Clock::now() < m_stageDeadline ||
        m_reader.buffered() >= stageBytes) {
        return;
    }
    logIncompleteFrame(m_frameStage);
    m_frameStage = FrameStage::Marker;
}

void RobotCommunicationClient::endLostConnection(uint64_t token, int socketFd) {
    reportSkippedRun();
    RobotReceiveThread::instance().unwatch(token);
    {
        std::lock_guard<std::mutex> lock(m_socketMutex);
        ::shutdown(socketFd, SHUT_RDWR);  // releases a sender blocked on this socket
    }
    closeSocket();
    m_connected.store(false);
    if (claimConnectionLoss()) {
        recordNote("connection lost");
        robotLog(RobotLogError, "sdk communication log: recv return 0, Server disconnenct.");
        emitDisconnectEvent(-1);
    }
    robotLog(RobotLogInfo, "sdk log: Receive data thread exit.");
}

void RobotCommunicationClient::discardUrgentData(int socketFd) {
    // Urgent data is no part of the protocol. It is read out of band so the
    // condition clears, and the connection, which is still up, goes on.
    char urgent;
    if (::recv(socketFd, &urgent, 1, MSG_OOB | MSG_DONTWAIT) == 1) {
        m_discardedUrgentBytes.fetch_add(1);
        robotLog(RobotLogWarning, "sdk communication log: Discarded 1 byte of urgent data (0x%02x).",
                 static_cast<unsigned>(static_cast<uint8_t>(urgent)));
    }
}

}  // namespace verivovarov7::detail
