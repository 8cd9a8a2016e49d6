// Forward and inverse kinematics per call, with a check that the measured
// calls allocate nothing (operator new is counted while a benchmark runs).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

namespace {

using movri_robot_namespace::wayPoint_S;

struct Sample {
    double joints[6];
    wayPoint_S pose;
};

// Random joint vectors within +-3 rad and their forward poses: reachable targets.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = [] {
        std::mt19937_64 generator(2024);
        std::uniform_real_distribution<double> angle(-3.0, 3.0);
        std::vector<Sample> out(1024);
        for (Sample& s : out) {
            for (double& q : s.joints) q = angle(generator);
            RobotUtilService::robotFk(s.joints, 6, s.pose);
        }
        return out;
    }();
    return all;
}

void BM_RobotFk(benchmark::State& state) {
    const auto& data = samples();
    size_t i = 0;
    wayPoint_S out;
    const long before = bench_support::allocationsSoFar();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RobotUtilService::robotFk(data[i].joints, 6, out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) % data.size();
    }
    bench_support::reportAllocations(state, before);
}
BENCHMARK(BM_RobotFk);

// Nearest solution, filter included, with the generating joints as reference.
void BM_RobotIkNearest(benchmark::State& state) {
    const auto& data = samples();
    size_t i = 0;
    wayPoint_S out;
    long failures = 0;
    const long before = bench_support::allocationsSoFar();
    for (auto _ : state) {
        const Sample& s = data[i];
        failures += RobotUtilService::robotIk(s.joints, s.pose.cartPos, s.pose.orientation, out) != 0;
        benchmark::DoNotOptimize(out);
        i = (i + 1) % data.size();
    }
    bench_support::reportAllocations(state, before);
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_RobotIkNearest);

// The same poses with a fixed reference far from most of them.
void BM_RobotIkNearestZeroReference(benchmark::State& state) {
    const auto& data = samples();
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    size_t i = 0;
    wayPoint_S out;
    const long before = bench_support::allocationsSoFar();
    for (auto _ : state) {
        const Sample& s = data[i];
        benchmark::DoNotOptimize(RobotUtilService::robotIk(zero, s.pose.cartPos, s.pose.orientation, out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) % data.size();
    }
    bench_support::reportAllocations(state, before);
}
BENCHMARK(BM_RobotIkNearestZeroReference);

}  // namespace

BENCHMARK_MAIN();
