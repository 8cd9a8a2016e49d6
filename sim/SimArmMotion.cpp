/*
 * Simulates arm motion inside a RobotSimulator. SimArmMotion installs handlers for move, teach,
 * offline track, Tcp2Canbus, reduced mode and the setting lists. It also wraps the existing
 * excitation and move-control handlers so their answers still go out. Every handler goes through
 * one shared Engine, whose single mutex guards the running Motion, the pause flag, the fault
 * queues and the settings. Handlers plan a Motion of timed segments under that lock. The Engine's
 * thread then advances it each tick by measured, time-scaled time, writes joints through
 * updateState, and collects events, progress frames or a close as actions. Those actions are
 * performed with the lock released, and m_eventsInFlight keeps waitUntilIdle waiting until they
 * are sent.
 */
#include "SimArmMotion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "SimArmTrajectory.h"
#include "SimKinematics.h"
#include "SimMotionRules.h"
#include "SimMoveRequest.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

namespace {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;
using Clock = std::chrono::steady_clock;

// Codes of the commands this engine installs or wraps. kMovepProgress is also the frame code used
// for track progress reports.
enum : int32_t {
    kMove = 22,
    kTeachStart = 23,
    kTeachStop = 24,
    kOfflineAppend = 71,
    kOfflineClear = 72,
    kOfflineStart = 73,
    kOfflineStop = 74,
    kEnterCanbus = 75,
    kLeaveCanbus = 76,
    kCanbusData = 77,
    kExcitTraj = 78,
    kSlowStop = 89,
    kFastStop = 90,
    kPause = 91,
    kContinue = 92,
    kWeave = 110,
    kSetJointRange = 111,
    kGetJointRange = 119,
    kEnterReduced = 126,
    kExitReduced = 127,
    kMovepProgress = 133,
    kSetRegulateSpeed = 135,
    kGetRegulateSpeed = 136,
    kEnableRegulateSpeed = 137,
};

// Status used for every refusal made here, except kRefusedTarget for an offset target that cannot
// be reached.
constexpr int32_t kRefused = 1;
// Robot states the current-state query reports.
constexpr int32_t kStateStopped = 0;
// Running is set whenever a motion starts or resumes, paused on a pause, and stopped by
// endMotionLocked.
constexpr int32_t kStateRunning = 1;
constexpr int32_t kStatePaused = 2;
// Scales velocities and accelerations while reduced mode is set, for planned moves, teach speed
// and the engine's own joint segments. For example, a 1.0 rad/s profile entry runs at 0.5 rad/s.
constexpr double kReducedModeFactor = 0.5;
// Offline tracks and the excitation trajectory carry no limits of their own.
constexpr double kOwnJointSpeed = 1.0;         // rad/s
constexpr double kOwnJointAcceleration = 2.0;  // rad/s^2
// Joint index 5 is driven this far from its current angle and back again, so the excitation motion
// ends where it began.
constexpr double kExcitationSwing = 0.2;       // rad on joint 6, out and back
// A collision stops the arm this far short of the obstacle, on the side it came from.
constexpr double kCollisionBackoff = 0.01;  // rad

// Teach modes: 1-6 one joint, 7-9 along x/y/z, 10-12 about x/y/z.
constexpr int kFirstLinearTeach = 7;
// Linear and rotary modes map to an axis by (mode - 7) % 3. For example, mode 8 gives index 1
// (along y), and mode 11 gives (11 - 7) % 3 = 1 (about y).
constexpr int kFirstRotaryTeach = 10;
constexpr int kLastTeach = 12;

// A step the motion thread takes after releasing the lock. value holds an event type for Event, a
// 1-based point index for Progress, and is unused for Close.
struct Action {
    enum Kind { Event, Progress, Close } kind;
    int32_t value;
};

std::vector<double> valuesOf(const google::protobuf::RepeatedField<double>& values) {
    return std::vector<double>(values.begin(), values.end());
}

// num always equals the number of values sent. The message text is empty only for status 0.
std::string doubleListReply(const std::vector<double>& values, int32_t status) {
    comm::ProtoCommunicationDoubleVectorResponse reply;
    reply.set_num(static_cast<int32_t>(values.size()));
    for (double v : values) reply.add_value(v);
    reply.mutable_errorinfo()->set_errorcode(status);
    reply.mutable_errorinfo()->set_errormsg(status == 0 ? "" : "refused by the simulated arm");
    return reply.SerializeAsString();
}

// A base-frame offset applied to a target; false when the moved pose has no joint solution.
bool applyRelative(const SimRelativeMove& offset, const SimKinematics& kinematics, SimWaypoint& target) {
    // Disabled offsets leave the target as it is. The position offset is added, and the
    // orientation offset is multiplied on the left, so it acts in the base frame. The inverse
    // solution starts from the target's own joints. On failure the target is left unchanged.
    if (!offset.enabled) return true;
    const SimPos position{target.cartPos.x + offset.position[0], target.cartPos.y + offset.position[1],
                          target.cartPos.z + offset.position[2]};
    const SimOri orientation = normalised(multiply(normalised(offset.orientation), target.orientation));
    double joints[6];
    if (!kinematics.inverse(position, orientation, target.jointpos, joints)) return false;
    target.cartPos = position;
    target.orientation = orientation;
    std::copy(joints, joints + 6, target.jointpos);
    return true;
}

// How fast the flange moved between two joint vectors `dt` apart, m/s.
double flangeSpeed(const SimKinematics& kinematics, const double* from, const double* to, double dt) {
    // The negated test also treats NaN as no elapsed time, so the result is 0 rather than a
    // division by zero or NaN.
    if (!(dt > 0.0)) return 0.0;
    return distance(kinematics.forward(from).cartPos, kinematics.forward(to).cartPos) / dt;
}

}  // namespace

// A fault that ends the motion it is attached to after afterSeconds of motion time and sends
// eventType. closeConnection below closes the clients instead.
SimMoveFault SimMoveFault::interrupt(int32_t eventType, double afterSeconds) {
    return SimMoveFault{InterruptWithEvent, eventType, afterSeconds};
}

SimMoveFault SimMoveFault::closeConnection(double afterSeconds) {
    return SimMoveFault{CloseConnection, 0, afterSeconds};
}

// The motion thread and the command handlers. Shared with the handlers
// installed in the simulator, so that a handler still running while the
// owner goes away finds it alive.
class SimArmMotion::Engine {
public:
    // The joint range starts as 13 values: a leading 1.0, then lower and upper bounds of minus and
    // plus kJointLimit for each of the six joints. regulateSpeed starts as 14 zeros. The thread
    // starts last, after every member that run() reads has been built.
    Engine(RobotSimulator& sim, SimMotionOptions options)
        : m_sim(sim), m_timeScale(options.timeScale), m_tick(options.tick) {
        m_settings.jointRange.push_back(1.0);
        for (int i = 0; i < 6; ++i) {
            m_settings.jointRange.push_back(-SimKinematics::kJointLimit);
            m_settings.jointRange.push_back(SimKinematics::kJointLimit);
        }
        m_settings.regulateSpeed.assign(14, 0.0);
        m_thread = std::thread([this] { run(); });
    }
    ~Engine() { stop(); }

    // The flag is set under the lock so the thread's wait predicate sees it. A second call finds
    // the thread no longer joinable and just returns, so both SimArmMotion's destructor and this
    // destructor can call it.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_cond.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    // ---- Queries and controls of the owner ----
    void setTimeScale(double scale) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Non-finite or non-positive scales are ignored, keeping the previous scale.
        if (std::isfinite(scale) && scale > 0.0) m_timeScale = scale;
    }
    void addFault(SimMoveFault fault) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_faults.push_back(fault);
    }
    // Lists faults in order: those whose motion ended before they fired, then the running motion's
    // fault, then the queued ones that later motions will take.
    std::vector<SimMoveFault> pendingFaults() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<SimMoveFault> pending = m_unfired;
        if (m_motion && m_motion->fault) pending.push_back(*m_motion->fault);
        pending.insert(pending.end(), m_faults.begin(), m_faults.end());
        return pending;
    }
    bool moving() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_motion.has_value();
    }
    bool paused() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A pause flag left over without a running motion does not count as paused.
        return m_motion && m_paused;
    }
    SimMoveSummary summary() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        SimMoveSummary out;
        out.toolPosition = m_toolPosition;
        out.toolOrientation = m_toolOrientation;
        if (m_motion) {
            out.kind = m_motion->label;
            out.targetJoints = m_motion->target;
        }
        return out;
    }
    bool waitUntilIdle(std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Idle means the last motion's closing events are on the wire too.
        return m_cond.wait_for(lock, timeout, [this] { return !m_motion.has_value() && m_eventsInFlight == 0; });
    }
    bool waitUntilMoving(std::chrono::milliseconds timeout) const {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Returns false when the timeout passes with no motion started. A motion that starts and
        // ends within the wait can be missed.
        return m_cond.wait_for(lock, timeout, [this] { return m_motion.has_value(); });
    }
    // With no motion running, nothing is sent. Otherwise the motion ends under the lock, and the
    // event is sent outside it. The in-flight count covers the gap so waitUntilIdle does not
    // return before the event is written.
    void interrupt(int32_t eventType) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_motion) return;
            endMotionLocked();
            ++m_eventsInFlight;
        }
        m_sim.sendEvent({eventType, 0, "motion interrupted"});
        eventsSent();
    }
    SimMotionSettings settings() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_settings;
    }
    // The change runs with the engine mutex held. Calling back into this engine from inside it
    // would lock the same non-recursive mutex again and deadlock.
    void updateSettings(const std::function<void(SimMotionSettings&)>& change) {
        std::lock_guard<std::mutex> lock(m_mutex);
        change(m_settings);
    }

    // ---- Command handlers ----
    void move(SimCommandContext& c) {
        // A non-zero server code is answered before any decoding or planning.
        if (c.serverCode() != 0) {
            c.replyCommon();
            return;
        }
        const auto* message = dynamic_cast<const common::RobotMove*>(c.request());
        if (message == nullptr) {
            c.replyCommon(kRefused, "move request not readable");
            return;
        }
        SimMoveRequest request = SimMoveRequest::decode(*message);

        // The lock is held from planning to start, so no other command can change the motion or
        // settings in between.
        std::lock_guard<std::mutex> lock(m_mutex);
        Motion motion;
        if (const auto refusal = planMove(request.profile, std::move(request.waypoints), rulesLocked(), motion)) {
            refuseLocked(c, *refusal);
            return;
        }
        // The tool reported by summary() comes only from the last accepted move. A refused move
        // leaves the previous tool in place.
        m_toolPosition = request.profile.toolPosition;
        m_toolOrientation = request.profile.toolOrientation;
        // The answer goes out before startLocked, so an instant arrival's follow-up comes after
        // it.
        c.replyCommon(0);
        startLocked(std::move(motion), &c);
    }

    void teachStart(SimCommandContext& c) {
        const auto* request = dynamic_cast<const common::RobotTeachMove*>(c.request());
        if (c.serverCode() != 0 || request == nullptr) {
            c.replyCommon(c.serverCode() != 0 ? c.serverCode() : kRefused);
            return;
        }
        const SimMoveProfile profile = SimMoveRequest::decodeProfile(request->move_profile());
        const int teach = profile.teachMode;
        if (teach < 1 || teach > kLastTeach) {
            c.replyCommon(kRefused, "no teach axis");
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        const SimMotionRules rules = rulesLocked();
        // Joint teach modes use their own profile entry, linear modes entry 0 and rotary modes
        // entry 1. For example, mode 3 checks maxVelocity[2] against kJointSpeed.
        const double speed = teach < kFirstLinearTeach ? profile.maxVelocity[teach - 1]
                             : teach < kFirstRotaryTeach ? profile.maxVelocity[0]
                                                         : profile.maxVelocity[1];
        const double maximum = teach < kFirstLinearTeach    ? SimArmMaxima::kJointSpeed
                               : teach < kFirstRotaryTeach ? SimArmMaxima::kLineSpeed
                                                           : SimArmMaxima::kAngleSpeed;
        auto refusal = rules.checkReady();
        if (!refusal) refusal = rules.checkSpeed(speed, maximum, "teach");
        if (refusal) {
            refuseLocked(c, *refusal);
            return;
        }
        Motion motion;
        motion.kind = Motion::Jog;
        motion.range = jogRange(rules);
        motion.label = "teach";
        motion.teachMode = teach;
        // The teach flag (carried in the loop count) picks the positive direction.
        motion.direction = profile.loopTimes != 0 ? 1.0 : -1.0;
        motion.frameType = request->coordinatesystemtype();
        // A NaN or non-positive speed gives a jog of zero speed. It runs, and can be stopped, but
        // never moves the arm.
        motion.speed = std::isfinite(speed) && speed > 0.0 ? speed * speedFactorLocked() : 0.0;
        c.replyCommon(0);
        // A jog gets no context, so it never takes startLocked's instant-arrival path. Its
        // follow-up would not apply anyway, since that path is for Path motions.
        startLocked(std::move(motion), nullptr);
    }

    // Ends only a running jog. A path motion is left running, and the command is answered in both
    // cases.
    void teachStop(SimCommandContext& c) {
        if (c.serverCode() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_motion && m_motion->kind == Motion::Jog) endMotionLocked();
        }
        c.replyCommon();
    }

    // Appended points are not checked here. Range and readiness are checked only when the track is
    // started.
    void offlineAppend(SimCommandContext& c) {
        const auto* request = dynamic_cast<const common::RobotMove*>(c.request());
        if (c.serverCode() == 0 && request != nullptr) {
            const std::vector<SimWaypoint> waypoints = SimMoveRequest::decode(*request).waypoints;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_settings.offlineTrack.insert(m_settings.offlineTrack.end(), waypoints.begin(), waypoints.end());
        }
        // Status is kRefused for an undecodable request under a clear server code; otherwise it is
        // the server code.
        c.replyCommon(c.serverCode() == 0 && request == nullptr ? kRefused : c.serverCode());
    }

    void offlineClear(SimCommandContext& c) {
        if (c.serverCode() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_settings.offlineTrack.clear();
        }
        c.replyCommon();
    }

    // The stored track is kept after starting, so it can be run again. One own-speed joint segment
    // is built from the current joints to the first point, then from each point to the next.
    void offlineStart(SimCommandContext& c) {
        if (c.serverCode() != 0) {
            c.replyCommon();
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_settings.offlineTrack.empty()) {
            c.replyCommon(kRefused, "no offline track loaded");
            return;
        }
        if (const auto refusal = checkPointsLocked(m_settings.offlineTrack)) {
            refuseLocked(c, *refusal);
            return;
        }
        Motion motion;
        motion.offlineTrack = true;
        motion.label = "offline track";
        motion.target = jointsOf(m_settings.offlineTrack.back());
        double from[6];
        currentJointsLocked(from);
        for (const SimWaypoint& point : m_settings.offlineTrack) {
            addOwnJointSegment(motion, from, point.jointpos);
            std::copy(point.jointpos, point.jointpos + 6, from);
        }
        c.replyCommon(0);
        startLocked(std::move(motion), &c);
    }

    // A stop while no offline track runs only gets the answer. Otherwise the stopped-by-user
    // follow-up is shared with every client.
    void offlineStop(SimCommandContext& c) {
        if (c.serverCode() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_motion && m_motion->offlineTrack) {
                endMotionLocked();
                c.shareFollowUps();
                c.followUp({SimArmMotion::kStoppedByUserEvent, 0, "offline track stopped"});
            }
        }
        c.replyCommon();
    }

    void canbusMode(SimCommandContext& c, bool enter) {
        if (c.serverCode() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_settings.tcp2Canbus = enter;
        }
        c.replyCommon();
    }

    // Points are decoded before taking the lock. The mode, range and readiness checks then run
    // under it.
    void canbusData(SimCommandContext& c) {
        const auto* request = dynamic_cast<const common::RobotMove*>(c.request());
        if (c.serverCode() != 0 || request == nullptr) {
            c.replyCommon(c.serverCode() != 0 ? c.serverCode() : kRefused);
            return;
        }
        const std::vector<SimWaypoint> waypoints = SimMoveRequest::decode(*request).waypoints;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_settings.tcp2Canbus) {
            c.replyCommon(kRefused, "not in Tcp2Canbus mode");
            return;
        }
        if (const auto refusal = checkPointsLocked(waypoints)) {
            refuseLocked(c, *refusal);
            return;
        }
        // Streamed positions are taken at once, the way a bus master sets them.
        if (!waypoints.empty() && !m_motion) {
            publishLocked(waypoints.back().jointpos, 0.0, nullptr);
        }
        c.replyCommon(0);
    }

    void excitationTrajectory(SimCommandContext& c, const SimCommandHandler& original) {
        // The swing point is checked before the wrapped handler runs, so a refused swing never
        // reaches it. The lock is released before that handler runs.
        if (c.serverCode() == 0 && !c.requestDecodeFailed()) {
            std::lock_guard<std::mutex> lock(m_mutex);
            SimWaypoint swing{};
            currentJointsLocked(swing.jointpos);
            swing.jointpos[5] += kExcitationSwing;
            if (const auto refusal = checkPointsLocked({swing})) {
                refuseLocked(c, *refusal);
                return;
            }
        }
        original(c);
        // Joints are read again after the wrapped handler, since the lock was released in between.
        // The motion's target is the start pose, because the swing returns there.
        if (c.serverCode() != 0 || c.requestDecodeFailed()) return;
        std::lock_guard<std::mutex> lock(m_mutex);
        Motion motion;
        motion.label = "excitation";
        double from[6], out[6];
        currentJointsLocked(from);
        motion.target = jointsOf(from);
        std::copy(from, from + 6, out);
        out[5] += kExcitationSwing;
        addOwnJointSegment(motion, from, out);
        addOwnJointSegment(motion, out, from);
        startLocked(std::move(motion), &c);
    }

    void moveControl(SimCommandContext& c, const SimCommandHandler& original) {
        // Called first, so the stop and pause events below, and the wrapped handler's answer, go
        // to every client.
        c.shareFollowUps();  // stopped, paused and resumed reach every client
        if (c.serverCode() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_motion) {
                // Each ends the waits of every client before the command's own done event.
                switch (c.code()) {
                    // Both stop codes end the motion and send stopped-by-user here. A following
                    // move then starts without a superseded event.
                    case kSlowStop:
                    case kFastStop:
                        endMotionLocked();
                        m_sim.sendEvent({SimArmMotion::kStoppedByUserEvent, 0, "motion stopped"});
                        break;
                    case kPause:
                        // Only the first of repeated pauses sends the paused event. Motion time is
                        // still measured but not applied while paused.
                        if (!m_paused) m_sim.sendEvent({SimArmMotion::kPausedEvent, 0, "motion paused"});
                        m_paused = true;
                        publishSpeedLocked(0.0);
                        setRobotStateLocked(kStatePaused);
                        break;
                    case kContinue:
                        // No event is sent here. The run loop starts applying time again on its
                        // next tick.
                        m_paused = false;
                        setRobotStateLocked(kStateRunning);
                        break;
                    default:
                        break;
                }
            }
        }
        original(c);
    }

    // The member pointer chooses which settings list is replaced. The whole list is overwritten
    // with whatever length arrived.
    void storeList(SimCommandContext& c, std::vector<double> SimMotionSettings::*list) {
        const auto* request = dynamic_cast<const comm::ProtoCommunicationDoubleVector*>(c.request());
        if (c.serverCode() == 0 && request != nullptr) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_settings.*list = valuesOf(request->value());
        }
        c.replyCommon(c.serverCode() == 0 && request == nullptr ? kRefused : c.serverCode());
    }

    void readList(SimCommandContext& c, std::vector<double> SimMotionSettings::*list) {
        std::vector<double> values;
        // Under a server error the reply carries an empty list with that status.
        if (c.serverCode() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            values = m_settings.*list;
        }
        c.replyRaw(doubleListReply(values, c.serverCode()));
    }

    void enableRegulateSpeed(SimCommandContext& c) {
        const auto* request = dynamic_cast<const comm::ProtoCommunicationIntVector*>(c.request());
        // Exactly one value is required. Any non-zero value enables the mode.
        if (c.serverCode() != 0 || request == nullptr || request->value_size() != 1) {
            c.replyCommon(c.serverCode() != 0 ? c.serverCode() : kRefused);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_settings.regulateSpeedEnabled = request->value(0) != 0;
        }
        c.replyCommon(0);
    }

    // Reduced mode only affects speeds planned after the change. A running motion keeps the
    // segments it was built with.
    void reducedMode(SimCommandContext& c, bool enter) {
        if (c.serverCode() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_settings.reducedMode = enter;
        }
        c.replyCommon();
    }

private:
    // A planned path of segments run in order, or a jog driven tick by tick. current indexes the
    // running segment, and segmentTime is the time spent inside it.
    struct Motion {
        enum Kind { Path, Jog } kind = Path;
        std::vector<std::unique_ptr<ArmSegment>> segments;
        // Filled alongside segments, so both always have the same length and share one index.
        std::vector<int32_t> progressAfter;  // MOVEP progress to report when a segment ends; 0 none
        size_t current = 0;
        double segmentTime = 0.0;
        // Grows only in advanceLocked, which is skipped while paused. A fault's afterSeconds
        // therefore counts unpaused motion time only.
        double elapsed = 0.0;
        bool offlineTrack = false;
        bool follow = false;  // a follow-mode move (joint move, track type TRACKING)
        std::optional<SimMoveFault> fault;
        // Jog
        int teachMode = 0;
        double direction = 1.0;
        double speed = 0.0;
        int frameType = 0;
        SimJointRange range{};
        // The obstacle in place when the motion started.
        std::optional<int> obstacleJoint;
        double obstacleAngle = 0.0;
        // For display.
        const char* label = "";
        std::optional<std::array<double, 6>> target;

        double duration() const {
            double total = 0.0;
            for (const auto& segment : segments) total += segment->duration();
            return total;
        }
    };

    static std::array<double, 6> jointsOf(const double* joints) {
        std::array<double, 6> out;
        std::copy(joints, joints + 6, out.begin());
        return out;
    }
    static std::array<double, 6> jointsOf(const SimWaypoint& point) { return jointsOf(point.jointpos); }

    double speedFactorLocked() const { return m_settings.reducedMode ? kReducedModeFactor : 1.0; }

    void currentJointsLocked(double* joints) const {
        // Read in place: a copy of the whole state would cost more than the move.
        m_sim.updateState([joints](SimRobotState& s) { std::copy(s.jointAngles, s.jointAngles + 6, joints); });
    }

    // The arm's kinematics, for the robot type it reports.
    SimKinematics kinematicsLocked() const {
        int32_t type = 0;
        m_sim.updateState([&type](SimRobotState& s) { type = s.robotType; });
        return SimKinematics::ofRobotType(type);
    }

    // Engine-made segments ignore any profile. They run at fixed joint speed and acceleration,
    // scaled by reduced mode, and report no progress.
    void addOwnJointSegment(Motion& motion, const double* from, const double* to) const {
        double velocity[6], acceleration[6];
        std::fill(velocity, velocity + 6, kOwnJointSpeed * speedFactorLocked());
        std::fill(acceleration, acceleration + 6, kOwnJointAcceleration * speedFactorLocked());
        motion.segments.push_back(std::make_unique<JointSegment>(from, to, velocity, acceleration, kinematicsLocked()));
        motion.progressAfter.push_back(0);
    }

    // The rules are built inside the callback from the arm state, the current joint range and the
    // kinematics of the reported robot type.
    SimMotionRules rulesLocked() const {
        // Read in place: a copy of the whole state would cost more than the checks.
        std::optional<SimMotionRules> rules;
        m_sim.updateState([&](SimRobotState& s) {
            rules.emplace(s.arm, m_settings.jointRange, SimKinematics::ofRobotType(s.robotType));
        });
        return *rules;
    }

    // A teach move halts at the joint range (only the hard limits when unchecked).
    static SimJointRange jogRange(const SimMotionRules& rules) {
        return rules.checking() ? rules.range() : SimJointRange::of({});
    }

    // Logs the code and reason, then answers with the refusal's own status.
    void refuseLocked(SimCommandContext& c, const SimRefusal& refusal) {
        m_sim.log("refused command " + std::to_string(c.code()) + ": " + refusal.reason);
        c.replyCommon(refusal.status, refusal.reason);
    }

    // Start-up state, then every point's joints against the joint range.
    std::optional<SimRefusal> checkPointsLocked(const std::vector<SimWaypoint>& points) const {
        const SimMotionRules rules = rulesLocked();
        if (auto refusal = rules.checkReady()) return refusal;
        for (size_t i = 0; i < points.size(); ++i) {
            if (auto refusal = rules.checkJointTarget(points[i].jointpos, i + 1)) return refusal;
        }
        return std::nullopt;
    }

    // A straight line checked ahead and slowed so that no joint outruns the arm.
    std::optional<SimRefusal> addLine(Motion& motion, const SimMotionRules& rules, const double* from,
                                      const SimWaypoint& to, size_t point, const double* velocity,
                                      const double* acceleration, int32_t progress) const {
        // Each joint's peak rate per unit of line progress bounds the progress rate at kJointSpeed
        // divided by that peak. The lowest bound wins: for peaks of 2 and 4, it is kJointSpeed /
        // 4. Joints that hardly turn, at 1e-9 or less, are skipped.
        SimCheckedLine checked{};
        if (auto refusal = rules.checkLine(from, to, point, checked)) return refusal;
        // Entries 0 and 1 of the scaled profile go to the line, which pairs them like the teach
        // checks do for linear and rotary speed.
        auto line = std::make_unique<LineSegment>(from, to, velocity[0], acceleration[0], velocity[1], acceleration[1],
                                                  rules.kinematics());
        double rate = 0.0, rateAcceleration = 0.0;
        for (int i = 0; i < 6; ++i) {
            if (checked.maxJointRate[i] <= 1e-9) continue;
            const double r = SimArmMaxima::kJointSpeed / checked.maxJointRate[i];
            const double ra = SimArmMaxima::kJointAcceleration / checked.maxJointRate[i];
            rate = rate > 0.0 ? std::min(rate, r) : r;
            rateAcceleration = rateAcceleration > 0.0 ? std::min(rateAcceleration, ra) : ra;
        }
        line->limitProgressRate(rate, rateAcceleration);
        motion.segments.push_back(std::move(line));
        motion.progressAfter.push_back(progress);
        return std::nullopt;
    }

    // Segments of a move request; the refusal when there is none to make.
    std::optional<SimRefusal> planMove(const SimMoveProfile& profile, std::vector<SimWaypoint> waypoints,
                                       const SimMotionRules& rules, Motion& motion) const {
        if (auto refusal = rules.checkReady()) return refusal;
        if (waypoints.empty()) return SimRefusal{kRefused, "no waypoint"};
        const double factor = speedFactorLocked();
        double velocity[6], acceleration[6];
        for (int i = 0; i < 6; ++i) {
            velocity[i] = profile.maxVelocity[i] * factor;
            acceleration[i] = profile.maxAcceleration[i] * factor;
        }
        double from[6];
        currentJointsLocked(from);

        const SimKinematics& kinematics = rules.kinematics();
        // The front waypoint carries an axis and angle, not a pose. Relative offsets are not
        // applied here, and the target keeps the start position.
        if (profile.moveMode == kMoveLine && profile.teachMode == kTeachRotateY) {
            motion.label = "rotation";
            // Rotation of the tool in place: angle in w, axis (in base) in x, y, z.
            const SimWaypoint start = kinematics.forward(from);
            const SimWaypoint& rotation = waypoints.front();
            const double axis[3] = {rotation.orientation.x, rotation.orientation.y, rotation.orientation.z};
            SimWaypoint target = start;
            target.orientation = normalised(multiply(axisAngle(axis, rotation.orientation.w), start.orientation));
            if (auto refusal = rules.checkCartesianProfile(profile)) return refusal;
            return addLine(motion, rules, from, target, 1, velocity, acceleration, 0);
        }
        // Offsets are applied to every waypoint before any mode is chosen. One unreachable point
        // refuses the whole move.
        for (SimWaypoint& point : waypoints) {
            if (!applyRelative(profile.relative, kinematics, point)) {
                return SimRefusal{kRefusedTarget, "offset target out of reach"};
            }
        }
        motion.target = jointsOf(waypoints.back().jointpos);
        switch (profile.moveMode) {
            // A joint move uses only the front waypoint. follow marks it so that a later follow
            // move replaces it without a superseded event.
            case kMoveJoint:
                motion.label = "joint";
                motion.follow = profile.trackMode == kTrackFollow;
                if (auto refusal = rules.checkJointProfile(profile)) return refusal;
                if (auto refusal = rules.checkJointTarget(waypoints.front().jointpos, 1)) return refusal;
                motion.segments.push_back(std::make_unique<JointSegment>(from, waypoints.front().jointpos, velocity,
                                                                         acceleration, kinematics));
                motion.progressAfter.push_back(0);
                return std::nullopt;
            case kMoveLine:
                motion.label = "line";
                if (auto refusal = rules.checkCartesianProfile(profile)) return refusal;
                return addLine(motion, rules, from, waypoints.front(), 1, velocity, acceleration, 0);
            // Each point becomes its own segment, starting where the previous one ended. Points
            // are numbered from 1, and that number is reported as progress when the segment ends.
            case kMoveTrack: {
                motion.label = "track";
                const bool cartesian = profile.cartesianTrack();
                if (auto refusal = cartesian ? rules.checkCartesianProfile(profile) : rules.checkJointProfile(profile)) {
                    return refusal;
                }
                int32_t index = 0;
                for (const SimWaypoint& point : waypoints) {
                    ++index;
                    if (cartesian) {
                        if (auto refusal = addLine(motion, rules, from, point, static_cast<size_t>(index), velocity,
                                                   acceleration, index)) {
                            return refusal;
                        }
                    } else {
                        if (auto refusal = rules.checkJointTarget(point.jointpos, static_cast<size_t>(index))) {
                            return refusal;
                        }
                        motion.segments.push_back(std::make_unique<JointSegment>(from, point.jointpos, velocity,
                                                                                 acceleration, kinematics));
                        motion.progressAfter.push_back(index);
                    }
                    std::copy(point.jointpos, point.jointpos + 6, from);
                }
                return std::nullopt;
            }
            default:
                return SimRefusal{kRefused, "unknown move mode"};
        }
    }

    // Starts a motion, replacing a running one. A single segment of no length
    // arrives at once, right behind the answer of `c`.
    void startLocked(Motion motion, SimCommandContext* c) {
        if (m_motion && !(m_motion->follow && motion.follow)) {
            // Under the lock: the new motion cannot report before the old one's end.
            m_sim.sendEvent({SimArmMotion::kSupersededEvent, 0, "motion replaced by a newer move"});
        }
        m_sim.updateState([&motion](SimRobotState& s) {
            motion.obstacleJoint = s.arm.obstacleJoint;
            motion.obstacleAngle = s.arm.obstacleAngle;
        });
        if (!m_faults.empty()) {
            motion.fault = m_faults.front();
            m_faults.pop_front();
        }
        // Instant means a path with no fault, no total duration and no progress to report. It
        // still needs a context, so it can arrive right after that context's answer.
        const bool instant = motion.kind == Motion::Path && !motion.fault && motion.duration() <= 0.0 &&
                             std::all_of(motion.progressAfter.begin(), motion.progressAfter.end(),
                                         [](int32_t p) { return p == 0; });
        if (instant && c != nullptr) {
            double joints[6];
            currentJointsLocked(joints);
            bool reached = true;
            // Each segment is sampled at time zero, so the last one decides the joints. Any failed
            // sample turns the arrival into a path-failed follow-up.
            for (auto& segment : motion.segments) reached = reached && segment->sample(0.0, joints);
            // Ends the replaced motion too, and leaves the arm stopped as a finished move would.
            endMotionLocked();
            c->shareFollowUps();
            if (reached) {
                publishLocked(joints, 0.0, nullptr);
                c->followUp({SimArmMotion::kArrivedEvent, 0, "arrived"});
            } else {
                c->followUp({SimArmMotion::kPathFailedEvent, 0, "path cannot be followed"});
            }
            return;
        }
        m_motion = std::move(motion);
        m_paused = false;
        setRobotStateLocked(kStateRunning);
        m_cond.notify_all();
    }

    // Notifies so waitUntilIdle re-checks its predicate once the last action is written.
    void eventsSent() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_eventsInFlight;
        }
        m_cond.notify_all();
    }

    // A fault still pending when its motion ends is kept in m_unfired, so pendingFaults still
    // reports it.
    void endMotionLocked() {
        if (m_motion && m_motion->fault) {
            m_unfired.push_back(*m_motion->fault);  // the motion ended before its fault was due
        }
        m_motion.reset();
        m_paused = false;
        publishSpeedLocked(0.0);
        setRobotStateLocked(kStateStopped);
        m_cond.notify_all();
    }

    // The robot state the current-state query (26) answers.
    void setRobotStateLocked(int32_t state) {
        m_sim.updateState([state](SimRobotState& s) { s.arm.robotState = state; });
    }

    void publishSpeedLocked(double endSpeed) {
        m_sim.updateState([endSpeed](SimRobotState& s) {
            s.endSpeed = endSpeed;
            std::fill(s.jointSpeeds, s.jointSpeeds + 6, 0.0);
        });
    }

    // Joints, end speed and (when known) joint speeds into the simulator's state.
    void publishLocked(const double* joints, double endSpeed, const double* jointSpeeds) {
        m_sim.updateState([&](SimRobotState& s) {
            std::copy(joints, joints + 6, s.jointAngles);
            s.endSpeed = endSpeed;
            for (int i = 0; i < 6; ++i) s.jointSpeeds[i] = jointSpeeds != nullptr ? jointSpeeds[i] : 0.0;
        });
    }

    // While idle, the thread waits up to a second for a motion or a stop, then resets last so idle
    // time is not applied to the new motion.
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        Clock::time_point last = Clock::now();
        while (!m_stopping) {
            if (!m_motion) {
                m_cond.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping || m_motion; });
                last = Clock::now();
                continue;
            }
            // A new motion, a stop or a pause wakes this early; time is measured, not assumed.
            m_cond.wait_for(lock, m_tick);
            const Clock::time_point now = Clock::now();
            const double dt = std::chrono::duration<double>(now - last).count() * m_timeScale;
            last = now;
            // last has already moved on, so ticks spent paused are dropped rather than applied on
            // resume.
            if (m_stopping || !m_motion || m_paused) continue;
            std::vector<Action> actions = advanceLocked(dt);
            if (actions.empty()) continue;
            // Counted before the unlock, so waitUntilIdle cannot see no motion and no events in
            // flight between ending a motion and sending its event.
            ++m_eventsInFlight;
            lock.unlock();
            perform(actions);
            eventsSent();
            lock.lock();
        }
    }

    void perform(const std::vector<Action>& actions) {
        for (const Action& action : actions) {
            switch (action.kind) {
                case Action::Event:
                    m_sim.sendEvent({action.value, 0,
                                     action.value == SimArmMotion::kArrivedEvent     ? "arrived"
                                     : action.value == SimArmMotion::kCollisionEvent ? "collision"
                                                                                     : "motion interrupted"});
                    break;
                case Action::Progress: {
                    comm::ProtoCommunicationGeneralData progress;
                    // The progress frame carries type 1 and the 1-based point index in property1.
                    progress.set_type(1);
                    progress.add_property1(action.value);
                    m_sim.sendFrame(kMovepProgress, progress.SerializeAsString());
                    break;
                }
                case Action::Close:
                    m_sim.closeClients();
                    break;
            }
        }
    }

    // A due fault is cleared before endMotionLocked, so it is not also recorded as unfired. It
    // then yields either a close action or its event type.
    std::vector<Action> advanceLocked(double dt) {
        Motion& motion = *m_motion;
        motion.elapsed += dt;
        if (motion.fault && motion.fault->afterSeconds <= motion.elapsed) {
            const SimMoveFault fault = *motion.fault;
            motion.fault.reset();
            endMotionLocked();
            if (fault.kind == SimMoveFault::CloseConnection) return {{Action::Close, 0}};
            return {{Action::Event, fault.eventType}};
        }
        return motion.kind == Motion::Jog ? jogLocked(motion, dt) : followPathLocked(motion, dt);
    }

    // Whether the step from `from` to `to` takes the obstacle's joint across
    // it: then the arm stops just short of it, the motion ends with the
    // collision event and no motion is taken until the collision is recovered.
    bool collideLocked(const Motion& motion, const double* from, const double* to, std::vector<Action>& actions) {
        if (!motion.obstacleJoint) return false;
        const int j = *motion.obstacleJoint;
        const double start = from[j] - motion.obstacleAngle;
        const double end = to[j] - motion.obstacleAngle;
        if (start == 0.0 || (start > 0.0) == (end > 0.0)) return false;
        const double stopAt = motion.obstacleAngle + (start > 0.0 ? kCollisionBackoff : -kCollisionBackoff);
        const double f = std::clamp((stopAt - from[j]) / (to[j] - from[j]), 0.0, 1.0);
        double stopped[6];
        for (int i = 0; i < 6; ++i) stopped[i] = from[i] + (to[i] - from[i]) * f;
        publishLocked(stopped, 0.0, nullptr);
        endMotionLocked();
        m_sim.updateState([](SimRobotState& s) { s.arm.collisionDetected = true; });
        char text[120];
        std::snprintf(text, sizeof text, "collision: joint %d met the obstacle at %g rad", j + 1, motion.obstacleAngle);
        m_sim.log(text);
        actions.push_back({Action::Event, SimArmMotion::kCollisionEvent});
        return true;
    }

    // dt is spent across segments. Time left over when a segment finishes carries into the next
    // one. For example, a segment with 0.02 s left and dt 0.05 finishes, and 0.03 s goes to the
    // next.
    std::vector<Action> followPathLocked(Motion& motion, double dt) {
        std::vector<Action> actions;
        double before[6], joints[6], segmentStart[6];
        currentJointsLocked(before);
        std::copy(before, before + 6, joints);
        std::copy(before, before + 6, segmentStart);
        double remaining = dt;
        while (motion.current < motion.segments.size()) {
            ArmSegment& segment = *motion.segments[motion.current];
            const double left = segment.duration() - motion.segmentTime;
            const bool finishes = remaining >= left;
            motion.segmentTime = finishes ? segment.duration() : motion.segmentTime + remaining;
            if (!segment.sample(motion.segmentTime, joints)) {
                endMotionLocked();
                actions.push_back({Action::Event, SimArmMotion::kPathFailedEvent});
                return actions;
            }
            if (!finishes) break;
            // Each finished segment is checked from where it began to its end, before its progress
            // is reported.
            if (collideLocked(motion, segmentStart, joints, actions)) return actions;
            std::copy(joints, joints + 6, segmentStart);
            remaining -= left;
            if (motion.progressAfter[motion.current] != 0) {
                actions.push_back({Action::Progress, motion.progressAfter[motion.current]});
            }
            ++motion.current;
            motion.segmentTime = 0.0;
        }
        // Covers the unfinished part of the current segment in this tick.
        if (collideLocked(motion, segmentStart, joints, actions)) return actions;
        if (motion.current >= motion.segments.size()) {
            publishLocked(joints, 0.0, nullptr);
            endMotionLocked();
            actions.push_back({Action::Event, SimArmMotion::kArrivedEvent});
            return actions;
        }
        double speeds[6];
        // Joint speeds are the change over the whole tick, which may span several segments.
        for (int i = 0; i < 6; ++i) speeds[i] = dt > 0.0 ? (joints[i] - before[i]) / dt : 0.0;
        publishLocked(joints, motion.segments[motion.current]->endSpeed(motion.segmentTime), speeds);
        return actions;
    }

    // Teach: along one joint, or along / about one axis of the base frame
    // (frame type 1: of the flange), until stopped; it halts at a joint limit
    // or where the pose has no joint solution.
    std::vector<Action> jogLocked(Motion& motion, double dt) {
        double joints[6];
        currentJointsLocked(joints);
        const double step = motion.direction * motion.speed * dt;
        double next[6];
        std::copy(joints, joints + 6, next);
        // In a joint mode, the joint is held at the range bound rather than ending the jog.
        if (motion.teachMode < kFirstLinearTeach) {
            const int joint = motion.teachMode - 1;
            next[joint] = motion.range.clamp(joint, next[joint] + step);
        } else {
            const SimKinematics kinematics = kinematicsLocked();
            const SimWaypoint pose = kinematics.forward(joints);
            const int axisIndex = (motion.teachMode - kFirstLinearTeach) % 3;
            double axis[3] = {0.0, 0.0, 0.0};
            axis[axisIndex] = 1.0;
            SimPos position = pose.cartPos;
            SimOri orientation = pose.orientation;
            const bool flangeAxes = motion.frameType == 1;
            if (motion.teachMode < kFirstRotaryTeach) {
                double R[9];
                rotationMatrix(orientation, R);
                // Flange axes are column axisIndex of the row-major rotation matrix. Base axes are
                // the unit vector itself.
                const double d[3] = {flangeAxes ? R[axisIndex] : axis[0], flangeAxes ? R[3 + axisIndex] : axis[1],
                                     flangeAxes ? R[6 + axisIndex] : axis[2]};
                position = SimPos{position.x + d[0] * step, position.y + d[1] * step, position.z + d[2] * step};
            } else {
                const SimOri turn = axisAngle(axis, step);
                // For flange axes the turn is multiplied on the right, and for the base frame on
                // the left.
                orientation = normalised(flangeAxes ? multiply(orientation, turn) : multiply(turn, orientation));
            }
            double solved[6];
            // With no solution, or one outside the range, the arm stays put with zero speed. The
            // jog keeps running until it is stopped.
            if (!kinematics.inverse(position, orientation, joints, solved) || motion.range.firstOutside(solved) >= 0) {
                publishSpeedLocked(0.0);
                return {};
            }
            std::copy(solved, solved + 6, next);
        }
        std::vector<Action> actions;
        if (collideLocked(motion, joints, next, actions)) return actions;
        double speeds[6];
        for (int i = 0; i < 6; ++i) speeds[i] = dt > 0.0 ? (next[i] - joints[i]) / dt : 0.0;
        publishLocked(next, flangeSpeed(kinematicsLocked(), joints, next, dt), speeds);
        return actions;
    }

    RobotSimulator& m_sim;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    double m_timeScale;
    std::chrono::milliseconds m_tick;
    std::optional<Motion> m_motion;
    bool m_paused = false;
    bool m_stopping = false;
    int m_eventsInFlight = 0;  // actions taken under the lock, written after it
    // Faults waiting for motions not yet started, taken one per motion by startLocked.
    std::deque<SimMoveFault> m_faults;
    // Faults whose motion ended before they were due. They are only reported, never fired.
    std::vector<SimMoveFault> m_unfired;
    SimMotionSettings m_settings;
    SimPos m_toolPosition{0.0, 0.0, 0.0};  // tool of the last move request
    SimOri m_toolOrientation{1.0, 0.0, 0.0, 0.0};
    // Declared last, so it is the last member built and the first destroyed.
    std::thread m_thread;
};

// Handlers capture the shared engine, not this object. A handler still running during destruction
// therefore keeps the Engine alive.
SimArmMotion::SimArmMotion(RobotSimulator& sim, SimMotionOptions options)
    : m_sim(sim), m_engine(std::make_shared<Engine>(sim, options)) {
    const std::shared_ptr<Engine> engine = m_engine;
    const auto install = [&](int32_t code, SimCommand command) {
        // The previous command, possibly none, is saved for the destructor before being
        // overwritten.
        m_replaced.emplace_back(code, m_sim.command(code));
        m_sim.setCommand(code, std::move(command));
    };
    // Wraps the handler already registered for `code` (the arm control's answer).
    const auto wrap = [&](int32_t code, const char* name,
                          std::function<void(Engine&, SimCommandContext&, const SimCommandHandler&)> handler) {
        // Keeps the existing command's name and prototype, and changes only its handler. Without
        // an existing handler, the inner step just gives the common answer.
        std::optional<SimCommand> original = m_sim.command(code);
        SimCommand command = original ? *original : SimCommand{name, nullptr, nullptr};
        SimCommandHandler inner = original && original->handler ? original->handler
                                                                  : SimCommandHandler([](SimCommandContext& c) {
                                                                        c.replyCommon();
                                                                    });
        command.handler = [engine, handler, inner](SimCommandContext& c) { handler(*engine, c, inner); };
        install(code, command);
    };
    const auto& robotMove = common::RobotMove::default_instance();
    const auto& doubleList = comm::ProtoCommunicationDoubleVector::default_instance();
    using Handler = void (Engine::*)(SimCommandContext&);
    // Turns a member handler into a simulator handler that holds its own reference to the engine.
    const auto bind = [engine](Handler handler) {
        return [engine, handler](SimCommandContext& c) { ((*engine).*handler)(c); };
    };

    install(kMove, {"RobotMove", &robotMove, bind(&Engine::move)});
    install(kTeachStart, {"RobotTeachMoveStart", &common::RobotTeachMove::default_instance(), bind(&Engine::teachStart)});
    install(kTeachStop, {"RobotTeachMoveStop", nullptr, bind(&Engine::teachStop)});
    install(kOfflineAppend, {"OfflineTrackWaypointAppend", &robotMove, bind(&Engine::offlineAppend)});
    install(kOfflineClear, {"OfflineTrackWaypointClear", nullptr, bind(&Engine::offlineClear)});
    install(kOfflineStart, {"OfflineTrackMoveStartup", nullptr, bind(&Engine::offlineStart)});
    install(kOfflineStop, {"OfflineTrackMoveStop", nullptr, bind(&Engine::offlineStop)});
    install(kEnterCanbus, {"EnterTcp2CanbusMode", nullptr, [engine](SimCommandContext& c) { engine->canbusMode(c, true); }});
    install(kLeaveCanbus, {"LeaveTcp2CanbusMode", nullptr, [engine](SimCommandContext& c) { engine->canbusMode(c, false); }});
    install(kCanbusData, {"SetRobotPosData2Canbus", &robotMove, bind(&Engine::canbusData)});
    install(kEnterReduced, {"enterRobotReduceMode", nullptr, [engine](SimCommandContext& c) { engine->reducedMode(c, true); }});
    install(kExitReduced, {"exitRobotReduceMode", nullptr, [engine](SimCommandContext& c) { engine->reducedMode(c, false); }});
    install(kWeave, {"setWeaveMoveParameters", &doubleList,
                     [engine](SimCommandContext& c) { engine->storeList(c, &SimMotionSettings::weave); }});
    install(kSetJointRange, {"setJointRangeOfMotion", &doubleList,
                             [engine](SimCommandContext& c) { engine->storeList(c, &SimMotionSettings::jointRange); }});
    install(kGetJointRange, {"getJointRangeOfMotion", nullptr,
                             [engine](SimCommandContext& c) { engine->readList(c, &SimMotionSettings::jointRange); }});
    install(kSetRegulateSpeed, {"setRegulateSpeedModeConfig", &doubleList, [engine](SimCommandContext& c) {
                                    engine->storeList(c, &SimMotionSettings::regulateSpeed);
                                }});
    install(kGetRegulateSpeed, {"getRegulateSpeedModeConfig", nullptr, [engine](SimCommandContext& c) {
                                    engine->readList(c, &SimMotionSettings::regulateSpeed);
                                }});
    install(kEnableRegulateSpeed, {"enableRegulateSpeedMode", &comm::ProtoCommunicationIntVector::default_instance(),
                                   bind(&Engine::enableRegulateSpeed)});
    wrap(kExcitTraj, "StartupOfflineExcitTraj",
         [](Engine& e, SimCommandContext& c, const SimCommandHandler& inner) { e.excitationTrajectory(c, inner); });
    // All four codes share moveControl, which tells them apart by c.code().
    for (int32_t code : {kSlowStop, kFastStop, kPause, kContinue}) {
        wrap(code, "RobotMoveControl",
             [](Engine& e, SimCommandContext& c, const SimCommandHandler& inner) { e.moveControl(c, inner); });
    }
}

SimArmMotion::~SimArmMotion() {
    // Restores in reverse order of installation, so a code saved twice would end up with its
    // earliest saved command.
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        if (it->second) {
            m_sim.setCommand(it->first, *it->second);
        } else {
            // Codes that had no command before are left answering with a refusal as an unknown
            // command.
            m_sim.setCommand(it->first, SimCommand{"", nullptr, [](SimCommandContext& c) {
                                                       c.replyCommon(c.serverCode() != 0 ? c.serverCode() : kRefused,
                                                                     "unknown command");
                                                   }});
        }
    }
    // The thread is stopped after the handlers are put back, so no newly arriving command can
    // start a motion on a stopped engine.
    m_engine->stop();
}

// Each public call forwards to the shared engine, which does its own locking.
void SimArmMotion::setTimeScale(double scale) { m_engine->setTimeScale(scale); }
void SimArmMotion::addMoveFault(SimMoveFault fault) { m_engine->addFault(fault); }
std::vector<SimMoveFault> SimArmMotion::pendingMoveFaults() const { return m_engine->pendingFaults(); }
bool SimArmMotion::isMoving() const { return m_engine->moving(); }
bool SimArmMotion::isPaused() const { return m_engine->paused(); }
SimMoveSummary SimArmMotion::currentMove() const { return m_engine->summary(); }
bool SimArmMotion::waitUntilIdle(std::chrono::milliseconds timeout) const { return m_engine->waitUntilIdle(timeout); }
bool SimArmMotion::waitUntilMoving(std::chrono::milliseconds timeout) const {
    return m_engine->waitUntilMoving(timeout);
}
void SimArmMotion::interruptRunningMotion(int32_t eventType) { m_engine->interrupt(eventType); }
SimMotionSettings SimArmMotion::settings() const { return m_engine->settings(); }
void SimArmMotion::updateSettings(const std::function<void(SimMotionSettings&)>& change) {
    m_engine->updateSettings(change);
}

}  // namespace robot_sim
