// Motion requests, the blocking wait for the end of a motion, move control and
// the plain motion-related commands.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "core/RobotControlServices.h"
#include "verivovarov7/RobotErrorCode.h"
#include "log/RobotLogPrint.h"
#include "motion/MoveFinishWait.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"
#include "protocol/ProtoEncodeDecode.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

namespace {

using wayPoint_S = RobotMoveService::wayPoint_S;
using Mate = CommunicationMateType;

// Event types that end a blocking wait. moveFinishResult also treats 1001 to 1299 as controller
// events and 2001 to 2999 as hardware events. Each interruption result is kInterruptedBase plus
// the event type, and any event type outside these cases maps to kUnknownEventResult.
constexpr int kArrivedEvent = 22;
constexpr int kControllerAbnormalEvent = 26;
constexpr int kDisconnectedEvent = 27;
constexpr int kStopEvent = 1300;
constexpr int kUnknownEventResult = 21301;
constexpr int kInterruptedBase = 20000;

// Result of a blocking motion from the event that ended it.
int moveFinishResult(int eventType) {
    // Only the arrival event counts as success. Disconnection returns its own code, and every
    // other event is reported as an interruption.
    if (eventType == kArrivedEvent) {
        robotLog(RobotLogInfo, "sdk log: Success wait for the signal to arrive target positon.");
        return RcSuccess;
    }
    if (eventType == kDisconnectedEvent) {
        robotLog(RobotLogError, "sdk log: Network connection has been disconnected.");
        return RcSocketDisconnected;
    }
    // The result is computed once here and shared by every interruption branch below. For example,
    // event 26 gives 20026, event 1005 gives 21005, event 2500 gives 22500 and the stop event 1300
    // gives 21300.
    const int result = kInterruptedBase + eventType;
    if (eventType == kControllerAbnormalEvent) {
        robotLog(RobotLogError, "sdk log: Motion interrupted by controller abnormal .");
        return result;
    }
    if (eventType >= 1001 && eventType <= 1299) {
        robotLog(RobotLogError, "sdk log: Motion is interrupted by controller event. function return:%d eventType=%d",
                 result, eventType);
        return result;
    }
    if (eventType >= 2001 && eventType <= 2999) {
        robotLog(RobotLogError, "sdk log: Motion is interrupted by hardware event. function return:%d eventType=%d",
                 result, eventType);
        return result;
    }
    if (eventType == kStopEvent) {
        robotLog(RobotLogError, "sdk log: Motion is interrupted by stop the event. function return:%d", result);
        return result;
    }
    // Unmatched events such as 1000, 1300 plus one or 3000 all give the same fixed result, so the
    // event type itself survives only in the log and in the caller's eventType.
    robotLog(RobotLogError, "sdk log: Motion is interrupted by event. function return:%d eventType=%d",
             kUnknownEventResult, eventType);
    return kUnknownEventResult;
}

// The profile of requests that carry only waypoints: every field zero.
RobotMoveProfile zeroProfile() {
    // Value-initialisation zeroes every field. The three mode fields are then set to their named
    // no-mode values instead of relying on zero.
    RobotMoveProfile profile{};
    profile.moveMode = NO_MOVEMODE;
    profile.subMoveMode = NO_TRACK;
    profile.teachMode = NO_TEACH;
    return profile;
}

// One row per move-control command: the log text written before the exchange, the command code
// sent, and the log text written after it.
struct MoveControlStep {
    RobotMoveControlCommand command;
    const char* before;
    Mate::CommunicationCommandType code;
    const char* after;
};

// robotMoveControl searches this table in order. A command with no row sends nothing and returns
// success. Fast stop has no row; robotMoveFastStop sends its code directly, with no log lines.
constexpr MoveControlStep kMoveControlSteps[] = {
    {MoveControlSlowStop, "sdk log: user ready call move slow stop.",
     Mate::CommunicationType_RobotMoveControlType_SlowStop, "sdk log: user call move slow stop finish."},
    {MoveControlPause, "sdk log: user ready call move pause.",
     Mate::CommunicationType_RobotMoveControlType_Pause, "sdk log: user call move pause finish."},
    {MoveControlContinue, "sdk log: user ready call move continue.",
     Mate::CommunicationType_RobotMoveControlType_Continue, "sdk log: user call move continue finish."},
};

}  // namespace

// Encodes profile and waypoints into one request. An encoding failure returns
// RcMotionCreateRequestFailed before anything is sent. The result covers only sending and the
// controller's response; waiting for the motion to end is moveBaseService's job.
int RobotMoveService::moveProfileAndWaypointsFormatCommunication(CommandType code, const RobotMoveProfile& profile,
                                                                 const std::vector<wayPoint_S>& waypoints) {
    ProtoBuffer payload;
    if (!ProtoEncodeDecode::getRequest_robotMove(payload, profile, waypoints)) {
        robotLog(RobotLogError, "sdk log: Create move request failed.");
        return RcMotionCreateRequestFailed;
    }
    // The payload is moved into the request and must not be used after this call.
    const int result = m_core->requestServiceOnlyCheckSendResultMode(code, std::move(payload));
    if (result != RcSuccess) {
        robotLog(RobotLogError,
                 "sdk log: Move interface call, function-sendRequestCheckResponseResult return false. ret=%d",
                 result);
    }
    return result;
}

int RobotMoveService::sendWithoutPayload(CommandType code) {
    return m_core->requestServiceOnlyCheckSendResultMode(code);
}

// Picks what is sent for each move class. Only the RobotMove class uses the profile and waypoints;
// the offline-track start ignores both. The excitation class reads the start data stored by
// startupOfflineExcitTraj. `blocking` only selects the log text.
int RobotMoveService::sendMoveClassRequest(RobotMoveClass moveClass, const RobotMoveProfile& profile,
                                           const std::vector<wayPoint_S>& waypoints, bool blocking) {
    switch (moveClass) {
        case MoveClass_RobotMove:
            return moveProfileAndWaypointsFormatCommunication(Mate::CommunicationType_RobotMove, profile, waypoints);
        case MoveClass_OfflineTrack:
            return sendWithoutPayload(Mate::CommunicationType_OfflineTrackMoveStartup);
        case MoveClass_ExcitTraj: {
            // The stored start data is copied out under the shared lock, so the request below is
            // sent without holding that mutex. The c_str pointer stays valid because `start`
            // outlives the call.
            const SharedMoveProfile::ExcitTrajStart start =
                sharedProfile().withLocked([](SharedMoveProfile::Record& record) { return record.excitTraj; });
            return m_core->startupOfflineExcitTrajService(start.trackFile.c_str(), start.type, start.subtype);
        }
    }
    // Reached only for a value outside the enum, which returns RcFailed.
    robotLog(RobotLogError, blocking ? "sdk log: Move class not exist." : "sdk log:Move class not exist.");
    return RcFailed;
}

// `wait` must have been constructed before the request was sent. If the arrival event was already
// taken, success returns without blocking, and eventType keeps the kNoMoveFinishEvent value preset
// by moveBaseService. A std::system_error from the condition wait returns RcMotionVariableError,
// also leaving eventType unchanged.
int RobotMoveService::waitForMoveFinish(MoveFinishWait& wait, int& eventType) {
    if (wait.accepted() == kArrivedEvent) {
        robotLog(RobotLogInfo, "sdk log: atTrackTargetPos singal before the response appears");
        return RcSuccess;
    }
    // An event queued between the response and this point ended this very
    // motion (the queue was emptied before the request went out): it is the
    // result, not something to drop.
    int event;
    try {
        event = wait.waitForEvent();
    } catch (const std::system_error&) {
        robotLog(RobotLogError, "sdk log: Call robotMoveInterface  pthread_cond_wait failed.");
        return RcMotionVariableError;
    }
    // eventType is set only when an event was actually read, so the caller can tell a read event
    // from the preset 1000.
    eventType = event;
    return moveFinishResult(event);
}

int RobotMoveService::moveBaseService(RobotMoveClass moveClass, const RobotMoveProfile& profile,
                                      const std::vector<wayPoint_S>& waypoints, int& eventType, bool blocking) {
    // This preset covers every path that reads no event: non-blocking calls, refused requests,
    // errors from the wait, and arrival seen before the response.
    eventType = kNoMoveFinishEvent;
    int result;
    // A non-blocking call returns as soon as the request is answered. Only when it is accepted
    // does MoveFinishWait::supersedeWaiting run on this robot's wait turns; a refused request
    // leaves waiting calls alone.
    if (!blocking) {
        robotLog(RobotLogInfo, "sdk log: User non-blocking call motion interface.");
        result = sendMoveClassRequest(moveClass, profile, waypoints, false);
        if (result == RcSuccess) MoveFinishWait::supersedeWaiting(*m_core, m_waitTurns);
    } else {
        robotLog(RobotLogInfo, "sdk log: User blocking call motion interface.");
        // The wait is constructed before the request is sent, which the comment in
        // waitForMoveFinish relies on. It lives until the end of this branch, so a refused request
        // also releases it there.
        MoveFinishWait wait(*m_core, m_waitTurns);
        result = sendMoveClassRequest(moveClass, profile, waypoints, true);
        if (result != RcSuccess) {
            robotLog(RobotLogError, "sdk log: robotMoveInterface return false, because server return false.");
        } else {
            result = waitForMoveFinish(wait, eventType);
        }
    }
    robotLog(RobotLogInfo, "sdk log: User call motion interface finish.");
    return result;
}

int RobotMoveService::robotMoveService(const RobotMoveProfile& profile, const std::vector<wayPoint_S>& waypoints,
                                       int& eventType, bool blocking) {
    return moveBaseService(MoveClass_RobotMove, profile, waypoints, eventType, blocking);
}

// One snapshot feeds both the assembled profile and the offset, so a concurrent change to the
// shared profile cannot mix values. The offset is converted at the target waypoint. If conversion
// fails, nothing is sent.
int RobotMoveService::sharedProfileSingleMove(move_mode mode, move_track track, wayPoint_S& target, bool blocking) {
    const ProfileSnapshot shared = takeProfileSnapshot(nullptr);
    RobotMoveProfile profile;
    assembleProfile(shared, mode, track, NO_TEACH, profile);
    const int offsetResult = applySharedOffset(shared, target, profile);
    if (offsetResult != RcSuccess) {
        robotLog(RobotLogError, "sdk log: Relative offset cannot be expressed in the base frame, move refused.");
        return offsetResult;
    }
    int eventType;
    // The single target becomes a one-element list. The event type is read into a local and
    // dropped; only the result reaches the caller.
    return moveBaseService(MoveClass_RobotMove, profile, std::vector<wayPoint_S>{target}, eventType, blocking);
}

// Everything, offset included, comes from the explicit profile through MoveProfileConvert. The
// shared profile is not snapshotted here.
int RobotMoveService::explicitProfileSingleMove(move_mode mode, MoveProfile_t& explicitProfile, wayPoint_S& target,
                                                bool blocking) {
    RobotMoveProfile profile;
    const int offsetResult = MoveProfileConvert(mode, target, explicitProfile, profile);
    if (offsetResult != RcSuccess) {
        robotLog(RobotLogError, "sdk log: Relative offset cannot be expressed in the base frame, move refused.");
        return offsetResult;
    }
    int eventType;
    return moveBaseService(MoveClass_RobotMove, profile, std::vector<wayPoint_S>{target}, eventType, blocking);
}

int RobotMoveService::robotJointMove(wayPoint_S& target, bool blocking) {
    return sharedProfileSingleMove(MODEJ, NO_TRACK, target, blocking);
}

int RobotMoveService::robotLineMove(wayPoint_S& target, bool blocking) {
    return sharedProfileSingleMove(MODEL, NO_TRACK, target, blocking);
}

// Joint mode with the TRACKING subtype. It is always sent non-blocking, so it never waits for an
// end event.
int RobotMoveService::robotFollowModeJointMove(wayPoint_S& target) {
    return sharedProfileSingleMove(MODEJ, TRACKING, target, false);
}

int RobotMoveService::robotJointMove(MoveProfile_t& explicitProfile, wayPoint_S& target, bool blocking) {
    return explicitProfileSingleMove(MODEJ, explicitProfile, target, blocking);
}

int RobotMoveService::robotLineMove(MoveProfile_t& explicitProfile, wayPoint_S& target, bool blocking) {
    return explicitProfileSingleMove(MODEL, explicitProfile, target, blocking);
}

// The waypoints are taken by value, so applySharedOffset works on a copy of the first waypoint and
// the caller's list is never touched. The count check runs before any assembly; for example, 2
// waypoints return RcWaypointCountError with nothing sent.
int RobotMoveService::trackMoveWithValues(const ProfileSnapshot& values, std::vector<wayPoint_S> waypoints,
                                          move_track track, bool blocking) {
    if (waypoints.size() < 3) {
        robotLog(RobotLogError, "sdk log: Number of waypoints less than 3.");
        return RcWaypointCountError;
    }
    RobotMoveProfile profile;
    assembleProfile(values, MODEP, track, NO_TEACH, profile);
    // The offset is converted to the base frame at the first waypoint only, and that one profile
    // offset applies to the whole track.
    const int offsetResult = applySharedOffset(values, waypoints.front(), profile);
    if (offsetResult != RcSuccess) {
        robotLog(RobotLogError, "sdk log: Relative offset cannot be expressed in the base frame, move refused.");
        return offsetResult;
    }
    int eventType;
    return moveBaseService(MoveClass_RobotMove, profile, waypoints, eventType, blocking);
}

int RobotMoveService::robotTrackMove(move_track track, bool blocking) {
    std::vector<wayPoint_S> waypoints;
    // The global list is copied under the same lock as the profile, so both match. Waypoints added
    // after this line do not affect this move.
    const ProfileSnapshot shared = takeProfileSnapshot(&waypoints);
    return trackMoveWithValues(shared, std::move(waypoints), track, blocking);
}

int RobotMoveService::robotTrackMove(MoveProfile_t& explicitProfile, const std::vector<wayPoint_S>& waypoints,
                                     move_track track, double blendRadius, bool blocking) {
    // The shared profile is only read, for what the explicit one does not
    // carry (loop count, playback cycle, arrival-ahead, angle limits).
    ProfileSnapshot values = takeProfileSnapshot(nullptr);
    // Only the local snapshot is changed. The six joint limits come from the explicit profile's
    // plain arrays.
    for (int i = 0; i < 6; ++i) {
        values.jointMaxVelc.jointPara[i] = explicitProfile.jointMaxVelc[i];
        values.jointMaxAcc.jointPara[i] = explicitProfile.jointMaxAcc[i];
    }
    values.endMaxLineVelc = explicitProfile.endMaxLineVelc;
    values.endMaxLineAcc = explicitProfile.endMaxLineAcc;
    // NaN keeps the shared blend radius. A given radius is narrowed to float before the same check
    // that setBlendRadius uses: 0.05 passes, while 0.06 or 0 returns RcBadParameter before
    // anything is sent.
    if (!std::isnan(blendRadius)) {
        const auto radius = static_cast<float>(blendRadius);
        if (!blendRadiusInRange(radius)) {
            robotLog(RobotLogError, "sdk log: Blend radius out of range, track move refused.");
            return RcBadParameter;
        }
        values.blendRadius = radius;
    }
    // Tool and offset are replaced as a whole, including the enable flag, frame, three position
    // values and orientation. trackMoveWithValues later converts this offset at the first
    // waypoint.
    values.toolInEndDesc = explicitProfile.toolInEndDesc;
    const MoveRelative& offset = explicitProfile.relativeMove;
    values.relativeParam.relativeParamEnable = offset.ena;
    values.relativeParam.relativeParamUserCoord = explicitProfile.userCoord;
    std::copy(offset.relativePosition, offset.relativePosition + 3, values.relativeParam.relativeParamPosition);
    values.relativeParam.relativeParamOrientation = offset.relativeOri;
    return trackMoveWithValues(values, waypoints, track, blocking);
}

int RobotMoveService::robotTeachStart(teach_mode mode, bool flag) {
    // Teach modes from MOV_X through ROT_Z jog in line mode and all others in joint mode, which
    // relies on those Cartesian modes being contiguous in the enum.
    const move_mode moveMode = (mode >= MOV_X && mode <= ROT_Z) ? MODEL : MODEJ;
    const ProfileSnapshot shared = takeProfileSnapshot(nullptr);
    RobotMoveProfile profile;
    assembleProfile(shared, moveMode, TRACKING, mode, profile);
    // For a teach move the loop count field carries the teach flag.
    profile.circularLoopTimes = flag ? 1 : 0;
    // The frame comes from the same snapshot as the profile. The jog is not waited for and runs
    // until robotTeachStop.
    return robotTeachMove(profile, shared.teachCoordinateSystem);
}

int RobotMoveService::robotTeachMove(const RobotMoveProfile& profile, const CoordCalibrateByJointAngleAndTool& frame) {
    ProtoBuffer payload;
    // RobotUtilService::robotFk is passed to the encoder as an argument. An encoding failure
    // returns RcCreateRequestFailed, not the move-request code, and nothing is sent.
    if (!ProtoEncodeDecode::getRequest_robotTeachMove(payload, profile, frame, RobotUtilService::robotFk)) {
        robotLog(RobotLogError, "sdk log: Create robotTeachStart request failed.");
        return RcCreateRequestFailed;
    }
    return m_core->requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_RobotTeachMoveStart, std::move(payload));
}

int RobotMoveService::robotTeachStop() { return sendWithoutPayload(Mate::CommunicationType_RobotTeachMoveStop); }

int RobotMoveService::robotMoveControl(RobotMoveControlCommand command) {
    for (const MoveControlStep& step : kMoveControlSteps) {
        if (step.command == command) {
            robotLog(RobotLogInfo, "%s", step.before);
            const int result = m_core->robotMoveControlService(step.code);
            robotLog(RobotLogInfo, "%s", step.after);
            return result;
        }
    }
    return RcSuccess;
}

int RobotMoveService::robotMoveFastStop() {
    return m_core->robotMoveControlService(Mate::CommunicationType_RobotMoveControlType_FastStop);
}

// Without the board event this is exactly robotMoveControl's slow stop, logs included. With it,
// the same slow-stop code is sent with its own log line and no closing log.
int RobotMoveService::robotMoveSlowStop(bool withBoardEvent) {
    if (!withBoardEvent) {
        return robotMoveControl(MoveControlSlowStop);
    }
    robotLog(RobotLogInfo, "sdk log: user ready call move slow stop and board event.");
    // The controller stops the arm and reports it with the stop events either
    // way, so this runs the slow-stop exchange rather than a code it does not know.
    return m_core->robotMoveControlService(Mate::CommunicationType_RobotMoveControlType_SlowStop);
}

// Appending reuses the RobotMove encoding with the zero profile, so only the waypoints carry data.
// No minimum waypoint count is checked here.
int RobotMoveService::offlineTrackWaypointAppend(const std::vector<wayPoint_S>& waypoints) {
    return moveProfileAndWaypointsFormatCommunication(Mate::CommunicationType_OfflineTrackWaypointAppend,
                                                      zeroProfile(), waypoints);
}

int RobotMoveService::offlineTrackWaypointClear() {
    return sendWithoutPayload(Mate::CommunicationType_OfflineTrackWaypointClear);
}

// Sends the startup code directly and never waits. offlineTrackMoveStartupService sends the same
// code through moveBaseService and can block.
int RobotMoveService::offlineTrackStartupBaseService() {
    return sendWithoutPayload(Mate::CommunicationType_OfflineTrackMoveStartup);
}

// The default profile and empty list are passed only to satisfy moveBaseService;
// sendMoveClassRequest ignores both for this class.
int RobotMoveService::offlineTrackMoveStartupService(bool blocking) {
    RobotMoveProfile profile;
    initDefaultMoveProfile(profile);
    int eventType;
    return moveBaseService(MoveClass_OfflineTrack, profile, {}, eventType, blocking);
}

int RobotMoveService::offlineTrackMoveStop() { return sendWithoutPayload(Mate::CommunicationType_OfflineTrackMoveStop); }

int RobotMoveService::enterTcp2CanbusMode() { return sendWithoutPayload(Mate::CommunicationType_EnterTcp2CanbusMode); }

int RobotMoveService::leaveTcp2CanbusMode() { return sendWithoutPayload(Mate::CommunicationType_LeaveTcp2CanbusMode); }

// Positions are streamed with the zero profile through the RobotMove encoding, and no end event is
// awaited.
int RobotMoveService::setRobotPosData2Canbus(const std::vector<wayPoint_S>& waypoints) {
    return moveProfileAndWaypointsFormatCommunication(Mate::CommunicationType_SetRobotPosData2Canbus, zeroProfile(),
                                                      waypoints);
}

int RobotMoveService::enterRobotReduceMode() {
    return sendWithoutPayload(Mate::CommunicationType_enterRobotReduceMode);
}

int RobotMoveService::exitRobotReduceMode() { return sendWithoutPayload(Mate::CommunicationType_exitRobotReduceMode); }

int RobotMoveService::startupOfflineExcitTraj(const char* trackFile, Robot_Dyn_identify_traj type, int subtype,
                                              bool blocking) {
    // A null file returns RcBadParameter before anything is stored or sent.
    if (trackFile == nullptr) {
        return RcBadParameter;
    }
    // The file name is copied into the shared record under the lock. It is read back through
    // sendMoveClassRequest once moveBaseService has set up any wait.
    sharedProfile().withLocked([&](SharedMoveProfile::Record& record) {
        record.excitTraj = SharedMoveProfile::ExcitTrajStart{trackFile, type, subtype};
    });
    RobotMoveProfile profile;
    initDefaultMoveProfile(profile);
    int eventType;
    return moveBaseService(MoveClass_ExcitTraj, profile, {}, eventType, blocking);
}

}  // namespace verivovarov7::detail
