#pragma once

// The simulated arm in motion: joint, line, track, teach, offline-track,
// excitation and follow-mode moves run in (scaled) time on a thread of their
// own. The arm's joints and end speed go into the simulator's state, so the
// joint status, joint angle and end speed pushes show the moving arm; a track
// reports each waypoint it passes (push 133) and every move ends with the
// arrival event 22. Stop, pause and continue act on the running motion.
//
// Commands handled: 22 move, 23/24 teach start/stop, 71-74 offline track,
// 75-77 Tcp2Canbus, 78 excitation trajectory, 89-92 stop/pause/continue
// (wrapping the arm-control answers), 110 weave, 111/119 joint ranges,
// 126/127 reduced mode, 135-137 speed regulation.
//
// The arm is shared by every connected client: its events (arrival,
// stopped, paused, resumed, collision) go to all of them, and a move request
// that arrives while a motion runs, from any client, replaces it from where the
// arm is: the replaced motion ends with kSupersededEvent, sent to every client
// before the new move's answer (a follow-mode move continuing follow mode sends
// none). A pause ends the motion's wait with kPausedEvent; continue resumes it.
//
// What the arm refuses before it moves (not started up, outside the joint
// range, out of reach, singular, beyond the arm's maxima) is SimMotionRules.h;
// an obstacle (arm-obstacle) ends a motion with kCollisionEvent.
//
//     robot_sim::RobotSimulator sim;
//     robot_sim::SimArmMotion motion(sim, {/*timeScale*/ 20.0});
//     motion.addMoveFault(robot_sim::SimMoveFault::interrupt(1001, 0.05));
//
// Destroy it before the simulator: it restores the handlers it replaced.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <memory>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimPose.h"

namespace robot_sim {

struct SimMotionOptions {
    double timeScale = 1.0;                  // simulated seconds per real second
    std::chrono::milliseconds tick{4};       // real time between two steps of a running motion
};

// Misbehaviour of the next motion that starts, after `afterSeconds` of
// simulated motion time.
struct SimMoveFault {
    enum Kind { InterruptWithEvent, CloseConnection };
    Kind kind = InterruptWithEvent;
    int32_t eventType = 0;  // InterruptWithEvent: the event that ends the motion
    double afterSeconds = 0.0;

    static SimMoveFault interrupt(int32_t eventType, double afterSeconds = 0.0);
    static SimMoveFault closeConnection(double afterSeconds = 0.0);
};

// Settings the controller keeps; the last values received.
struct SimMotionSettings {
    std::vector<double> jointRange;         // 111/119: enable, then min and max per joint
    std::vector<double> regulateSpeed;      // 135/136: 14 values
    bool regulateSpeedEnabled = false;      // 137
    std::vector<double> weave;              // 110: 6 values
    bool tcp2Canbus = false;                // 75/76
    bool reducedMode = false;               // 126/127: speeds are halved
    std::vector<SimWaypoint> offlineTrack;  // 71/72
};

// What the arm is doing, for display: the running motion's kind ("joint",
// "line", "track", "rotation", "teach", "offline track", "excitation"; empty
// when idle), its final joints where it has them, and the tool of the last move.
struct SimMoveSummary {
    std::string kind;
    std::optional<std::array<double, 6>> targetJoints;
    SimPos toolPosition{0.0, 0.0, 0.0};
    SimOri toolOrientation{1.0, 0.0, 0.0, 0.0};
};

class SimArmMotion {
public:
    // Event types the arm sends on its own.
    static constexpr int32_t kArrivedEvent = 22;
    static constexpr int32_t kStoppedByUserEvent = 1300;  // a running motion ended by a stop
    static constexpr int32_t kPathFailedEvent = 1002;     // a line the arm cannot follow
    static constexpr int32_t kCollisionEvent = 1001;      // the arm met an obstacle (arm-obstacle)
    static constexpr int32_t kSupersededEvent = 1003;     // a newer move replaced the running one
    static constexpr int32_t kPausedEvent = 1004;         // the running motion was paused

    explicit SimArmMotion(RobotSimulator& sim, SimMotionOptions options = SimMotionOptions());
    ~SimArmMotion();
    SimArmMotion(const SimArmMotion&) = delete;
    SimArmMotion& operator=(const SimArmMotion&) = delete;

    void setTimeScale(double scale);

    // Faults are used by the motions that start next, in the order added.
    void addMoveFault(SimMoveFault fault);
    std::vector<SimMoveFault> pendingMoveFaults() const;

    bool isMoving() const;
    bool isPaused() const;
    SimMoveSummary currentMove() const;
    // Waits (real time) until no motion runs; false on time-out.
    bool waitUntilIdle(std::chrono::milliseconds timeout) const;
    // Waits (real time) until a motion runs; false on time-out.
    bool waitUntilMoving(std::chrono::milliseconds timeout) const;
    // Ends the running motion now and sends `eventType`; nothing when idle.
    void interruptRunningMotion(int32_t eventType);

    SimMotionSettings settings() const;
    void updateSettings(const std::function<void(SimMotionSettings&)>& change);

    class Engine;

private:
    RobotSimulator& m_sim;
    std::shared_ptr<Engine> m_engine;  // shared with the installed handlers
    std::vector<std::pair<int32_t, std::optional<SimCommand>>> m_replaced;
};

}  // namespace robot_sim
