/*
 * Turns the wire RobotMove and RobotMoveProfile messages into the simulator's plain move request.
 * decode reads the profile first and then each road point in order, and small helpers convert
 * positions, quaternions and limit lists. Missing or short fields fall back to defaults instead of
 * failing the decode.
 */
#include "arm/SimMoveRequest.h"

#include <algorithm>

#include "robotcommon.pb.h"

namespace robot_sim {

namespace {

namespace common = movri::robot::common;

SimPos positionOf(const common::Pos& p) {
    return SimPos{p.x(), p.y(), p.z()};
}
SimOri orientationOf(const common::Ori& q) {
    return SimOri{q.w(), q.x(), q.y(), q.z()};
}

// A quaternion travels as a message, as a vector or both; the vector wins.
SimOri orientationOf(const common::cartesianOri_U& u) {
    // The message quaternion is read first. Then each entry of the vector overwrites one part in
    // w, x, y, z order. For example, a vector of two entries replaces only w and x and keeps y and
    // z from the message.
    SimOri q = u.orientation_size() > 0 ? orientationOf(u.orientation(0)) : SimOri{};
    double* parts[4] = {&q.w, &q.x, &q.y, &q.z};
    for (int i = 0; i < std::min(4, u.quaternionvector_size()); ++i) *parts[i] = u.quaternionvector(i);
    return q;
}

void copyLimits(const common::joint_cart_U& limits, double* out) {
    // Zeroing first means a list shorter than six leaves the remaining joints at 0. Entries beyond
    // the sixth are ignored.
    std::fill(out, out + 6, 0.0);
    for (int i = 0; i < std::min(6, limits.jointpara_size()); ++i) out[i] = limits.jointpara(i);
}

SimWaypoint waypointOf(const common::ProtoRoadPoint& point) {
    SimWaypoint w;
    const common::cartesianPos_U& position = point.cartpos();
    // A position message takes precedence over the vector form. The vector needs at least three
    // entries, and any extra entries are ignored.
    if (position.position_size() > 0) {
        w.cartPos = positionOf(position.position(0));
    } else if (position.positionvector_size() >= 3) {
        w.cartPos =
            SimPos{position.positionvector(0), position.positionvector(1), position.positionvector(2)};
    } else {
        w.cartPos = SimPos{};
    }
    w.orientation = orientationOf(point.orientation());
    // Joints are copied only when exactly six arrive. Otherwise the waypoint keeps its default
    // joints.
    if (point.jointpos_size() == 6) {
        for (int i = 0; i < 6; ++i) w.jointpos[i] = point.jointpos(i);
    }
    return w;
}

}  // namespace

SimMoveProfile SimMoveRequest::decodeProfile(const common::RobotMoveProfile& m) {
    SimMoveProfile p;
    p.moveMode = m.movemode();
    p.trackMode = m.submovemode();
    p.teachMode = m.teachmode();
    p.toolPosition = positionOf(m.toolinendposition());
    p.toolOrientation = orientationOf(m.toolinendorientation());
    const common::relativeMove_t& relative = m.relativemove();
    p.relative.enabled = relative.ena();
    // The relative offset is taken only when exactly three values arrive. Otherwise it stays (0,
    // 0, 0).
    if (relative.relativeposition_size() == 3) {
        for (int i = 0; i < 3; ++i) p.relative.position[i] = relative.relativeposition(i);
    }
    p.relative.orientation = orientationOf(relative.relativeorientation());
    copyLimits(m.maxvelc(), p.maxVelocity);
    copyLimits(m.maxacc(), p.maxAcceleration);
    p.blendRadius = m.blendradius();
    p.loopTimes = m.circularlooptimes();
    return p;
}

SimMoveRequest SimMoveRequest::decode(const common::RobotMove& message) {
    SimMoveRequest request;
    request.profile = decodeProfile(message.move_profile());
    request.waypoints.reserve(static_cast<size_t>(message.roadpointvector_size()));
    for (const common::ProtoRoadPoint& point : message.roadpointvector()) {
        request.waypoints.push_back(waypointOf(point));
    }
    return request;
}

}  // namespace robot_sim
