// The simulated controller's server: life cycle, connections and sessions,
// requests and their answers, immediate actions and the arm's shared state.

#include "net/RobotSimulator.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "net/SimFrame.h"
#include "net/SimWire.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

namespace {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;

// Status of the answer to a command the simulator does not know.
constexpr int32_t kUnknownCommandStatus = 1;

}  // namespace

// ---- Life cycle -----------------------------------------------------------------

RobotSimulator::RobotSimulator(SimOptions options) : m_options(options), m_pushRateHz(options.pushRateHz) {
    // The robot type is copied into the shared arm state so that handlers and pushes read it from
    // one place under m_mutex.
    m_state.robotType = options.robotType;
    // The command table is filled here, before start() creates any thread, so a request can never
    // arrive before its handler is registered.
    registerDefaultCommands(*this);
    registerArmControlCommands(*this);
    m_peripherals.registerCommands(*this);
}

RobotSimulator::~RobotSimulator() { stop(); }

bool RobotSimulator::start() {
    // m_started is never reset, so a simulator that has been started and stopped cannot be started
    // again; it returns false instead.
    if (m_started) {
        return false;
    }
    m_listenFd = listenLoopback(m_options.port, m_port);
    if (m_listenFd < 0) {
        return false;
    }
    if (m_options.controlPort >= 0) {
        m_controlFd = listenLoopback(m_options.controlPort, m_controlPort);
        // If the control port cannot be bound, the main listener is closed and m_started stays
        // false. A failed start therefore holds no socket, and a later stop() returns at once.
        if (m_controlFd < 0) {
            ::close(m_listenFd);
            m_listenFd = -1;
            return false;
        }
    }
    m_started = true;
    m_acceptThread = std::thread(&RobotSimulator::acceptLoop, this);
    m_pushThread = std::thread(&RobotSimulator::pushLoop, this);
    m_schedulerThread = std::thread(&RobotSimulator::schedulerLoop, this);
    // The control thread exists only when a control port was requested (controlPort >= 0) and
    // bound.
    if (m_controlFd >= 0) {
        m_controlThread = std::thread(&RobotSimulator::controlLoop, this);
    }
    return true;
}

void RobotSimulator::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // This check under m_mutex makes a second call, or a call on a simulator that never
        // started, return without touching any descriptor.
        if (!m_started || m_stopping) {
            return;
        }
        m_stopping = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        // Delayed writes and events still queued are dropped, so the scheduler has nothing left to
        // run against sessions that are about to close.
        m_tasks.clear();
    }
    m_changed.notify_all();
    m_pushCond.notify_all();
    m_taskCond.notify_all();
    // Wake the accept and control loops, then every connection (which also
    // releases a writer blocked on a client that does not read).
    ::shutdown(m_listenFd, SHUT_RDWR);
    if (m_controlFd >= 0) {
        ::shutdown(m_controlFd, SHUT_RDWR);
    }
    // The accept thread is joined before the session snapshot is taken. acceptLoop checks
    // m_stopping under m_mutex, so no session can be added after this point.
    if (m_acceptThread.joinable()) m_acceptThread.join();
    if (m_controlThread.joinable()) m_controlThread.join();
    // Shutting down each socket makes its reader's recv return 0, so every sessionLoop leaves its
    // loop.
    for (const auto& session : sessionsFor(kAllClients)) {
        closeSession(*session);
    }
    // The push and scheduler threads are joined only after the sockets are shut down, so any write
    // of theirs that was blocked on a client has returned.
    if (m_pushThread.joinable()) m_pushThread.join();
    if (m_schedulerThread.joinable()) m_schedulerThread.join();
    std::map<int, std::shared_ptr<SimSession>> sessions;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The map is swapped out and the readers are joined without m_mutex. A reader finishing
        // handleFrame takes m_mutex, so joining while holding it would deadlock.
        sessions.swap(m_sessions);
    }
    for (auto& [id, session] : sessions) {
        if (session->reader.joinable()) session->reader.join();
        std::lock_guard<std::mutex> writeLock(session->writeMutex);
        std::lock_guard<std::mutex> fdLock(session->fdMutex);
        // sessionLoop has usually closed the descriptor already and set it to -1; this closes only
        // what is left.
        if (session->fd >= 0) {
            ::close(session->fd);
            session->fd = -1;
        }
    }
    ::close(m_listenFd);
    m_listenFd = -1;
    if (m_controlFd >= 0) {
        ::close(m_controlFd);
        m_controlFd = -1;
    }
}

// m_accepted only ever grows, so connections that have since closed still count. The result is
// false when the timeout passes first.
bool RobotSimulator::waitForClients(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [&] { return m_accepted >= count; });
}

size_t RobotSimulator::acceptedClients() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_accepted;
}

// Ended sessions stay in m_sessions until the next accept or stop(), so this counts only those
// still marked open.
size_t RobotSimulator::connectedClients() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_sessions.begin(), m_sessions.end(),
                                             [](const auto& entry) { return entry.second->open.load(); }));
}

// ---- Connections ----------------------------------------------------------------

void RobotSimulator::acceptLoop() {
    for (;;) {
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // Only these two errors are retried. Any other error, including the one caused by
            // stop() shutting the listener, ends the loop.
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;  // shut down by stop()
        }
        // With Nagle's algorithm disabled, small frames go out at once; a failure of setsockopt is
        // ignored.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        auto session = std::make_shared<SimSession>();
        session->fd = fd;
        std::vector<std::shared_ptr<SimSession>> finished;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // This check is made under the same lock stop() uses to set m_stopping. A connection
            // accepted during shutdown is therefore closed here rather than added to a map that
            // stop() has already taken.
            if (m_stopping) {
                ::close(fd);
                return;
            }
            // Forget connections that ended, so a long run does not keep their descriptors.
            for (auto it = m_sessions.begin(); it != m_sessions.end();) {
                if (!it->second->open.load()) {
                    finished.push_back(it->second);
                    it = m_sessions.erase(it);
                } else {
                    ++it;
                }
            }
            // Ids start at 1 and are never reused: the third connection accepted gets id 3 even if
            // the first two have closed.
            session->id = static_cast<int>(++m_accepted);
            m_sessions[session->id] = session;
            // The session is in the map before its reader thread runs, so a handler can already
            // reach its own connection through sessionsFor.
            session->reader = std::thread(&RobotSimulator::sessionLoop, this, session);
        }
        m_changed.notify_all();
        // The finished readers are joined outside m_mutex because they may still be leaving
        // sessionLoop, which takes m_mutex.
        for (auto& old : finished) {
            if (old->reader.joinable()) old->reader.join();
            std::lock_guard<std::mutex> writeLock(old->writeMutex);
            std::lock_guard<std::mutex> fdLock(old->fdMutex);
            if (old->fd >= 0) {
                ::close(old->fd);
                old->fd = -1;
            }
        }
    }
}

void RobotSimulator::sessionLoop(std::shared_ptr<SimSession> session) {
    SimFrameParser parser;
    // A 64 KiB read buffer. The parser keeps any partial frame between reads, so a frame may span
    // several recv calls.
    std::vector<char> chunk(1 << 16);
    for (;;) {
        ssize_t r = ::recv(session->fd, chunk.data(), chunk.size(), 0);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 (the peer closed, or stop() or closeClients shut the socket) or any error
        // other than EINTR ends the connection.
        if (r <= 0) {
            break;
        }
        parser.append(chunk.data(), static_cast<size_t>(r));
        SimFrame frame;
        SimFrameParser::Status status;
        // Every complete frame in the buffer is handled on this thread, so one connection's
        // requests are answered strictly in arrival order.
        while ((status = parser.next(frame)) == SimFrameParser::Status::Frame) {
            handleFrame(session, frame.code, frame.payload);
        }
        // Any status other than Frame or BadLength means more bytes are needed, and the loop reads
        // again.
        if (status == SimFrameParser::Status::BadLength) {
            break;  // the client's framing is lost: drop the connection
        }
    }
    closeSession(*session);
    // open is cleared after the shutdown. writeTo checks it under writeMutex, and the close below
    // takes writeMutex too, so no write can be using the descriptor while it is closed.
    session->open.store(false);
    {
        // The descriptor goes now, not at the next accept: an ended connection holds nothing.
        std::lock_guard<std::mutex> writeLock(session->writeMutex);
        std::lock_guard<std::mutex> fdLock(session->fdMutex);
        ::close(session->fd);
        session->fd = -1;
    }
    // Wakes waiters whose condition depends on connections, since connectedClients has just
    // dropped.
    m_changed.notify_all();
}

void RobotSimulator::closeSession(SimSession& session) {
    // Only shutdown happens here, never close, so the descriptor number stays valid for threads
    // that still hold it; closing happens only with both locks held.
    std::lock_guard<std::mutex> lock(session.fdMutex);
    if (session.fd >= 0) {
        ::shutdown(session.fd, SHUT_RDWR);
    }
}

void RobotSimulator::writeTo(SimSession& session, const std::string& bytes) {
    // writeMutex keeps frames written from different threads (handlers, pushes, scheduled tasks)
    // from interleaving on the wire.
    if (bytes.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(session.writeMutex);
    if (session.fd >= 0 && session.open.load()) {
        writeAll(session.fd, bytes);
    }
}

std::vector<std::shared_ptr<SimSession>> RobotSimulator::sessionsFor(int client) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<SimSession>> out;
    for (const auto& [id, session] : m_sessions) {
        // client 0 (kAllClients) selects every open session and any other number selects that id.
        // The returned shared pointers let callers write after m_mutex is released.
        if ((client == kAllClients || client == id) && session->open.load()) {
            out.push_back(session);
        }
    }
    return out;
}

// ---- Requests -------------------------------------------------------------------

void RobotSimulator::handleFrame(const std::shared_ptr<SimSession>& session, int32_t code,
                                 const std::string& payload) {
    // One look-up under the lock; the handler is shared, not copied, per request.
    std::shared_ptr<const SimCommand> command;
    std::optional<SimScript> script;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_commands.find(code);
        if (it != m_commands.end()) {
            command = it->second;
        }
        // The script step is taken in the same lock as the command look-up, so each request uses
        // up at most one step for its code.
        script = takeScriptLocked(code);
    }
    SimRecordedRequest record;
    record.client = session->id;
    record.code = code;
    record.payload = payload;
    record.receivedAt = std::chrono::steady_clock::now();
    std::unique_ptr<google::protobuf::Message> decoded;
    // A payload is decoded only when the command has a request type. On failure the handler sees a
    // null request and requestDecodeFailed() returns true.
    if (command && command->requestType != nullptr) {
        decoded.reset(command->requestType->New());
        if (decoded->ParseFromString(payload)) {
            if (m_options.describeRequests) {
                record.decoded = decoded->ShortDebugString();
            }
        } else {
            record.decodeFailed = true;
            decoded.reset();
        }
    }
    const bool decodeFailed = record.decodeFailed;
    {
        // The request is recorded before any script takes effect, so closed and withheld requests
        // still show up in requests() and waitForRequest.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(std::move(record));
    }
    m_changed.notify_all();

    // No answer is written; the reader later sees recv return 0 and cleans up the session.
    if (script && script->closeConnection) {
        closeSession(*session);
        return;
    }
    if (script && script->withhold) {
        return;
    }
    SimCommandContext context(*this, *session, code, payload);
    context.m_client = session->id;
    context.m_request = decoded.get();
    context.m_decodeFailed = decodeFailed;
    // The handler sees the scripted status, or 0 when there is no script.
    context.m_serverCode = script && script->serverCode ? *script->serverCode : 0;
    if (command && command->handler) {
        command->handler(context);
    } else {
        // An unregistered code is answered with status 1 unless a script supplies its own.
        context.replyCommon(script && script->serverCode ? *script->serverCode : kUnknownCommandStatus,
                            "unknown command");
    }

    std::string out;
    if (script) {
        for (const auto& event : script->eventsBefore) {
            recordSentEvent(event);
            out += encodeFrame(kEventCode, eventPayload(event));
        }
        out += script->junkBefore;
    }
    // A scripted bad length replaces both the answer and the after-events with a bare header. The
    // events and junk placed before it are still sent.
    if (script && script->badLength) {
        out += encodeHeader(*script->badLength);
    } else {
        if (context.m_reply) {
            out += encodeFrame(code, *context.m_reply);
        }
        // A script's eventsAfter, even an empty list, replaces the handler's follow-ups for the
        // requester.
        const auto& after = script && script->eventsAfter ? *script->eventsAfter : context.m_followUps;
        for (const auto& event : after) {
            recordSentEvent(event);
            out += encodeFrame(kEventCode, eventPayload(event));
        }
    }
    // The other connections always get the handler's own follow-ups, written at once even when a
    // script changes or delays the requester's copy.
    if (context.m_shareFollowUps && !context.m_followUps.empty()) {
        std::string events;
        for (const auto& event : context.m_followUps) events += encodeFrame(kEventCode, eventPayload(event));
        for (const auto& other : sessionsFor(kAllClients)) {
            if (other != session) writeTo(*other, events);
        }
    }
    if (script && script->delayMs > 0) {
        // The weak pointer keeps the pending task from holding a session open; if the session is
        // gone by then, nothing is written.
        std::weak_ptr<SimSession> target = session;
        schedule(std::chrono::milliseconds(script->delayMs), [this, target, out] {
            if (auto s = target.lock()) {
                writeTo(*s, out);
            }
        });
    } else {
        writeTo(*session, out);
    }
}

void RobotSimulator::setCommand(int32_t code, SimCommand command) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The whole entry is replaced; a request already running keeps the shared record it looked up.
    m_commands[code] = std::make_shared<const SimCommand>(std::move(command));
}

void RobotSimulator::setHandler(int32_t code, SimCommandHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A new record: a request being handled keeps the one it started with.
    auto& slot = m_commands[code];
    // With no prior entry, the new command has an empty name and no request type, so its payloads
    // are not decoded.
    SimCommand command = slot ? *slot : SimCommand();
    command.handler = std::move(handler);
    slot = std::make_shared<const SimCommand>(std::move(command));
}

bool RobotSimulator::hasCommand(int32_t code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_commands.count(code) > 0;
}

std::optional<SimCommand> RobotSimulator::command(int32_t code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_commands.find(code);
    if (it == m_commands.end()) {
        return std::nullopt;
    }
    // The returned command is a copy, so wrapping its handler and passing it to setCommand leaves
    // the table unchanged until then.
    return *it->second;
}

std::vector<SimRecordedRequest> RobotSimulator::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<SimRecordedRequest> RobotSimulator::requests(int32_t code) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<SimRecordedRequest> out;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(out),
                 [code](const SimRecordedRequest& r) { return r.code == code; });
    return out;
}

std::optional<SimRecordedRequest> RobotSimulator::waitForRequest(int32_t code, size_t count,
                                                                 std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(m_mutex);
    std::optional<SimRecordedRequest> found;
    // The search returns the count-th matching request in arrival order: with count 2 and five
    // matches, it gives the second. With count 0, ++seen never equals it, so the call waits the
    // full timeout and returns nullopt.
    m_changed.wait_for(lock, timeout, [&] {
        size_t seen = 0;
        for (const auto& r : m_requests) {
            if (r.code == code && ++seen == count) {
                found = r;
                return true;
            }
        }
        return false;
    });
    return found;
}

void RobotSimulator::clearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // After a clear, waitForRequest counts only requests that arrive from then on.
    m_requests.clear();
}

// ---- Immediate actions ------------------------------------------------------------


void RobotSimulator::sendEvent(const SimEvent& event, int client) {
    // The event is recorded even when no connection is open to receive it.
    recordSentEvent(event);
    sendFrame(kEventCode, eventPayload(event), client);
}

void RobotSimulator::recordSentEvent(const SimEvent& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Sequence numbers start at 1 and keep rising while only the last kRecentEvents entries are
    // kept; the 21st event pushes out number 1.
    m_recentEvents.push_back({++m_eventsSent, event, std::chrono::system_clock::now()});
    if (m_recentEvents.size() > kRecentEvents) m_recentEvents.pop_front();
}

void RobotSimulator::log(const std::string& line) {
    // Standard error is written before m_mutex is taken, so slow output does not hold up other
    // threads.
    if (m_options.logToStderr) std::fprintf(stderr, "robot-sim: %s\n", line.c_str());
    std::lock_guard<std::mutex> lock(m_mutex);
    m_log.push_back(line);
    if (m_log.size() > kLogLines) m_log.pop_front();
}

std::vector<std::string> RobotSimulator::logLines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<std::string>(m_log.begin(), m_log.end());
}

std::vector<SimSentEvent> RobotSimulator::recentEvents() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::vector<SimSentEvent>(m_recentEvents.begin(), m_recentEvents.end());
}

void RobotSimulator::sendEventAfter(std::chrono::milliseconds delay, const SimEvent& event, int client) {
    // The client is resolved when the task runs, so the event goes to the connections that are
    // open at that moment.
    schedule(delay, [this, event, client] { sendEvent(event, client); });
}

void RobotSimulator::sendFrame(int32_t code, const std::string& payload, int client) {
    sendRaw(encodeFrame(code, payload), client);
}

void RobotSimulator::sendRaw(const std::string& bytes, int client) {
    for (const auto& session : sessionsFor(client)) {
        writeTo(*session, bytes);
    }
}

// Sends a header with an arbitrary length field and no payload, for testing how a client handles
// bad framing.
void RobotSimulator::sendBadLength(int32_t lengthField, int client) { sendRaw(encodeHeader(lengthField), client); }

void RobotSimulator::sendPush(int32_t code, int client) {
    std::string payload;
    switch (code) {
        case kJointStatusCode: payload = jointStatusPayload(); break;
        case kJointAngleCode: payload = jointAnglePayload(); break;
        case kEndSpeedCode: payload = endSpeedPayload(); break;
        // Any other code sends nothing.
        default: return;
    }
    sendFrame(code, payload, client);
}

void RobotSimulator::closeClients(int client) {
    for (const auto& session : sessionsFor(client)) {
        // Each reader finishes the close itself when its recv returns.
        closeSession(*session);
    }
}

// ---- State and pushes -------------------------------------------------------------

SimRobotState RobotSimulator::state() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_state;
}

void RobotSimulator::updateState(const std::function<void(SimRobotState&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // change runs while m_mutex is held. Because std::mutex is not recursive, it must not call a
    // simulator method that locks m_mutex again.
    change(m_state);
}

void RobotSimulator::setPushRate(double hz) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pushRateHz = hz;
    }
    // Wakes the push thread so a new rate, including 0, takes effect without waiting out the old
    // period.
    m_pushCond.notify_all();
}

double RobotSimulator::pushRate() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pushRateHz;
}

bool RobotSimulator::pushEnabled(int32_t pushCode, int client) const {
    for (const auto& session : sessionsFor(client)) {
        // An unknown push code counts as off. With no open connection the result is false.
        const bool on = pushCode == kJointStatusCode  ? session->pushJointStatus.load()
                        : pushCode == kJointAngleCode ? session->pushJointAngle.load()
                        : pushCode == kEndSpeedCode   ? session->pushEndSpeed.load()
                                                      : false;
        if (on) {
            return true;
        }
    }
    return false;
}

}  // namespace robot_sim
