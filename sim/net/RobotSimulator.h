#pragma once

// In-process robot controller for tests and the demo: listens on loopback,
// speaks the frame protocol, answers requests from a table of command handlers,
// pushes joint status, joint angles and end speed while they are switched on,
// and misbehaves on request (scripts).
//
// The pieces: connections and sessions here and in RobotSimulator.cpp, the
// periodic pushes in RobotSimulatorPushes.cpp, a handler's view of a request in
// SimCommandContext.cpp, scripts and the scheduler in
// control/RobotSimulatorScripts.cpp, the control port in
// control/SimControlProtocol.cpp.
//
// Adding a command: one handler registered in SimCommands.cpp (or with
// setCommand from a test), e.g.
//   sim.setCommand(26, {"GetRobotCurrentState", nullptr, [](SimCommandContext& c) { c.replyCommon(); }});

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arm/SimArmControl.h"
#include "arm/SimKinematics.h"
#include "arm/SimPeripherals.h"
#include "control/SimScript.h"
#include "net/SimEvent.h"

namespace google::protobuf {
class Message;
}

namespace robot_sim {

// The simulated arm, shared by all connections.
struct SimRobotState {
    int32_t robotType = 0;
    bool joint1Rot360 = false;
    bool joint6Rot360 = false;
    double jointAngles[6] = {0, 0, 0, 0, 0, 0};  // rad
    double endSpeed = 0;                         // m/s
    double jointSpeeds[6] = {0, 0, 0, 0, 0, 0};  // rad/s, while the arm moves
    SimArmControlState arm;                      // power, modes, parameters, I/O (SimArmControl.h)
};

struct SimRecordedRequest {
    int client = 0;       // connection number, from 1 in accept order
    int32_t code = 0;
    std::string payload;  // raw payload bytes
    std::string decoded;  // text form of the decoded request message; empty when the command takes none
    bool decodeFailed = false;
    std::chrono::steady_clock::time_point receivedAt;
};

class RobotSimulator;

// One client connection.
struct SimSession {
    int id = 0;                     // from 1 in accept order
    std::atomic<bool> open{true};   // false once either side closed it
    std::atomic<bool> pushJointStatus{false};
    std::atomic<bool> pushJointAngle{false};
    std::atomic<bool> pushEndSpeed{false};

private:
    friend class RobotSimulator;
    int fd = -1;                    // changes only under writeMutex and fdMutex
    std::mutex writeMutex;          // one frame at a time
    std::mutex fdMutex;             // shutting down and closing
    std::thread reader;
};

// What a handler sees of one request and how it answers.
class SimCommandContext {
public:
    int32_t code() const { return m_code; }
    int client() const { return m_client; }
    const std::string& payload() const { return m_payload; }
    // The decoded request message, or null (no request type, or it failed to decode).
    const google::protobuf::Message* request() const { return m_request; }
    bool requestDecodeFailed() const { return m_decodeFailed; }
    // Status the answer should carry: 0 unless a script says otherwise.
    int32_t serverCode() const { return m_serverCode; }

    RobotSimulator& simulator() { return m_sim; }
    SimSession& session() { return m_session; }

    void reply(const google::protobuf::Message& message);
    void replyRaw(std::string payload);
    // A common result (errorCode, errorMsg); the code defaults to serverCode().
    void replyCommon(std::optional<int32_t> code = std::nullopt, const std::string& message = "");
    // The request as a `Message`, or null once answered: with the scripted
    // status when one is set, else with `refusal` when the request is not one.
    template <class Message>
    const Message* requestOrRefuse(int32_t refusal) {
        const auto* request = dynamic_cast<const Message*>(m_request);
        if (m_serverCode != 0 || request == nullptr) {
            replyCommon(m_serverCode != 0 ? m_serverCode : refusal);
            return nullptr;
        }
        return request;
    }
    // An event written right after the answer.
    void followUp(const SimEvent& event) { m_followUps.push_back(event); }
    // The follow-up events report what the arm did: every connected client gets
    // them (the requester right after its answer), as from a controller shared
    // by several programs.
    void shareFollowUps() { m_shareFollowUps = true; }
    // Where this request's arm events go: kAllClients once shared, else the requester.
    int followUpTarget() const;

private:
    friend class RobotSimulator;
    SimCommandContext(RobotSimulator& sim, SimSession& session, int32_t code, const std::string& payload)
        : m_sim(sim), m_session(session), m_code(code), m_payload(payload) {}

    RobotSimulator& m_sim;
    SimSession& m_session;
    int32_t m_code;
    int m_client = 0;
    const std::string& m_payload;
    const google::protobuf::Message* m_request = nullptr;
    bool m_decodeFailed = false;
    int32_t m_serverCode = 0;
    std::optional<std::string> m_reply;
    std::vector<SimEvent> m_followUps;
    bool m_shareFollowUps = false;
};

using SimCommandHandler = std::function<void(SimCommandContext&)>;

struct SimCommand {
    std::string name;
    const google::protobuf::Message* requestType = nullptr;  // prototype used to decode the payload
    SimCommandHandler handler;
};

struct SimOptions {
    int port = 0;              // 0 picks a free port
    int controlPort = -1;      // line-based control port; -1 none, 0 picks a free port
    int32_t robotType = 0;
    double pushRateHz = 10;    // periodic pushes per second while switched on; 0 stops them
    bool describeRequests = true;  // keep each request's decoded text (costly for big messages)
    bool logToStderr = false;      // also write each log line to standard error (the program does)
};

class RobotSimulator {
public:
    static constexpr int kAllClients = 0;

    explicit RobotSimulator(SimOptions options = SimOptions());
    ~RobotSimulator();
    RobotSimulator(const RobotSimulator&) = delete;
    RobotSimulator& operator=(const RobotSimulator&) = delete;

    // Binds 127.0.0.1 and starts accepting. False when a port cannot be bound.
    bool start();
    // Closes every connection and joins every thread; safe to call twice.
    void stop();
    int port() const { return m_port; }
    int controlPort() const { return m_controlPort; }

    // Waits until `count` connections have been accepted since start.
    bool waitForClients(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(3));
    size_t acceptedClients() const;
    size_t connectedClients() const;

    // Command table.
    void setCommand(int32_t code, SimCommand command);
    // Replaces only the handler of a command, keeping its name and request type.
    void setHandler(int32_t code, SimCommandHandler handler);
    bool hasCommand(int32_t code) const;
    // The command registered for `code`, so that an extension can wrap its handler.
    std::optional<SimCommand> command(int32_t code) const;

    // Recorded requests, in arrival order.
    std::vector<SimRecordedRequest> requests() const;
    std::vector<SimRecordedRequest> requests(int32_t code) const;
    // Waits until at least `count` requests of `code` were recorded; returns the last of them.
    std::optional<SimRecordedRequest> waitForRequest(int32_t code, size_t count = 1,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(3));
    void clearRequests();

    // Scripted misbehaviour.
    void addScript(SimScript script);
    // Steps not used up yet; a test that expected them all to run checks this is empty.
    std::vector<SimScript> pendingScripts() const;
    void clearScripts();

    // Immediate actions, to one connection or all of them.
    void sendEvent(const SimEvent& event, int client = kAllClients);
    // The event `delay` from now (a controller reporting a completion in its own time).
    void sendEventAfter(std::chrono::milliseconds delay, const SimEvent& event, int client = kAllClients);
    void sendFrame(int32_t code, const std::string& payload, int client = kAllClients);
    void sendRaw(const std::string& bytes, int client = kAllClients);
    void sendBadLength(int32_t lengthField, int client = kAllClients);
    // The push of code 3, 7 or 11 built from the current state, whatever the switches say.
    void sendPush(int32_t code, int client = kAllClients);
    void closeClients(int client = kAllClients);

    // The simulated arm.
    SimRobotState state() const;
    void updateState(const std::function<void(SimRobotState&)>& change);
    void setPushRate(double hz);
    double pushRate() const;
    // Push switches of a connection (0 = any connection has it on).
    bool pushEnabled(int32_t pushCode, int client = kAllClients) const;

    // Payloads of the periodic pushes and of an event.
    std::string jointStatusPayload() const;
    std::string jointAnglePayload() const;
    std::string endSpeedPayload() const;
    static std::string eventPayload(const SimEvent& event);

    // The last kRecentEvents robot events sent (to any connection, or to none), oldest first.
    static constexpr size_t kRecentEvents = 20;
    std::vector<SimSentEvent> recentEvents() const;
    static std::string commonResultPayload(int32_t code, const std::string& message);

    // The controller's own log (refused moves and why, collisions): the last
    // kLogLines lines, oldest first.
    static constexpr size_t kLogLines = 200;
    void log(const std::string& line);
    std::vector<std::string> logLines() const;

    // The optional equipment (conveyor, seam tracking, recognition, force
    // sensor), with its commands already registered.
    SimPeripherals& peripherals() { return m_peripherals; }

    // Executes one line of the text control protocol; returns "ok[ ...]" or "error ...".
    std::string executeControlLine(const std::string& line);

    // Control lines of an extension (SimArmStream): `handler` answers a line
    // whose verb it knows and returns nullopt for any other; `help` joins the
    // help text. Replaces the extension of the same name; a null handler removes it.
    using SimControlVerbs = std::function<std::optional<std::string>(const std::string& verb, std::istream& args)>;
    void setControlVerbs(const std::string& name, const std::string& help, SimControlVerbs handler);

private:
    friend class SimCommandContext;

    struct Task {
        std::chrono::steady_clock::time_point due;
        uint64_t order;
        std::function<void()> run;
    };

    void acceptLoop();
    void sessionLoop(std::shared_ptr<SimSession> session);
    void pushLoop();
    void schedulerLoop();
    void controlLoop();
    void handleFrame(const std::shared_ptr<SimSession>& session, int32_t code, const std::string& payload);
    // Next scripted step for `code`; the caller holds m_mutex.
    std::optional<SimScript> takeScriptLocked(int32_t code);
    void schedule(std::chrono::milliseconds delay, std::function<void()> run);
    std::vector<std::shared_ptr<SimSession>> sessionsFor(int client) const;
    void writeTo(SimSession& session, const std::string& bytes);
    void closeSession(SimSession& session);
    void recordSentEvent(const SimEvent& event);

    SimOptions m_options;
    int m_port = 0;
    int m_controlPort = -1;
    int m_listenFd = -1;
    int m_controlFd = -1;
    bool m_started = false;
    bool m_stopping = false;

    mutable std::mutex m_mutex;  // sessions, commands, scripts, records, state
    std::condition_variable m_changed;   // clients accepted, requests recorded
    std::condition_variable m_pushCond;  // push rate changed or stopping (kept apart so requests do not wake the push thread)
    std::map<int, std::shared_ptr<SimSession>> m_sessions;
    size_t m_accepted = 0;
    std::map<int32_t, std::shared_ptr<const SimCommand>> m_commands;
    std::map<std::string, std::pair<std::string, SimControlVerbs>> m_controlVerbs;  // extensions' control lines
    std::vector<SimScript> m_scripts;
    std::vector<SimRecordedRequest> m_requests;
    SimRobotState m_state;
    std::deque<SimSentEvent> m_recentEvents;
    std::deque<std::string> m_log;
    uint64_t m_eventsSent = 0;
    double m_pushRateHz;

    std::mutex m_taskMutex;
    std::condition_variable m_taskCond;
    std::vector<Task> m_tasks;
    uint64_t m_taskOrder = 0;

    std::thread m_acceptThread;
    std::thread m_pushThread;
    std::thread m_schedulerThread;
    std::thread m_controlThread;

    // Its handlers run on the session threads, which stop() joins before it goes.
    SimPeripherals m_peripherals;
};

// Registers the built-in commands (login, heartbeat, handshake, push switches, full-turn flags).
void registerDefaultCommands(RobotSimulator& sim);

}  // namespace robot_sim
