// Cost of the facade's forwarding: forward kinematics through
// ServiceInterface::robotServiceRobotFk against RobotUtilService::robotFk on
// the same joint vectors in the same run, with a check that neither allocates
// (operator new is counted while a benchmark runs).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "AllocationCounter.h"
#include "facade/ServiceInterfaceInternal.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

namespace {

using movri_robot_namespace::wayPoint_S;

struct JointVector {
    double q[6];
};

// Random joint vectors within +-3 rad.
const std::vector<JointVector>& jointVectors() {
    static const std::vector<JointVector> all = [] {
        std::mt19937_64 generator(2024);
        std::uniform_real_distribution<double> angle(-3.0, 3.0);
        std::vector<JointVector> out(1024);
        for (JointVector& v : out) {
            for (double& q : v.q) q = angle(generator);
        }
        return out;
    }();
    return all;
}

template <typename Fk>
void runFk(benchmark::State& state, Fk&& fk) {
    const auto& data = jointVectors();
    size_t i = 0;
    wayPoint_S out;
    const long before = bench_support::allocationsSoFar();
    for (auto _ : state) {
        benchmark::DoNotOptimize(fk(data[i].q, out));
        benchmark::DoNotOptimize(out);
        i = (i + 1) % data.size();
    }
    bench_support::reportAllocations(state, before);
}

void BM_UtilServiceRobotFk(benchmark::State& state) {
    runFk(state, [](const double* q, wayPoint_S& out) { return RobotUtilService::robotFk(q, 6, out); });
}

void BM_FacadeRobotFk(benchmark::State& state) {
    static ServiceInterface facade;  // created outside the counted loop; never connected
    runFk(state, [](const double* q, wayPoint_S& out) { return facade.robotServiceRobotFk(q, 6, out); });
}

// Alternated and repeated so that both sides see the same machine load.
BENCHMARK(BM_UtilServiceRobotFk)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FacadeRobotFk)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_UtilServiceRobotFk)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_FacadeRobotFk)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
