// The simulated arm's periodic pushes (joint status 3, joint angles 7, end
// speed 11) and the payloads of the frames the server sends on its own.

#include "net/RobotSimulator.h"

#include <algorithm>
#include <cmath>

#include "net/SimFrame.h"
#include "net/SimWire.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

namespace {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;

}  // namespace

// Both pushed values come from one copy of the state taken at the start, so all six joints
// describe the same moment. Current, voltage and temperature are fixed numbers offset by the joint
// index. The reply always carries one error entry with code 0.
std::string RobotSimulator::jointStatusPayload() const {
    const SimRobotState s = state();
    common::ProtoRobotAllJointStatusResponse message;
    message.set_jointcount(6);
    for (int i = 0; i < 6; ++i) {
        common::ProtoJointStatus* joint = message.add_jointstatus();
        joint->set_jointcurrenti(100 + i);
        // Motor speed in rpm behind a gear of 100.
        const double motorRpm = s.jointSpeeds[i] * 100.0 * 60.0 / (2.0 * 3.141592653589793);
        // Speeds are converted from per-second angle units to revolutions per minute and truncated
        // toward zero. For example, 0.1 becomes 0.1 × 100 × 60 / 6.2832 ≈ 95.49, which is sent as
        // 95.
        joint->set_jointspeedmoto(static_cast<int32_t>(motorRpm));
        joint->set_jointposj(static_cast<float>(s.jointAngles[i]));
        joint->set_jointcurvol(48.0f + 0.5f * static_cast<float>(i));  // each joint its own
        joint->set_jointcurtemp(35.0f + static_cast<float>(i));
        joint->set_jointtagcurrenti(100 + i);
        // The target motor speed is always 0, and the target position equals the current one, so
        // the arm is reported as standing at its target.
        joint->set_jointtagspeedmoto(0.0f);
        joint->set_jointtagposj(static_cast<float>(s.jointAngles[i]));
        joint->set_jointerrornum(0);
    }
    common::RobotCommonResponse* status = message.add_errorinfo();
    status->set_errorcode(0);
    status->set_errormsg("");
    return message.SerializeAsString();
}

// The six angles are copied straight from one state copy, followed by one error entry with code 0.
std::string RobotSimulator::jointAnglePayload() const {
    const SimRobotState s = state();
    common::ProtoJointAngleResponse message;
    common::ProtoJointAngle* angles = message.mutable_jointangle();
    angles->set_joint1(s.jointAngles[0]);
    angles->set_joint2(s.jointAngles[1]);
    angles->set_joint3(s.jointAngles[2]);
    angles->set_joint4(s.jointAngles[3]);
    angles->set_joint5(s.jointAngles[4]);
    angles->set_joint6(s.jointAngles[5]);
    common::RobotCommonResponse* status = message.add_errorinfo();
    status->set_errorcode(0);
    status->set_errormsg("");
    return message.SerializeAsString();
}

std::string RobotSimulator::endSpeedPayload() const {
    const SimRobotState s = state();
    comm::ProtoCommunicationGeneralData message;
    message.set_type(1);
    // The value is rounded to the nearest integer, with halves going away from zero. For example,
    // 0.1234 goes on the wire as 123 and 0.2505 as 251.
    message.add_property1(static_cast<int32_t>(std::lround(s.endSpeed * 1000.0)));  // mm/s on the wire
    return message.SerializeAsString();
}

// This copies an event's type, code and text unchanged into the robot-event message.
std::string RobotSimulator::eventPayload(const SimEvent& event) {
    comm::ProtoCommunicationRobotEvent message;
    message.set_eventtype(event.type);
    message.set_eventcode(event.code);
    message.set_eventcontent(event.content);
    return message.SerializeAsString();
}

// SimCommandContext::replyCommon builds every plain result reply through this function.
std::string RobotSimulator::commonResultPayload(int32_t code, const std::string& text) {
    comm::ProtoRobotCommonResponse message;
    message.set_errorcode(code);
    message.set_errormsg(text);
    return message.SerializeAsString();
}

// The loop holds m_mutex except while it builds and writes frames. Pushes follow a deadline
// schedule, so each push is due one period after the previous deadline rather than after the
// previous write.
void RobotSimulator::pushLoop() {
    using Clock = std::chrono::steady_clock;
    auto next = Clock::now();
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        if (m_pushRateHz <= 0) {
            // At rate 0 the loop sleeps until a stop or a positive rate. The schedule then
            // restarts from now, so the first push comes one period after pushing resumes.
            m_pushCond.wait(lock, [this] { return m_stopping || m_pushRateHz > 0; });
            next = Clock::now();
            continue;
        }
        // For example, at 50 Hz each deadline is 20 ms after the last one, so time spent writing
        // does not add drift.
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / m_pushRateHz));
        if (next < Clock::now()) {
            next = Clock::now();  // fell behind: do not burst to catch up
        }
        // A new rate takes effect at once (0 stops the pushes before the next one).
        const double rate = m_pushRateHz;
        // The wait returns true only when a stop or a rate change woke it, and false when the
        // deadline passed. After a rate change the schedule restarts from now with the new period.
        if (m_pushCond.wait_until(lock, next, [this, rate] { return m_stopping || m_pushRateHz != rate; })) {
            if (m_stopping) break;
            next = Clock::now();
            continue;
        }
        // Frame building and socket writes happen without m_mutex, so a slow client does not hold
        // up code waiting on the lock.
        lock.unlock();
        std::string status, angles, speed;
        for (const auto& session : sessionsFor(kAllClients)) {
            std::string out;
            if (session->pushJointStatus.load()) {
                // Each kind of frame is encoded at most once per tick, and only when some session
                // asked for it. The result is then shared by every session. An encoded frame is
                // never empty, so the emptiness check works as an "already built" test.
                if (status.empty()) status = encodeFrame(kJointStatusCode, jointStatusPayload());
                out += status;
            }
            if (session->pushJointAngle.load()) {
                if (angles.empty()) angles = encodeFrame(kJointAngleCode, jointAnglePayload());
                out += angles;
            }
            if (session->pushEndSpeed.load()) {
                if (speed.empty()) speed = encodeFrame(kEndSpeedCode, endSpeedPayload());
                out += speed;
            }
            // Each session gets a single write holding its frames in the order status, angles, end
            // speed.
            writeTo(*session, out);
        }
        // The lock is taken again before m_stopping and the rate are read in the next round.
        lock.lock();
    }
}

}  // namespace robot_sim
