/*
 * Streams joint targets to the robot at a fixed rate in one of two modes: follow mode sends one
 * target per period through robotServiceFollowModeJointMove, while buffered mode converts points
 * by forward kinematics and tops up the robot's CAN bus buffer to a target fill it estimates.
 * begin resets the counters and, in buffered mode, enters CAN bus mode. start then runs loop on a
 * thread with no period limit, and run runs loop inline for a given number of periods and then
 * stops. Targets come either from a TargetSource callback or from send, and m_mutex guards the
 * data send shares with the loop, together with the stats. stop joins the thread, can fast-stop
 * the robot, and leaves CAN bus mode if it was entered.
 */
#include "verivovarov7/ServoStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "facade/PacedThreadTiming.h"
#include "facade/ServiceInterfaceInternal.h"

using namespace verivovarov7::detail;

namespace {

// Status codes returned by this class itself; any other nonzero code is passed through from the
// robot.
constexpr int kFailed = 10001;
constexpr int kInvalidParameter = 10002;
// Period count that stands for no limit; start uses it.
constexpr uint64_t kEndless = std::numeric_limits<uint64_t>::max();

class SteadyServoClock final : public ServoClock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleepUntil(time_point deadline) override { std::this_thread::sleep_until(deadline); }
};

}  // namespace

std::shared_ptr<ServoClock> ServoClock::steady() { return std::make_shared<SteadyServoClock>(); }

ServoStream::ServoStream(ServiceInterface& robot, ServoStreamOptions options, std::shared_ptr<ServoClock> clock)
    : m_robot(robot), m_options(options), m_clock(clock ? std::move(clock) : ServoClock::steady()) {
    // A non-finite or non-positive rate leaves m_period as it was initialised, and begin refuses
    // to run while that period is not positive. For example, 250 Hz gives llround(1e9 / 250) =
    // 4000000 ns, which is 4 ms.
    if (std::isfinite(options.rateHz) && options.rateHz > 0.0) {
        m_period = std::chrono::nanoseconds(static_cast<int64_t>(std::llround(1e9 / options.rateHz)));
    }
}

ServoStream::~ServoStream() { stop(); }

bool ServoStream::running() const { return m_running.load(); }

ServoStreamStats ServoStream::stats() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}

// joints must point to six values. Follow mode overwrites the latest target, while buffered mode
// appends a point that later periods take in order.
int ServoStream::send(const double* joints) {
    if (joints == nullptr) return kInvalidParameter;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_options.mode == ServoMode::Follow) {
        std::copy(joints, joints + 6, m_target);
        m_haveTarget = true;
    } else {
        std::array<double, 6> point;
        std::copy(joints, joints + 6, point.begin());
        m_queued.push_back(point);
    }
    return 0;
}

int ServoStream::begin() {
    // Refuses while running, while a thread from an earlier start has not been joined, or when no
    // valid period was set.
    if (m_running.load() || m_thread.joinable() || m_period.count() <= 0) return kFailed;
    if (m_options.mode == ServoMode::Buffered && (m_options.targetFill < 1 || m_options.fillCheckPeriods < 1)) {
        return kInvalidParameter;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stats = ServoStreamStats();
    }
    m_stopRequested = false;
    m_pointIndex = 0;
    m_estimatedFill = 0;
    m_interruptions = 0;
    if (m_options.mode == ServoMode::Buffered) {
        const int entered = m_robot.robotServiceEnterTcp2CanbusMode();
        if (entered != 0) return entered;
        m_canbusEntered = true;
        readBuffer();  // the fill the stream starts from, before its schedule does
    }
    // The next read follows the points of period fillCheckPeriods - 1.
    m_sinceCheck = 1 % static_cast<uint64_t>(std::max(1, m_options.fillCheckPeriods));
    m_running = true;
    return 0;
}

int ServoStream::start(TargetSource source) {
    const int begun = begin();
    if (begun != 0) return begun;
    // The source moves into the thread, which runs until stop is called or the source reports that
    // it has ended.
    m_thread = std::thread([this, source = std::move(source)] { loop(source, kEndless); });
    return 0;
}

int ServoStream::run(TargetSource source, uint64_t periods) {
    const int begun = begin();
    if (begun != 0) return begun;
    loop(std::move(source), periods);
    // Returns stop's result, so an error from leaving CAN bus mode after the periods reaches the
    // caller.
    return stop();
}

// Safe to repeat, since the destructor also calls it. The fast-stop result takes precedence, and
// the result of leaving CAN bus mode is returned only when the fast stop succeeded.
int ServoStream::stop(bool halt) {
    m_stopRequested = true;
    if (m_thread.joinable()) m_thread.join();  // within one period and one request
    m_running = false;
    int result = 0;
    if (halt) result = m_robot.robotMoveFastStop();
    if (m_canbusEntered) {
        m_canbusEntered = false;
        const int left = m_robot.robotServiceLeaveTcp2CanbusMode();
        if (result == 0) result = left;
    }
    return result;
}

void ServoStream::loop(TargetSource source, uint64_t periods) {
    const PacedThreadTiming timing;
    const ServoClock::time_point start = m_clock->now();
    ServoClock::time_point deadline = start;
    // The late limit is in seconds. For example, a 4 ms period with lateFraction 0.25 gives 0.001
    // s.
    m_lateLimit = m_options.lateFraction * std::chrono::duration<double>(m_period).count();
    for (uint64_t k = 0; k < periods && !m_stopRequested.load(); ++k) {
        if (k > 0) {
            deadline += m_period;
            m_clock->sleepUntil(deadline);
        }
        m_deadline = deadline;
        m_lateCounted = false;
        const auto lateness = m_clock->now() - deadline;
        // For example, with a 4 ms period and a wake-up 9 ms late, missed is 2. The deadline then
        // moves 8 ms, two periods count as skipped, and 1 ms of lateness remains.
        const int64_t missed = lateness >= m_period ? lateness / m_period : 0;
        deadline += m_period * missed;  // the schedule stays on its grid
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_stats.periods;
            m_stats.skippedPeriods += static_cast<uint64_t>(missed);
        }
        m_missedPeriods = static_cast<int>(missed);
        // The source's time is in seconds from start to the adjusted deadline, so skipped periods
        // also advance the time.
        const bool more = period(source, std::chrono::duration<double>(deadline - start).count());
        countLateness();  // a period that sent nothing: when it was done
        if (!more) break;
    }
    m_running = false;
}

// How late the period's request goes out after the deadline it slept for; once
// per period, just before the request (or at its end when it sends nothing).
void ServoStream::countLateness() {
    if (m_lateCounted) return;
    m_lateCounted = true;
    const double late = std::chrono::duration<double>(m_clock->now() - m_deadline).count();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (late > m_lateLimit) ++m_stats.latePeriods;
    m_stats.maxLateness = std::max(m_stats.maxLateness, late);
}

bool ServoStream::period(const TargetSource& source, double time) {
    return m_options.mode == ServoMode::Follow ? followPeriod(source, time) : bufferedPeriod(source);
}

bool ServoStream::followPeriod(const TargetSource& source, double time) {
    double target[6];
    if (source) {
        // A source that returns false ends the stream after this period.
        if (!source(time, target)) return false;
    } else {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With no target yet, the period sends nothing but the stream goes on.
        if (!m_haveTarget) return true;
        std::copy(m_target, m_target + 6, target);
    }
    countLateness();
    countResult(m_robot.robotServiceFollowModeJointMove(target), 1);
    return true;
}

bool ServoStream::bufferedPeriod(const TargetSource& source) {
    // The bus took one point per period since the last one.
    if (m_pointIndex > 0) m_estimatedFill = std::max(0, m_estimatedFill - 1 - m_missedPeriods);
    const bool check = m_sinceCheck == 0;
    m_sinceCheck = (m_sinceCheck + 1) % static_cast<uint64_t>(m_options.fillCheckPeriods);

    std::vector<std::array<double, 6>>& points = m_points;
    points.clear();
    bool more = true;
    const double spacing = std::chrono::duration<double>(m_period).count();
    // room is targetFill minus the estimate. For example, a target of 8 with a fill of 5 asks for
    // 3 points, and an estimate at or above the target asks for none.
    for (int room = m_options.targetFill - m_estimatedFill; room > 0; --room) {
        std::array<double, 6> point;
        if (source) {
            // The time is the point index times the period, not the wall clock, so the buffered
            // points stay evenly spaced however late a period runs.
            if (!source(static_cast<double>(m_pointIndex) * spacing, point.data())) {
                more = false;
                break;
            }
        } else {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queued.empty()) break;
            point = m_queued.front();
            m_queued.pop_front();
        }
        ++m_pointIndex;
        points.push_back(point);
    }
    countLateness();  // just before the points go out (or now, when the period has none)
    if (!points.empty()) {
        const int result = sendPoints(points);
        countResult(result, points.size());
        // The estimate grows only when the bus accepted the batch.
        if (result == 0) m_estimatedFill += static_cast<int>(points.size());
    }
    // After the period's points went out, so the diagnosis' answer never delays them.
    if (check) readBuffer();
    return more;
}

// Fill, capacity and the interruptions counted since the mode was entered.
void ServoStream::readBuffer() {
    ServiceInterface::RobotDiagnosis diagnosis{};
    // When the diagnosis fails, the estimate and the stats stay as they were.
    if (m_robot.robotServiceGetRobotDiagnosisInfo(diagnosis) != 0) return;
    m_estimatedFill = diagnosis.macTargetPosDataSize;
    const int interruptions = diagnosis.macDataInterruptWarning;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats.bufferFill = diagnosis.macTargetPosDataSize;
    m_stats.bufferCapacity = diagnosis.macTargetPosBufferSize;
    // Underruns count the rise of the interruption counter since the last read; a counter that
    // went down only resets the baseline.
    if (interruptions > m_interruptions) m_stats.underruns += static_cast<uint64_t>(interruptions - m_interruptions);
    m_interruptions = interruptions;
}

int ServoStream::sendPoints(const std::vector<std::array<double, 6>>& points) {
    std::vector<ServiceInterface::wayPoint_S>& waypoints = m_waypoints;  // reused: no allocation per period
    waypoints.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // The first forward kinematics failure ends the batch with that code, and nothing in the
        // batch is sent.
        const int fk = m_robot.robotServiceRobotFk(points[i].data(), 6, waypoints[i]);
        if (fk != 0) return fk;
    }
    return m_robot.robotServiceSetRobotPosData2Canbus(waypoints);
}

// Counts points, not requests. lastError keeps the most recent refusal.
void ServoStream::countResult(int result, uint64_t points) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (result == 0) {
        m_stats.sentPoints += points;
    } else {
        m_stats.refusedPoints += points;
        m_stats.lastError = result;
    }
}
