// Client-side CPU cost of idle robots: 32 contexts logged in to one simulator
// process (robot-sim), each with joint-status pushes on at 100 Hz and nothing
// else to do. Reports this process's CPU time over the measuring window as a
// share of one core (target: at most 5 %).
//
//   capi_push_cpu [--robot-sim PATH] [--seconds N] [--idle]
// --idle: the contexts stay logged in with no push switched on.
// Benchmark-runner flags (--benchmark_*) are ignored.

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "verivovarov7/verivovarov7.h"

extern char** environ;

namespace {

constexpr double kPushRateHz = 100.0;

std::atomic<long> g_pushes{0};

void countJointStatus(const movri_robot_namespace::JointStatus*, int, void*) {
    g_pushes.fetch_add(1, std::memory_order_relaxed);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string defaultSimulatorPath() {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string("./x");
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/../sim/robot-sim";
}

// The simulator process, started with its push rate; stopped on destruction.
class SimulatorProcess {
public:
    bool start(const std::string& path) {
        int out[2];
        if (pipe(out) != 0) {
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string rate = std::to_string(kPushRateHz);
        std::vector<char*> argv = {const_cast<char*>(path.c_str()), const_cast<char*>("--port"),
                                   const_cast<char*>("0"), const_cast<char*>("--push-rate"),
                                   const_cast<char*>(rate.c_str()), nullptr};
        const int spawned = posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            m_pid = -1;
            return false;
        }
        FILE* stream = fdopen(out[0], "r");
        char line[256] = {};
        const bool ready = stream != nullptr && fgets(line, sizeof(line), stream) != nullptr &&
                           std::sscanf(line, "listening 127.0.0.1:%d", &m_port) == 1;
        if (stream != nullptr) {
            fclose(stream);
        }
        return ready;
    }
    int port() const { return m_port; }
    ~SimulatorProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

}  // namespace

int main(int argc, char** argv) {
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
    if (!sim.start(simulator)) {
        std::fprintf(stderr, "cannot start the simulator at %s\n", simulator.c_str());
        return 1;
    }
    std::vector<RSHD> handles;
    for (int i = 0; i < RS_MAX_CONTEXTS; ++i) {
        RSHD handle = 0;
        if (rs_create_context(&handle) != 0 || rs_login(handle, "127.0.0.1", sim.port()) != 0 ||
            (!idle && rs_setcallback_realtime_joint_status(handle, countJointStatus, nullptr) != 0)) {
            std::fprintf(stderr, "context %d could not log in\n", i);
            rs_uninitialize();
            return 1;
        }
        handles.push_back(handle);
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
