// Track files: reading a 10,000-line pose file into smoothed, split flange
// points (parse, orientation, tool to flange, inverse kinematics near the
// previous point), and streaming a 100,000-line joint-angle file to the
// simulated controller in batches of 2000.
//
// Counters: median_us_per_line (wall clock) and median_cpu_us_per_line (this
// thread's CPU time, which other load on the machine does not inflate) for the
// pose file; median_us / p99_us per whole file for the joint-angle stream.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "facade/ServiceInterfaceInternal.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

namespace {

using bench_support::Clock;
using bench_support::microsecondsSince;
using movri_robot_namespace::Pos;
using movri_robot_namespace::Rpy;
using movri_robot_namespace::ToolInEndDesc;
using movri_robot_namespace::wayPoint_S;

const double kHomeJoints[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};
constexpr int kPoseLines = 10000;
constexpr int kJointLines = 100000;

// A file in the temporary folder, removed when the benchmark ends.
class TempFile {
public:
    TempFile(const char* stem, const std::string& content)
        : m_path("/tmp/vv7_bench_" + std::string(stem) + "_" + std::to_string(::getpid()) + ".txt") {
        std::ofstream(m_path, std::ios::binary) << content;
    }
    ~TempFile() { std::remove(m_path.c_str()); }
    const char* path() const { return m_path.c_str(); }

private:
    std::string m_path;
};

// A weld-like path around the home flange pose: a 1 mm-pitch zigzag of 40 mm
// legs, so the track turns back every 40 lines, with the tool 100 mm out.
std::string poseFile(const ToolInEndDesc& tool) {
    wayPoint_S home{};
    RobotUtilService::robotFk(kHomeJoints, 6, home);
    wayPoint_S toolHome{};
    RobotUtilService::base2BaseAdditionalTool(home, tool, toolHome);
    Rpy rpy{};
    RobotUtilService::quaternionToRPY(toolHome.orientation, rpy);
    const double degrees = 180.0 / 3.1415926;
    std::string content;
    char line[200];
    for (int k = 0; k < kPoseLines; ++k) {
        const int leg = k / 40;
        const int along = (leg % 2 == 0) ? k % 40 : 39 - k % 40;
        const Pos p = {toolHome.cartPos.x + 0.001 * along - 0.02, toolHome.cartPos.y + 0.00001 * k - 0.05,
                       toolHome.cartPos.z};
        std::snprintf(line, sizeof line, "%.6f  %.6f %.6f %.6f %.6f %.6f\n", p.x * 1000, p.y * 1000, p.z * 1000,
                      rpy.rx * degrees, rpy.ry * degrees, rpy.rz * degrees);
        content += line;
    }
    return content;
}

double threadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

double median(std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

void BM_PoseFileToSmoothedSplitFlangePoints(benchmark::State& state) {
    ToolInEndDesc tool{};
    tool.toolInEndPosition = {0.0, 0.0, 0.1};
    tool.toolInEndOrientation = {1.0, 0.0, 0.0, 0.0};
    const TempFile file("poses", poseFile(tool));
    ServiceInterface facade;
    std::vector<ServiceInterface::FlangeAndToolInfo> points;
    std::vector<int> splits;
    std::vector<double> perLine;
    std::vector<double> cpuPerLine;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpuStart = threadCpuMicroseconds();
        const int result = facade.quillanRoadPointHandle(file.path(), kHomeJoints, tool, points, splits);
        cpuPerLine.push_back((threadCpuMicroseconds() - cpuStart) / kPoseLines);
        perLine.push_back(microsecondsSince(start) / kPoseLines);
        if (result != 0 || points.size() != static_cast<size_t>(kPoseLines)) {
            state.SkipWithError("pose file not read");
            break;
        }
    }
    state.counters["median_us_per_line"] = median(perLine);
    state.counters["median_cpu_us_per_line"] = median(cpuPerLine);
    state.counters["segments"] = static_cast<double>(splits.size() > 0 ? splits.size() - 1 : 0);
}
BENCHMARK(BM_PoseFileToSmoothedSplitFlangePoints)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StreamJointFileToSimulator(benchmark::State& state) {
    std::string content;
    char line[160];
    for (int k = 0; k < kJointLines; ++k) {
        const double d = 0.00001 * (k % 10000);
        std::snprintf(line, sizeof line, "%.6f,%.6f,%.6f,%.6f,%.6f,%.6f\n", kHomeJoints[0] + d, kHomeJoints[1],
                      kHomeJoints[2] - d, kHomeJoints[3], kHomeJoints[4], kHomeJoints[5]);
        content += line;
    }
    const TempFile file("joints", content);
    robot_sim::SimOptions options;
    options.describeRequests = false;  // test bookkeeping, not part of a controller's answer
    robot_sim::RobotSimulator sim(options);
    robot_sim::SimArmMotion motion(sim);
    if (!sim.start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    ServiceInterface facade;
    if (facade.robotServiceLogin("127.0.0.1", sim.port(), "bench", "bench") != 0) {
        state.SkipWithError("login failed");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int result = facade.robotServiceOfflineTrackWaypointAppend(file.path());
        micros.push_back(microsecondsSince(start));
        state.PauseTiming();
        const size_t held = motion.settings().offlineTrack.size();
        facade.robotServiceOfflineTrackWaypointClear();
        sim.clearRequests();
        state.ResumeTiming();
        if (result != 0 || held != static_cast<size_t>(kJointLines)) {
            state.SkipWithError("joint file not streamed");
            break;
        }
    }
    facade.robotServiceLogout();
    bench_support::reportLatencies(state, micros);
}
BENCHMARK(BM_StreamJointFileToSimulator)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
