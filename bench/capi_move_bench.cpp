// The C++ side of the Python move comparison: a blocking zero-length joint move
// through the rs_* interface, against the simulator whose port is in
// VV7_SIM_PORT (bench/python_bench.py starts it and runs the Python side
// against the same simulator), or against an in-process one when unset.
//
// Counters: median_us / p99_us are per-move latencies.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "BenchSupport.h"
#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "verivovarov7/verivovarov7.h"

namespace {

using bench_support::Clock;
using bench_support::microsecondsSince;
using bench_support::reportLatencies;

// The arm's start pose in the Python comparison as well.
double kHome[6] = {0.0, -0.2, 1.2, 0.3, 1.5, 0.0};

void BM_CApiBlockingZeroLengthJointMove(benchmark::State& state) {
    std::unique_ptr<robot_sim::RobotSimulator> sim;
    std::unique_ptr<robot_sim::SimArmMotion> motion;
    int port = 0;
    if (const char* text = std::getenv("VV7_SIM_PORT")) {
        port = std::atoi(text);
    } else {
        sim = std::make_unique<robot_sim::RobotSimulator>(robot_sim::SimOptions{});
        motion = std::make_unique<robot_sim::SimArmMotion>(*sim, robot_sim::SimMotionOptions{});
        sim->updateState([](robot_sim::SimRobotState& s) { s.arm.startUp(); });  // a started arm moves
        sim->start();
        port = sim->port();
    }
    RSHD handle = 0;
    if (rs_create_context(&handle) != 0 || rs_login(handle, "127.0.0.1", port) != 0 ||
        rs_move_joint(handle, kHome, true) != 0) {
        state.SkipWithError("no simulator session");
        return;
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = Clock::now();
        if (rs_move_joint(handle, kHome, true) != 0) {
            state.SkipWithError("move failed");
            break;
        }
        samples.push_back(microsecondsSince(start));
    }
    reportLatencies(state, samples);
    rs_logout(handle);
    rs_destory_context(handle);
    motion.reset();
}
BENCHMARK(BM_CApiBlockingZeroLengthJointMove)->Iterations(2000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
