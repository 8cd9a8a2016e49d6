// The simulated arm's motion commands: each handler reads its request,
// plans the motion (or refuses it, SimMotionRules.h) and hands it to the engine.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "arm/SimArmMotionEngine.h"
#include "arm/SimMoveRequest.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

using namespace arm_motion;

namespace {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;

// Copies the repeated field, so the stored settings do not depend on the request message living
// on.
std::vector<double> valuesOf(const google::protobuf::RepeatedField<double>& values) {
    return std::vector<double>(values.begin(), values.end());
}

// num always equals the number of values. A refused read arrives here with an empty list, so it
// answers num 0 with the scripted status.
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
    // A disabled offset leaves the target untouched and counts as reachable.
    if (!offset.enabled) return true;
    // The offset is added in the base frame: target x 0.4 with offset x 0.1 gives x 0.5. The
    // offset rotation is applied on the left of the target's orientation, and both are normalised.
    const SimPos position{target.cartPos.x + offset.position[0], target.cartPos.y + offset.position[1],
                          target.cartPos.z + offset.position[2]};
    const SimOri orientation = normalised(multiply(normalised(offset.orientation), target.orientation));
    double joints[6];
    // Inverse kinematics starts from the target's own joints. On failure, nothing has been written
    // yet, so the target keeps its original pose.
    if (!kinematics.inverse(position, orientation, target.jointpos, joints)) return false;
    target.cartPos = position;
    target.orientation = orientation;
    std::copy(joints, joints + 6, target.jointpos);
    return true;
}

}  // namespace

// A scripted status is answered without reading the request. An unreadable request is refused with
// kRefused.
void SimArmMotion::Engine::move(SimCommandContext& c) {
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

    // Planning, the rule check and the start all run under one lock, so they see the same current
    // joints and the same running motion.
    std::lock_guard<std::mutex> lock(m_mutex);
    Motion motion;
    if (const auto refusal = planMove(request.profile, std::move(request.waypoints), rulesLocked(), motion)) {
        refuseLocked(c, *refusal);
        return;
    }
    // The tool is stored only once the plan is accepted; a refused move leaves the previous tool
    // in the summary.
    m_toolPosition = request.profile.toolPosition;
    m_toolOrientation = request.profile.toolOrientation;
    c.replyCommon(0);
    startLocked(std::move(motion), &c);
}

void SimArmMotion::Engine::teachStart(SimCommandContext& c) {
    // On a null result the handler sends nothing more.
    const auto* request = c.requestOrRefuse<common::RobotTeachMove>(kRefused);
    if (request == nullptr) {
        return;
    }
    const SimMoveProfile profile = SimMoveRequest::decodeProfile(request->move_profile());
    const int teach = profile.teachMode;
    // Teach mode 0 and anything past kLastTeach name no axis.
    if (teach < 1 || teach > kLastTeach) {
        c.replyCommon(kRefused, "no teach axis");
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const SimMotionRules rules = rulesLocked();
    // Joint modes index their own joint's speed (teach 3 uses maxVelocity[2]); linear modes use
    // entry 0 and rotary modes entry 1. The matching maximum is chosen the same way below.
    const double speed = teach < kFirstLinearTeach   ? profile.maxVelocity[teach - 1]
                         : teach < kFirstRotaryTeach ? profile.maxVelocity[0]
                                                     : profile.maxVelocity[1];
    const double maximum = teach < kFirstLinearTeach   ? SimArmMaxima::kJointSpeed
                           : teach < kFirstRotaryTeach ? SimArmMaxima::kLineSpeed
                                                       : SimArmMaxima::kAngleSpeed;
    // Readiness is checked first, so an arm that is not started up reports that rather than a
    // speed problem.
    auto refusal = rules.checkReady();
    if (!refusal) refusal = rules.checkSpeed(speed, maximum, "teach");
    if (refusal) {
        refuseLocked(c, *refusal);
        return;
    }
    Motion motion;
    motion.kind = Motion::Jog;
    // When the rules are not checking, the jog runs with a range made from an empty list instead
    // of the configured one.
    motion.range = jogRange(rules);
    motion.label = "teach";
    motion.teachMode = teach;
    // The teach flag (carried in the loop count) picks the positive direction.
    motion.direction = profile.loopTimes != 0 ? 1.0 : -1.0;
    motion.frameType = request->coordinatesystemtype();
    // A non-finite or non-positive speed becomes 0; any other speed is scaled by the same factor
    // that moves use.
    motion.speed = std::isfinite(speed) && speed > 0.0 ? speed * speedFactorLocked() : 0.0;
    c.replyCommon(0);
    startLocked(std::move(motion), nullptr);
}

// Only a jog is ended; any other running motion continues. The command is always answered.
void SimArmMotion::Engine::teachStop(SimCommandContext& c) {
    if (c.serverCode() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_motion && m_motion->kind == Motion::Jog) endMotionLocked();
    }
    c.replyCommon();
}

// Waypoints are appended without checks and are checked only when the track starts.
void SimArmMotion::Engine::offlineAppend(SimCommandContext& c) {
    const auto* request = dynamic_cast<const common::RobotMove*>(c.request());
    if (c.serverCode() == 0 && request != nullptr) {
        const std::vector<SimWaypoint> waypoints = SimMoveRequest::decode(*request).waypoints;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.offlineTrack.insert(m_settings.offlineTrack.end(), waypoints.begin(), waypoints.end());
    }
    // Answers the scripted status if there is one; otherwise kRefused for an unreadable request,
    // else 0. For example, server code 0 with a null request gives kRefused.
    c.replyCommon(c.serverCode() == 0 && request == nullptr ? kRefused : c.serverCode());
}

void SimArmMotion::Engine::offlineClear(SimCommandContext& c) {
    if (c.serverCode() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.offlineTrack.clear();
    }
    c.replyCommon();
}

// The stored track is kept after it starts, so it can be run again until it is cleared.
void SimArmMotion::Engine::offlineStart(SimCommandContext& c) {
    if (c.serverCode() != 0) {
        c.replyCommon();
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_settings.offlineTrack.empty()) {
        c.replyCommon(kRefused, "no offline track loaded");
        return;
    }
    // Readiness and every point's joint target are checked before anything moves; the first
    // failure is the answer.
    if (const auto refusal = checkPointsLocked(m_settings.offlineTrack)) {
        refuseLocked(c, *refusal);
        return;
    }
    Motion motion;
    motion.offlineTrack = true;
    motion.label = "offline track";
    // The motion ends at the last point.
    motion.target = jointsOf(m_settings.offlineTrack.back());
    double from[6];
    currentJointsLocked(from);
    // Builds one joint segment per point, each starting where the previous one ended: three points
    // give three segments, the first starting from the arm's current joints.
    for (const SimWaypoint& point : m_settings.offlineTrack) {
        addOwnJointSegment(motion, from, point.jointpos);
        std::copy(point.jointpos, point.jointpos + 6, from);
    }
    c.replyCommon(0);
    startLocked(std::move(motion), &c);
}

void SimArmMotion::Engine::offlineStop(SimCommandContext& c) {
    if (c.serverCode() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_motion && m_motion->offlineTrack) {
            endMotionLocked();
            // Followed-up events are shared before the stopped event, so every client receives it.
            // It is sent only when an offline track was actually running.
            c.shareFollowUps();
            c.followUp({SimArmMotion::kStoppedByUserEvent, 0, "offline track stopped"});
        }
    }
    c.replyCommon();
}

void SimArmMotion::Engine::canbusMode(SimCommandContext& c, bool enter) {
    if (c.serverCode() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.tcp2Canbus = enter;
    }
    c.replyCommon();
}

// The payload is decoded before taking the lock; mode, readiness and joint targets are then
// checked in that order.
void SimArmMotion::Engine::canbusData(SimCommandContext& c) {
    const auto* request = c.requestOrRefuse<common::RobotMove>(kRefused);
    if (request == nullptr) {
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

// The swing of joint 6 is checked before the arm-control answer, so a refused swing is answered
// with the refusal and the original handler never runs.
void SimArmMotion::Engine::excitationTrajectory(SimCommandContext& c, const SimCommandHandler& original) {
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
    // A scripted status or an undecodable request has already been answered by the original
    // handler, and nothing moves.
    if (c.serverCode() != 0 || c.requestDecodeFailed()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    Motion motion;
    motion.label = "excitation";
    double from[6], out[6];
    currentJointsLocked(from);
    // The swing goes out by kExcitationSwing on joint 6 and comes back, so the target is the
    // starting joints.
    motion.target = jointsOf(from);
    std::copy(from, from + 6, out);
    out[5] += kExcitationSwing;
    addOwnJointSegment(motion, from, out);
    addOwnJointSegment(motion, out, from);
    startLocked(std::move(motion), &c);
}

void SimArmMotion::Engine::moveControl(SimCommandContext& c, const SimCommandHandler& original) {
    // Shared first, so the events sent below reach every client.
    c.shareFollowUps();  // stopped, paused and resumed reach every client
    if (c.serverCode() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_motion) {
            // Each ends the waits of every client before the command's own done event.
            switch (c.code()) {
                // Both stop codes end the motion and broadcast kStoppedByUserEvent.
                case kSlowStop:
                case kFastStop:
                    endMotionLocked();
                    m_sim.sendEvent({SimArmMotion::kStoppedByUserEvent, 0, "motion stopped"});
                    break;
                case kPause:
                    // The paused event goes out only on the first pause; a repeated pause just
                    // sets speed 0 and the paused state again.
                    if (!m_paused) m_sim.sendEvent({SimArmMotion::kPausedEvent, 0, "motion paused"});
                    m_paused = true;
                    publishSpeedLocked(0.0);
                    setRobotStateLocked(kStatePaused);
                    break;
                // Continue clears the pause and reports the running state; it sends no event here.
                case kContinue:
                    m_paused = false;
                    setRobotStateLocked(kStateRunning);
                    break;
                default:
                    break;
            }
        }
    }
    // The original arm-control answer always follows, including when no motion runs and nothing
    // above happened.
    original(c);
}

// Replaces the whole list with whatever the request holds, without checking its length; the answer
// rule matches offlineAppend.
void SimArmMotion::Engine::storeList(SimCommandContext& c, std::vector<double> SimMotionSettings::*list) {
    const auto* request = dynamic_cast<const comm::ProtoCommunicationDoubleVector*>(c.request());
    if (c.serverCode() == 0 && request != nullptr) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.*list = valuesOf(request->value());
    }
    c.replyCommon(c.serverCode() == 0 && request == nullptr ? kRefused : c.serverCode());
}

// A refused read returns an empty list along with the scripted status.
void SimArmMotion::Engine::readList(SimCommandContext& c, std::vector<double> SimMotionSettings::*list) {
    std::vector<double> values;
    if (c.serverCode() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        values = m_settings.*list;
    }
    c.replyRaw(doubleListReply(values, c.serverCode()));
}

void SimArmMotion::Engine::enableRegulateSpeed(SimCommandContext& c) {
    const auto* request = c.requestOrRefuse<comm::ProtoCommunicationIntVector>(kRefused);
    if (request == nullptr) {
        return;
    }
    // Exactly one value is required; any non-zero value enables speed regulation.
    if (request->value_size() != 1) {
        c.replyCommon(kRefused);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.regulateSpeedEnabled = request->value(0) != 0;
    }
    c.replyCommon(0);
}

void SimArmMotion::Engine::reducedMode(SimCommandContext& c, bool enter) {
    if (c.serverCode() == 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_settings.reducedMode = enter;
    }
    c.replyCommon();
}

// The rules are built inside the state callback, which changes nothing; the optional lets them be
// returned after the callback ends. Kinematics follow the state's robot type.
SimMotionRules SimArmMotion::Engine::rulesLocked() const {
    // Read in place: a copy of the whole state would cost more than the checks.
    std::optional<SimMotionRules> rules;
    m_sim.updateState([&](SimRobotState& s) {
        rules.emplace(s.arm, m_settings.jointRange, SimKinematics::ofRobotType(s.robotType));
    });
    return *rules;
}

// When the rules are not checking, the jog gets a range made from an empty list.
SimJointRange SimArmMotion::Engine::jogRange(const SimMotionRules& rules) {
    return rules.checking() ? rules.range() : SimJointRange::of({});
}

// Every refusal is logged with the command code and then answered with the refusal's own status.
void SimArmMotion::Engine::refuseLocked(SimCommandContext& c, const SimRefusal& refusal) {
    m_sim.log("refused command " + std::to_string(c.code()) + ": " + refusal.reason);
    c.replyCommon(refusal.status, refusal.reason);
}

// Readiness comes first. Points are checked with 1-based numbers for the message, and the first
// failure is returned.
std::optional<SimRefusal> SimArmMotion::Engine::checkPointsLocked(
    const std::vector<SimWaypoint>& points) const {
    const SimMotionRules rules = rulesLocked();
    if (auto refusal = rules.checkReady()) return refusal;
    for (size_t i = 0; i < points.size(); ++i) {
        if (auto refusal = rules.checkJointTarget(points[i].jointpos, i + 1)) return refusal;
    }
    return std::nullopt;
}

std::optional<SimRefusal> SimArmMotion::Engine::addLine(Motion& motion, const SimMotionRules& rules,
                                                        const double* from, const SimWaypoint& to,
                                                        size_t point, const double* velocity,
                                                        const double* acceleration, int32_t progress) const {
    SimCheckedLine checked{};
    // checkLine fills `checked`, including each joint's maximum rate along the line.
    if (auto refusal = rules.checkLine(from, to, point, checked)) return refusal;
    auto line = std::make_unique<LineSegment>(from, to, velocity[0], acceleration[0], velocity[1],
                                              acceleration[1], rules.kinematics());
    // The progress rate is the smallest of kJointSpeed divided by each joint's rate; joints that
    // barely move are skipped. With rates 2 and 4, the rate is kJointSpeed/4. Acceleration is
    // limited the same way.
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
    // progressAfter gets one entry per segment: the waypoint number to report once that segment is
    // done.
    motion.progressAfter.push_back(progress);
    return std::nullopt;
}

std::optional<SimRefusal> SimArmMotion::Engine::planMove(const SimMoveProfile& profile,
                                                         std::vector<SimWaypoint> waypoints,
                                                         const SimMotionRules& rules, Motion& motion) const {
    // Readiness is checked before the waypoints, so an arm that is not started up is refused even
    // when the list is empty.
    if (auto refusal = rules.checkReady()) return refusal;
    if (waypoints.empty()) return SimRefusal{kRefused, "no waypoint"};
    // Every velocity and acceleration limit is scaled by the same speed factor.
    const double factor = speedFactorLocked();
    double velocity[6], acceleration[6];
    for (int i = 0; i < 6; ++i) {
        velocity[i] = profile.maxVelocity[i] * factor;
        acceleration[i] = profile.maxAcceleration[i] * factor;
    }
    double from[6];
    currentJointsLocked(from);

    const SimKinematics& kinematics = rules.kinematics();
    // A line move in rotate-Y teach mode turns the tool in place. It uses only the first waypoint,
    // whose orientation field holds an angle and an axis rather than a quaternion, and skips the
    // relative offset.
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
    // The relative offset is applied to every waypoint before the mode checks; one unreachable
    // waypoint refuses the whole move.
    for (SimWaypoint& point : waypoints) {
        if (!applyRelative(profile.relative, kinematics, point)) {
            return SimRefusal{kRefusedTarget, "offset target out of reach"};
        }
    }
    motion.target = jointsOf(waypoints.back().jointpos);
    switch (profile.moveMode) {
        case kMoveJoint:
            motion.label = "joint";
            // Only a joint move can carry the follow flag.
            motion.follow = profile.trackMode == kTrackFollow;
            if (auto refusal = rules.checkJointProfile(profile)) return refusal;
            if (auto refusal = rules.checkJointTarget(waypoints.front().jointpos, 1)) return refusal;
            // A joint move plans a single segment to the first waypoint.
            motion.segments.push_back(std::make_unique<JointSegment>(from, waypoints.front().jointpos,
                                                                     velocity, acceleration, kinematics));
            motion.progressAfter.push_back(0);
            return std::nullopt;
        case kMoveLine:
            motion.label = "line";
            if (auto refusal = rules.checkCartesianProfile(profile)) return refusal;
            // A line move likewise uses only the first waypoint.
            return addLine(motion, rules, from, waypoints.front(), 1, velocity, acceleration, 0);
        case kMoveTrack: {
            motion.label = "track";
            const bool cartesian = profile.cartesianTrack();
            if (auto refusal =
                    cartesian ? rules.checkCartesianProfile(profile) : rules.checkJointProfile(profile)) {
                return refusal;
            }
            // Waypoints are numbered from 1. Each segment starts at the previous waypoint's joints
            // and reports its number when done, so a three-point track reports 1, 2 and 3.
            int32_t index = 0;
            for (const SimWaypoint& point : waypoints) {
                ++index;
                if (cartesian) {
                    if (auto refusal = addLine(motion, rules, from, point, static_cast<size_t>(index),
                                               velocity, acceleration, index)) {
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
            // A move mode not listed here is refused without planning any segment.
            return SimRefusal{kRefused, "unknown move mode"};
    }
}

}  // namespace robot_sim
