#pragma once

// A paced stream of joint targets to one robot: every period of a fixed rate
// the stream hands the controller the caller's next target, on an absolute
// schedule (deadline += period; sleep until the deadline), so it never drifts
// and never busy-waits.
//
// Two modes:
// - Follow: each period the newest target goes out as a follow-mode joint move;
//   the controller tracks the newest one.
// - Buffered: the stream enters the controller's CAN-bus mode and keeps its
//   position buffer near `targetFill` points, reading the fill and the
//   interruption count from the diagnosis every `fillCheckPeriods` periods.
//   Points are spaced one period apart, so the rate should be the controller's
//   bus rate.
//
// Targets come from a callback asked once per point (with the point's time from
// the start of the stream), or from send(). A period counts as late when its
// request goes out more than `lateFraction` of a period after its deadline
// (taken just before the request, so a slow wake-up and a slow callback both
// count; a period with nothing to send is taken when it is done); a period
// missed entirely is skipped (the schedule stays on its grid) and counted. The
// request of a period is sent on the stream's thread and waits for the
// controller's answer; an answer slower than the rest of the period makes the
// next one late. In buffered mode the diagnosis is read after the period's
// points went out (and once when the stream starts). While the stream runs,
// its thread's timer slack is 1 ns (Linux; 50 us by default), so it wakes at
// the deadline, and its scheduler slice is 100 us (Linux 6.12 on), so its
// wake-up preempts a busy core's task at once; run() restores the caller's
// settings when it returns.
//
//     ServoStream stream(robot, {250.0, ServoMode::Follow});
//     stream.start([](double t, double q[6]) { fill(q, t); return t < 5.0; });
//     ...
//     stream.stop();
//
// Results are RobotErrorCode values (0 success).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "RobotSdkRecords.h"


class ServiceInterface;

// The clock a stream keeps its schedule on. Tests supply their own.
class ServoClock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~ServoClock() = default;
    virtual time_point now() = 0;
    // Returns once `deadline` has passed.
    virtual void sleepUntil(time_point deadline) = 0;
    // The steady clock and std::this_thread::sleep_until.
    static std::shared_ptr<ServoClock> steady();
};

enum class ServoMode { Follow, Buffered };

struct ServoStreamOptions {
    double rateHz = 250.0;
    ServoMode mode = ServoMode::Follow;
    int targetFill = 10;          // buffered: points the controller's buffer should hold
    int fillCheckPeriods = 25;    // buffered: periods between two reads of the diagnosis
    double lateFraction = 0.5;    // of a period: how late a period's request may go out before it counts as late
};

struct ServoStreamStats {
    uint64_t periods = 0;         // periods run
    uint64_t latePeriods = 0;     // request out more than lateFraction of a period after the deadline
    uint64_t skippedPeriods = 0;  // missed entirely
    uint64_t sentPoints = 0;      // targets the controller accepted
    uint64_t refusedPoints = 0;   // targets the controller refused (or that found no connection)
    uint64_t underruns = 0;       // buffered: times the controller's buffer ran dry
    int bufferFill = 0;           // buffered: at the last diagnosis read
    int bufferCapacity = 0;       // buffered: at the last diagnosis read
    int lastError = 0;            // the last non-zero result of a request
    double maxLateness = 0.0;     // s, the latest a period's request went out after its deadline
};

class ServoStream {
public:
    // Fills the six joint angles (rad) of the target for `time` (s since the
    // stream started); false ends the stream.
    using TargetSource = std::function<bool(double time, double* joints)>;

    // `robot` must outlive the stream. A null clock is the steady clock.
    explicit ServoStream(ServiceInterface& robot, ServoStreamOptions options = ServoStreamOptions(),
                         std::shared_ptr<ServoClock> clock = nullptr);
    // stop().
    ~ServoStream();
    ServoStream(const ServoStream&) = delete;
    ServoStream& operator=(const ServoStream&) = delete;

    // Starts the stream on a thread of its own, taking targets from `source`
    // (null: from send()). Buffered mode enters the CAN-bus mode first and
    // returns its refusal. 10001 when a stream runs already or the rate is not
    // above 0; 10002 for a target fill that does not fit the options.
    int start(TargetSource source = nullptr);
    // Runs `periods` periods (or until `source` returns false) on the calling
    // thread, then stops as stop() does. Same results as start().
    int run(TargetSource source, uint64_t periods);
    // Follow: the newest target, sent at the next period. Buffered: one more
    // point, sent when the buffer has room. 10002 for a null pointer.
    int send(const double* joints);
    // Ends the stream and joins its thread. Buffered: leaves the CAN-bus mode
    // (the controller still takes the points it holds), or with `halt` stops
    // the arm first and drops them. Follow: with `halt` stops the arm; without,
    // the arm goes on to the last target. Returns the first failing result.
    int stop(bool halt = false);

    bool running() const;
    ServoStreamStats stats() const;

private:
    int begin();
    void loop(TargetSource source, uint64_t periods);
    bool period(const TargetSource& source, double time);
    bool followPeriod(const TargetSource& source, double time);
    bool bufferedPeriod(const TargetSource& source);
    void readBuffer();
    void countLateness();
    int sendPoints(const std::vector<std::array<double, 6>>& points);
    void countResult(int result, uint64_t points);

    ServiceInterface& m_robot;
    ServoStreamOptions m_options;
    std::shared_ptr<ServoClock> m_clock;
    std::chrono::nanoseconds m_period{0};

    mutable std::mutex m_mutex;  // stats, the targets from send()
    ServoStreamStats m_stats;
    bool m_haveTarget = false;
    double m_target[6] = {};
    std::deque<std::array<double, 6>> m_queued;

    // Owned by the stream's thread (or run()'s caller) while it runs.
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_running{false};
    bool m_canbusEntered = false;
    uint64_t m_pointIndex = 0;
    uint64_t m_sinceCheck = 0;
    int m_estimatedFill = 0;
    int m_missedPeriods = 0;  // before the current period
    int m_interruptions = -1;  // the diagnosis' count at the last read; -1 before the first
    ServoClock::time_point m_deadline;  // the one the current period slept for
    double m_lateLimit = 0.0;           // s
    bool m_lateCounted = false;         // the current period's lateness is taken
    std::vector<std::array<double, 6>> m_points;  // buffered: the period's points
    std::vector<movri_robot_namespace::wayPoint_S> m_waypoints;
    std::thread m_thread;
};
