/*
 * Holds the process-wide move settings. It provides the defaults a fresh profile starts from,
 * locked copies of the values (optionally with the waypoint list) and a one-time set-up that also
 * clears the tool. resetValues takes no lock itself, so it relies on its caller holding one, as
 * initialiseOnce does by running it inside withLocked.
 */
#include "motion/SharedMoveProfile.h"

#include "protocol/RobotStatusTypes.h"

namespace verivovarov7::detail {

namespace {

constexpr double kDefaultJointLimit = 0.4363323129985824;  // 25 deg/s and 25 deg/s^2
// Used for both the line velocity in m/s and the line acceleration in m/s^2.
constexpr double kDefaultLineLimit = 0.03;
constexpr double kDefaultAngleLimit = 1.7453292519943295;  // 100 deg/s and 100 deg/s^2
constexpr double kDefaultBlendRadius = 0.02;
constexpr double kDefaultTrackPlaybackCycle = 0.1;

}  // namespace

SharedMoveProfile::Values SharedMoveProfile::snapshot() {
    return withLocked([](Record& record) { return record.values; });
}

SharedMoveProfile::Values SharedMoveProfile::snapshot(std::vector<wayPoint_S>& wayPoints) {
    return withLocked([&wayPoints](Record& record) {
        wayPoints = record.wayPoints;
        return record.values;
    });
}

void SharedMoveProfile::resetValues(Record& record) {
    Values& v = record.values;
    v.endMaxLineVelc = kDefaultLineLimit;
    v.endMaxLineAcc = kDefaultLineLimit;
    v.endMaxAngleVelc = kDefaultAngleLimit;
    v.endMaxAngleAcc = kDefaultAngleLimit;
    for (int i = 0; i < 6; ++i) {
        v.jointMaxVelc.jointPara[i] = kDefaultJointLimit;
        v.jointMaxAcc.jointPara[i] = kDefaultJointLimit;
    }
    record.wayPoints.clear();
    v.teachCoordinateSystem.coordType = MoveConditionClass::BaseCoordinate;
    v.relativeParam = RelativeParam{};
    v.relativeParam.relativeParamUserCoord.coordType = MoveConditionClass::BaseCoordinate;
    // An identity orientation (w = 1, x = y = z = 0).
    v.relativeParam.relativeParamOrientation = movri_robot_namespace::Ori{1.0, 0.0, 0.0, 0.0};
    v.blendRadius = kDefaultBlendRadius;
    v.circularLoopTimes = 0;
    v.enableIterIk = false;
    v.trackPlaybackCycle = kDefaultTrackPlaybackCycle;
    v.arrivalAhead = ArrivalAheadParam{0, 0.0};
}

void SharedMoveProfile::initialiseOnce() {
    withLocked([](Record& record) {
        // The check runs with the mutex held, so two racing first calls still reset the record
        // only once.
        if (record.isInited) {
            return;
        }
        resetValues(record);
        record.values.toolInEndDesc = movri_robot_namespace::ToolInEndDesc{{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0}};
        record.values.toolTrack = false;
        record.isInited = true;
    });
}

}  // namespace verivovarov7::detail
