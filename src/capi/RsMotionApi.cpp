// C interface: shared motion profile and waypoint list, moves, the user frame
// kept in the context, offline tracks and CAN-bus pass-through.

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "capi/RsCall.h"
#include "motion/MoveWaitObserver.h"

using namespace verivovarov7::detail;

namespace mvr = movri_robot_namespace;
using rs_call::withService;

namespace {

// The upper bound on a blend radius, shared by rs_set_blend_radius and rs_move_track_ex. The bound
// is inclusive: 0.05 is accepted and 0.0501 is not.
constexpr double kMaxBlendRadius = 0.05;  // m
// Circular loop counts are accepted from 1 to 1000, both ends included.
constexpr int kMinCircularLoopTimes = 1;
constexpr int kMaxCircularLoopTimes = 1000;
// The most points a single rs_append_offline_track_waypoint call accepts. Longer tracks need
// several calls.
constexpr int kMaxOfflineTrackPoints = 3000;

// Waypoints of `count` joint positions by forward kinematics; the first
// failure's code, with `waypoints` incomplete.
int waypointsFromJoints(ServiceInterface& service, const mvr::JointParam* points, int count,
                        std::vector<mvr::wayPoint_S>& waypoints) {
    // The vector is cleared first, so a reused one holds only this call's points.
    waypoints.clear();
    waypoints.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        mvr::wayPoint_S waypoint;
        // Each waypoint is reset to the facade's defaults before forward kinematics fills it.
        ServiceInterface::initWayPointDataType(waypoint);
        const int result = service.robotServiceRobotFk(points[i].jointPos, 6, waypoint);
        // Stops at the first failing point. The points converted before it stay in waypoints, and
        // both callers discard the list on a nonzero code.
        if (result != 0) {
            return result;
        }
        waypoints.push_back(waypoint);
    }
    return 0;
}

// A list of joint positions: null points are accepted only with nothing to read.
bool validPointList(const mvr::JointParam* points, int count) {
    // For example, count 0 with null points is accepted, while count 3 with null points, or any
    // negative count, is refused.
    return count >= 0 && (count == 0 || points != nullptr);
}

// The context's user frame, copied under its lock.
mvr::CoordCalibrateByJointAngleAndTool userCoordOf(RsContext& context) {
    // The frame is returned by value, so the lock is released before any move runs with it.
    // rs_set_user_coord and rs_set_base_coord write the frame under this same mutex.
    std::lock_guard<std::mutex> lock(context.planMutex);
    return context.plan.userCoord;
}

using TargetMove = int (ServiceInterface::*)(const mvr::CoordCalibrateByJointAngleAndTool&, const mvr::Pos&,
                                             const mvr::ToolInEndDesc&, bool);

int moveToTarget(RSHD rshd, const mvr::Pos* target, const mvr::ToolInEndDesc* tool, bool block,
                 TargetMove move) {
    // The handle is resolved before the pointers are checked. A bad handle is therefore reported
    // as RS_ERR_NO_CONTEXT even when target or tool is also null.
    std::shared_ptr<RsContext> context = rsLookupContext(rshd);
    if (context == nullptr) {
        return RS_ERR_NO_CONTEXT;
    }
    if (target == nullptr || tool == nullptr) {
        return RS_ERR_INVALID_PARAM;
    }
    // Because this is a copy, a blocking move holds no planMutex while it waits, and a concurrent
    // frame change cannot alter the move's frame mid-call.
    const mvr::CoordCalibrateByJointAngleAndTool frame = userCoordOf(*context);
    // move is a member pointer, so one helper serves both the line move and the joint move to a
    // target.
    return ((*context->service).*move)(frame, *target, *tool, block);
}

}  // namespace

extern "C" {

// ---- Shared motion profile and waypoint list ----

int rs_init_global_move_profile(RSHD rshd) {
    // The init call's result is not used, so 0 follows whenever withService reaches the lambda.
    return withService(rshd, [](ServiceInterface& s) {
        s.robotServiceInitGlobalMoveProfile();
        return 0;
    });
}

int rs_set_global_joint_maxacc(RSHD rshd, const mvr::JointVelcAccParam* maxAcc) {
    return withService(rshd, {maxAcc},
                       [&](ServiceInterface& s) { return s.robotServiceSetGlobalMoveJointMaxAcc(*maxAcc); });
}

int rs_set_global_joint_maxvelc(RSHD rshd, const mvr::JointVelcAccParam* maxVelc) {
    return withService(rshd, {maxVelc}, [&](ServiceInterface& s) {
        return s.robotServiceSetGlobalMoveJointMaxVelc(*maxVelc);
    });
}

int rs_get_global_joint_maxacc(RSHD rshd, mvr::JointVelcAccParam* maxAcc) {
    return rs_call::readAlwaysZero(rshd, maxAcc, &ServiceInterface::robotServiceGetGlobalMoveJointMaxAcc);
}

int rs_get_global_joint_maxvelc(RSHD rshd, mvr::JointVelcAccParam* maxVelc) {
    return rs_call::readAlwaysZero(rshd, maxVelc, &ServiceInterface::robotServiceGetGlobalMoveJointMaxVelc);
}

int rs_set_global_end_max_line_acc(RSHD rshd, double acc) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetGlobalMoveEndMaxLineAcc, acc);
}

int rs_set_global_end_max_line_velc(RSHD rshd, double velc) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetGlobalMoveEndMaxLineVelc, velc);
}

int rs_get_global_end_max_line_acc(RSHD rshd, double* acc) {
    return rs_call::readAlwaysZero(rshd, acc, &ServiceInterface::robotServiceGetGlobalMoveEndMaxLineAcc);
}

int rs_get_global_end_max_line_velc(RSHD rshd, double* velc) {
    return rs_call::readAlwaysZero(rshd, velc, &ServiceInterface::robotServiceGetGlobalMoveEndMaxLineVelc);
}

int rs_set_global_end_max_angle_acc(RSHD rshd, double acc) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleAcc, acc);
}

int rs_set_global_end_max_angle_velc(RSHD rshd, double velc) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetGlobalMoveEndMaxAngleVelc, velc);
}

int rs_get_global_end_max_angle_acc(RSHD rshd, double* acc) {
    return rs_call::readAlwaysZero(rshd, acc, &ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleAcc);
}

int rs_get_global_end_max_angle_velc(RSHD rshd, double* velc) {
    return rs_call::readAlwaysZero(rshd, velc, &ServiceInterface::robotServiceGetGlobalMoveEndMaxAngleVelc);
}

int rs_remove_all_waypoint(RSHD rshd) {
    return withService(rshd, [](ServiceInterface& s) {
        // Clearing reports 0 whenever the service is reached; the clear call's result is not
        // consulted.
        s.robotServiceClearGlobalWayPointVector();
        return 0;
    });
}

int rs_add_waypoint(RSHD rshd, const double* jointAngles) {
    // The refusal of a point (e.g. a full list) is reported, not hidden behind 0.
    return withService(rshd, {jointAngles},
                       [&](ServiceInterface& s) { return s.robotServiceAddGlobalWayPoint(jointAngles); });
}

int rs_set_blend_radius(RSHD rshd, double radius) {
    return withService(rshd, [&](ServiceInterface& s) {
        // Written so that NaN fails the test as well.
        if (!(radius > 0.0 && radius <= kMaxBlendRadius)) {
            return static_cast<int>(RS_ERR_INVALID_PARAM);
        }
        // The setter takes a float, so the double loses precision here.
        s.robotServiceSetGlobalBlendRadius(static_cast<float>(radius));
        return 0;
    });
}

int rs_set_circular_loop_times(RSHD rshd, int times) {
    return withService(rshd, [&](ServiceInterface& s) {
        // For example, 0 and 1001 are refused, while 1 and 1000 are accepted.
        if (times < kMinCircularLoopTimes || times > kMaxCircularLoopTimes) {
            return static_cast<int>(RS_ERR_INVALID_PARAM);
        }
        // The setter's result is not reported; 0 follows any accepted count.
        s.robotServiceSetGlobalCircularLoopTimes(times);
        return 0;
    });
}

int rs_set_relative_offset_on_base(RSHD rshd, const mvr::MoveRelative* offset) {
    return withService(rshd, {offset},
                       [&](ServiceInterface& s) { return s.robotServiceSetMoveRelativeParam(*offset); });
}

int rs_set_relative_offset_on_user(RSHD rshd, const mvr::MoveRelative* offset,
                                   const mvr::CoordCalibrateByJointAngleAndTool* userCoord) {
    return withService(rshd, {offset, userCoord}, [&](ServiceInterface& s) {
        // The user-frame overload of the same setter. The frame comes from the caller, not from
        // the plan kept in the context.
        return s.robotServiceSetMoveRelativeParam(*offset, *userCoord);
    });
}

int rs_set_no_arrival_ahead(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetNoArrivalAhead);
}

int rs_set_arrival_ahead_distance(RSHD rshd, double distance) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetArrivalAheadDistanceMode, distance);
}

int rs_set_arrival_ahead_time(RSHD rshd, double time) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetArrivalAheadTimeMode, time);
}

int rs_set_arrival_ahead_blend(RSHD rshd, double distance) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceSetArrivalAheadBlendDistanceMode, distance);
}

int rs_set_robot_joint_motion_range(RSHD rshd, const double* ranges, bool enable) {
    return withService(rshd, {ranges}, [&](ServiceInterface& s) {
        // range is zero-initialised, then every minimum and maximum is overwritten from ranges.
        mvr::JointRangeOfMotion range{};
        range.enable = enable;
        // ranges holds twelve values as min, max pairs by joint. For example, joint index 2 reads
        // ranges[4] as its minimum and ranges[5] as its maximum.
        for (int joint = 0; joint < 6; ++joint) {
            range.rangeValues[joint].minValue = ranges[2 * joint];
            range.rangeValues[joint].maxValue = ranges[2 * joint + 1];
        }
        return s.robotServiceSetJointRangeOfMotion(range);
    });
}

// ---- Moves ----

int rs_move_joint(RSHD rshd, double* jointAngles, bool block) {
    return withService(rshd, {jointAngles},
                       [&](ServiceInterface& s) { return s.robotServiceJointMove(jointAngles, block); });
}

int rs_move_joint_ex(RSHD rshd, mvr::MoveProfile_t* profile, double* jointAngles, bool block) {
    return withService(rshd, {profile, jointAngles}, [&](ServiceInterface& s) {
        return s.robotServiceJointMove(*profile, jointAngles, block);
    });
}

int rs_follow_mode_move_joint(RSHD rshd, double* jointAngles) {
    return withService(rshd, {jointAngles},
                       [&](ServiceInterface& s) { return s.robotServiceFollowModeJointMove(jointAngles); });
}

int rs_move_line(RSHD rshd, double* jointAngles, bool block) {
    return withService(rshd, {jointAngles},
                       [&](ServiceInterface& s) { return s.robotServiceLineMove(jointAngles, block); });
}

int rs_move_line_ex(RSHD rshd, mvr::MoveProfile_t* profile, double* jointAngles, bool block) {
    return withService(rshd, {profile, jointAngles}, [&](ServiceInterface& s) {
        return s.robotServiceLineMove(*profile, jointAngles, block);
    });
}

int rs_move_rotate(RSHD rshd, const mvr::CoordCalibrateByJointAngleAndTool* userCoord,
                   const double* rotateAxis, double rotateAngle, bool block) {
    return withService(rshd, {userCoord, rotateAxis}, [&](ServiceInterface& s) {
        return s.robotServiceRotateMove(*userCoord, rotateAxis, rotateAngle, block);
    });
}

int rs_move_track(RSHD rshd, mvr::move_track subMoveMode, bool block) {
    // The cast picks the (move_track, bool) overload of robotServiceTrackMove. Another overload,
    // taking a profile and points, is the one rs_move_track_ex calls.
    return rs_call::forward(rshd, static_cast<int (ServiceInterface::*)(mvr::move_track, bool)>(
                                      &ServiceInterface::robotServiceTrackMove),
                            subMoveMode, block);
}

int rs_move_track_ex(RSHD rshd, mvr::MoveProfile_t* profile, const double* jointAngles, int count,
                     mvr::move_track trackType, double blendRadius, bool block) {
    return withService(rshd, {profile, jointAngles}, [&](ServiceInterface& s) {
        // NaN stands for the process-wide radius; any other value as rs_set_blend_radius takes it.
        if (!std::isnan(blendRadius) && !(blendRadius > 0.0 && blendRadius <= kMaxBlendRadius)) {
            return static_cast<int>(RS_ERR_INVALID_PARAM);
        }
        // A NaN radius reaches the service unchanged, as the process-wide choice.
        return s.robotServiceTrackMove(*profile, jointAngles, count, trackType, blendRadius, block);
    });
}

int rs_move_line_to(RSHD rshd, const mvr::Pos* target, const mvr::ToolInEndDesc* tool, bool block) {
    // Uses the frame stored by rs_set_user_coord, or the base-frame values left by
    // rs_set_base_coord. The frame is copied at the time of the call.
    return moveToTarget(rshd, target, tool, block, &ServiceInterface::robotMoveLineToTargetPosition);
}

int rs_move_joint_to(RSHD rshd, const mvr::Pos* target, const mvr::ToolInEndDesc* tool, bool block) {
    return moveToTarget(rshd, target, tool, block, &ServiceInterface::robotMoveJointToTargetPosition);
}

int rs_set_teach_coord(RSHD rshd, const mvr::CoordCalibrateByJointAngleAndTool* coord) {
    return withService(rshd, {coord},
                       [&](ServiceInterface& s) { return s.robotServiceSetTeachCoordinateSystem(*coord); });
}

int rs_teach_move_start(RSHD rshd, mvr::teach_mode mode, bool direction) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceTeachStart, mode, direction);
}

int rs_teach_move_stop(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceTeachStop);
}

int rs_move_stop(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotMoveStop);
}

int rs_move_fast_stop(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotMoveFastStop);
}

int rs_move_pause(RSHD rshd) {
    // Pause and continue share one move-control call and differ only in the command passed.
    return withService(
        rshd, [](ServiceInterface& s) { return s.rootServiceRobotMoveControl(mvr::MoveControlPause); });
}

int rs_move_continue(RSHD rshd) {
    return withService(
        rshd, [](ServiceInterface& s) { return s.rootServiceRobotMoveControl(mvr::MoveControlContinue); });
}

// ---- User frame kept in the context ----

int rs_set_user_coord(RSHD rshd, const mvr::CoordCalibrateByJointAngleAndTool* userCoord) {
    // Looked up in RsContextTable directly, not through rsLookupContext. The unknown-handle log
    // below is then written both for a missing context and for a null frame.
    std::shared_ptr<RsContext> context = RsContextTable::instance().find(rshd);
    if (context == nullptr || userCoord == nullptr) {
        // A missing frame is answered like a missing context.
        rsLogUnknownHandle(rshd);
        return RS_ERR_NO_CONTEXT;
    }
    std::lock_guard<std::mutex> lock(context->planMutex);
    // The whole frame is copied into the context, where moveToTarget reads it under the same
    // mutex.
    context->plan.userCoord = *userCoord;
    // userCoordSet records that a caller's frame is in place; rs_set_base_coord clears it.
    context->plan.userCoordSet = true;
    return 0;
}

int rs_set_base_coord(RSHD rshd) {
    std::shared_ptr<RsContext> context = rsLookupContext(rshd);
    if (context == nullptr) {
        return RS_ERR_NO_CONTEXT;
    }
    std::lock_guard<std::mutex> lock(context->planMutex);
    // The calibration method and the tool stay for the next user frame.
    context->plan.userCoord.coordType = MoveConditionClass::BaseCoordinate;
    // All of jointPara is zeroed, whatever the length of the array.
    std::memset(context->plan.userCoord.jointPara, 0, sizeof(context->plan.userCoord.jointPara));
    context->plan.userCoordSet = false;
    return 0;
}

// ---- Offline tracks, excitation trajectories, CAN bus ----

int rs_clear_offline_track(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceOfflineTrackWaypointClear);
}

int rs_append_offline_track_waypoint(RSHD rshd, const mvr::JointParam* points, int count) {
    return withService(rshd, [&](ServiceInterface& s) {
        // The cap is tested first. A negative count passes the cap and is then refused by
        // validPointList.
        if (count > kMaxOfflineTrackPoints || !validPointList(points, count)) {
            return static_cast<int>(RS_ERR_INVALID_PARAM);
        }
        std::vector<mvr::wayPoint_S> waypoints;
        // Every point is converted before any is appended, so a failed conversion appends nothing
        // from this call.
        const int result = waypointsFromJoints(s, points, count, waypoints);
        if (result != 0) {
            return result;
        }
        return s.robotServiceOfflineTrackWaypointAppend(waypoints);
    });
}

int rs_append_offline_track_file(RSHD rshd, const char* path) {
    return withService(rshd, {path},
                       [&](ServiceInterface& s) { return s.robotServiceOfflineTrackWaypointAppend(path); });
}

int rs_startup_offline_track(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceOfflineTrackMoveStartup, true);
}

int rs_stop_offline_track(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceOfflineTrackMoveStop);
}

int rs_startup_excit_traj_track(RSHD rshd, const char* trackFile, char type, char subtype) {
    return withService(rshd, {trackFile}, [&](ServiceInterface& s) {
        // Signed 8-bit values whatever the signedness of plain char.
        const auto trajectory = static_cast<mvr::Robot_Dyn_identify_traj>(static_cast<signed char>(type));
        return s.startupOfflineExcitTrajService(trackFile, trajectory, static_cast<signed char>(subtype),
                                                true);
    });
}

bool rs_get_dynidentify_results(RSHD rshd, std::vector<int>* results) {
    // results is a C++ vector pointer. The array variant below copies the same data into a caller
    // buffer, and the bool here comes from rs_call::failed.
    return rs_call::failed(rshd, {results},
                           [&](ServiceInterface& s) { return s.getDynIdentifyResultsService(*results); });
}

int rs_get_dynidentify_results_array(RSHD rshd, int* results, int capacity, int* count) {
    return withService(rshd, [&](ServiceInterface& s) {
        // The buffer is checked inside the lambda, after the handle has been resolved.
        if (!rs_call::validBuffer(results, capacity, count)) {
            return static_cast<int>(RS_ERR_INVALID_PARAM);
        }
        std::vector<int> found;
        const int result = s.getDynIdentifyResultsService(found);
        // A service error is returned before any copying. Otherwise copyToBuffer fills results and
        // count and gives the code.
        return result != 0 ? result : rs_call::copyToBuffer(found, results, capacity, count);
    });
}

int rs_enter_tcp2canbus_mode(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceEnterTcp2CanbusMode);
}

int rs_leave_tcp2canbus_mode(RSHD rshd) {
    return rs_call::forward(rshd, &ServiceInterface::robotServiceLeaveTcp2CanbusMode);
}

int rs_set_waypoint_to_canbus(RSHD rshd, double* jointAngles) {
    return withService(rshd, {jointAngles}, [&](ServiceInterface& s) {
        return s.robotServiceSetRobotPosData2Canbus(jointAngles);
    });
}

int rs_set_waypoints_to_canbus(RSHD rshd, const mvr::JointParam* points, int count) {
    return withService(rshd, [&](ServiceInterface& s) {
        // Same conversion as the offline append, but no upper bound on count is applied here.
        if (!validPointList(points, count)) {
            return static_cast<int>(RS_ERR_INVALID_PARAM);
        }
        std::vector<mvr::wayPoint_S> waypoints;
        // All points must convert before anything is sent to the CAN bus; the first failure's code
        // is returned instead.
        const int result = waypointsFromJoints(s, points, count, waypoints);
        if (result != 0) {
            return result;
        }
        return s.robotServiceSetRobotPosData2Canbus(waypoints);
    });
}

}  // extern "C"

namespace {

// The calling thread's hook, as the move-finish wait sees it.
class MoveWaitHook : public MoveWaitObserver {
public:
    // Returns the interval given to rs_set_move_wait_hook, or 50 ms if set has never been called
    // on this thread.
    std::chrono::milliseconds slice() const override { return m_slice; }
    // m_hook is non-null whenever this object is installed, because rs_set_move_wait_hook installs
    // it only after storing a non-null hook.
    void onSlice() override { m_hook(m_arg); }
    void set(RS_MOVE_WAIT_HOOK hook, void* arg, int sliceMs) {
        m_hook = hook;
        m_arg = arg;
        m_slice = std::chrono::milliseconds(sliceMs);
    }

private:
    RS_MOVE_WAIT_HOOK m_hook = nullptr;
    void* m_arg = nullptr;
    std::chrono::milliseconds m_slice{50};
};

// There is one hook object per thread. A registration changes only the calling thread's copy, and
// exchangeCurrent receives that thread's address.
thread_local MoveWaitHook t_moveWaitHook;

}  // namespace

extern "C" int rs_set_move_wait_hook(RS_MOVE_WAIT_HOOK hook, void* arg, int slice_ms) {
    // A null hook uninstalls without looking at slice_ms. The old hook and arg stay stored in the
    // object, but it is no longer installed.
    if (hook == nullptr) {
        MoveWaitObserver::exchangeCurrent(nullptr);
        return 0;
    }
    // A non-positive slice is refused and leaves any earlier hook installed. For example, slice_ms
    // 0 with a hook gives RS_ERR_INVALID_PARAM.
    if (slice_ms <= 0) {
        return RS_ERR_INVALID_PARAM;
    }
    // Registering again on the same thread overwrites the one object and installs it again.
    t_moveWaitHook.set(hook, arg, slice_ms);
    MoveWaitObserver::exchangeCurrent(&t_moveWaitHook);
    return 0;
}

// The bool answer becomes 1 or 0 for C callers.
extern "C" int rs_is_essential_event(int event_type) { return RobotControlServices::isEssentialEvent(event_type) ? 1 : 0; }
