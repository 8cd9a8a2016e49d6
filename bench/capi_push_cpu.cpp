// Client-side CPU cost of idle robots: 32 contexts logged in to one simulator
// process (robot-sim), each with joint-status pushes on at 100 Hz and nothing
// else to do. Reports this process's CPU time over the measuring window as a
// share of one core (target: at most 2 % for 32 contexts at 100 Hz).
//
//   capi_push_cpu [--robot-sim PATH] [--seconds N] [--idle] [--contexts N] [--rate HZ]
// --idle: the contexts stay logged in with no push switched on.
// --contexts, --rate: fewer robots or a lower push rate (32 and 100 by
// default), for runs under a slow tool such as callgrind, which must keep up
// with the pushes to measure what a push costs.
// Benchmark-runner flags (--benchmark_*) are ignored.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "PushHarness.h"
#include "verivovarov7/verivovarov7.h"

namespace {

std::atomic<long> g_pushes{0};

void countJointStatus(const movri_robot_namespace::JointStatus*, int, void*) {
    g_pushes.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace push_harness;
    std::string simulator = defaultSimulatorPath();
    double seconds = 10.0;
    bool idle = false;
    int contexts = RS_MAX_CONTEXTS;
    double pushRateHz = 100.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--robot-sim" && i + 1 < argc) {
            simulator = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--idle") {
            idle = true;
        } else if (arg == "--contexts" && i + 1 < argc) {
            contexts = std::atoi(argv[++i]);
        } else if (arg == "--rate" && i + 1 < argc) {
            pushRateHz = std::atof(argv[++i]);
        }
    }

    SimulatorProcess sim;
    if (contexts < 1 || contexts > RS_MAX_CONTEXTS || !(pushRateHz > 0)) {
        std::fprintf(stderr, "--contexts takes 1 to %d, --rate a positive rate\n", RS_MAX_CONTEXTS);
        return 1;
    }
    if (!sim.start(simulator, pushRateHz)) {
        std::fprintf(stderr, "cannot start the simulator at %s\n", simulator.c_str());
        return 1;
    }
    const std::vector<RSHD> handles = logInEveryContext(sim.port(), idle ? nullptr : countJointStatus, contexts);
    if (handles.empty()) {
        rs_uninitialize();
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // let the pushes (or the quiet) settle in

    const long pushesBefore = g_pushes.load();
    const double cpuBefore = cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const long pushes = g_pushes.load() - pushesBefore;

    rs_uninitialize();
    const double share = 100.0 * cpu / wall;
    std::printf("contexts %zu, joint-status pushes %ld (%.1f per context per second)\n", handles.size(), pushes,
                pushes / wall / static_cast<double>(handles.size()));
    std::printf("client CPU %.3f s over %.2f s = %.2f %% of one core\n", cpu, wall, share);
    return 0;
}
