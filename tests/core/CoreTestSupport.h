#pragma once

// Helpers for the control-core tests: log capture, a robot-event recorder and
// a raw loopback controller that answers requests frame by frame.

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/RobotControlServices.h"
#include "log/RobotLogPrint.h"
#include "support/TestLogCapture.h"
#include "robotcommunication.pb.h"
#include "transport/TransportTestSupport.h"

using namespace verivovarov7::detail;

namespace core_test {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

using LogCapture = test_support::LogCapture;

// Records the robot events delivered to a core's callback, with the thread
// they arrived on and whether two deliveries ever overlapped.
class EventRecorder {
public:
    void attach(RobotControlServices& core) {
        core.robotServiceRegisterRobotEventInfoCallbackService(&EventRecorder::callback, this);
    }

    bool waitForCount(size_t n, Ms timeout = Ms(3000)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_events.size() >= n; });
    }
    bool waitForType(int type, Ms timeout = Ms(3000)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] {
            for (const auto& e : m_events) {
                if (e.eventType == type) {
                    return true;
                }
            }
            return false;
        });
    }
    std::vector<movri_robot_namespace::RobotEventInfo> events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<int> types() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<int> out;
        for (const auto& e : m_events) {
            out.push_back(e.eventType);
        }
        return out;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    bool overlapped() const { return m_overlapped.load(); }

    // Runs inside each delivery, outside the recorder's lock.
    std::function<void(const movri_robot_namespace::RobotEventInfo&)> onEvent;

private:
    static void callback(const movri_robot_namespace::RobotEventInfo* event, void* self) {
        auto* recorder = static_cast<EventRecorder*>(self);
        if (recorder->m_inside.fetch_add(1) != 0) {
            recorder->m_overlapped = true;
        }
        if (recorder->onEvent) {
            recorder->onEvent(*event);
        }
        {
            std::lock_guard<std::mutex> lock(recorder->m_mutex);
            recorder->m_events.push_back(*event);
            recorder->m_threads.push_back(std::this_thread::get_id());
        }
        recorder->m_inside.fetch_sub(1);
        recorder->m_cond.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<movri_robot_namespace::RobotEventInfo> m_events;
    std::vector<std::thread::id> m_threads;
    std::atomic<int> m_inside{0};
    std::atomic<bool> m_overlapped{false};
};

// Payloads as the controller writes them.
inline std::string commonResult(int code, const std::string& message = "") {
    movri::robot::communication::ProtoRobotCommonResponse reply;
    reply.set_errorcode(code);
    reply.set_errormsg(message);
    return reply.SerializeAsString();
}
// A common result that carries the code but leaves out its required message.
inline std::string commonResultWithoutMessage(int code) {
    movri::robot::communication::ProtoRobotCommonResponse reply;
    reply.set_errorcode(code);
    return reply.SerializePartialAsString();
}
inline std::string eventPayload(int type, int code, const std::string& content) {
    movri::robot::communication::ProtoCommunicationRobotEvent event;
    event.set_eventtype(type);
    event.set_eventcode(code);
    event.set_eventcontent(content);
    return event.SerializeAsString();
}

struct RequestFrame {
    int32_t code = -1;
    std::string payload;
};

// A loopback controller driven line by line by the test: it reads request
// frames and writes whatever frames the test dictates.
class RawController {
public:
    int port() const { return m_server.port(); }

    // Connects `core` (without logging in) and accepts the connection.
    bool connect(RobotControlServices& core) {
        core.setServerIP("127.0.0.1");
        core.setServerPort(port());
        std::thread acceptor([this] { m_accepted = m_server.accept(3000); });
        const int result = core.connectRobotServer();
        acceptor.join();
        return result == 0 && m_accepted;
    }

    // Next request frame; code -1 when none came within the time-out.
    RequestFrame readRequest(int timeoutMs = 3000) {
        RequestFrame request;
        const std::string head = m_server.read(12, timeoutMs);
        if (head.size() != 12) {
            return request;
        }
        const int32_t length = transport_test::readInt32(head, 4);
        const std::string rest = m_server.read(static_cast<size_t>(length - 4), timeoutMs);
        if (rest.size() != static_cast<size_t>(length - 4)) {
            return request;
        }
        request.code = transport_test::readInt32(head, 8);
        request.payload = rest.substr(0, rest.size() - 8);
        return request;
    }

    bool send(int32_t code, const std::string& payload) { return m_server.write(transport_test::frame(code, payload)); }
    bool sendEvent(int type, int code, const std::string& content) {
        return send(CommunicationMateType::CommunicationType_Event, eventPayload(type, code, content));
    }
    void close() { m_server.closeConnection(); }
    // Bytes as they are, framed or not.
    bool sendRaw(const std::string& bytes) { return m_server.write(bytes); }
    // One byte of out-of-band (urgent) data.
    bool sendUrgent(char byte) { return m_server.writeUrgent(byte); }
    // True when the client closed its side within the time-out.
    bool peerClosed(int timeoutMs = 2000) { return m_server.peerClosed(timeoutMs); }

private:
    transport_test::ScriptedServer m_server;
    bool m_accepted = false;
};

}  // namespace core_test
