// The simulated arm's motion engine: the thread that steps the running
// motion on its own clock, collisions, faults, and the joints, speeds and
// events the arm publishes.

#include "arm/SimArmMotionEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "arm/SimMoveRequest.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

using namespace arm_motion;

namespace {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;
using Clock = std::chrono::steady_clock;

// How fast the flange moved between two joint vectors `dt` apart, m/s.
double flangeSpeed(const SimKinematics& kinematics, const double* from, const double* to, double dt) {
    // The negated test also sends NaN, zero and negative `dt` to 0 rather than dividing by them.
    // The result is the straight-line distance between the two forward-kinematics flange positions
    // over `dt`: for example, 0.002 m in 0.01 s gives 0.2 m/s.
    if (!(dt > 0.0)) return 0.0;
    return distance(kinematics.forward(from).cartPos, kinematics.forward(to).cartPos) / dt;
}

}  // namespace

SimArmMotion::Engine::Engine(RobotSimulator& sim, SimMotionOptions options)
    : m_sim(sim), m_timeScale(options.timeScale), m_tick(options.tick) {
    // jointRange is a leading 1.0 followed by a min/max pair for each of the six joints, 13 values
    // in all, all opened to the hard limit. regulateSpeed starts as 14 zeros.
    m_settings.jointRange.push_back(1.0);
    for (int i = 0; i < 6; ++i) {
        m_settings.jointRange.push_back(-SimKinematics::kJointLimit);
        m_settings.jointRange.push_back(SimKinematics::kJointLimit);
    }
    m_settings.regulateSpeed.assign(14, 0.0);
    // The thread starts last, so run() sees the filled settings. The destructor's stop() joins it.
    m_thread = std::thread([this] { run(); });
}

void SimArmMotion::Engine::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is set under the mutex so run()'s wait predicate cannot miss it. join() also
        // waits out a perform() in progress, and a second stop() finds nothing joinable.
        m_stopping = true;
    }
    m_cond.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void SimArmMotion::Engine::setTimeScale(double scale) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A NaN, infinite, zero or negative scale is ignored and the old one stays. The scale
    // multiplies measured wall time: at 2, 10 ms of wall time advances the motion 20 ms.
    if (std::isfinite(scale) && scale > 0.0) m_timeScale = scale;
}

void SimArmMotion::Engine::addFault(SimMoveFault fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Queued faults are not given to a running motion; startLocked() takes one from the front for
    // each new motion.
    m_faults.push_back(fault);
}

std::vector<SimMoveFault> SimArmMotion::Engine::pendingFaults() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The order is faults of motions that ended before their fault was due, then the running
    // motion's armed fault, then faults not yet taken.
    std::vector<SimMoveFault> pending = m_unfired;
    if (m_motion && m_motion->fault) pending.push_back(*m_motion->fault);
    pending.insert(pending.end(), m_faults.begin(), m_faults.end());
    return pending;
}

bool SimArmMotion::Engine::moving() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_motion.has_value();
}

bool SimArmMotion::Engine::paused() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_paused counts only while a motion exists.
    return m_motion && m_paused;
}

SimMoveSummary SimArmMotion::Engine::summary() const {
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

bool SimArmMotion::Engine::waitUntilIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Idle means the last motion's closing events are on the wire too.
    return m_cond.wait_for(lock, timeout, [this] { return !m_motion.has_value() && m_eventsInFlight == 0; });
}

bool SimArmMotion::Engine::waitUntilMoving(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Returns false only on timeout; it does not wait for the thread's first step.
    return m_cond.wait_for(lock, timeout, [this] { return m_motion.has_value(); });
}

void SimArmMotion::Engine::interrupt(int32_t eventType) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With no motion running, nothing is sent and the in-flight count is untouched.
        if (!m_motion) return;
        endMotionLocked();
        // The event is counted before the unlock, so waitUntilIdle() cannot report idle between
        // the motion ending and its event being sent.
        ++m_eventsInFlight;
    }
    m_sim.sendEvent({eventType, 0, "motion interrupted"});
    eventsSent();
}

SimMotionSettings SimArmMotion::Engine::settings() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_settings;
}

void SimArmMotion::Engine::updateSettings(const std::function<void(SimMotionSettings&)>& change) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The callback runs holding the non-recursive m_mutex, so it must not call back into an engine
    // method that locks it.
    change(m_settings);
}

std::array<double, 6> SimArmMotion::Engine::jointsOf(const double* joints) {
    std::array<double, 6> out;
    // Exactly six values are read; the caller must supply at least six.
    std::copy(joints, joints + 6, out.begin());
    return out;
}

void SimArmMotion::Engine::currentJointsLocked(double* joints) const {
    // Read in place: a copy of the whole state would cost more than the move.
    m_sim.updateState([joints](SimRobotState& s) { std::copy(s.jointAngles, s.jointAngles + 6, joints); });
}

SimKinematics SimArmMotion::Engine::kinematicsLocked() const {
    int32_t type = 0;
    // The robot type is read on every call, so the kinematics follow a type change between calls.
    m_sim.updateState([&type](SimRobotState& s) { type = s.robotType; });
    return SimKinematics::ofRobotType(type);
}

void SimArmMotion::Engine::addOwnJointSegment(Motion& motion, const double* from, const double* to) const {
    double velocity[6], acceleration[6];
    std::fill(velocity, velocity + 6, kOwnJointSpeed * speedFactorLocked());
    // All six joints get the same limits, halved in reduced mode: 1.0 rad/s becomes 0.5 rad/s.
    std::fill(acceleration, acceleration + 6, kOwnJointAcceleration * speedFactorLocked());
    motion.segments.push_back(
        std::make_unique<JointSegment>(from, to, velocity, acceleration, kinematicsLocked()));
    // A 0 keeps progressAfter parallel to segments and means this segment reports no progress.
    motion.progressAfter.push_back(0);
}

void SimArmMotion::Engine::startLocked(Motion motion, SimCommandContext* c) {
    // A follow-mode move replacing another follow-mode move takes over silently; every other
    // replacement announces the superseded one.
    if (m_motion && !(m_motion->follow && motion.follow)) {
        // Under the lock: the new motion cannot report before the old one's end.
        m_sim.sendEvent({SimArmMotion::kSupersededEvent, 0, "motion replaced by a newer move"});
    }
    m_sim.updateState([&motion](SimRobotState& s) {
        // The obstacle is copied at start, so moving it later does not affect this motion.
        motion.obstacleJoint = s.arm.obstacleJoint;
        motion.obstacleAngle = s.arm.obstacleAngle;
    });
    if (!m_faults.empty()) {
        motion.fault = m_faults.front();
        m_faults.pop_front();
    }
    // An instant motion is a path with no fault, no total duration and no progress reports. A jog,
    // or a path with a fault, always goes to the thread.
    const bool instant = motion.kind == Motion::Path && !motion.fault && motion.duration() <= 0.0 &&
                         std::all_of(motion.progressAfter.begin(), motion.progressAfter.end(),
                                     [](int32_t p) { return p == 0; });
    if (instant && c != nullptr) {
        double joints[6];
        currentJointsLocked(joints);
        bool reached = true;
        // `reached &&` stops sampling after the first segment that fails.
        for (auto& segment : motion.segments) reached = reached && segment->sample(0.0, joints);
        // This ends any older motion; its fault moves into m_unfired.
        endMotionLocked();
        // The arrival or failure then follows the answer to `c` instead of coming from the thread.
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
    // This wakes run() out of its idle wait and any waitUntilMoving().
    m_cond.notify_all();
}

void SimArmMotion::Engine::eventsSent() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_eventsInFlight;
    }
    m_cond.notify_all();
}

void SimArmMotion::Engine::endMotionLocked() {
    if (m_motion && m_motion->fault) {
        // Keeping the fault lets pendingFaults() still report it.
        m_unfired.push_back(*m_motion->fault);  // the motion ended before its fault was due
    }
    m_motion.reset();
    m_paused = false;
    publishSpeedLocked(0.0);
    // Joint angles are left where the motion last published them.
    setRobotStateLocked(kStateStopped);
    m_cond.notify_all();
}

void SimArmMotion::Engine::setRobotStateLocked(int32_t state) {
    m_sim.updateState([state](SimRobotState& s) { s.arm.robotState = state; });
}

void SimArmMotion::Engine::publishSpeedLocked(double endSpeed) {
    m_sim.updateState([endSpeed](SimRobotState& s) {
        s.endSpeed = endSpeed;
        // Only the end speed is taken; joint speeds always become zero.
        std::fill(s.jointSpeeds, s.jointSpeeds + 6, 0.0);
    });
}

void SimArmMotion::Engine::publishLocked(const double* joints, double endSpeed, const double* jointSpeeds) {
    m_sim.updateState([&](SimRobotState& s) {
        std::copy(joints, joints + 6, s.jointAngles);
        s.endSpeed = endSpeed;
        // A null jointSpeeds publishes zeros.
        for (int i = 0; i < 6; ++i) s.jointSpeeds[i] = jointSpeeds != nullptr ? jointSpeeds[i] : 0.0;
    });
}

void SimArmMotion::Engine::run() {
    std::unique_lock<std::mutex> lock(m_mutex);
    Clock::time_point last = Clock::now();
    while (!m_stopping) {
        if (!m_motion) {
            m_cond.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping || m_motion; });
            // Resetting `last` keeps idle time out of the next step's dt.
            last = Clock::now();
            continue;
        }
        // A new motion, a stop or a pause wakes this early; time is measured, not assumed.
        m_cond.wait_for(lock, m_tick);
        const Clock::time_point now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last).count() * m_timeScale;
        // `last` is updated before the pause check, so time spent paused is dropped rather than
        // made up in one jump on continue. At a 10 ms tick and time scale 0.5, each step advances
        // 5 ms.
        last = now;
        if (m_stopping || !m_motion || m_paused) continue;
        std::vector<Action> actions = advanceLocked(dt);
        if (actions.empty()) continue;
        // Actions are performed outside the lock, with the count keeping waitUntilIdle() from
        // returning before they are sent.
        ++m_eventsInFlight;
        lock.unlock();
        perform(actions);
        eventsSent();
        lock.lock();
    }
}

void SimArmMotion::Engine::perform(const std::vector<Action>& actions) {
    for (const Action& action : actions) {
        switch (action.kind) {
            case Action::Event:
                // Event values other than arrival and collision, such as path failure or a fault's
                // event type, get the text "motion interrupted".
                m_sim.sendEvent({action.value, 0,
                                 action.value == SimArmMotion::kArrivedEvent     ? "arrived"
                                 : action.value == SimArmMotion::kCollisionEvent ? "collision"
                                                                                 : "motion interrupted"});
                break;
            case Action::Progress: {
                comm::ProtoCommunicationGeneralData progress;
                progress.set_type(1);
                // The progress frame is general data of type 1, carrying the segment's progress
                // number in property1.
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

std::vector<Action> SimArmMotion::Engine::advanceLocked(double dt) {
    Motion& motion = *m_motion;
    motion.elapsed += dt;
    // The fault is checked before stepping, so the step that fires it moves nothing. With
    // afterSeconds 0.5 and 0.2 s steps, it fires on the third step, at elapsed 0.6.
    if (motion.fault && motion.fault->afterSeconds <= motion.elapsed) {
        const SimMoveFault fault = *motion.fault;
        // Clearing the fault first stops endMotionLocked() from also filing it in m_unfired.
        motion.fault.reset();
        endMotionLocked();
        // A connection fault closes the clients and sends no event.
        if (fault.kind == SimMoveFault::CloseConnection) return {{Action::Close, 0}};
        return {{Action::Event, fault.eventType}};
    }
    return motion.kind == Motion::Jog ? jogLocked(motion, dt) : followPathLocked(motion, dt);
}

bool SimArmMotion::Engine::collideLocked(const Motion& motion, const double* from, const double* to,
                                         std::vector<Action>& actions) {
    if (!motion.obstacleJoint) return false;
    const int j = *motion.obstacleJoint;
    const double start = from[j] - motion.obstacleAngle;
    const double end = to[j] - motion.obstacleAngle;
    // A crossing means the sides differ. Starting exactly on the obstacle is not a crossing, but
    // ending exactly on it after starting above it is. Because the sides differ, to[j] - from[j]
    // is nonzero below.
    if (start == 0.0 || (start > 0.0) == (end > 0.0)) return false;
    const double stopAt = motion.obstacleAngle + (start > 0.0 ? kCollisionBackoff : -kCollisionBackoff);
    // For obstacle 1.0 and a move from 0.8 to 1.2, stopAt is 0.99 and f = 0.19 / 0.4 = 0.475.
    // Every joint is stopped at that same fraction of its step.
    const double f = std::clamp((stopAt - from[j]) / (to[j] - from[j]), 0.0, 1.0);
    double stopped[6];
    for (int i = 0; i < 6; ++i) stopped[i] = from[i] + (to[i] - from[i]) * f;
    publishLocked(stopped, 0.0, nullptr);
    endMotionLocked();
    m_sim.updateState([](SimRobotState& s) { s.arm.collisionDetected = true; });
    char text[120];
    // The joint is reported 1-based, and snprintf truncates at 120 bytes.
    std::snprintf(text, sizeof text, "collision: joint %d met the obstacle at %g rad", j + 1,
                  motion.obstacleAngle);
    m_sim.log(text);
    actions.push_back({Action::Event, SimArmMotion::kCollisionEvent});
    return true;
}

std::vector<Action> SimArmMotion::Engine::followPathLocked(Motion& motion, double dt) {
    std::vector<Action> actions;
    double before[6], joints[6], segmentStart[6];
    // Stepping starts from the joints last published, not from any stored copy.
    currentJointsLocked(before);
    std::copy(before, before + 6, joints);
    std::copy(before, before + 6, segmentStart);
    double remaining = dt;
    // Time left over after finishing a segment carries into the next. With 0.1 s left in the
    // current segment and dt 0.4, it finishes and the next segment is sampled at 0.3.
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
        // Each finished segment is checked only from its start joints to its end joints.
        if (collideLocked(motion, segmentStart, joints, actions)) return actions;
        std::copy(joints, joints + 6, segmentStart);
        remaining -= left;
        if (motion.progressAfter[motion.current] != 0) {
            actions.push_back({Action::Progress, motion.progressAfter[motion.current]});
        }
        ++motion.current;
        motion.segmentTime = 0.0;
    }
    // This checks the part of the unfinished segment covered this step.
    if (collideLocked(motion, segmentStart, joints, actions)) return actions;
    if (motion.current >= motion.segments.size()) {
        // Arrival publishes the final joints with zero speeds.
        publishLocked(joints, 0.0, nullptr);
        endMotionLocked();
        actions.push_back({Action::Event, SimArmMotion::kArrivedEvent});
        return actions;
    }
    double speeds[6];
    // Joint speeds are the whole step's displacement over dt, across any segments finished in it.
    for (int i = 0; i < 6; ++i) speeds[i] = dt > 0.0 ? (joints[i] - before[i]) / dt : 0.0;
    publishLocked(joints, motion.segments[motion.current]->endSpeed(motion.segmentTime), speeds);
    return actions;
}

std::vector<Action> SimArmMotion::Engine::jogLocked(Motion& motion, double dt) {
    double joints[6];
    currentJointsLocked(joints);
    // For example, speed 0.5 and dt 0.02 give a step of 0.01, in rad for a joint or in m along an
    // axis.
    const double step = motion.direction * motion.speed * dt;
    double next[6];
    std::copy(joints, joints + 6, next);
    if (motion.teachMode < kFirstLinearTeach) {
        // Teach modes 1-6 map to joint indices 0-5, clamped to the motion's range.
        const int joint = motion.teachMode - 1;
        next[joint] = motion.range.clamp(joint, next[joint] + step);
    } else {
        const SimKinematics kinematics = kinematicsLocked();
        const SimWaypoint pose = kinematics.forward(joints);
        // Modes 7 and 10 map to x, 8 and 11 to y, and 9 and 12 to z.
        const int axisIndex = (motion.teachMode - kFirstLinearTeach) % 3;
        double axis[3] = {0.0, 0.0, 0.0};
        axis[axisIndex] = 1.0;
        SimPos position = pose.cartPos;
        SimOri orientation = pose.orientation;
        const bool flangeAxes = motion.frameType == 1;
        if (motion.teachMode < kFirstRotaryTeach) {
            double R[9];
            rotationMatrix(orientation, R);
            // In flange frame, entries axisIndex, 3+axisIndex and 6+axisIndex of R give the
            // direction; otherwise the base axis itself is used.
            const double d[3] = {flangeAxes ? R[axisIndex] : axis[0], flangeAxes ? R[3 + axisIndex] : axis[1],
                                 flangeAxes ? R[6 + axisIndex] : axis[2]};
            position = SimPos{position.x + d[0] * step, position.y + d[1] * step, position.z + d[2] * step};
        } else {
            const SimOri turn = axisAngle(axis, step);
            // The turn is multiplied on the right for the flange frame and on the left for the
            // base frame, then normalised.
            orientation = normalised(flangeAxes ? multiply(orientation, turn) : multiply(turn, orientation));
        }
        double solved[6];
        // The solver is seeded with the current joints.
        if (!kinematics.inverse(position, orientation, joints, solved) ||
            motion.range.firstOutside(solved) >= 0) {
            // With no solution or a joint out of range, the joints stay where they are, but the
            // jog keeps running and retries on each tick with no event.
            publishSpeedLocked(0.0);
            return {};
        }
        std::copy(solved, solved + 6, next);
    }
    std::vector<Action> actions;
    if (collideLocked(motion, joints, next, actions)) return actions;
    double speeds[6];
    for (int i = 0; i < 6; ++i) speeds[i] = dt > 0.0 ? (next[i] - joints[i]) / dt : 0.0;
    // The end speed is the flange's Cartesian speed over this step.
    publishLocked(next, flangeSpeed(kinematicsLocked(), joints, next, dt), speeds);
    return actions;
}

}  // namespace robot_sim
