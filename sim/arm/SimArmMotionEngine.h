#pragma once

// The inside of SimArmMotion (SimArmMotion.h): the engine that owns the
// motion thread, and the command handlers that plan a motion or refuse it.
// SimArmMotionCommands.cpp holds the handlers and the planning,
// SimArmMotionEngine.cpp the motion thread, stepping, collisions and what the
// arm publishes. Only these and SimArmMotion.cpp include this header.

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "arm/SimArmMotion.h"
#include "arm/SimArmTrajectory.h"
#include "arm/SimKinematics.h"
#include "arm/SimMotionRules.h"

namespace robot_sim {

namespace arm_motion {

enum : int32_t {
    kMove = 22,
    kTeachStart = 23,
    kTeachStop = 24,
    kOfflineAppend = 71,
    kOfflineClear = 72,
    kOfflineStart = 73,
    kOfflineStop = 74,
    kEnterCanbus = 75,
    kLeaveCanbus = 76,
    kCanbusData = 77,
    kExcitTraj = 78,
    kSlowStop = 89,
    kFastStop = 90,
    kPause = 91,
    kContinue = 92,
    kWeave = 110,
    kSetJointRange = 111,
    kGetJointRange = 119,
    kEnterReduced = 126,
    kExitReduced = 127,
    kMovepProgress = 133,
    kSetRegulateSpeed = 135,
    kGetRegulateSpeed = 136,
    kEnableRegulateSpeed = 137,
};

constexpr int32_t kRefused = 1;
// Robot states the current-state query reports.
constexpr int32_t kStateStopped = 0;
constexpr int32_t kStateRunning = 1;
constexpr int32_t kStatePaused = 2;
constexpr double kReducedModeFactor = 0.5;
// Offline tracks and the excitation trajectory carry no limits of their own.
constexpr double kOwnJointSpeed = 1.0;         // rad/s
constexpr double kOwnJointAcceleration = 2.0;  // rad/s^2
constexpr double kExcitationSwing = 0.2;       // rad on joint 6, out and back
// A collision stops the arm this far short of the obstacle, on the side it came from.
constexpr double kCollisionBackoff = 0.01;  // rad

// Teach modes: 1-6 one joint, 7-9 along x/y/z, 10-12 about x/y/z.
constexpr int kFirstLinearTeach = 7;
constexpr int kFirstRotaryTeach = 10;
constexpr int kLastTeach = 12;

struct Action {
    enum Kind { Event, Progress, Close } kind;
    int32_t value;
};

}  // namespace arm_motion

// The motion thread and the command handlers. Shared with the handlers
// installed in the simulator, so that a handler still running while the
// owner goes away finds it alive.
class SimArmMotion::Engine {
public:
    Engine(RobotSimulator& sim, SimMotionOptions options);
    ~Engine() { stop(); }

    void stop();

    // ---- Queries and controls of the owner ----
    void setTimeScale(double scale);
    void addFault(SimMoveFault fault);
    std::vector<SimMoveFault> pendingFaults() const;
    bool moving() const;
    bool paused() const;
    SimMoveSummary summary() const;
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;
    bool waitUntilMoving(std::chrono::milliseconds timeout) const;
    void interrupt(int32_t eventType);
    SimMotionSettings settings() const;
    void updateSettings(const std::function<void(SimMotionSettings&)>& change);

    // ---- Command handlers ----
    void move(SimCommandContext& c);
    void teachStart(SimCommandContext& c);
    void teachStop(SimCommandContext& c);
    void offlineAppend(SimCommandContext& c);
    void offlineClear(SimCommandContext& c);
    void offlineStart(SimCommandContext& c);
    void offlineStop(SimCommandContext& c);
    void canbusMode(SimCommandContext& c, bool enter);
    void canbusData(SimCommandContext& c);
    void excitationTrajectory(SimCommandContext& c, const SimCommandHandler& original);
    void moveControl(SimCommandContext& c, const SimCommandHandler& original);
    void storeList(SimCommandContext& c, std::vector<double> SimMotionSettings::*list);
    void readList(SimCommandContext& c, std::vector<double> SimMotionSettings::*list);
    void enableRegulateSpeed(SimCommandContext& c);
    void reducedMode(SimCommandContext& c, bool enter);

private:
    struct Motion {
        enum Kind { Path, Jog } kind = Path;
        std::vector<std::unique_ptr<ArmSegment>> segments;
        std::vector<int32_t> progressAfter;  // MOVEP progress to report when a segment ends; 0 none
        size_t current = 0;
        double segmentTime = 0.0;
        double elapsed = 0.0;
        bool offlineTrack = false;
        bool follow = false;  // a follow-mode move (joint move, track type TRACKING)
        std::optional<SimMoveFault> fault;
        // Jog
        int teachMode = 0;
        double direction = 1.0;
        double speed = 0.0;
        int frameType = 0;
        SimJointRange range{};
        // The obstacle in place when the motion started.
        std::optional<int> obstacleJoint;
        double obstacleAngle = 0.0;
        // For display.
        const char* label = "";
        std::optional<std::array<double, 6>> target;

        double duration() const {
            double total = 0.0;
            for (const auto& segment : segments) total += segment->duration();
            return total;
        }
    };
    static std::array<double, 6> jointsOf(const double* joints);
    static std::array<double, 6> jointsOf(const SimWaypoint& point) { return jointsOf(point.jointpos); }

    double speedFactorLocked() const { return m_settings.reducedMode ? arm_motion::kReducedModeFactor : 1.0; }

    void currentJointsLocked(double* joints) const;

    // The arm's kinematics, for the robot type it reports.
    SimKinematics kinematicsLocked() const;
    void addOwnJointSegment(Motion& motion, const double* from, const double* to) const;
    SimMotionRules rulesLocked() const;

    // A teach move halts at the joint range (only the hard limits when unchecked).
    static SimJointRange jogRange(const SimMotionRules& rules);
    void refuseLocked(SimCommandContext& c, const SimRefusal& refusal);

    // Start-up state, then every point's joints against the joint range.
    std::optional<SimRefusal> checkPointsLocked(const std::vector<SimWaypoint>& points) const;

    // A straight line checked ahead and slowed so that no joint outruns the arm.
    std::optional<SimRefusal> addLine(Motion& motion, const SimMotionRules& rules, const double* from,
                                      const SimWaypoint& to, size_t point, const double* velocity,
                                      const double* acceleration, int32_t progress) const;

    // Segments of a move request; the refusal when there is none to make.
    std::optional<SimRefusal> planMove(const SimMoveProfile& profile, std::vector<SimWaypoint> waypoints,
                                       const SimMotionRules& rules, Motion& motion) const;

    // Starts a motion, replacing a running one. A single segment of no length
    // arrives at once, right behind the answer of `c`.
    void startLocked(Motion motion, SimCommandContext* c);
    void eventsSent();
    void endMotionLocked();

    // The robot state the current-state query (26) answers.
    void setRobotStateLocked(int32_t state);
    void publishSpeedLocked(double endSpeed);

    // Joints, end speed and (when known) joint speeds into the simulator's state.
    void publishLocked(const double* joints, double endSpeed, const double* jointSpeeds);
    void run();
    void perform(const std::vector<arm_motion::Action>& actions);
    std::vector<arm_motion::Action> advanceLocked(double dt);

    // Whether the step from `from` to `to` takes the obstacle's joint across
    // it: then the arm stops just short of it, the motion ends with the
    // collision event and no motion is taken until the collision is recovered.
    bool collideLocked(const Motion& motion, const double* from, const double* to,
                       std::vector<arm_motion::Action>& actions);
    std::vector<arm_motion::Action> followPathLocked(Motion& motion, double dt);

    // Teach: along one joint, or along / about one axis of the base frame
    // (frame type 1: of the flange), until stopped; it halts at a joint limit
    // or where the pose has no joint solution.
    std::vector<arm_motion::Action> jogLocked(Motion& motion, double dt);
    RobotSimulator& m_sim;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    double m_timeScale;
    std::chrono::milliseconds m_tick;
    std::optional<Motion> m_motion;
    bool m_paused = false;
    bool m_stopping = false;
    int m_eventsInFlight = 0;  // actions taken under the lock, written after it
    std::deque<SimMoveFault> m_faults;
    std::vector<SimMoveFault> m_unfired;
    SimMotionSettings m_settings;
    SimPos m_toolPosition{0.0, 0.0, 0.0};  // tool of the last move request
    SimOri m_toolOrientation{1.0, 0.0, 0.0, 0.0};
    std::thread m_thread;
};

}  // namespace robot_sim
