// The shared move profile, the global waypoint list and the assembly of a
// move's profile from them.

#include "motion/RobotMoveService.h"

#include "verivovarov7/RobotErrorCode.h"
#include "kinematics/RobotUtilService.h"
#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

namespace {

// The SDK records (the kinematics' global Ori and wayPoint_S share their names).
using Pos = RobotMoveService::Pos;
using Ori = RobotMoveService::Ori;
using wayPoint_S = RobotMoveService::wayPoint_S;

// Joint and angle values are in radians, as their degree notes show; each maximum lies just above
// a round figure, so kMaxLineVelc 5.01 accepts exactly 5.0.
constexpr double kDefaultJointLimit = 0.4363323129985824;  // 25 deg/s and 25 deg/s^2
constexpr double kDefaultAngleLimit = 1.7453292519943295;  // 100 deg/s and 100 deg/s^2
constexpr double kMaxJointAcc = 167.55178272438084;        // 9600.01 deg/s^2
constexpr double kMaxJointVelc = 8.726820792896847;        // 500.01 deg/s
constexpr double kMaxLineAcc = 80.01;
constexpr double kMaxLineVelc = 5.01;
constexpr double kMaxAngleLimit = 3.141767186514992;  // 180.01 deg/s and deg/s^2
// setJerkAccRatio uses this as a strict bound, so a ratio of exactly 1.0 passes.
constexpr double kMaxJerkAccRatio = 1.00001;
// blendRadiusInRange uses this as a strict bound, so 0.05 passes.
constexpr double kMaxBlendRadius = 0.0501;
// Becomes the float blend radius of every default profile.
constexpr double kDefaultBlendRadius = 0.02;

// Upper limits are inclusive, the lower bound is strict; NaN fails both.
bool inLimit(double value, double max) { return value > 0.0 && value <= max; }

// Index of the first value outside (0, max], or -1 when all six pass.
int firstJointOutOfLimit(const JointVelcAccParam& values, double max) {
    // Checks the six joints in order and stops at the first failure; {1,1,0,1,1,1} against any
    // positive max gives 2.
    for (int i = 0; i < 6; ++i) {
        if (!inLimit(values.jointPara[i], max)) {
            return i;
        }
    }
    return -1;
}

// Ori with 1 in its first component and 0 elsewhere, used as the no-rotation value for tool and
// offset orientations.
Ori identityOri() { return Ori{1.0, 0.0, 0.0, 0.0}; }

// Sets the flag and zeroes the offset in every case, so a disabled offset never keeps stale
// values.
void switchOffset(MoveRelative& offset, bool enable) {
    offset.ena = enable;
    offset.relativePosition[0] = offset.relativePosition[1] = offset.relativePosition[2] = 0.0f;
    offset.relativeOri = identityOri();
}

// Treats every track from ARC_CIR through CARTESIAN_UBSPLINEINTP as Cartesian, so it depends on
// the enum's order.
bool isCartesianTrack(int track) { return track >= ARC_CIR && track <= CARTESIAN_UBSPLINEINTP; }

}  // namespace

SharedMoveProfile& RobotMoveService::sharedProfile() {
    // Built on first use, so a motion service constructed during static
    // initialisation still finds it.
    static SharedMoveProfile profile;
    return profile;
}

RobotMoveService::RobotMoveService(RobotControlServices* core) : m_core(core) {
    // Each service constructed calls this on the one profile that all services share.
    sharedProfile().initialiseOnce();
}

void RobotMoveService::initMoveProfile() {
    // Resets the values seen by every service at once, since all of them read the same profile.
    sharedProfile().withLocked(SharedMoveProfile::resetValues);
}

namespace {

using SharedValues = SharedMoveProfile::Values;

// Runs `change` on the shared values under the profile lock; always 0.
template <typename Change>
int changeShared(SharedMoveProfile& shared, Change change) {
    // Adapts `change`, which sees only the values, to the record that withLocked passes.
    shared.withLocked([&change](SharedMoveProfile::Record& record) { change(record.values); });
    return RcSuccess;
}

// Stores `value` into the member `slot` when it lies in (0, max].
int setCheckedLimit(SharedMoveProfile& shared, double SharedValues::*slot, double value, double max) {
    if (!inLimit(value, max)) {
        return RcBadParameter;
    }
    // setMoveEndMaxLineVelc(5.01) is stored; 5.02 and 0.0 give RcBadParameter and keep the old
    // value.
    return changeShared(shared, [&](SharedValues& v) { v.*slot = value; });
}

template <typename T>
T readShared(SharedMoveProfile& shared, T SharedValues::*slot) {
    // The member is copied out inside the lock and returned by value, so no caller reads the
    // record unlocked.
    return shared.withLocked([slot](SharedMoveProfile::Record& record) { return record.values.*slot; });
}

template <typename T>
int copyShared(SharedMoveProfile& shared, T SharedValues::*slot, T& out) {
    out = readShared(shared, slot);
    return RcSuccess;
}

}  // namespace

int RobotMoveService::setMoveJointMaxAcc(const JointVelcAccParam& acc) {
    // The whole array is rejected and nothing stored; only the first bad joint is logged.
    const int bad = firstJointOutOfLimit(acc, kMaxJointAcc);
    if (bad >= 0) {
        robotLog(RobotLogError, "user moveMaxAcc=%f", acc.jointPara[bad]);
        return RcBadParameter;
    }
    return changeShared(sharedProfile(), [&acc](SharedValues& v) { v.jointMaxAcc = acc; });
}

int RobotMoveService::setMoveJointMaxVelc(const JointVelcAccParam& velc) {
    // Unlike the acceleration setter, a rejected velocity is not logged.
    if (firstJointOutOfLimit(velc, kMaxJointVelc) >= 0) {
        return RcBadParameter;
    }
    return changeShared(sharedProfile(), [&velc](SharedValues& v) { v.jointMaxVelc = velc; });
}

// Each getter copies under the lock and always returns RcSuccess.
int RobotMoveService::getMoveJointMaxAcc(JointVelcAccParam& acc) {
    return copyShared(sharedProfile(), &SharedValues::jointMaxAcc, acc);
}
int RobotMoveService::getMoveJointMaxVelc(JointVelcAccParam& velc) {
    return copyShared(sharedProfile(), &SharedValues::jointMaxVelc, velc);
}
int RobotMoveService::setMoveEndMaxLineAcc(double acc) {
    return setCheckedLimit(sharedProfile(), &SharedValues::endMaxLineAcc, acc, kMaxLineAcc);
}
int RobotMoveService::setMoveEndMaxLineVelc(double velc) {
    return setCheckedLimit(sharedProfile(), &SharedValues::endMaxLineVelc, velc, kMaxLineVelc);
}
int RobotMoveService::setMoveEndMaxAngleAcc(double acc) {
    return setCheckedLimit(sharedProfile(), &SharedValues::endMaxAngleAcc, acc, kMaxAngleLimit);
}
int RobotMoveService::setMoveEndMaxAngleVelc(double velc) {
    return setCheckedLimit(sharedProfile(), &SharedValues::endMaxAngleVelc, velc, kMaxAngleLimit);
}
int RobotMoveService::getMoveEndMaxLineAcc(double& acc) {
    return copyShared(sharedProfile(), &SharedValues::endMaxLineAcc, acc);
}
int RobotMoveService::getMoveEndMaxLineVelc(double& velc) {
    return copyShared(sharedProfile(), &SharedValues::endMaxLineVelc, velc);
}
int RobotMoveService::getMoveEndMaxAngleAcc(double& acc) {
    return copyShared(sharedProfile(), &SharedValues::endMaxAngleAcc, acc);
}
int RobotMoveService::getMoveEndMaxAngleVelc(double& velc) {
    return copyShared(sharedProfile(), &SharedValues::endMaxAngleVelc, velc);
}

int RobotMoveService::setJerkAccRatio(double ratio) {
    // Written as a negated range, so NaN, for which both comparisons are false, is rejected; 0.0
    // is allowed, unlike the inLimit setters.
    if (!(ratio >= 0.0 && ratio < kMaxJerkAccRatio)) {
        return RcBadParameter;
    }
    return changeShared(sharedProfile(), [ratio](SharedValues& v) { v.jerkAccRatio = ratio; });
}

int RobotMoveService::getJerkAccRatio(double& ratio) {
    return copyShared(sharedProfile(), &SharedValues::jerkAccRatio, ratio);
}

// The upper bound is strict, unlike inLimit's. 0.05f widens to slightly above 0.05 and still
// passes; 0.0f and negatives fail.
bool RobotMoveService::blendRadiusInRange(float radius) {
    // The lower bound is checked on the float, the upper one on its widened value.
    return radius > 0.0f && static_cast<double>(radius) < kMaxBlendRadius;
}

int RobotMoveService::setBlendRadius(float radius) {
    if (!blendRadiusInRange(radius)) {
        return RcBadParameter;
    }
    return changeShared(sharedProfile(), [radius](SharedValues& v) { v.blendRadius = radius; });
}

float RobotMoveService::getBlendRadius() {
    // A float stored by setBlendRadius comes back unchanged, since widening and then narrowing
    // round-trips exactly.
    return static_cast<float>(readShared(sharedProfile(), &SharedValues::blendRadius));
}

int RobotMoveService::setCircularLoopTimes(int times) {
    // Stored without any range check.
    return changeShared(sharedProfile(), [times](SharedValues& v) { v.circularLoopTimes = times; });
}

int RobotMoveService::getCircularLoopTimes() {
    return readShared(sharedProfile(), &SharedValues::circularLoopTimes);
}

int RobotMoveService::setTrackPlaybackCycle(double cycle) {
    // Stored unchecked; assembleProfile sends it in the blend radius field of JOINT_UBSPLINEINTP
    // moves.
    return changeShared(sharedProfile(), [cycle](SharedValues& v) { v.trackPlaybackCycle = cycle; });
}

double RobotMoveService::getTrackPlaybackCycle() {
    return readShared(sharedProfile(), &SharedValues::trackPlaybackCycle);
}

int RobotMoveService::setEnableIterIk(bool enable) {
    return changeShared(sharedProfile(), [enable](SharedValues& v) { v.enableIterIk = enable; });
}

int RobotMoveService::setNoArrivalAhead() {
    // Stat 0 with value 0 turns arrival ahead off; the three setters below use 1, 2 and 3 with
    // their distance or time.
    return changeShared(sharedProfile(), [](SharedValues& v) { v.arrivalAhead = ArrivalAheadParam{0, 0.0}; });
}

int RobotMoveService::setArrivalAheadDistanceMode(double distance) {
    return changeShared(sharedProfile(),
                        [distance](SharedValues& v) { v.arrivalAhead = ArrivalAheadParam{1, distance}; });
}

int RobotMoveService::setArrivalAheadTimeMode(double time) {
    return changeShared(sharedProfile(), [time](SharedValues& v) { v.arrivalAhead = ArrivalAheadParam{2, time}; });
}

int RobotMoveService::setArrivalAheadBlendDistanceMode(double distance) {
    // Mode 3, unlike modes 1 and 2, does not switch MODEJ or MODEL moves to TRACKING in
    // assembleProfile.
    return changeShared(sharedProfile(),
                        [distance](SharedValues& v) { v.arrivalAhead = ArrivalAheadParam{3, distance}; });
}

int RobotMoveService::setMoveProfileToolParam(const ToolInEndDesc& tool) {
    return changeShared(sharedProfile(), [&tool](SharedValues& v) {
        v.toolInEndDesc = tool;
        // toolTrack is raised with the tool and cleared only by setMoveProfileToolParamIsNone.
        v.toolTrack = true;
    });
}

int RobotMoveService::setMoveProfileToolParamIsNone() {
    return changeShared(sharedProfile(), [](SharedValues& v) {
        // A zero position and identity orientation, the same tool a default profile carries.
        v.toolInEndDesc = ToolInEndDesc{Pos{0.0, 0.0, 0.0}, identityOri()};
        v.toolTrack = false;
    });
}

int RobotMoveService::getMoveProfileToolParam(ToolInEndDesc& tool) {
    return copyShared(sharedProfile(), &SharedValues::toolInEndDesc, tool);
}

int RobotMoveService::setMoveProfileRelativeParam(const MoveRelative& offset,
                                                  const CoordCalibrateByJointAngleAndTool& frame) {
    // Zero-initialised and then filled from the offset; the float position is copied element by
    // element.
    MoveProfileRelativeParam param{};
    param.relativeParamEnable = offset.ena;
    param.relativeParamUserCoord = frame;
    for (int i = 0; i < 3; ++i) {
        param.relativeParamPosition[i] = offset.relativePosition[i];
    }
    param.relativeParamOrientation = offset.relativeOri;
    return changeShared(sharedProfile(), [&param](SharedValues& v) { v.relativeParam = param; });
}

int RobotMoveService::setMoveProfileRelativeParam(const MoveRelative& offset) {
    // Every field but coordType stays value-initialised, and the base coordType makes
    // convertOffsetToBase copy the offset as given.
    CoordCalibrateByJointAngleAndTool baseFrame{};
    baseFrame.coordType = MoveConditionClass::BaseCoordinate;
    return setMoveProfileRelativeParam(offset, baseFrame);
}

int RobotMoveService::setTeachCoordinateSystem(const CoordCalibrateByJointAngleAndTool& frame) {
    return changeShared(sharedProfile(), [&frame](SharedValues& v) { v.teachCoordinateSystem = frame; });
}

int RobotMoveService::addWayPoint(const wayPoint_S& waypoint) {
    return sharedProfile().withLocked([&waypoint](SharedMoveProfile::Record& record) {
        // A full list rejects the new point and leaves the list unchanged.
        if (record.wayPoints.size() >= kMaxGlobalWaypoints) {
            // Both returns are cast to int because a lambda's deduced return type must agree
            // across its returns.
            return static_cast<int>(RcWaypointCountError);
        }
        record.wayPoints.push_back(waypoint);
        return static_cast<int>(RcSuccess);
    });
}

void RobotMoveService::clearWayPointVector() {
    sharedProfile().withLocked([](SharedMoveProfile::Record& record) { record.wayPoints.clear(); });
}

void RobotMoveService::getWayPointVector(std::vector<wayPoint_S>& out) {
    // Replaces the caller's contents with a copy taken under the lock.
    sharedProfile().withLocked([&out](SharedMoveProfile::Record& record) { out = record.wayPoints; });
}

void RobotMoveService::initDefaultMoveProfile(RobotMoveProfile& profile) {
    // Value-initialising first leaves every field not set below at zero.
    profile = RobotMoveProfile{};
    profile.moveMode = NO_MOVEMODE;
    profile.subMoveMode = NO_TRACK;
    profile.teachMode = NO_TEACH;
    profile.toolInEndOrientation = identityOri();
    switchOffset(profile.relativeMove, false);
    // The same default applies to velocity and acceleration on all six joints.
    for (int i = 0; i < 6; ++i) {
        profile.maxVelc.jointPara[i] = kDefaultJointLimit;
        profile.maxAcc.jointPara[i] = kDefaultJointLimit;
    }
    profile.blendRadius = static_cast<float>(kDefaultBlendRadius);
}

RobotMoveService::ProfileSnapshot RobotMoveService::takeProfileSnapshot(std::vector<wayPoint_S>* waypoints) {
    // A null pointer picks the snapshot overload that takes no waypoint list.
    return waypoints != nullptr ? sharedProfile().snapshot(*waypoints) : sharedProfile().snapshot();
}

void RobotMoveService::assembleProfile(const ProfileSnapshot& shared, move_mode mode, move_track track,
                                       teach_mode teach, RobotMoveProfile& profile) {
    // Starting from defaults leaves entries 2 to 5 at kDefaultJointLimit on the Cartesian path
    // below, which sets only entries 0 and 1.
    initDefaultMoveProfile(profile);
    profile.moveMode = mode;
    profile.subMoveMode = track;
    profile.teachMode = teach;
    profile.enableIterIk = shared.enableIterIk;
    profile.toolTrack = shared.toolTrack;
    profile.toolInEndPosition = shared.toolInEndDesc.toolInEndPosition;
    profile.toolInEndOrientation = shared.toolInEndDesc.toolInEndOrientation;
    profile.blendRadius = static_cast<float>(shared.blendRadius);
    profile.circularLoopTimes = shared.circularLoopTimes;

    if (mode == MODEP) {
        // Library-only track kinds travel to the controller as ARC_CIR with
        // the blend radius and loop count telling them apart.
        switch (track) {
            case JOINT_UBSPLINEINTP:
                // A joint B-spline track carries the shared playback cycle in the blend radius
                // field.
                profile.blendRadius = static_cast<float>(shared.trackPlaybackCycle);
                break;
            // ARC goes out as ARC_CIR with radius 1.0 and 0 loops; CARTESIAN_MOVEP_ARC keeps the
            // shared loop count.
            case ARC:
                profile.subMoveMode = ARC_CIR;
                profile.blendRadius = 1.0f;
                profile.circularLoopTimes = 0;
                break;
            case CARTESIAN_MOVEP_ARC:
                profile.subMoveMode = ARC_CIR;
                profile.blendRadius = 1.0f;
                break;
            // Circles use radius -1.0: a plain circle sends 0 loops, while the MOVEP circle and
            // TRACK_ARC_CIR_LIB send 1.
            case CARTESIAN_CIRCLE:
                profile.subMoveMode = ARC_CIR;
                profile.blendRadius = -1.0f;
                profile.circularLoopTimes = 0;
                break;
            case CARTESIAN_MOVEP_CIRCLE:
            case TRACK_ARC_CIR_LIB:
                profile.subMoveMode = ARC_CIR;
                profile.blendRadius = -1.0f;
                profile.circularLoopTimes = 1;
                break;
            default:
                break;
        }
    }

    profile.arrivalAhead = shared.arrivalAhead;
    profile.jerkAccRatio = shared.jerkAccRatio;

    // Applied after the switch: for MODEJ and MODEL, arrival modes 1 and 2 replace the requested
    // track with TRACKING, and modes 0 and 3 keep it.
    const int arrivalMode = shared.arrivalAhead.arrivalAheadStat;
    if ((mode == MODEJ || mode == MODEL) && (arrivalMode == 1 || arrivalMode == 2)) {
        profile.subMoveMode = TRACKING;
    }

    // Reads the rewritten track, so every kind mapped to ARC_CIR counts as Cartesian, ARC_CIR
    // being the lower end of the range.
    const bool cartesian = mode == MODEL || (mode == MODEP && isCartesianTrack(profile.subMoveMode));
    if (cartesian) {
        // Entry 0 carries the line limits and entry 1 the angle limits.
        profile.maxVelc.jointPara[0] = shared.endMaxLineVelc;
        profile.maxAcc.jointPara[0] = shared.endMaxLineAcc;
        profile.maxVelc.jointPara[1] = shared.endMaxAngleVelc;
        profile.maxAcc.jointPara[1] = shared.endMaxAngleAcc;
    } else {
        // Joint-type moves copy all six shared joint limits over the defaults.
        for (int i = 0; i < 6; ++i) {
            profile.maxVelc.jointPara[i] = shared.jointMaxVelc.jointPara[i];
            profile.maxAcc.jointPara[i] = shared.jointMaxAcc.jointPara[i];
        }
    }
}

void RobotMoveService::getCurrentMoveProfileRemoveOffset(move_mode mode, move_track track, teach_mode teach,
                                                         RobotMoveProfile& profile) {
    // Takes the shared values but leaves the offset disabled, as initDefaultMoveProfile set it.
    assembleProfile(takeProfileSnapshot(nullptr), mode, track, teach, profile);
}

int RobotMoveService::convertOffsetToBase(wayPoint_S& waypoint, const CoordCalibrateByJointAngleAndTool& frame,
                                          const ToolInEndDesc& tool, const float* position,
                                          const Ori& orientation, MoveRelative& out) {
    out.ena = true;
    // A base-frame offset needs no kinematics and is copied as given, with ena already set.
    if (frame.coordType == MoveConditionClass::BaseCoordinate) {
        for (int i = 0; i < 3; ++i) {
            out.relativePosition[i] = position[i];
        }
        out.relativeOri = orientation;
        return RcSuccess;
    }
    const Pos offsetPosition{position[0], position[1], position[2]};
    Pos basePosition{0.0, 0.0, 0.0};
    Ori baseOrientation = identityOri();
    // Any other frame is converted at the waypoint through the kinematics, using the given tool.
    if (!RobotUtilService::relativeMoveAndRot(waypoint, frame, tool, offsetPosition, orientation, basePosition,
                                              baseOrientation)) {
        // On failure the offset is disabled and zeroed, so the output never holds a half-converted
        // offset.
        switchOffset(out, false);
        return RcFailed;
    }
    // The base-frame result is narrowed from double to the float offset fields.
    out.relativePosition[0] = static_cast<float>(basePosition.x);
    out.relativePosition[1] = static_cast<float>(basePosition.y);
    out.relativePosition[2] = static_cast<float>(basePosition.z);
    out.relativeOri = baseOrientation;
    return RcSuccess;
}

int RobotMoveService::applySharedOffset(const ProfileSnapshot& shared, wayPoint_S& waypoint,
                                        RobotMoveProfile& profile) {
    const MoveProfileRelativeParam& param = shared.relativeParam;
    // The flag is copied even when off; the rest of profile.relativeMove is then left as the
    // caller had it.
    profile.relativeMove.ena = param.relativeParamEnable;
    if (!param.relativeParamEnable) {
        return RcSuccess;
    }
    return convertOffsetToBase(waypoint, param.relativeParamUserCoord, shared.toolInEndDesc,
                               param.relativeParamPosition, param.relativeParamOrientation, profile.relativeMove);
}

int RobotMoveService::modifyOffsetProfileByWaypointAndGlobalOffset(wayPoint_S waypoint, RobotMoveProfile& profile) {
    // The waypoint is taken by value, so the conversion works on a copy.
    return applySharedOffset(takeProfileSnapshot(nullptr), waypoint, profile);
}

int RobotMoveService::userCoordRelativeToBaseCoordRelative(wayPoint_S& target, const MoveRelative& offset,
                                                           const CoordCalibrateByJointAngleAndTool& frame,
                                                           MoveRelative& out) {
    // A disabled offset is cleared and succeeds without reading the shared tool.
    if (!offset.ena) {
        switchOffset(out, false);
        return RcSuccess;
    }
    ToolInEndDesc sharedTool;
    // Uses the shared tool, not the tool in the caller's explicit profile.
    getMoveProfileToolParam(sharedTool);
    return convertOffsetToBase(target, frame, sharedTool, offset.relativePosition, offset.relativeOri, out);
}

int RobotMoveService::MoveProfileConvert(move_mode mode, wayPoint_S& target, MoveProfile_t& explicitProfile,
                                         RobotMoveProfile& profile) {
    // The only shared value read here is the tool used by the offset conversion.
    initDefaultMoveProfile(profile);
    profile.moveMode = mode;
    profile.toolInEndPosition = explicitProfile.toolInEndDesc.toolInEndPosition;
    profile.toolInEndOrientation = explicitProfile.toolInEndDesc.toolInEndOrientation;
    // Computed first but returned last, so a failed conversion still yields a profile with its
    // limits filled.
    const int offsetResult = userCoordRelativeToBaseCoordRelative(target, explicitProfile.relativeMove,
                                                                  explicitProfile.userCoord, profile.relativeMove);
    // MODEL takes the explicit line limits and the default angle limits; every other mode, MODEP
    // included, takes the six explicit joint limits.
    if (mode == MODEL) {
        profile.maxAcc.jointPara[0] = explicitProfile.endMaxLineAcc;
        profile.maxVelc.jointPara[0] = explicitProfile.endMaxLineVelc;
        profile.maxAcc.jointPara[1] = kDefaultAngleLimit;
        profile.maxVelc.jointPara[1] = kDefaultAngleLimit;
    } else {
        for (int i = 0; i < 6; ++i) {
            profile.maxAcc.jointPara[i] = explicitProfile.jointMaxAcc[i];
            profile.maxVelc.jointPara[i] = explicitProfile.jointMaxVelc[i];
        }
    }
    return offsetResult;
}

// MODEJ, and any mode other than MODEL and MODEP, counts as joint-type; TRACK_ARC_CIR_LIB is
// tested on its own, beside the Cartesian range.
bool RobotMoveService::checkIsJointTypeTrack(move_mode mode, move_track track) {
    if (mode == MODEL) {
        return false;
    }
    if (mode == MODEP && (isCartesianTrack(track) || track == TRACK_ARC_CIR_LIB)) {
        return false;
    }
    return true;
}

}  // namespace verivovarov7::detail
