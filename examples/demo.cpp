// Demo of the library against a robot controller (the simulator under `make demo`):
//  - local kinematics of the arm: forward poses of a few joint vectors and every
//    inverse solution of one pose, with the one nearest to a reference;
//  - one session through ServiceInterface: log in, read the arm's model, print
//    the robot events the controller sends, watch a few real-time pushes,
//    handshake, read and write a few named inputs and outputs, start the arm
//    up, read its state, device information and diagnosis, move it (blocking
//    joint-angle moves, a linear move, a three-point track, printing where the
//    arm is from the pushes), play a pose-file track with its progress as file
//    point indices, shut it down, log out.
//
//   demo [host port [pose file]]   default 127.0.0.1 8899 examples/demo_track.txt

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "facade/ServiceInterfaceInternal.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

namespace {

using SdkWaypoint = movri_robot_namespace::wayPoint_S;

// Prints exactly six values, so q must point to at least six doubles; the label is padded to ten
// columns and the space flag in "% .4f" keeps positive and negative values aligned.
void printJoints(const char* label, const double* q) {
    std::printf("%-10s [% .4f % .4f % .4f % .4f % .4f % .4f] rad\n", label, q[0], q[1], q[2], q[3], q[4], q[5]);
}

// Shows the orientation twice: as the stored quaternion and as roll, pitch and yaw converted from
// it by RobotUtilService. The position is printed in metres.
void printPose(const SdkWaypoint& wp) {
    movri_robot_namespace::Rpy rpy{};
    RobotUtilService::quaternionToRPY(wp.orientation, rpy);
    std::printf("           position (% .4f, % .4f, % .4f) m\n", wp.cartPos.x, wp.cartPos.y, wp.cartPos.z);
    std::printf("           orientation (w % .4f, x % .4f, y % .4f, z % .4f), rpy (% .4f, % .4f, % .4f) rad\n",
                wp.orientation.w, wp.orientation.x, wp.orientation.y, wp.orientation.z, rpy.rx, rpy.ry, rpy.rz);
}


// Runs entirely locally, with no controller connection: forward poses of three joint vectors,
// every inverse solution of one of those poses, the solution nearest a reference, and a target out
// of reach. A non-zero return makes main exit before any session is opened.
int runKinematics() {
    std::printf("Forward kinematics (robot type 0)\n");
    const double vectors[][6] = {
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {0.3, -0.4, 1.2, 0.5, 1.0, -0.6},
        {-1.2, 0.6, -1.5, 0.2, -0.8, 2.0},
    };
    for (const auto& q : vectors) {
        SdkWaypoint wp;
        // A non-zero return from robotFk stops the demo at once. The first vector is the all-zero
        // joint position.
        if (RobotUtilService::robotFk(q, 6, wp) != 0) {
            std::printf("forward kinematics failed\n");
            return 1;
        }
        printJoints("joints", q);
        printPose(wp);
    }

    // The return value is not checked here because the same call on vectors[1] already succeeded
    // in the loop above.
    SdkWaypoint target;
    RobotUtilService::robotFk(vectors[1], 6, target);
    std::printf("\nInverse kinematics of the pose of joints [%.1f %.1f %.1f %.1f %.1f %.1f]\n", vectors[1][0],
                vectors[1][1], vectors[1][2], vectors[1][3], vectors[1][4], vectors[1][5]);
    std::vector<SdkWaypoint> all;
    // The overload without a reference fills the vector with every inverse solution of the pose,
    // so its size is the number of valid solutions.
    RobotUtilService::robotIk(target.cartPos, target.orientation, all);
    std::printf("%zu valid solutions:\n", all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        char label[32];
        std::snprintf(label, sizeof(label), "  #%zu", i);
        printJoints(label, all[i].jointpos);
    }

    // Each entry lies within 0.1 rad of vectors[1]: for example 0.25 against 0.3, -0.35 against
    // -0.4 and 1.1 against 1.2.
    const double reference[6] = {0.25, -0.35, 1.1, 0.45, 0.9, -0.5};
    SdkWaypoint nearest;
    // The overload that takes a reference returns a single solution, the one nearest the
    // reference, and a non-zero code when there is none.
    const int rc = RobotUtilService::robotIk(reference, target.cartPos, target.orientation, nearest);
    printJoints("reference", reference);
    if (rc != 0) {
        std::printf("no solution (%d)\n", rc);
        return 1;
    }
    printJoints("nearest", nearest.jointpos);

    // This target is 2 m along x and 0.3 m up. Its return code is only printed and is not treated
    // as a failure, so runKinematics still returns 0.
    const movri_robot_namespace::Pos far{2.0, 0.0, 0.3};
    std::printf("a target 2 m from the base gives %d (no solution)\n",
                RobotUtilService::robotIk(reference, far, target.orientation, nearest));
    return 0;
}


using namespace movri_robot_namespace;

// Pushes arrive on the library's receive thread; main waits until it has seen enough.
struct PushPrinter {
    // Guards the three counters below and pairs with cond, so main can sleep until enough() holds.
    std::mutex mutex;
    std::condition_variable cond;
    int jointStatus = 0;
    int waypoints = 0;
    int speeds = 0;
    // Sets how many pushes of each kind are printed, and how many of each main waits for.
    static constexpr int kEach = 3;

    // Called only from the wait_for predicate in runSession, which holds mutex at that point.
    bool enough() const { return jointStatus >= kEach && waypoints >= kEach && speeds >= kEach; }
    // Takes a reference to one of the three counters, increments it under the lock and wakes main
    // so it can re-check enough().
    void seen(int& counter) {
        std::lock_guard<std::mutex> lock(mutex);
        ++counter;
        cond.notify_all();
    }

    // Static so it fits the library's function-pointer-plus-void* callback; self is the
    // PushPrinter registered in runSession. The count > 0 test keeps status[0] from being read
    // when a push carries no joints.
    static void onJointStatus(const JointStatus* status, int count, void* self) {
        auto* printer = static_cast<PushPrinter*>(self);
        if (printer->jointStatus < kEach && count > 0) {
            std::printf("  joint status: joint 1 at %.3f rad, %.1f V, %.1f C (%d joints)\n", status[0].jointPosJ,
                        status[0].jointCurVol, status[0].jointCurTemp, count);
        }
        printer->seen(printer->jointStatus);
    }
    // Prints the flange position of only the first kEach waypoint pushes, but counts every push.
    static void onWaypoint(const SdkWaypoint* waypoint, void* self) {
        auto* printer = static_cast<PushPrinter*>(self);
        if (printer->waypoints < kEach) {
            std::printf("  waypoint: flange at (%.4f, %.4f, %.4f) m\n", waypoint->cartPos.x, waypoint->cartPos.y,
                        waypoint->cartPos.z);
        }
        printer->seen(printer->waypoints);
    }
    // Prints only the first kEach end-speed pushes and counts them all.
    static void onEndSpeed(double speed, void* self) {
        auto* printer = static_cast<PushPrinter*>(self);
        if (printer->speeds < kEach) {
            std::printf("  end speed: %.3f m/s\n", speed);
        }
        printer->seen(printer->speeds);
    }
};

// Robot events come on the library's event delivery thread, a little after the
// call they answer has returned; main can wait for one to keep the output in order.
struct RobotEventPrinter {
    std::mutex mutex;
    std::condition_variable cond;
    // Holds event types in arrival order and is never cleared, so waitFor returns at once for a
    // type that arrived earlier.
    std::vector<int> seen;

    // Printing under the lock keeps lines from concurrent deliveries whole. A space goes before
    // the content only when the content is non-empty.
    static void onEvent(const RobotEventInfo* event, void* self) {
        auto* printer = static_cast<RobotEventPrinter*>(self);
        std::lock_guard<std::mutex> lock(printer->mutex);
        std::printf("  [robot event %d, code %d]%s%s\n", static_cast<int>(event->eventType), event->eventCode,
                    event->eventContent.empty() ? "" : " ", event->eventContent.c_str());
        printer->seen.push_back(static_cast<int>(event->eventType));
        printer->cond.notify_all();
    }
    // Waits at most one second and returns silently on timeout, so the caller carries on whether
    // or not the event came.
    void waitFor(int eventType) {
        std::unique_lock<std::mutex> lock(mutex);
        cond.wait_for(lock, std::chrono::seconds(1), [&] {
            return std::find(seen.begin(), seen.end(), eventType) != seen.end();
        });
    }
};

// Where the arm is while it moves, from the joint angle pushes (receive thread).
void printArmPosition(const SdkWaypoint* waypoint, void*) {
    // Prints every push it receives with no rate limit, so a move can print many lines. The void*
    // argument is unused.
    std::printf("    arm at (% .4f, % .4f, % .4f) m, joints [% .3f % .3f % .3f % .3f % .3f % .3f]\n",
                waypoint->cartPos.x, waypoint->cartPos.y, waypoint->cartPos.z, waypoint->jointpos[0],
                waypoint->jointpos[1], waypoint->jointpos[2], waypoint->jointpos[3], waypoint->jointpos[4],
                waypoint->jointpos[5]);
}

// Progress of a pose-file track, as indices of the file's points (receive thread).
struct TrackProgressPrinter {
    std::mutex mutex;
    // Starts at -1 so the first reported index, 0, is always printed.
    int last = -1;

    static void onProgress(int filePoint, void* self) {
        auto* printer = static_cast<TrackProgressPrinter*>(self);
        std::lock_guard<std::mutex> lock(printer->mutex);
        if (filePoint != printer->last) {
            std::printf("    reached file point %d (line %d)\n", filePoint, filePoint + 1);
            printer->last = filePoint;
        }
    }
};

// The joint vector used as the target of the first blocking move in runMotion and as the reference
// for the pose-file track.
const double kReadyJoints[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};

// The pose file's points are the tip of a 100 mm tool along the flange axis.
int runPoseFileTrack(ServiceInterface& robot, const std::string& trackFile) {
    // 0.1 m along the flange z axis is the 100 mm tool. The orientation (w 1, x 0, y 0, z 0) is
    // the identity quaternion, so the tool is not rotated.
    ToolInEndDesc tool{};
    tool.toolInEndPosition = {0.0, 0.0, 0.1};
    tool.toolInEndOrientation = {1.0, 0.0, 0.0, 0.0};
    double reference[6];
    std::copy(kReadyJoints, kReadyJoints + 6, reference);

    std::vector<ServiceInterface::FlangeAndToolInfo> points;
    std::vector<int> splits;
    // The parse result, point count and split indices are printed even when the parse fails; the
    // track is played only on success.
    int result = robot.quillanRoadPointHandle(trackFile.c_str(), reference, tool, points, splits);
    std::printf("pose-file track %s -> %d: %zu points, split at", trackFile.c_str(), result, points.size());
    for (int split : splits) std::printf(" %d", split);
    std::printf("\n");
    if (result != RcSuccess) {
        return result;
    }

    TrackProgressPrinter progress;
    // The callback is registered just before the track and removed right after it, so the library
    // never holds a pointer to the local progress object once this function returns.
    robot.robotServiceRegisterMovepStepNumNotifyCallback(&TrackProgressPrinter::onProgress, &progress);
    std::printf("playing it: joint move to its first point, then one blended path per segment\n");
    result = robot.moveQuillanTrack(trackFile.c_str(), reference, tool);
    robot.robotServiceRegisterMovepStepNumNotifyCallback(nullptr, nullptr);
    std::printf("  -> %d\n", result);
    return result;
}

// The global joint and line velocity and acceleration limits are set before any move. The joint
// angle push stays on only until the pose-file track, so that track prints progress lines rather
// than arm positions.
int runMotion(ServiceInterface& robot, const std::string& trackFile) {
    JointVelcAccParam velocity{{1.0, 1.0, 1.0, 1.0, 1.0, 1.0}};
    JointVelcAccParam acceleration{{2.0, 2.0, 2.0, 2.0, 2.0, 2.0}};
    robot.robotServiceSetGlobalMoveJointMaxVelc(velocity);
    robot.robotServiceSetGlobalMoveJointMaxAcc(acceleration);
    robot.robotServiceSetGlobalMoveEndMaxLineVelc(0.1);
    robot.robotServiceSetGlobalMoveEndMaxLineAcc(0.2);
    // Registering the waypoint callback also switches the joint angle push on.
    robot.robotServiceRegisterRealTimeRoadPointCallback(&printArmPosition, nullptr);

    double ready[6];
    std::copy(kReadyJoints, kReadyJoints + 6, ready);
    std::printf("blocking joint move to [%.1f %.1f %.1f %.1f %.1f %.1f]\n", ready[0], ready[1], ready[2], ready[3],
                ready[4], ready[5]);
    // The true argument is the blocking flag, as the printed label says. The result is kept for
    // the combined return code.
    int result = robot.robotServiceJointMove(ready, true);
    std::printf("  -> %d\n", result);

    // A zero-initialised base with an identity tool orientation; the printed text calls this the
    // base frame.
    CoordCalibrateByJointAngleAndTool base{};
    base.toolDesc.toolInEndOrientation.w = 1.0;
    // ena switches the relative offset on. Only y (+0.05 m) and z (-0.03 m) are offset, and
    // relativeOri w = 1 leaves the orientation unchanged. The position fields are floats, hence
    // the f suffix.
    MoveRelative offset{};
    offset.ena = true;
    offset.relativePosition[1] = 0.05f;
    offset.relativePosition[2] = -0.03f;
    offset.relativeOri.w = 1.0;
    std::printf("linear move by (0, 0.05, -0.03) m in the base frame\n");
    const int line = robot.robotMoveLineToTargetPositionByRelative(base, offset, true);
    std::printf("  -> %d\n", line);

    // Emptied first so the track holds only the three points added below.
    robot.robotServiceClearGlobalWayPointVector();
    // The first point equals kReadyJoints except joint 1, which is 0.3 instead of 0.2.
    const double points[3][6] = {{0.3, -0.3, 1.4, 0.2, 1.5, 0.1},
                                 {0.3, -0.2, 1.3, 0.3, 1.5, 0.1},
                                 {0.1, -0.2, 1.3, 0.3, 1.4, 0.2}};
    for (const auto& q : points) {
        robot.robotServiceAddGlobalWayPoint(q);
    }
    std::printf("three-point track\n");
    // JIONT_CUBICSPLINE is spelled as the library header spells it.
    const int track = robot.robotServiceTrackMove(JIONT_CUBICSPLINE, true);
    std::printf("  -> %d\n", track);

    SdkWaypoint now{};
    // The pose is printed only when the read succeeds; a failed read does not affect the return
    // code.
    if (robot.robotServiceGetCurrentWaypointInfo(now) == RcSuccess) {
        std::printf("arm now:\n");
        printPose(now);
    }
    // Turns the joint angle push off before the pose-file track, whose output is then only
    // progress lines.
    robot.robotServiceRegisterRealTimeRoadPointCallback(nullptr, nullptr);

    const int fileTrack = runPoseFileTrack(robot, trackFile);
    // The pose-file track runs even when earlier moves failed; the demo succeeds only if all four
    // results are RcSuccess.
    return (result == RcSuccess && line == RcSuccess && track == RcSuccess && fileTrack == RcSuccess) ? 0 : 1;
}

// Starts the arm up and waits for it, reads what it reports, moves it, shuts it down.
int runArmControl(ServiceInterface& robot, const std::string& trackFile) {
    ToolDynamicsParam tool{};
    tool.positionZ = 0.1;
    tool.payload = 1.0;
    ROBOT_SERVICE_STATE serviceState{};
    // Returns RcSuccess before anything else is tried; serviceState is printed either way.
    int result = robot.rootServiceRobotStartup(tool, 6, true, true, 30000, serviceState, true);
    std::printf("start-up -> %d, robot service state %d\n", result, static_cast<int>(serviceState));
    // Leaves without a shutdown call, since the arm did not start.
    if (result != RcSuccess) {
        return result;
    }

    RobotState state{};
    // This overwrites the start-up result, so the result test in the return line reflects the
    // state read.
    result = robot.robotServiceGetRobotCurrentState(state);
    std::printf("robot state -> %d: %d\n", result, static_cast<int>(state));

    RobotDevInfo info{};
    // Only the first joint's hardware and software versions are printed.
    if (robot.robotServiceGetRobotDevInfoService(info) == RcSuccess) {
        std::printf("device: type %d, revision %s, manufacturer %s, joints %s (hw %s, sw %s)\n", info.type,
                    info.revision, info.manuID, info.jointType, info.jointVer[0].hwVersion, info.jointVer[0].swVersion);
    } else {
        std::printf("device information unavailable\n");
    }

    RobotDiagnosis diagnosis{};
    if (robot.robotServiceGetRobotDiagnosisInfo(diagnosis) == RcSuccess) {
        // brakeStuats and contorllerTemp are spelled as in the library's struct.
        std::printf("diagnosis: power %s (%.1f V, %.2f A), brake %s, controller %d C, collision %s\n",
                    diagnosis.armPowerStatus ? "on" : "off", diagnosis.armPowerVoltage, diagnosis.armPowerCurrent,
                    diagnosis.brakeStuats ? "released" : "engaged", diagnosis.contorllerTemp,
                    diagnosis.robotCollision ? "detected" : "none");
    } else {
        std::printf("diagnosis unavailable\n");
    }

    const int moved = runMotion(robot, trackFile);

    // A shutdown is attempted after motion whether or not the motion succeeded.
    const int shutdown = robot.robotServiceRobotShutdown(true);
    std::printf("shut-down -> %d\n", shutdown);
    // Precedence: a failed motion gives RcFailed; otherwise a failed state read returns its code;
    // otherwise the shutdown result is returned.
    return moved != 0 ? RcFailed : (result != RcSuccess ? result : shutdown);
}

// Named I/O of the control box and the tool flange; false when a call fails.
bool runIo(ServiceInterface& robot) {
    bool ok = true;
    // Prints each result and folds it into ok, so one failure makes runIo return false while the
    // remaining calls still run.
    auto check = [&ok](const char* what, int result) {
        std::printf("  %-40s -> %d\n", what, result);
        ok = ok && result == RcSuccess;
    };
    // The by-name setter leaves a debug line open on standard output; end it first.
    auto setByName = [&robot](RobotIoType type, const char* name, double level) {
        const int result = robot.robotServiceSetBoardIOStatus(type, std::string(name), level);
        std::printf("\n");
        return result;
    };
    double value = 0;
    std::printf("named I/O\n");
    check("set user output U_DO_00 high", setByName(BoardUserDO, "U_DO_00", 1.0));
    check("read U_DO_00", robot.robotServiceGetBoardIOStatus(BoardUserDO, std::string("U_DO_00"), value));
    std::printf("  U_DO_00 = %.0f\n", value);
    check("set user analog output VO1 to 2.5 V", setByName(BoardUserAO, "VO1", 2.5));
    check("read VO1", robot.robotServiceGetBoardIOStatus(BoardUserAO, std::string("VO1"), value));
    std::printf("  VO1 = %.2f V\n", value);
    check("read controller input SI00", robot.robotServiceGetBoardIOStatus(BoardControllerDI, std::string("SI00"), value));
    std::printf("  SI00 = %.0f\n", value);
    check("tool supply 24 V (verified)", robot.robotServiceSetToolPowerVoltageType(static_cast<ToolPowerType>(2)));
    check("read tool supply voltage", robot.robotServiceGetToolPowerVoltageStatus(value));
    std::printf("  tool supply = %.0f V\n", value);
    // The line is set as an output before the next call drives it high.
    check("tool line T_DI/O_00 as output (verified)", robot.robotServiceSetToolDigitalIOType(TOOL_DIGITAL_IO_0, ToolIoOutput));
    check("set T_DI/O_00 high", robot.robotServiceSetToolDOStatus(std::string("T_DI/O_00"), IoStatusHigh));
    check("read T_DI/O_00", robot.robotServiceGetToolIoStatus("T_DI/O_00", value));
    std::printf("  T_DI/O_00 = %.0f\n", value);
    std::vector<RobotIoDesc> lines;
    check("all tool lines", robot.robotServiceGetAllToolDigitalIOStatus(lines));
    // Direction is derived from ioType: ToolDO prints as output, and any other type prints as
    // input.
    for (const RobotIoDesc& line : lines) {
        std::printf("  %-10s %s level %.0f\n", line.ioName, line.ioType == ToolDO ? "output" : "input ", line.ioValue);
    }
    // The expected refusal is printed directly and not passed through check, so it does not clear
    // ok.
    std::printf("  writing input SI00 -> %d (refused: not an output)\n",
                setByName(BoardControllerDI, "SI00", 1.0));
    return ok;
}

// Only messages at RobotLogError reach stderr; every other level is dropped.
void printErrors(int level, const char* text, void*) {
    if (level == RobotLogError) {
        std::fprintf(stderr, "library: %s\n", text);
    }
}

// printer and events are declared before robot, so they are destroyed after it and stay valid for
// any callback the library makes while robot is being torn down. The log and event callbacks are
// registered before login, so events and errors from login are caught too.
int runSession(const std::string& host, int port, const std::string& trackFile) {
    PushPrinter printer;
    RobotEventPrinter events;
    ServiceInterface robot;
    robot.robotServiceRegisterLogPrintCallback(&printErrors, nullptr);
    robot.robotServiceRegisterRobotEventInfoCallback(&RobotEventPrinter::onEvent, &events);

    RobotType type{};
    RobotDhPara dh{};
    int result = robot.robotServiceLogin(host.c_str(), port, "demo", "demo", type, dh);
    std::printf("login %s:%d -> %d\n", host.c_str(), port, result);
    // Returns without logging out, because the login did not succeed.
    if (result != RcSuccess) {
        return 1;
    }
    std::printf("arm model: type %d, A3 %.4f A4 %.4f D1 %.4f D2 %.4f D5 %.4f D6 %.4f (m)\n", static_cast<int>(type),
                dh.A3, dh.A4, dh.D1, dh.D2, dh.D5, dh.D6);

    // Registering a push callback switches its push on; registering none switches it off.
    std::printf("push callbacks on: joint status %d, waypoint %d, end speed %d\n",
                robot.robotServiceRegisterRealTimeJointStatusCallback(&PushPrinter::onJointStatus, &printer),
                robot.robotServiceRegisterRealTimeRoadPointCallback(&PushPrinter::onWaypoint, &printer),
                robot.robotServiceRegisterRealTimeEndSpeedCallback(&PushPrinter::onEndSpeed, &printer));
    {
        std::unique_lock<std::mutex> lock(printer.mutex);
        // Waits up to 5 s for kEach pushes of each kind. The predicate runs with printer.mutex
        // held, which seen() also takes.
        if (!printer.cond.wait_for(lock, std::chrono::seconds(5), [&] { return printer.enough(); })) {
            std::printf("fewer pushes than expected\n");
            result = 1;
        }
    }
    // Switching the pushes off here stops later PushPrinter calls during the rest of the session.
    std::printf("push callbacks off: %d %d %d\n", robot.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr),
                robot.robotServiceRegisterRealTimeRoadPointCallback(nullptr, nullptr),
                robot.robotServiceRegisterRealTimeEndSpeedCallback(nullptr, nullptr));

    const int handshake = robot.robotServiceRobotHandShake(true);
    std::printf("handshake -> %d\n", handshake);
    // Waiting for the handshake event, at most one second, keeps its printed line ahead of the I/O
    // output.
    events.waitFor(RobotEventHandShakeSucceeded);
    // A failed I/O call marks the session as failed but the arm control still runs.
    if (!runIo(robot)) {
        result = 1;
    }
    const int armControl = runArmControl(robot, trackFile);
    std::printf("logout -> %d\n", robot.robotServiceLogout());
    // The callbacks are removed only after logout, so events raised by the logout are still
    // printed.
    robot.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
    robot.robotServiceRegisterLogPrintCallback(nullptr, nullptr);
    return (result == RcSuccess && handshake == RcSuccess && armControl == RcSuccess) ? 0 : 1;
}

}  // namespace

// Kinematics comes first; if it fails, main exits before connecting. A non-numeric port argument
// makes atoi return 0.
int main(int argc, char** argv) {
    if (runKinematics() != 0) {
        return 1;
    }
    std::printf("\n");
    const std::string host = argc > 1 ? argv[1] : "127.0.0.1";
    const int port = argc > 2 ? std::atoi(argv[2]) : 8899;
    const std::string trackFile = argc > 3 ? argv[3] : "examples/demo_track.txt";
    return runSession(host, port, trackFile);
}
