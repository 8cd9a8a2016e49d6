// Forward and inverse kinematics per call, with a check that the measured
// calls allocate nothing (operator new is counted while a benchmark runs).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "kinematics/RobotUtilService.h"

namespace {
std::atomic<long> g_allocations{0};

void* countedAllocate(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(std::size_t size) { return countedAllocate(size); }
void* operator new[](std::size_t size) { return countedAllocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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

// Fails the benchmark when the timed loop allocated.
void reportAllocations(benchmark::State& state, long before) {
    const long allocated = g_allocations.load() - before;
    state.counters["allocations"] = static_cast<double>(allocated);
    if (allocated != 0) state.SkipWithError("heap allocation inside the measured calls");
}

void BM_RobotFk(benchmark::State& state) {
    const auto& data = samples();
    size_t i = 0;
    wayPoint_S out;
    const long before = g_allocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RobotUtilService::robotFk(data[i].joints, 6, out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) % data.size();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_RobotFk);

// Nearest solution, filter included, with the generating joints as reference.
void BM_RobotIkNearest(benchmark::State& state) {
    const auto& data = samples();
    size_t i = 0;
    wayPoint_S out;
    long failures = 0;
    const long before = g_allocations.load();
    for (auto _ : state) {
        const Sample& s = data[i];
        failures += RobotUtilService::robotIk(s.joints, s.pose.cartPos, s.pose.orientation, out) != 0;
        benchmark::DoNotOptimize(out);
        i = (i + 1) % data.size();
    }
    reportAllocations(state, before);
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_RobotIkNearest);

// The same poses with a fixed reference far from most of them.
void BM_RobotIkNearestZeroReference(benchmark::State& state) {
    const auto& data = samples();
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    size_t i = 0;
    wayPoint_S out;
    const long before = g_allocations.load();
    for (auto _ : state) {
        const Sample& s = data[i];
        benchmark::DoNotOptimize(RobotUtilService::robotIk(zero, s.pose.cartPos, s.pose.orientation, out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) % data.size();
    }
    reportAllocations(state, before);
}
BENCHMARK(BM_RobotIkNearestZeroReference);

}  // namespace

BENCHMARK_MAIN();
