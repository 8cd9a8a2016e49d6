// The shared move profile, the global waypoint list and the assembly of a
// move's profile from them.

#include "motion/RobotMoveService.h"

#include "core/RobotErrorCode.h"
#include "kinematics/RobotUtilService.h"
#include "log/RobotLogPrint.h"

using namespace movri_robot_namespace;

namespace {

// The SDK records (the kinematics' global Ori and wayPoint_S share their names).
using Pos = RobotMoveService::Pos;
using Ori = RobotMoveService::Ori;
using wayPoint_S = RobotMoveService::wayPoint_S;

constexpr double kDefaultJointLimit = 0.4363323129985824;  // 25 deg/s and 25 deg/s^2
constexpr double kDefaultLineLimit = 0.03;
constexpr double kDefaultAngleLimit = 1.7453292519943295;  // 100 deg/s and 100 deg/s^2
constexpr double kMaxJointAcc = 167.55178272438084;        // 9600.01 deg/s^2
constexpr double kMaxJointVelc = 8.726820792896847;        // 500.01 deg/s
constexpr double kMaxLineAcc = 80.01;
constexpr double kMaxLineVelc = 5.01;
constexpr double kMaxAngleLimit = 3.141767186514992;  // 180.01 deg/s and deg/s^2
constexpr double kMaxJerkAccRatio = 1.00001;
constexpr double kMaxBlendRadius = 0.0501;
constexpr double kDefaultBlendRadius = 0.02;
constexpr double kDefaultTrackPlaybackCycle = 0.1;

// Upper limits are inclusive, the lower bound is strict; NaN fails both.
bool inLimit(double value, double max) { return value > 0.0 && value <= max; }

// Index of the first value outside (0, max], or -1 when all six pass.
int firstJointOutOfLimit(const JointVelcAccParam& values, double max) {
    for (int i = 0; i < 6; ++i) {
        if (!inLimit(values.jointPara[i], max)) {
            return i;
        }
    }
    return -1;
}

Ori identityOri() { return Ori{1.0, 0.0, 0.0, 0.0}; }

void switchOffset(MoveRelative& offset, bool enable) {
    offset.ena = enable;
    offset.relativePosition[0] = offset.relativePosition[1] = offset.relativePosition[2] = 0.0f;
    offset.relativeOri = identityOri();
}

bool isCartesianTrack(int track) { return track >= ARC_CIR && track <= CARTESIAN_UBSPLINEINTP; }

}  // namespace

std::mutex RobotMoveService::s_moveProfileMutex;
bool RobotMoveService::s_moveProfileIsInited = false;
JointVelcAccParam RobotMoveService::s_moveProfileJointMaxVelc{};
JointVelcAccParam RobotMoveService::s_moveProfileJointMaxAcc{};
double RobotMoveService::s_moveProfileEndMaxLineVelc = 0.0;
double RobotMoveService::s_moveProfileEndMaxLineAcc = 0.0;
double RobotMoveService::s_moveProfileEndMaxAngleVelc = 0.0;
double RobotMoveService::s_moveProfileEndMaxAngleAcc = 0.0;
double RobotMoveService::s_moveProfileJerkAccRatio = 0.5;
double RobotMoveService::s_moveProfileBlendRadius = 0.0;
int32_t RobotMoveService::s_moveProfileCircularLoopTimes = 0;
double RobotMoveService::s_moveProfileTrackPlaybackCycle = 0.0;
bool RobotMoveService::s_moveProfileEnableIterIk = false;
ArrivalAheadParam RobotMoveService::s_moveArrivalAhead{};
bool RobotMoveService::s_moveProfileToolTrack = false;
ToolInEndDesc RobotMoveService::s_moveProfileToolInEndDesc{};
RobotMoveService::MoveProfileRelativeParam RobotMoveService::s_moveProfileRelativeParam{};
CoordCalibrateByJointAngleAndTool RobotMoveService::s_teachMoveCoordinateSystem{};
std::vector<RobotMoveService::wayPoint_S> RobotMoveService::s_moveWayPointVector;
std::string RobotMoveService::s_offlineTrackRecognition;
Robot_Dyn_identify_traj RobotMoveService::s_offlineExcitTrajType = Dyn_identify_traj_none;
int32_t RobotMoveService::s_offlineExcitTrajSubtype = 0;

RobotMoveService::RobotMoveService(RobotControlServices* core) : m_core(core) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    if (!s_moveProfileIsInited) {
        initClassProfile();
        s_moveProfileIsInited = true;
    }
}

void RobotMoveService::resetMoveProfileLocked() {
    s_moveProfileEndMaxLineVelc = kDefaultLineLimit;
    s_moveProfileEndMaxLineAcc = kDefaultLineLimit;
    s_moveProfileEndMaxAngleVelc = kDefaultAngleLimit;
    s_moveProfileEndMaxAngleAcc = kDefaultAngleLimit;
    for (int i = 0; i < 6; ++i) {
        s_moveProfileJointMaxVelc.jointPara[i] = kDefaultJointLimit;
        s_moveProfileJointMaxAcc.jointPara[i] = kDefaultJointLimit;
    }
    s_moveWayPointVector.clear();
    s_teachMoveCoordinateSystem.coordType = MoveConditionClass::BaseCoordinate;
    s_moveProfileRelativeParam = MoveProfileRelativeParam{};
    s_moveProfileRelativeParam.relativeParamUserCoord.coordType = MoveConditionClass::BaseCoordinate;
    s_moveProfileRelativeParam.relativeParamOrientation = identityOri();
    s_moveProfileBlendRadius = kDefaultBlendRadius;
    s_moveProfileCircularLoopTimes = 0;
    s_moveProfileEnableIterIk = false;
    s_moveProfileTrackPlaybackCycle = kDefaultTrackPlaybackCycle;
    s_moveArrivalAhead = ArrivalAheadParam{0, 0.0};
}

void RobotMoveService::initMoveProfile() {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    resetMoveProfileLocked();
}

void RobotMoveService::initClassProfile() {
    resetMoveProfileLocked();
    s_moveProfileToolInEndDesc = ToolInEndDesc{Pos{0.0, 0.0, 0.0}, identityOri()};
    s_moveProfileToolTrack = false;
}

int RobotMoveService::setMoveJointMaxAcc(const JointVelcAccParam& acc) {
    const int bad = firstJointOutOfLimit(acc, kMaxJointAcc);
    if (bad >= 0) {
        robotLog(RobotLogError, "user moveMaxAcc=%f", acc.jointPara[bad]);
        return RcBadParameter;
    }
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileJointMaxAcc = acc;
    return RcSuccess;
}

int RobotMoveService::setMoveJointMaxVelc(const JointVelcAccParam& velc) {
    if (firstJointOutOfLimit(velc, kMaxJointVelc) >= 0) {
        return RcBadParameter;
    }
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileJointMaxVelc = velc;
    return RcSuccess;
}

namespace {

// Stores `value` into `slot` under the profile mutex when it lies in (0, max].
int setCheckedLimit(std::mutex& mutex, double& slot, double value, double max) {
    if (!inLimit(value, max)) {
        return RcBadParameter;
    }
    std::lock_guard<std::mutex> lock(mutex);
    slot = value;
    return RcSuccess;
}

template <typename T>
int readShared(std::mutex& mutex, const T& slot, T& out) {
    std::lock_guard<std::mutex> lock(mutex);
    out = slot;
    return RcSuccess;
}

}  // namespace

int RobotMoveService::getMoveJointMaxAcc(JointVelcAccParam& acc) {
    return readShared(s_moveProfileMutex, s_moveProfileJointMaxAcc, acc);
}
int RobotMoveService::getMoveJointMaxVelc(JointVelcAccParam& velc) {
    return readShared(s_moveProfileMutex, s_moveProfileJointMaxVelc, velc);
}
int RobotMoveService::setMoveEndMaxLineAcc(double acc) {
    return setCheckedLimit(s_moveProfileMutex, s_moveProfileEndMaxLineAcc, acc, kMaxLineAcc);
}
int RobotMoveService::setMoveEndMaxLineVelc(double velc) {
    return setCheckedLimit(s_moveProfileMutex, s_moveProfileEndMaxLineVelc, velc, kMaxLineVelc);
}
int RobotMoveService::setMoveEndMaxAngleAcc(double acc) {
    return setCheckedLimit(s_moveProfileMutex, s_moveProfileEndMaxAngleAcc, acc, kMaxAngleLimit);
}
int RobotMoveService::setMoveEndMaxAngleVelc(double velc) {
    return setCheckedLimit(s_moveProfileMutex, s_moveProfileEndMaxAngleVelc, velc, kMaxAngleLimit);
}
int RobotMoveService::getMoveEndMaxLineAcc(double& acc) {
    return readShared(s_moveProfileMutex, s_moveProfileEndMaxLineAcc, acc);
}
int RobotMoveService::getMoveEndMaxLineVelc(double& velc) {
    return readShared(s_moveProfileMutex, s_moveProfileEndMaxLineVelc, velc);
}
int RobotMoveService::getMoveEndMaxAngleAcc(double& acc) {
    return readShared(s_moveProfileMutex, s_moveProfileEndMaxAngleAcc, acc);
}
int RobotMoveService::getMoveEndMaxAngleVelc(double& velc) {
    return readShared(s_moveProfileMutex, s_moveProfileEndMaxAngleVelc, velc);
}

int RobotMoveService::setJerkAccRatio(double ratio) {
    if (!(ratio >= 0.0 && ratio < kMaxJerkAccRatio)) {
        return RcBadParameter;
    }
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileJerkAccRatio = ratio;
    return RcSuccess;
}

int RobotMoveService::getJerkAccRatio(double& ratio) {
    return readShared(s_moveProfileMutex, s_moveProfileJerkAccRatio, ratio);
}

int RobotMoveService::setBlendRadius(float radius) {
    // The lower bound is checked on the float, the upper one on its widened value.
    if (!(radius > 0.0f && static_cast<double>(radius) < kMaxBlendRadius)) {
        return RcBadParameter;
    }
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileBlendRadius = radius;
    return RcSuccess;
}

float RobotMoveService::getBlendRadius() {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    return static_cast<float>(s_moveProfileBlendRadius);
}

int RobotMoveService::setCircularLoopTimes(int times) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileCircularLoopTimes = times;
    return RcSuccess;
}

int RobotMoveService::getCircularLoopTimes() {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    return s_moveProfileCircularLoopTimes;
}

int RobotMoveService::setTrackPlaybackCycle(double cycle) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileTrackPlaybackCycle = cycle;
    return RcSuccess;
}

double RobotMoveService::getTrackPlaybackCycle() {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    return s_moveProfileTrackPlaybackCycle;
}

int RobotMoveService::setEnableIterIk(bool enable) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileEnableIterIk = enable;
    return RcSuccess;
}

int RobotMoveService::setNoArrivalAhead() {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveArrivalAhead = ArrivalAheadParam{0, 0.0};
    return RcSuccess;
}

int RobotMoveService::setArrivalAheadDistanceMode(double distance) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveArrivalAhead = ArrivalAheadParam{1, distance};
    return RcSuccess;
}

int RobotMoveService::setArrivalAheadTimeMode(double time) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveArrivalAhead = ArrivalAheadParam{2, time};
    return RcSuccess;
}

int RobotMoveService::setArrivalAheadBlendDistanceMode(double distance) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveArrivalAhead = ArrivalAheadParam{3, distance};
    return RcSuccess;
}

int RobotMoveService::setMoveProfileToolParam(const ToolInEndDesc& tool) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileToolInEndDesc = tool;
    s_moveProfileToolTrack = true;
    return RcSuccess;
}

int RobotMoveService::setMoveProfileToolParamIsNone() {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileToolInEndDesc = ToolInEndDesc{Pos{0.0, 0.0, 0.0}, identityOri()};
    s_moveProfileToolTrack = false;
    return RcSuccess;
}

int RobotMoveService::getMoveProfileToolParam(ToolInEndDesc& tool) {
    return readShared(s_moveProfileMutex, s_moveProfileToolInEndDesc, tool);
}

int RobotMoveService::setMoveProfileRelativeParam(const MoveRelative& offset,
                                                  const CoordCalibrateByJointAngleAndTool& frame) {
    MoveProfileRelativeParam param{};
    param.relativeParamEnable = offset.ena;
    param.relativeParamUserCoord = frame;
    for (int i = 0; i < 3; ++i) {
        param.relativeParamPosition[i] = offset.relativePosition[i];
    }
    param.relativeParamOrientation = offset.relativeOri;
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveProfileRelativeParam = param;
    return RcSuccess;
}

int RobotMoveService::setMoveProfileRelativeParam(const MoveRelative& offset) {
    CoordCalibrateByJointAngleAndTool baseFrame{};
    baseFrame.coordType = MoveConditionClass::BaseCoordinate;
    return setMoveProfileRelativeParam(offset, baseFrame);
}

int RobotMoveService::setTeachCoordinateSystem(const CoordCalibrateByJointAngleAndTool& frame) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_teachMoveCoordinateSystem = frame;
    return RcSuccess;
}

int RobotMoveService::addWayPoint(const wayPoint_S& waypoint) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    if (s_moveWayPointVector.size() >= kMaxGlobalWaypoints) {
        return RcWaypointCountError;
    }
    s_moveWayPointVector.push_back(waypoint);
    return RcSuccess;
}

void RobotMoveService::clearWayPointVector() {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    s_moveWayPointVector.clear();
}

void RobotMoveService::getWayPointVector(std::vector<wayPoint_S>& out) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    out = s_moveWayPointVector;
}

void RobotMoveService::initDefaultMoveProfile(RobotMoveProfile& profile) {
    profile = RobotMoveProfile{};
    profile.moveMode = NO_MOVEMODE;
    profile.subMoveMode = NO_TRACK;
    profile.teachMode = NO_TEACH;
    profile.toolInEndOrientation = identityOri();
    switchOffset(profile.relativeMove, false);
    for (int i = 0; i < 6; ++i) {
        profile.maxVelc.jointPara[i] = kDefaultJointLimit;
        profile.maxAcc.jointPara[i] = kDefaultJointLimit;
    }
    profile.blendRadius = static_cast<float>(kDefaultBlendRadius);
}

RobotMoveService::ProfileSnapshot RobotMoveService::takeProfileSnapshot(std::vector<wayPoint_S>* waypoints) {
    std::lock_guard<std::mutex> lock(s_moveProfileMutex);
    if (waypoints != nullptr) {
        *waypoints = s_moveWayPointVector;
    }
    return ProfileSnapshot{s_moveProfileJointMaxVelc,     s_moveProfileJointMaxAcc,
                           s_moveProfileEndMaxLineVelc,   s_moveProfileEndMaxLineAcc,
                           s_moveProfileEndMaxAngleVelc,  s_moveProfileEndMaxAngleAcc,
                           s_moveProfileJerkAccRatio,     s_moveProfileBlendRadius,
                           s_moveProfileCircularLoopTimes, s_moveProfileTrackPlaybackCycle,
                           s_moveProfileEnableIterIk,     s_moveArrivalAhead,
                           s_moveProfileToolTrack,        s_moveProfileToolInEndDesc,
                           s_moveProfileRelativeParam,    s_teachMoveCoordinateSystem};
}

void RobotMoveService::assembleProfile(const ProfileSnapshot& shared, move_mode mode, move_track track,
                                       teach_mode teach, RobotMoveProfile& profile) {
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
                profile.blendRadius = static_cast<float>(shared.trackPlaybackCycle);
                break;
            case ARC:
                profile.subMoveMode = ARC_CIR;
                profile.blendRadius = 1.0f;
                profile.circularLoopTimes = 0;
                break;
            case CARTESIAN_MOVEP_ARC:
                profile.subMoveMode = ARC_CIR;
                profile.blendRadius = 1.0f;
                break;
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

    const int arrivalMode = shared.arrivalAhead.arrivalAheadStat;
    if ((mode == MODEJ || mode == MODEL) && (arrivalMode == 1 || arrivalMode == 2)) {
        profile.subMoveMode = TRACKING;
    }

    const bool cartesian = mode == MODEL || (mode == MODEP && isCartesianTrack(profile.subMoveMode));
    if (cartesian) {
        profile.maxVelc.jointPara[0] = shared.endMaxLineVelc;
        profile.maxAcc.jointPara[0] = shared.endMaxLineAcc;
        profile.maxVelc.jointPara[1] = shared.endMaxAngleVelc;
        profile.maxAcc.jointPara[1] = shared.endMaxAngleAcc;
    } else {
        for (int i = 0; i < 6; ++i) {
            profile.maxVelc.jointPara[i] = shared.jointMaxVelc.jointPara[i];
            profile.maxAcc.jointPara[i] = shared.jointMaxAcc.jointPara[i];
        }
    }
}

void RobotMoveService::getCurrentMoveProfileRemoveOffset(move_mode mode, move_track track, teach_mode teach,
                                                         RobotMoveProfile& profile) {
    assembleProfile(takeProfileSnapshot(nullptr), mode, track, teach, profile);
}

int RobotMoveService::convertOffsetToBase(wayPoint_S& waypoint, const CoordCalibrateByJointAngleAndTool& frame,
                                          const ToolInEndDesc& tool, const float* position,
                                          const Ori& orientation, MoveRelative& out) {
    out.ena = true;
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
    if (!RobotUtilService::relativeMoveAndRot(waypoint, frame, tool, offsetPosition, orientation, basePosition,
                                              baseOrientation)) {
        switchOffset(out, false);
        return RcFailed;
    }
    out.relativePosition[0] = static_cast<float>(basePosition.x);
    out.relativePosition[1] = static_cast<float>(basePosition.y);
    out.relativePosition[2] = static_cast<float>(basePosition.z);
    out.relativeOri = baseOrientation;
    return RcSuccess;
}

int RobotMoveService::applySharedOffset(const ProfileSnapshot& shared, wayPoint_S& waypoint,
                                        RobotMoveProfile& profile) {
    const MoveProfileRelativeParam& param = shared.relativeParam;
    profile.relativeMove.ena = param.relativeParamEnable;
    if (!param.relativeParamEnable) {
        return RcSuccess;
    }
    return convertOffsetToBase(waypoint, param.relativeParamUserCoord, shared.toolInEndDesc,
                               param.relativeParamPosition, param.relativeParamOrientation, profile.relativeMove);
}

int RobotMoveService::modifyOffsetProfileByWaypointAndGlobalOffset(wayPoint_S waypoint, RobotMoveProfile& profile) {
    return applySharedOffset(takeProfileSnapshot(nullptr), waypoint, profile);
}

int RobotMoveService::userCoordRelativeToBaseCoordRelative(wayPoint_S& target, const MoveRelative& offset,
                                                           const CoordCalibrateByJointAngleAndTool& frame,
                                                           MoveRelative& out) {
    if (!offset.ena) {
        switchOffset(out, false);
        return RcSuccess;
    }
    ToolInEndDesc sharedTool;
    getMoveProfileToolParam(sharedTool);
    return convertOffsetToBase(target, frame, sharedTool, offset.relativePosition, offset.relativeOri, out);
}

int RobotMoveService::MoveProfileConvert(move_mode mode, wayPoint_S& target, MoveProfile_t& explicitProfile,
                                         RobotMoveProfile& profile) {
    initDefaultMoveProfile(profile);
    profile.moveMode = mode;
    profile.toolInEndPosition = explicitProfile.toolInEndDesc.toolInEndPosition;
    profile.toolInEndOrientation = explicitProfile.toolInEndDesc.toolInEndOrientation;
    const int offsetResult = userCoordRelativeToBaseCoordRelative(target, explicitProfile.relativeMove,
                                                                  explicitProfile.userCoord, profile.relativeMove);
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

bool RobotMoveService::checkIsJointTypeTrack(move_mode mode, move_track track) {
    if (mode == MODEL) {
        return false;
    }
    if (mode == MODEP && (isCartesianTrack(track) || track == TRACK_ARC_CIR_LIB)) {
        return false;
    }
    return true;
}
