// What session recording costs the client: 32 contexts logged in to one
// simulator process (robot-sim), each with joint-status pushes on at 100 Hz,
// measured in alternating windows with recording off and on (every context
// recording to a file of its own in a temporary directory), in the same run.
// Reports this process's CPU time per window as a share of one core, the extra
// share recording takes, and the bytes and frames recorded per second per robot.
//
//   session_record_cpu [--robot-sim PATH] [--seconds N] [--rounds R] [--dir DIR]
// Benchmark-runner flags (--benchmark_*) are ignored.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "PushHarness.h"
#include "verivovarov7/verivovarov7.h"

namespace {

constexpr double kPushRateHz = 100.0;

void ignoreJointStatus(const movri_robot_namespace::JointStatus*, int, void*) {}

struct Window {
    double cpu = 0;   // s
    double wall = 0;  // s
    unsigned long long bytes = 0;
    unsigned long long frames = 0;
    unsigned long long dropped = 0;
};

RS_SESSION_RECORD_STATS totals(const std::vector<RSHD>& handles) {
    RS_SESSION_RECORD_STATS sum{};
    for (RSHD handle : handles) {
        RS_SESSION_RECORD_STATS stats{};
        rs_session_record_get_stats(handle, &stats);
        sum.bytes += stats.bytes;
        sum.frames += stats.frames;
        sum.dropped += stats.dropped;
    }
    return sum;
}

// One window of `seconds`; the counters are read at both ends (recording windows only).
Window measure(const std::vector<RSHD>& handles, double seconds, bool recording) {
    Window window;
    const RS_SESSION_RECORD_STATS before = recording ? totals(handles) : RS_SESSION_RECORD_STATS{};
    const double cpuBefore = push_harness::cpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    window.cpu = push_harness::cpuSeconds() - cpuBefore;
    window.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    if (recording) {
        const RS_SESSION_RECORD_STATS after = totals(handles);
        window.bytes = after.bytes - before.bytes;
        window.frames = after.frames - before.frames;
        window.dropped = after.dropped - before.dropped;
    }
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace push_harness;
    std::string simulator = defaultSimulatorPath();
    double seconds = 10.0;
    int rounds = 3;
    std::string directory;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--robot-sim" && i + 1 < argc) {
            simulator = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::atoi(argv[++i]);
        } else if (arg == "--dir" && i + 1 < argc) {
            directory = argv[++i];
        }
    }
    bool ownDirectory = false;
    if (directory.empty()) {
        char pattern[] = "/tmp/vv7-record-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        directory = pattern;
        ownDirectory = true;
    }

    SimulatorProcess sim;
    if (!sim.start(simulator, kPushRateHz)) {
        std::fprintf(stderr, "cannot start the simulator at %s\n", simulator.c_str());
        return 1;
    }
    const std::vector<RSHD> handles = logInEveryContext(sim.port(), ignoreJointStatus);
    if (handles.empty()) {
        rs_uninitialize();
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // let the pushes settle in

    Window off;
    Window on;
    for (int round = 0; round < rounds; ++round) {
        const Window quiet = measure(handles, seconds, false);
        off.cpu += quiet.cpu;
        off.wall += quiet.wall;
        for (size_t i = 0; i < handles.size(); ++i) {
            const std::string path = directory + "/robot" + std::to_string(i) + ".vv7rec";
            if (rs_session_record_start(handles[i], path.c_str(), 0, 0) != 0) {
                std::fprintf(stderr, "cannot record to %s\n", path.c_str());
                rs_uninitialize();
                return 1;
            }
        }
        const Window recorded = measure(handles, seconds, true);
        on.cpu += recorded.cpu;
        on.wall += recorded.wall;
        on.bytes += recorded.bytes;
        on.frames += recorded.frames;
        on.dropped += recorded.dropped;
        for (RSHD handle : handles) rs_session_record_stop(handle);
        std::printf("round %d: off %.2f %%, on %.2f %% of one core\n", round + 1, 100.0 * quiet.cpu / quiet.wall,
                    100.0 * recorded.cpu / recorded.wall);
    }
    rs_uninitialize();
    if (ownDirectory) {
        const std::string remove = "rm -rf '" + directory + "'";
        if (std::system(remove.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", directory.c_str());
    }

    const double robots = static_cast<double>(handles.size());
    const double offShare = 100.0 * off.cpu / off.wall;
    const double onShare = 100.0 * on.cpu / on.wall;
    std::printf("contexts %zu, joint-status pushes at %.0f Hz each, %d rounds of %.0f s off and on\n",
                handles.size(), kPushRateHz, rounds, seconds);
    std::printf("client CPU recording off %.2f %%, on %.2f %% of one core: recording adds %.2f %% "
                "(%.3f %% per robot)\n", offShare, onShare, onShare - offShare, (onShare - offShare) / robots);
    std::printf("recorded per robot: %.0f bytes/s, %.1f frames/s; dropped %llu\n", on.bytes / on.wall / robots,
                on.frames / on.wall / robots, on.dropped);
    return 0;
}
