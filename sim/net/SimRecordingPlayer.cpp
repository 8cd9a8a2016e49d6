/*
 * Replays a recording on a thread of its own. start() counts the playable frames, works out the
 * duration and starts run(). run() pauses the simulator's pushes and lets playAll() wait for each
 * frame's due time while play() feeds frames to the simulator. It then restores the push rate and
 * records Finished or Stopped. m_mutex and m_changed guard the status and stop flag shared by the
 * replay thread, status readers and waiters. m_controlMutex lets only one start or stop replace or
 * join the thread at a time.
 */
#include "net/SimRecordingPlayer.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <sstream>

#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

namespace {

namespace common = movri::robot::common;
namespace comm = movri::robot::communication;

// Only frames carrying one of these codes are replayed.
constexpr int32_t kEventCode = 2;
constexpr int32_t kJointStatusCode = 3;
constexpr int32_t kJointAngleCode = 7;
constexpr int32_t kEndSpeedCode = 11;
constexpr int32_t kMovepProgressCode = 133;

bool isPushCode(int32_t code) {
    return code == kJointStatusCode || code == kJointAngleCode || code == kEndSpeedCode ||
           code == kMovepProgressCode;
}

// A frame is played only if it is a frame record received from the controller and carries an event
// or push code. Sent requests and note records are skipped.
bool played(const SimRecordedFrame& frame) {
    return frame.kind == SimRecordedFrame::kFrame && frame.direction == SimRecordedFrame::kReceived &&
           (frame.code == kEventCode || isPushCode(frame.code));
}

template <class Message>
bool parsed(const std::string& payload, Message& message) {
    return message.ParseFromString(payload);
}

// If any joint value is NaN or infinite, the arm's state is left alone. The frame itself is still
// forwarded.
bool finite(const double* joints) {
    for (int i = 0; i < 6; ++i) {
        if (!std::isfinite(joints[i])) return false;
    }
    return true;
}

const char* stateName(SimReplayStatus::State state) {
    switch (state) {
        case SimReplayStatus::Playing:
            return "playing";
        case SimReplayStatus::Finished:
            return "finished";
        case SimReplayStatus::Stopped:
            return "stopped";
        default:
            return "idle";
    }
}

}  // namespace

std::string SimReplayStatus::describe() const {
    if (state == Idle) return "idle";
    std::ostringstream out;
    out << stateName(state) << " played=" << played << " frames=" << frames << " position=" << position
        << " duration=" << duration << " file=" << file;
    return out.str();
}

SimRecordingPlayer::SimRecordingPlayer(RobotSimulator& sim) : m_sim(sim) {
    // Control lines reach controlLine through the "replay" verbs registered on the simulator here.
    m_sim.setControlVerbs(
        "replay", "replay SPEED PATH | replay-all SPEED PATH | replay-status | replay-stop",
        [this](const std::string& verb, std::istream& args) { return controlLine(verb, args); });
}

SimRecordingPlayer::~SimRecordingPlayer() {
    // The verbs are removed before stop() joins the replay thread.
    m_sim.setControlVerbs("replay", "", nullptr);
    stop();
}

bool SimRecordingPlayer::start(SimRecording recording, double speed) {
    // A NaN speed fails the "> 0" test because comparisons with NaN are false, and infinity fails
    // the finite test. Both checks come before any lock is taken, so a rejected call leaves a
    // running replay untouched.
    if (!recording.error.empty() || !(speed > 0.0) || !std::isfinite(speed)) return false;
    std::lock_guard<std::mutex> control(m_controlMutex);
    // The previous replay is joined before its status is reset. m_mutex is taken only afterwards
    // because the old thread locks it in run() while finishing.
    stopThread();
    std::lock_guard<std::mutex> lock(m_mutex);
    // The stop flag stays set after a stop and is cleared only here, once the old thread is gone.
    m_stopAsked = false;
    m_status = SimReplayStatus{};
    m_status.state = SimReplayStatus::Playing;
    // The last file is the newest one in a rotated set.
    m_status.file = recording.files.empty() ? std::string() : recording.files.back();
    for (const SimRecordedFrame& frame : recording.records) m_status.frames += played(frame) ? 1 : 0;
    // The duration spans all records, not just the played ones. It needs at least two records with
    // the last later than the first. For example, records at 1,000,000 and 3,500,000 µs give 2.5
    // s.
    if (recording.records.size() > 1 && recording.records.back().timeUs > recording.records.front().timeUs) {
        m_status.duration =
            static_cast<double>(recording.records.back().timeUs - recording.records.front().timeUs) / 1e6;
    }
    m_thread = std::thread(
        [this, recording = std::move(recording), speed]() mutable { run(std::move(recording), speed); });
    return true;
}

void SimRecordingPlayer::stop() {
    std::lock_guard<std::mutex> control(m_controlMutex);
    stopThread();
}

void SimRecordingPlayer::stopThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopAsked = true;
    }
    // The notify happens after the lock is released. Joining a thread that has already finished
    // returns at once.
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

SimReplayStatus SimRecordingPlayer::status() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_status;
}

bool SimRecordingPlayer::waitUntilDone(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // This also returns true at once when nothing was ever started, because Idle is not Playing.
    return m_changed.wait_for(lock, timeout, [this] { return m_status.state != SimReplayStatus::Playing; });
}

void SimRecordingPlayer::run(SimRecording recording, double speed) {
    // The recorded pushes stand in for the simulator's own while the recording plays.
    const double pushRate = m_sim.pushRate();
    // The saved rate is put back even when a stop ended the replay early.
    m_sim.setPushRate(0);
    const bool finished = playAll(recording, speed);
    m_sim.setPushRate(pushRate);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_status.state = finished ? SimReplayStatus::Finished : SimReplayStatus::Stopped;
    if (finished) m_status.position = m_status.duration;
    // Waiters in waitUntilDone wake here, when the state leaves Playing.
    m_changed.notify_all();
}

bool SimRecordingPlayer::playAll(const SimRecording& recording, double speed) {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    // Due times are measured from the first record, even if that record itself is not played.
    const uint64_t firstUs = recording.records.empty() ? 0 : recording.records.front().timeUs;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (const SimRecordedFrame& frame : recording.records) {
        if (!played(frame)) continue;
        // Each frame at its own place on the schedule: a late frame does not delay the next ones.
        // Records out of order (a clock set back while recording) play at once.
        const double offset =
            frame.timeUs > firstUs ? static_cast<double>(frame.timeUs - firstUs) / 1e6 : 0.0;
        const auto due = begin + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(offset / speed));
        // The stop flag is checked before waiting, so a frame whose due time has already passed
        // plays at once. A stop that arrives while waiting ends the replay before the deadline.
        if (m_changed.wait_until(lock, due, [this] { return m_stopAsked; })) return false;
        // Frames are sent without m_mutex, so status readers are not blocked by the simulator.
        lock.unlock();
        play(frame);
        lock.lock();
        ++m_status.played;
        // The position is in recording seconds, not scaled by the speed.
        m_status.position = offset;
    }
    return true;
}

void SimRecordingPlayer::play(const SimRecordedFrame& frame) {
    double joints[6];
    bool haveJoints = false;
    if (frame.code == kEventCode) {
        comm::ProtoCommunicationRobotEvent event;
        if (parsed(frame.payload, event))
            m_sim.sendEvent({event.eventtype(), event.eventcode(), event.eventcontent()});
        return;  // sendEvent is how every client and the view get it
    }
    if (frame.code == kJointAngleCode) {
        common::ProtoJointAngleResponse message;
        if (parsed(frame.payload, message)) {
            const common::ProtoJointAngle& angle = message.jointangle();
            const double values[6] = {angle.joint1(), angle.joint2(), angle.joint3(),
                                      angle.joint4(), angle.joint5(), angle.joint6()};
            std::copy(values, values + 6, joints);
            haveJoints = true;
        }
    } else if (frame.code == kJointStatusCode) {
        common::ProtoRobotAllJointStatusResponse message;
        // A message with fewer than six joint entries does not change the arm's state, but it is
        // still forwarded.
        if (parsed(frame.payload, message) && message.jointstatus_size() >= 6) {
            for (int i = 0; i < 6; ++i) joints[i] = message.jointstatus(i).jointposj();
            haveJoints = true;
        }
    } else if (frame.code == kEndSpeedCode) {
        comm::ProtoCommunicationGeneralData message;
        if (parsed(frame.payload, message) && message.property1_size() > 0) {
            // This is the inverse of endSpeedPayload: 251 on the wire becomes an end speed of
            // 0.251.
            const double speed = message.property1(0) / 1000.0;  // mm/s on the wire
            m_sim.updateState([speed](SimRobotState& s) { s.endSpeed = speed; });
        }
    }
    if (haveJoints && finite(joints)) {
        m_sim.updateState([&joints](SimRobotState& s) { std::copy(joints, joints + 6, s.jointAngles); });
    }
    // Every played push is forwarded byte for byte, even one whose payload failed to parse.
    m_sim.sendFrame(frame.code, frame.payload);
}

std::optional<std::string> SimRecordingPlayer::controlLine(const std::string& verb, std::istream& args) {
    if (verb == "replay" || verb == "replay-all") {
        double speed = 0.0;
        std::string path;
        // The speed is read first. The path is the rest of the line after leading whitespace, so a
        // path may contain spaces.
        if (!(args >> speed) || !(speed > 0.0) || !std::isfinite(speed))
            return "error bad arguments for " + verb;
        std::getline(args >> std::ws, path);
        if (path.empty()) return "error bad arguments for " + verb;
        // "replay-all" reads the whole rotated set instead of the single file.
        SimRecording recording = SimRecordingReader::read(path, verb == "replay-all");
        if (!recording.error.empty()) return "error " + recording.error;
        std::ostringstream reply;
        reply << "ok " << recording.records.size() << " records, " << recording.files.size() << " files";
        if (recording.cutFiles > 0) reply << ", tail cut (" << recording.unreadBytes << " bytes unread)";
        // The error and the speed were already checked above, and start() checks the same
        // conditions, so it starts here.
        start(std::move(recording), speed);
        return reply.str();
    }
    if (verb == "replay-status") return "ok " + status().describe();
    if (verb == "replay-stop") {
        stop();
        return "ok " + status().describe();
    }
    // A verb this player does not know yields nullopt.
    return std::nullopt;
}

}  // namespace robot_sim
