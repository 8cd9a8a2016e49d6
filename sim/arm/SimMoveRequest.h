#pragma once

// A move request as the simulated arm reads it, straight from the wire
// messages (RobotMove, RobotTeachMove): the move's kind, its tool, its
// relative offset, its limits and its waypoints. The arm decodes these itself
// rather than through the client library's conversions, so that a fault in
// the library's encoding shows as a wrong move instead of cancelling out.

#include <cstdint>
#include <vector>

#include "arm/SimPose.h"

namespace movri::robot::common {
class RobotMove;
class RobotMoveProfile;
}  // namespace movri::robot::common

namespace robot_sim {

// Move kinds, track kinds and teach axes of the wire schema.
enum SimMoveMode : int32_t { kMoveJoint = 1, kMoveLine = 2, kMoveTrack = 3 };
enum SimTrackMode : int32_t { kTrackFollow = 1, kTrackFirstCartesian = 2, kTrackLastCartesian = 5 };
enum SimTeachAxis : int32_t { kTeachRotateY = 11 };

struct SimRelativeMove {
    bool enabled = false;
    double position[3] = {0, 0, 0};  // m, in the base frame
    SimOri orientation;
};

struct SimMoveProfile {
    int32_t moveMode = 0;
    int32_t trackMode = 0;
    int32_t teachMode = 0;
    SimPos toolPosition;  // the tool in the flange
    SimOri toolOrientation;
    SimRelativeMove relative;
    // Joint moves: per joint, rad/s and rad/s^2. Cartesian moves: [0] line
    // (m/s, m/s^2), [1] angular (rad/s, rad/s^2). Missing entries are 0.
    double maxVelocity[6] = {0, 0, 0, 0, 0, 0};
    double maxAcceleration[6] = {0, 0, 0, 0, 0, 0};
    double blendRadius = 0.0;
    int32_t loopTimes = 0;  // also the direction flag of a teach move

    bool cartesianTrack() const {
        return moveMode == kMoveTrack && trackMode >= kTrackFirstCartesian &&
               trackMode <= kTrackLastCartesian;
    }
};

struct SimMoveRequest {
    SimMoveProfile profile;
    // Joints missing or miscounted on the wire read as 0; a position given
    // neither as a point nor as a vector reads as (0, 0, 0).
    std::vector<SimWaypoint> waypoints;

    static SimMoveRequest decode(const movri::robot::common::RobotMove& message);
    static SimMoveProfile decodeProfile(const movri::robot::common::RobotMoveProfile& message);
};

}  // namespace robot_sim
