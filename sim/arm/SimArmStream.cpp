/*
 * Adds position streaming to the simulated arm by taking over its move and stop commands and
 * installing three commands for a CAN-bus streaming mode. An Engine, shared between the facade and
 * every installed handler, holds two kinds of stream behind one mutex: joint follow mode, where
 * each move only retargets a joint tracker, and a bounded point buffer that the bus drains one
 * point per period. A bus thread wakes on a fixed grid of periods while either stream is active
 * and sleeps otherwise; with a manual clock there is no thread and only advance() moves time.
 * Every period publishes joint angles, joint speeds and flange speed into the simulator state, and
 * interruption events are sent only after the mutex is released.
 */
#include "arm/SimArmStream.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "arm/SimKinematics.h"
#include "arm/SimMotionRules.h"
#include "arm/SimMoveRequest.h"
#include "robotcommon.pb.h"

namespace robot_sim {

namespace {

namespace common = movri::robot::common;
using Clock = std::chrono::steady_clock;
using Joints = std::array<double, 6>;

// Codes of the commands this stream wraps or installs.
enum : int32_t {
    kMove = 22,
    kEnterCanbus = 75,
    kLeaveCanbus = 76,
    kCanbusData = 77,
    kSlowStop = 89,
    kFastStop = 90,
};

// Status for every refusal except the per-period joint step check, which uses kRefusedLimits.
constexpr int32_t kRefused = 1;
// Reduced mode halves both the follow limits and the per-period step limit for streamed points.
constexpr double kReducedModeFactor = 0.5;
constexpr int kMaxInterruptions = 255;  // what the diagnosis' 8-bit field holds
// A late wake-up runs the periods it missed, but never more than this many at once.
constexpr int kMaxCatchUp = 50;
// Slack for the "on target" test and the step limit, so rounding in client-computed points does
// not cause refusals.
constexpr double kTolerance = 1e-9;

// Reads exactly six doubles; callers pass waypoint joint arrays of that length.
Joints jointsOf(const double* q) {
    Joints out;
    std::copy(q, q + 6, out.begin());
    return out;
}

// How fast the flange moved between two joint vectors `dt` apart, m/s.
double flangeSpeed(const SimKinematics& kinematics, const Joints& from, const Joints& to, double dt) {
    // Written as !(dt > 0) so that zero, negative and NaN periods all report a standing arm.
    if (!(dt > 0.0)) return 0.0;
    return distance(kinematics.forward(from.data()).cartPos, kinematics.forward(to.data()).cartPos) / dt;
}

// One step of a joint tracking `target`: speeds up, cruises and slows down
// within `vmax` and `amax` so that it stops on the target. The speed change
// per step is at most amax * dt; the braking speed is the discrete one (k
// steps of amax * dt cover amax * dt^2 * k (k + 1) / 2), so it never overshoots.
void trackStep(double& position, double& velocity, double target, double vmax, double amax, double dt) {
    const double error = target - position;
    const double unit = amax * dt;
    // Snaps onto the target once within tolerance and slow enough to be stopped by a single speed
    // change.
    if (std::abs(error) <= kTolerance && std::abs(velocity) <= unit) {
        position = target;
        velocity = 0.0;
        return;
    }
    // Solves unit * dt * k (k + 1) / 2 = |error| for k. With amax 1 and dt 0.01, unit is 0.01; an
    // error of 0.003 gives sqrt(241) = 15.52, so k = 7.26 and the wanted speed is 0.0726 rad/s
    // unless vmax is lower.
    const double k = (-1.0 + std::sqrt(1.0 + 8.0 * std::abs(error) / (unit * dt))) / 2.0;
    const double wanted = std::copysign(std::min(vmax, k * unit), error);
    // The speed may change by at most one unit per step, both when speeding up and when braking.
    const double next = velocity + std::clamp(wanted - velocity, -unit, unit);
    // If this step would reach or pass the target while moving toward it, the joint lands exactly
    // on it, and the reported velocity is just the distance covered in that step.
    if (std::abs(next * dt) >= std::abs(error) && next * error > 0.0) {
        velocity = error / dt;  // the last, short step onto the target
        position = target;
        return;
    }
    position += next * dt;
    velocity = next;
}

}  // namespace

// Owned through a shared_ptr so that the handler lambdas given to the simulator keep it alive for
// as long as they exist.
class SimArmStream::Engine {
public:
    Engine(RobotSimulator& sim, SimArmMotion& motion, SimStreamOptions options)
        : m_sim(sim), m_motion(motion), m_options(options) {
        // The capacity is clamped to 1..65535 because it is published into a 16-bit diagnosis
        // field.
        m_options.bufferCapacity = std::clamp(m_options.bufferCapacity, 1, 65535);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Publishes the capacity, an empty fill and zero interruptions before any command can
            // arrive.
            publishBufferLocked();
        }
        // With a manual clock no thread is started, and periods run only through advance().
        if (!m_options.manualClock) m_thread = std::thread([this] { run(); });
    }
    ~Engine() { stop(); }

    // The flag is set under the lock so that the predicates in run() see it. Once joined, the
    // thread is no longer joinable, so a second call returns at once.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_cond.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    SimStreamState state() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        SimStreamState out;
        out.following = m_follow.has_value();
        if (m_follow) out.followTarget = m_follow->target;
        out.canbusMode = m_canbus;
        out.leaving = m_leaving;
        out.bufferCapacity = m_options.bufferCapacity;
        out.bufferFill = static_cast<int>(m_buffer.size());
        out.interruptions = m_interruptions;
        out.busPeriod = m_options.busPeriod;
        return out;
    }

    void setTimeScale(double scale) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Non-finite or non-positive scales are ignored. The scale divides the bus period to give
        // the wall-clock period.
        if (std::isfinite(scale) && scale > 0.0) m_options.timeScale = scale;
    }

    bool setBusPeriod(std::chrono::microseconds period) {
        // Only periods from 1 µs up to 1 s are accepted.
        if (period.count() < 1 || period > std::chrono::seconds(1)) return false;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_options.busPeriod = period;
        return true;
    }

    bool setBufferCapacity(int points) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Shrinking below the number of points already buffered is refused, so buffered points are
        // never dropped.
        if (points < 1 || points > 65535 || static_cast<size_t>(points) < m_buffer.size()) return false;
        m_options.bufferCapacity = points;
        publishBufferLocked();
        return true;
    }

    // Steps run under the lock and the events are sent after it is released, so the simulator's
    // event delivery never runs with the engine's mutex held.
    void advance(int periods) {
        std::vector<SimEvent> events;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int i = 0; i < periods; ++i) stepLocked(events);
        }
        for (const SimEvent& event : events) m_sim.sendEvent(event);
    }

    // ---- Command handlers ----

    // Follow-mode targets are taken here; every other move ends the following
    // and goes on to the arm's motion.
    void move(SimCommandContext& c, const SimCommandHandler& original) {
        const auto* request = dynamic_cast<const common::RobotMove*>(c.request());
        // A request of another type decodes to a default request, and follow is then false.
        const SimMoveRequest decoded = request != nullptr ? SimMoveRequest::decode(*request) : SimMoveRequest{};
        const SimMoveProfile& profile = decoded.profile;
        const std::vector<SimWaypoint>& waypoints = decoded.waypoints;
        const bool follow =
            request != nullptr && profile.moveMode == kMoveJoint && profile.trackMode == kTrackFollow;
        // Moves that are not follow moves, and any move the server has already failed, go to the
        // original handler. In CAN-bus mode a valid one is refused first, and otherwise any
        // following ends before it.
        if (!follow || c.serverCode() != 0) {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (c.serverCode() == 0 && m_canbus) {
                    refuseLocked(c, {kRefused, "in Tcp2Canbus mode"});
                    return;
                }
                if (c.serverCode() == 0) endFollowLocked();
            }
            original(c);
            return;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        const SimMotionRules rules = rulesLocked();
        // Checks run in order and the first refusal wins; only the first waypoint is taken as the
        // follow target.
        std::optional<SimRefusal> refusal = rules.checkReady();
        if (!refusal && waypoints.empty()) refusal = SimRefusal{kRefused, "no waypoint"};
        if (!refusal && m_canbus) refusal = SimRefusal{kRefused, "in Tcp2Canbus mode"};
        if (!refusal && m_motion.isMoving()) refusal = SimRefusal{kRefused, "another motion is running"};
        if (!refusal) refusal = rules.checkJointProfile(profile);
        if (!refusal) refusal = rules.checkJointTarget(waypoints.front().jointpos, 1);
        if (refusal) {
            refuseLocked(c, *refusal);
            return;
        }
        // A new follow starts from the arm's current joints at rest. A running follow keeps its
        // position and velocity, and only its target and limits change.
        const bool starting = !m_follow;
        if (starting) {
            Follow follow;
            follow.position = currentJointsLocked();
            follow.velocity.fill(0.0);
            m_follow = follow;
        }
        const double factor = speedFactorLocked();
        for (int i = 0; i < 6; ++i) {
            // Each limit is the lower of the profile value and the arm maximum, then scaled, so in
            // reduced mode a profile above the maximum gets half the maximum.
            m_follow->vmax[i] = std::min(profile.maxVelocity[i], SimArmMaxima::kJointSpeed) * factor;
            m_follow->amax[i] = std::min(profile.maxAcceleration[i], SimArmMaxima::kJointAcceleration) * factor;
        }
        m_follow->target = jointsOf(waypoints.front().jointpos);
        c.replyCommon(0);
        // The lock is released before notifying so that the woken bus thread can take the mutex at
        // once.
        lock.unlock();
        // A running bus takes the new target at its next period; only a start wakes it.
        if (starting) m_cond.notify_all();
    }

    void enter(SimCommandContext& c) {
        // When the server has already failed the command, the reply carries its code unchanged.
        if (c.serverCode() != 0) {
            c.replyCommon();
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_leaving) {
            refuseLocked(c, {kRefused, "still taking the points buffered before leaving Tcp2Canbus mode"});
            return;
        }
        // Entering again while already in the mode replies 0 and resets nothing. A fresh entry
        // clears the buffer and the interruption count and holds the arm where it stands.
        if (!m_canbus) {
            if (m_follow || m_motion.isMoving()) {
                refuseLocked(c, {kRefused, "the arm is moving"});
                return;
            }
            m_canbus = true;
            m_buffer.clear();
            m_interruptions = 0;
            m_flowing = false;
            m_held = currentJointsLocked();
            setModeSettingLocked(true);
            publishBufferLocked();
        }
        c.replyCommon(0);
    }

    void leave(SimCommandContext& c) {
        if (c.serverCode() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // An empty buffer ends the mode at once; otherwise the bus drains the remaining points
            // and stepLocked ends the mode after the last one. The notify wakes the thread, since
            // m_leaving alone keeps it active.
            if (m_canbus) {
                m_leaving = true;
                if (m_buffer.empty()) endModeLocked();
                m_cond.notify_all();
            }
        }
        c.replyCommon();
    }

    void points(SimCommandContext& c) {
        // Without a RobotMove request nothing further is done here.
        const auto* request = c.requestOrRefuse<common::RobotMove>(kRefused);
        if (request == nullptr) {
            return;
        }
        const std::vector<SimWaypoint> waypoints = SimMoveRequest::decode(*request).waypoints;
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_canbus || m_leaving) {
            refuseLocked(c, {kRefused, "not in Tcp2Canbus mode"});
            return;
        }
        const SimMotionRules rules = rulesLocked();
        if (auto refusal = rules.checkReady()) {
            refuseLocked(c, *refusal);
            return;
        }
        // The largest joint change one bus period allows: the joint speed maximum, times the
        // reduced-mode factor, times the period in seconds.
        const double stepLimit = SimArmMaxima::kJointSpeed * speedFactorLocked() * busSecondsLocked();
        // The first new point is compared with the last buffered point, or with the held position
        // when the buffer is empty.
        Joints previous = m_buffer.empty() ? m_held : m_buffer.back();
        // The whole batch is validated before any point is added, so a refused batch leaves the
        // buffer as it was.
        for (size_t n = 0; n < waypoints.size(); ++n) {
            if (auto refusal = rules.checkJointTarget(waypoints[n].jointpos, n + 1)) {
                refuseLocked(c, *refusal);
                return;
            }
            for (int i = 0; i < 6; ++i) {
                const double step = std::abs(waypoints[n].jointpos[i] - previous[i]);
                if (step > stepLimit + kTolerance) {
                    std::ostringstream reason;
                    reason << "point " << n + 1 << ": joint " << i + 1 << " moves " << step
                           << " rad in one bus period, more than the joint speed allows (" << stepLimit << " rad)";
                    refuseLocked(c, {kRefusedLimits, reason.str()});
                    return;
                }
            }
            previous = jointsOf(waypoints[n].jointpos);
        }
        // Capacity is checked for the whole batch: either every point fits or none is taken.
        if (m_buffer.size() + waypoints.size() > static_cast<size_t>(m_options.bufferCapacity)) {
            refuseLocked(c, {kRefused, "position buffer full (" + std::to_string(m_buffer.size()) + " of " +
                                           std::to_string(m_options.bufferCapacity) + ")"});
            return;
        }
        // Read before the push, because only a stream that was idle needs to wake the bus thread.
        const bool starting = !activeLocked();
        for (const SimWaypoint& point : waypoints) m_buffer.push_back(jointsOf(point.jointpos));
        publishBufferLocked();
        c.replyCommon(0);
        lock.unlock();
        if (starting) m_cond.notify_all();
    }

    // Slow and fast stop: the stream ends, the arm holds where it is.
    void stopControl(SimCommandContext& c, const SimCommandHandler& original) {
        // In CAN-bus mode the stop drops every buffered point and reports the arm standing at
        // m_held. The mode ends only if a leave was pending, and m_flowing is cleared so the stop
        // does not count as an interruption.
        if (c.serverCode() == 0) {
            std::lock_guard<std::mutex> lock(m_mutex);
            endFollowLocked();
            if (m_canbus) {
                m_buffer.clear();
                m_flowing = false;
                if (m_leaving) endModeLocked();
                publishLocked(m_held, m_held, 0.0);
                publishBufferLocked();
            }
        }
        original(c);
    }

    std::optional<std::string> controlLine(const std::string& verb, std::istream& args) {
        // The period is given in milliseconds and rounded to whole microseconds: 0.5 becomes 500
        // µs, while 0.0004 rounds to 0 and is rejected.
        if (verb == "stream-bus-period") {
            double ms = 0.0;
            if (!(args >> ms) || !std::isfinite(ms) ||
                !setBusPeriod(std::chrono::microseconds(static_cast<long long>(std::llround(ms * 1000.0))))) {
                return "error bad arguments for stream-bus-period";
            }
            return "ok";
        }
        if (verb == "stream-buffer-capacity") {
            int points = 0;
            if (!(args >> points) || !setBufferCapacity(points)) return "error bad arguments for stream-buffer-capacity";
            return "ok";
        }
        if (verb == "stream-state") {
            const SimStreamState s = state();
            std::ostringstream out;
            out << "ok following " << s.following << " canbus " << s.canbusMode << " leaving " << s.leaving
                << " fill " << s.bufferFill << " capacity " << s.bufferCapacity << " interruptions "
                << s.interruptions << " bus-period-us " << s.busPeriod.count();
            return out.str();
        }
        // An unknown verb yields nullopt, so the caller can offer the line to others.
        return std::nullopt;
    }

private:
    // Per-joint follow state. moving records whether the last period changed the position, so that
    // one final standing publish follows the last movement.
    struct Follow {
        Joints target{};
        Joints position{};
        Joints velocity{};
        double vmax[6] = {};
        double amax[6] = {};
        bool moving = false;
    };

    // The bus runs while following, or in CAN-bus mode while points flow, are buffered or a leave
    // is pending. An entered but idle CAN-bus mode lets the thread sleep.
    bool activeLocked() const { return m_follow.has_value() || (m_canbus && (m_flowing || !m_buffer.empty() || m_leaving)); }

    double busSecondsLocked() const { return std::chrono::duration<double>(m_options.busPeriod).count(); }

    // One bus period of wall-clock time.
    Clock::duration realPeriodLocked() const {
        // For example, a 1 ms bus period at time scale 2 gives 0.5 ms of wall-clock time.
        return std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(busSecondsLocked() / m_options.timeScale));
    }

    // The last point of the bus grid at or before `now`.
    Clock::time_point gridPointLocked(Clock::time_point now) const {
        const Clock::duration period = realPeriodLocked();
        if (period.count() <= 0 || now < m_epoch) return now;
        // Integer division rounds down: with the epoch at 0, a 4 ms period and now at 10 ms, the
        // result is 8 ms.
        return m_epoch + period * ((now - m_epoch) / period);
    }

    double speedFactorLocked() const { return m_motion.settings().reducedMode ? kReducedModeFactor : 1.0; }

    SimMotionRules rulesLocked() const {
        const std::vector<double> range = m_motion.settings().jointRange;
        std::optional<SimMotionRules> rules;
        // The rules are built inside the state callback from the arm record, the copied joint
        // range and the kinematics of the current robot type.
        m_sim.updateState([&](SimRobotState& s) {
            rules.emplace(s.arm, range, SimKinematics::ofRobotType(s.robotType));
        });
        return *rules;
    }

    Joints currentJointsLocked() const {
        Joints q{};
        m_sim.updateState([&q](SimRobotState& s) { std::copy(s.jointAngles, s.jointAngles + 6, q.begin()); });
        return q;
    }

    void refuseLocked(SimCommandContext& c, const SimRefusal& refusal) {
        m_sim.log("refused command " + std::to_string(c.code()) + ": " + refusal.reason);
        c.replyCommon(refusal.status, refusal.reason);
    }

    void setModeSettingLocked(bool on) {
        m_motion.updateSettings([on](SimMotionSettings& s) { s.tcp2Canbus = on; });
    }

    void endModeLocked() {
        m_canbus = false;
        m_leaving = false;
        m_flowing = false;
        m_buffer.clear();
        setModeSettingLocked(false);
        publishBufferLocked();
    }

    void endFollowLocked() {
        if (!m_follow) return;
        const Joints here = m_follow->position;
        m_follow.reset();
        publishLocked(here, here, 0.0);
    }

    void publishBufferLocked() {
        const auto capacity = static_cast<uint16_t>(m_options.bufferCapacity);
        const auto fill = static_cast<uint16_t>(m_buffer.size());
        // m_interruptions is capped at kMaxInterruptions, so this cast never truncates.
        const auto warning = static_cast<uint8_t>(m_interruptions);
        m_sim.updateState([&](SimRobotState& s) {
            s.arm.diagnosis.macTargetPosBufferSize = capacity;
            s.arm.diagnosis.macTargetPosDataSize = fill;
            s.arm.diagnosis.macDataInterruptWarning = warning;
        });
    }

    // The arm at `to`, having come from `from` within `dt` (0: standing).
    void publishLocked(const Joints& from, const Joints& to, double dt) {
        m_sim.updateState([&](SimRobotState& s) {
            std::copy(to.begin(), to.end(), s.jointAngles);
            // Flange speed is the distance between the two forward-kinematics positions divided by
            // dt.
            s.endSpeed = flangeSpeed(SimKinematics::ofRobotType(s.robotType), from, to, dt);
            for (int i = 0; i < 6; ++i) s.jointSpeeds[i] = dt > 0.0 ? (to[i] - from[i]) / dt : 0.0;
        });
    }

    // One bus period of simulated time.
    void stepLocked(std::vector<SimEvent>& events) {
        const double dt = busSecondsLocked();
        // Following and CAN-bus mode never run together: move refuses to follow in CAN-bus mode,
        // and enter refuses while following.
        if (m_follow) {
            Follow& f = *m_follow;
            const Joints before = f.position;
            for (int i = 0; i < 6; ++i) trackStep(f.position[i], f.velocity[i], f.target[i], f.vmax[i], f.amax[i], dt);
            // An exact comparison works because trackStep snaps onto the target, after which the
            // position stops changing.
            const bool moved = f.position != before;
            // A standing arm is published once, not every period.
            if (moved || f.moving) publishLocked(before, f.position, moved ? dt : 0.0);
            f.moving = moved;
        }
        if (!m_canbus) return;
        // The bus takes one point per period, so 100 points at a 1 ms period last 100 ms.
        if (!m_buffer.empty()) {
            const Joints before = m_held;
            m_held = m_buffer.front();
            m_buffer.pop_front();
            m_flowing = true;
            publishLocked(before, m_held, dt);
            // The last point of a leaving stream ends the mode in the same period that takes it.
            if (m_buffer.empty() && m_leaving) {
                endModeLocked();
                return;
            }
            publishBufferLocked();
            return;
        }
        if (m_leaving) {
            endModeLocked();
            return;
        }
        // Raised once per dry spell, because m_flowing stays false until the next point is taken.
        // The event carries the capped count.
        if (m_flowing) {
            // Ran dry while streaming: the arm holds its last point.
            m_flowing = false;
            m_interruptions = std::min(m_interruptions + 1, kMaxInterruptions);
            publishLocked(m_held, m_held, 0.0);
            publishBufferLocked();
            events.push_back({SimArmStream::kDataInterruptEvent, m_interruptions, "CAN-bus position data interrupted"});
        }
    }

    // The bus clock: an absolute schedule of bus periods while anything streams,
    // on a grid of its own that started with the engine, as a controller's bus
    // runs whether or not anyone streams. Started from the request that starts a
    // stream instead, every period would begin just after the client's own
    // deadline, and the two would wake on the same instants.
    void run() {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Only a placeholder: the thread starts inactive, and the wait below moves next onto the
        // grid.
        Clock::time_point next = Clock::now();
        while (!m_stopping) {
            if (!activeLocked()) {
                // Ends with stop(), or when a stream starts.
                m_cond.wait(lock, [this] { return m_stopping || activeLocked(); });
                // Waking aligns the schedule to the epoch grid rather than to the request that
                // started the stream.
                next = gridPointLocked(Clock::now());
                continue;
            }
            const Clock::duration period = realPeriodLocked();
            next += period;
            // The predicate returns true only for stop; a notify from a new target or new points
            // does not shorten the period.
            if (m_cond.wait_until(lock, next, [this] { return m_stopping; })) break;
            int due = 1;
            const Clock::time_point now = Clock::now();
            // Catch-up starts only when more than one whole period late. With a 1 ms period and a
            // wake-up 3.4 ms after next, behind is 3, so 4 periods run and next moves 3 ms further
            // along the grid.
            if (period.count() > 0 && now > next + period) {
                const auto behind = static_cast<int>((now - next) / period);
                due += std::min(behind, kMaxCatchUp - 1);
                next += period * behind;  // stays on the grid
            }
            std::vector<SimEvent> events;
            // The loop stops early when a stream ends during catch-up.
            for (int i = 0; i < due && activeLocked(); ++i) stepLocked(events);
            if (events.empty()) continue;
            // Events are sent unlocked, and the lock is taken again before the flags are checked.
            lock.unlock();
            for (const SimEvent& event : events) m_sim.sendEvent(event);
            lock.lock();
        }
    }

    RobotSimulator& m_sim;
    SimArmMotion& m_motion;
    SimStreamOptions m_options;
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stopping = false;
    // Initialised before the constructor body runs, so the grid exists before the bus thread
    // starts.
    const Clock::time_point m_epoch = Clock::now();  // where the bus grid starts
    std::optional<Follow> m_follow;
    bool m_canbus = false;
    bool m_leaving = false;
    bool m_flowing = false;  // points were taken since the buffer last ran dry
    std::deque<Joints> m_buffer;
    Joints m_held{};  // the last point the bus took (or where the arm stood on entering)
    int m_interruptions = 0;
    std::thread m_thread;
};

// Each code's previous command is recorded in m_replaced before it is replaced, so the destructor
// can put it back.
SimArmStream::SimArmStream(RobotSimulator& sim, SimArmMotion& motion, SimStreamOptions options)
    : m_sim(sim), m_engine(std::make_shared<Engine>(sim, motion, options)) {
    const std::shared_ptr<Engine> engine = m_engine;
    const auto original = [&](int32_t code) {
        std::optional<SimCommand> command = m_sim.command(code);
        m_replaced.emplace_back(code, command);
        return command;
    };
    const auto wrap = [&](int32_t code, void (Engine::*handler)(SimCommandContext&, const SimCommandHandler&)) {
        std::optional<SimCommand> command = original(code);
        // When there was no previous handler, the wrapped handler falls back to a plain common
        // reply.
        SimCommandHandler inner = command && command->handler
                                      ? command->handler
                                      : SimCommandHandler([](SimCommandContext& c) { c.replyCommon(); });
        SimCommand wrapped = command ? *command : SimCommand{"", nullptr, nullptr};
        // The engine pointer is captured by value, so the simulator's copy of the handler keeps
        // the engine alive.
        wrapped.handler = [engine, handler, inner](SimCommandContext& c) { ((*engine).*handler)(c, inner); };
        m_sim.setCommand(code, wrapped);
    };
    const auto install = [&](int32_t code, SimCommand command) {
        original(code);
        m_sim.setCommand(code, std::move(command));
    };
    // Given as the request type of the data command, which points() reads as RobotMove.
    const auto* robotMove = &common::RobotMove::default_instance();
    wrap(kMove, &Engine::move);
    wrap(kSlowStop, &Engine::stopControl);
    wrap(kFastStop, &Engine::stopControl);
    install(kEnterCanbus, {"EnterTcp2CanbusMode", nullptr, [engine](SimCommandContext& c) { engine->enter(c); }});
    install(kLeaveCanbus, {"LeaveTcp2CanbusMode", nullptr, [engine](SimCommandContext& c) { engine->leave(c); }});
    install(kCanbusData, {"SetRobotPosData2Canbus", robotMove, [engine](SimCommandContext& c) { engine->points(c); }});
    m_sim.setControlVerbs("stream", "stream-state | stream-bus-period MS | stream-buffer-capacity N",
                          [engine](const std::string& verb, std::istream& args) {
                              return engine->controlLine(verb, args);
                          });
}

SimArmStream::~SimArmStream() {
    m_sim.setControlVerbs("stream", "", nullptr);
    // Restored in reverse order, so a code recorded more than once ends up with the first command
    // recorded for it.
    for (auto it = m_replaced.rbegin(); it != m_replaced.rend(); ++it) {
        if (it->second) m_sim.setCommand(it->first, *it->second);
    }
    // The thread is stopped after the commands are restored.
    m_engine->stop();
}

SimStreamState SimArmStream::state() const { return m_engine->state(); }
void SimArmStream::setTimeScale(double scale) { m_engine->setTimeScale(scale); }
bool SimArmStream::setBusPeriod(std::chrono::microseconds period) { return m_engine->setBusPeriod(period); }
bool SimArmStream::setBufferCapacity(int points) { return m_engine->setBufferCapacity(points); }
void SimArmStream::advance(int periods) { m_engine->advance(periods); }

}  // namespace robot_sim
