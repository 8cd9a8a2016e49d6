// Streaming figures against simulators, on the wall clock:
//  - FollowStream250Hz: one robot streaming follow-mode targets at 250 Hz to
//    the simulator program (robot-sim, a process of its own, as
//    bench/stream_bench.py runs it, so that only the library's threads share
//    this process with the stream);
//    the period start's lateness (how long after its deadline the stream woke)
//    at p50, p99, p99.99 and max, late periods (the stream's count: target out
//    more than half a period after the deadline) and missed ones;
//    how long a period's request took (send to answer) and how often it ran
//    into the next deadline (overruns: that period could not wake on time).
//  - BareDeadlineLoop250Hz: the reference for the row above, with no library,
//    no simulator and no work: a thread sleeping to a 250 Hz grid with the
//    stream's timer slack and scheduler slice, reporting the same lateness
//    figures, so a run shows how late this machine wakes any such thread;
//    run it right before or after FollowStream250Hz.
//  - BufferedEightRobots (and the two below against in-process simulators):
//    8 robots in this process streaming to their own
//    controllers in the buffered mode at 250 Hz; underruns are the controllers'
//    own count of interruptions, refused points the library's.
//  - CommandToMotion: a step in the streamed follow target to the first
//    joint-angle push (1 kHz) that shows the arm moving, in stream periods.
//  - Recording32Robots: 32 robots pushing joint angles at 100 Hz; process CPU
//    with StateRecorders writing CSV against the same pushes without them, in one run
//    (the process holds the simulators too: only the difference is the recording's;
//    on a busy machine the two halves differ by more than the recording costs, so
//    compare recorders by instruction counts: valgrind --tool=callgrind on this
//    benchmark, StateRecorder::writerLoop and the on* callbacks per row).
// VV7_STREAM_SECONDS sets the length of each stream (default 60).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "PushHarness.h"
#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "arm/SimArmStream.h"
#include "facade/PacedThreadTiming.h"
#include "verivovarov7/ServiceInterface.h"
#include "verivovarov7/ServoStream.h"
#include "verivovarov7/StateRecorder.h"

namespace {

using Clock = std::chrono::steady_clock;
using verivovarov7::detail::PacedThreadTiming;
const double kHome[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};

double streamSeconds() {
    const char* text = std::getenv("VV7_STREAM_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 60.0;
    return seconds > 0.0 ? seconds : 60.0;
}

// The steady clock, noting how late each wake-up came and whether the work of
// the period before ran past the deadline (then no sleep could be on time).
class MeasuringClock : public ServoClock {
public:
    time_point now() override { return Clock::now(); }
    void sleepUntil(time_point deadline) override {
        const auto entered = Clock::now();
        std::this_thread::sleep_until(deadline);
        const double late = std::chrono::duration<double, std::micro>(Clock::now() - deadline).count();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lateness.push_back(late);
        if (entered > deadline) ++m_overruns;
        if (m_sent != time_point()) {
            m_work.push_back(std::chrono::duration<double, std::micro>(entered - m_sent).count());
        }
    }
    // The source of a period calls this just before its target goes out.
    void markSend() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sent = Clock::now();
    }
    // From the send of a period to the sleep after it (us), sorted.
    std::vector<double> work() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<double> sorted = m_work;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    std::vector<double> lateness() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<double> sorted = m_lateness;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    uint64_t overruns() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_overruns;
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_lateness;  // us
    uint64_t m_overruns = 0;         // sleeps entered after their deadline
    time_point m_sent;
    std::vector<double> m_work;  // us
};

double percentile(const std::vector<double>& sorted, double p) {
    if (sorted.empty()) return 0.0;
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(p * static_cast<double>(sorted.size())))];
}

// A controller with a moving, streaming arm, started up at home, and a logged-in facade.
struct Rig {
    explicit Rig(double pushRateHz = 10.0)
        : sim(robot_sim::SimOptions{0, -1, 0, pushRateHz, /*describeRequests*/ false}),
          motion(sim),
          stream(sim, motion) {
        sim.start();
        sim.updateState([](robot_sim::SimRobotState& s) {
            std::copy(kHome, kHome + 6, s.jointAngles);
            s.arm.startUp();
        });
        ok = facade.robotServiceLogin("127.0.0.1", sim.port(), "bench", "bench") == 0;
    }
    ~Rig() { facade.robotServiceLogout(); }

    robot_sim::RobotSimulator sim;
    robot_sim::SimArmMotion motion;
    robot_sim::SimArmStream stream;
    ServiceInterface facade;
    bool ok = false;
};

// The simulator program at 10 pushes a second, started up, the arm at home, and a logged-in facade.
struct ProcessRig {
    ProcessRig() {
        if (!sim.start(ROBOT_SIM_EXECUTABLE, 10.0)) return;
        if (facade.robotServiceLogin("127.0.0.1", sim.port(), "bench", "bench") != 0) return;
        loggedIn = true;
        ServiceInterface::ToolDynamicsParam tool{};
        ServiceInterface::ROBOT_SERVICE_STATE state{};
        double home[6];
        std::copy(kHome, kHome + 6, home);
        ok = facade.rootServiceRobotStartup(tool, 6, true, true, 30000, state, true) == 0 &&
             facade.robotServiceJointMove(home, true) == 0;
    }
    ~ProcessRig() {
        if (loggedIn) facade.robotServiceLogout();
    }

    push_harness::SimulatorProcess sim;
    ServiceInterface facade;
    bool loggedIn = false;
    bool ok = false;
};

bool sway(double t, double* q) {
    std::copy(kHome, kHome + 6, q);
    q[0] += 0.2 * std::sin(t);
    return true;
}

void FollowStream250Hz(benchmark::State& state) {
    ProcessRig rig;
    if (!rig.ok) return state.SkipWithError("no simulator, login, start-up or move home");
    auto clock = std::make_shared<MeasuringClock>();
    ServoStreamStats stats;
    for (auto _ : state) {
        ServoStream stream(rig.facade, {250.0, ServoMode::Follow}, clock);
        stream.run(
            [&](double t, double* q) {
                clock->markSend();
                return sway(t, q);
            },
            static_cast<uint64_t>(streamSeconds() * 250.0));
        stats = stream.stats();
    }
    const std::vector<double> late = clock->lateness();
    state.counters["p50_us"] = percentile(late, 0.50);
    state.counters["p99_us"] = percentile(late, 0.99);
    state.counters["p9999_us"] = percentile(late, 0.9999);
    state.counters["max_us"] = late.empty() ? 0.0 : late.back();
    const std::vector<double> work = clock->work();
    state.counters["send_p99_us"] = percentile(work, 0.99);
    state.counters["send_max_us"] = work.empty() ? 0.0 : work.back();
    state.counters["overruns"] = static_cast<double>(clock->overruns());
    state.counters["periods"] = static_cast<double>(stats.periods);
    state.counters["late"] = static_cast<double>(stats.latePeriods);
    state.counters["missed"] = static_cast<double>(stats.skippedPeriods);
    state.counters["refused"] = static_cast<double>(stats.refusedPoints);
}

void BareDeadlineLoop250Hz(benchmark::State& state) {
    const auto period = std::chrono::microseconds(4000);
    const auto periods = static_cast<uint64_t>(streamSeconds() * 250.0);
    std::vector<double> late;
    late.reserve(periods);
    uint64_t latePeriods = 0, missed = 0;
    for (auto _ : state) {
        std::thread loop([&] {
            const PacedThreadTiming timing;  // the stream thread's settings
            Clock::time_point deadline = Clock::now() + period;
            for (uint64_t i = 0; i < periods; ++i) {
                std::this_thread::sleep_until(deadline);
                const auto woke = Clock::now();
                late.push_back(std::chrono::duration<double, std::micro>(woke - deadline).count());
                latePeriods += woke - deadline > period / 2 ? 1 : 0;
                deadline += period;
                while (deadline <= woke) {  // as the stream does: stay on the grid
                    deadline += period;
                    ++missed;
                }
            }
        });
        loop.join();
    }
    std::sort(late.begin(), late.end());
    state.counters["p50_us"] = percentile(late, 0.50);
    state.counters["p99_us"] = percentile(late, 0.99);
    state.counters["p9999_us"] = percentile(late, 0.9999);
    state.counters["max_us"] = late.empty() ? 0.0 : late.back();
    state.counters["periods"] = static_cast<double>(late.size());
    state.counters["late"] = static_cast<double>(latePeriods);
    state.counters["missed"] = static_cast<double>(missed);
}

void BufferedEightRobots(benchmark::State& state) {
    constexpr int kRobots = 8;
    std::vector<std::unique_ptr<Rig>> rigs;
    for (int i = 0; i < kRobots; ++i) {
        rigs.push_back(std::make_unique<Rig>());
        if (!rigs.back()->ok) return state.SkipWithError("no login");
    }
    uint64_t refused = 0, reported = 0, periods = 0, late = 0;
    int underruns = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<ServoStream>> streams;
        for (auto& rig : rigs) {
            streams.push_back(std::make_unique<ServoStream>(rig->facade, ServoStreamOptions{250.0, ServoMode::Buffered}));
            streams.back()->start(sway);
        }
        std::this_thread::sleep_for(std::chrono::duration<double>(streamSeconds()));
        for (size_t i = 0; i < streams.size(); ++i) {
            // Counted before the stop: leaving the mode lets the buffer run out on purpose.
            underruns += rigs[i]->stream.state().interruptions;
            streams[i]->stop();
            const ServoStreamStats s = streams[i]->stats();
            refused += s.refusedPoints;
            reported += s.underruns;
            periods += s.periods;
            late += s.latePeriods;
        }
    }
    state.counters["underruns"] = underruns;
    state.counters["underruns_reported"] = static_cast<double>(reported);
    state.counters["refused"] = static_cast<double>(refused);
    state.counters["periods"] = static_cast<double>(periods);
    state.counters["late"] = static_cast<double>(late);
}

// Latency of a step: the period that sends it to the first push showing motion.
void CommandToMotion(benchmark::State& state) {
    Rig rig(1000.0);
    if (!rig.ok) return state.SkipWithError("no login");
    struct Watch {
        std::atomic<int64_t> firstMotion{0};
        double threshold = 0.0;
    } watch;
    rig.facade.robotServiceRegisterRealTimeRoadPointCallback(
        [](const movri_robot_namespace::wayPoint_S* w, void* user) {
            auto* watch = static_cast<Watch*>(user);
            if (w->jointpos[0] > watch->threshold && watch->firstMotion.load() == 0) {
                watch->firstMotion = Clock::now().time_since_epoch().count();
            }
        },
        &watch);
    std::vector<double> periods;
    for (auto _ : state) {
        double base[6];
        std::copy(kHome, kHome + 6, base);
        ServiceInterface::JointParam joints{};
        rig.facade.robotServiceGetJointAngleInfo(joints);
        std::copy(joints.jointPos, joints.jointPos + 6, base);
        watch.threshold = base[0] + 1e-6;
        watch.firstMotion = 0;
        std::atomic<int64_t> stepSent{0};
        ServoStream stream(rig.facade, {250.0, ServoMode::Follow});
        stream.run(
            [&](double t, double* q) {
                std::copy(base, base + 6, q);
                if (t >= 0.1) {
                    q[0] += 0.05;
                    if (stepSent.load() == 0) stepSent = Clock::now().time_since_epoch().count();
                }
                return true;
            },
            100);
        if (watch.firstMotion.load() != 0 && stepSent.load() != 0) {
            periods.push_back(static_cast<double>(watch.firstMotion.load() - stepSent.load()) / 4e6);
        }
        rig.facade.robotMoveFastStop();
    }
    rig.facade.robotServiceRegisterRealTimeRoadPointCallback(nullptr, nullptr);
    std::sort(periods.begin(), periods.end());
    state.counters["median_periods"] = percentile(periods, 0.5);
    state.counters["max_periods"] = periods.empty() ? 0.0 : periods.back();
    state.counters["steps"] = static_cast<double>(periods.size());
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void Recording32Robots(benchmark::State& state) {
    constexpr int kRobots = 32;
    const double seconds = std::min(streamSeconds(), 20.0);
    std::vector<std::unique_ptr<Rig>> rigs;
    for (int i = 0; i < kRobots; ++i) {
        rigs.push_back(std::make_unique<Rig>(100.0));
        if (!rigs.back()->ok) return state.SkipWithError("no login");
    }
    // The same three pushes flow in both halves; only the recording differs.
    auto noWaypoint = [](const movri_robot_namespace::wayPoint_S*, void*) {};
    auto noStatus = [](const movri_robot_namespace::JointStatus*, int, void*) {};
    auto noSpeed = [](double, void*) {};
    double without = 0.0, with = 0.0;
    uint64_t rows = 0;
    for (auto _ : state) {
        for (auto& rig : rigs) {
            rig->facade.robotServiceRegisterRealTimeRoadPointCallback(noWaypoint, nullptr);
            rig->facade.robotServiceRegisterRealTimeJointStatusCallback(noStatus, nullptr);
            rig->facade.robotServiceRegisterRealTimeEndSpeedCallback(noSpeed, nullptr);
        }
        double start = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        without = processCpuSeconds() - start;

        std::vector<std::unique_ptr<StateRecorder>> recorders;
        for (int i = 0; i < kRobots; ++i) {
            recorders.push_back(std::make_unique<StateRecorder>(rigs[i]->facade));
            recorders.back()->start("/tmp/vv7-record-bench-" + std::to_string(::getpid()) + "-" + std::to_string(i) +
                                    ".csv");
        }
        start = processCpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        with = processCpuSeconds() - start;
        for (int i = 0; i < kRobots; ++i) {
            recorders[i]->stop();
            rows += recorders[i]->rows();
            std::remove(("/tmp/vv7-record-bench-" + std::to_string(::getpid()) + "-" + std::to_string(i) + ".csv").c_str());
        }
    }
    state.counters["cpu_pct_without"] = 100.0 * without / seconds;
    state.counters["cpu_pct_with"] = 100.0 * with / seconds;
    state.counters["extra_cpu_pct_of_a_core"] = 100.0 * (with - without) / seconds;
    state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK(FollowStream250Hz)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BareDeadlineLoop250Hz)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BufferedEightRobots)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(CommandToMotion)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Recording32Robots)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
