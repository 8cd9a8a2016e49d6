// Client-side CPU cost of idle robots: 32 contexts logged in to one simulator
// process (robot-sim), each with joint-status pushes on at 100 Hz and nothing
// else to do. Reports this process's CPU time over the measuring window as a
// share of one core (target: at most 5 %).
//
//   capi_push_cpu [--robot-sim PATH] [--seconds N] [--idle]
// --idle: the contexts stay logged in with no push switched on.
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

constexpr double kPushRateHz = 100.0;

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
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--robot-sim" && i + 1 < argc) {
            simulator = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--idle") {
            idle = true;
        }
    }

    SimulatorProcess sim;
    if (!sim.start(simulator, kPushRateHz)) {
        std::fprintf(stderr, "cannot start the simulator at %s\n", simulator.c_str());
        return 1;
    }
    const std::vector<RSHD> handles = logInEveryContext(sim.port(), idle ? nullptr : countJointStatus);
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
    std::printf("client CPU %.3f s over %.2f s = %.2f %% of one core (target <= 5 %%)\n", cpu, wall, share);
    return 0;
}
