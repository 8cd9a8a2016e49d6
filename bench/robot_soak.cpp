// Soak: many robot cores in one process, each against its own in-process
// simulator, for a set time. Every core has its pushes on and runs blocking
// moves, I/O writes and reads and status queries in a loop; a few have their
// connection closed by the controller now and then and log in again.
//
//     robot_soak [--seconds 60] [--robots 32] [--disrupted 4] [--disconnect-every 10]
//
// Reports requests sent and answered, lost responses (no answer within the
// response time-out: must be 0), resident memory at start and end, threads and
// file descriptors before login and after logout, and CPU time. Not part of the
// test suite; exits 1 when a response was lost or the process did not return
// to its starting threads and descriptors.

#include <dirent.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "core/RobotControlServices.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"

using namespace verivovarov7::detail;

namespace {

using namespace movri_robot_namespace;
using Clock = std::chrono::steady_clock;

struct Options {
    int seconds = 60;
    int robots = 32;
    int disrupted = 4;          // the first N robots lose their connection now and then
    int disconnectEverySeconds = 10;
};

constexpr const char* kUsage =
    "usage: robot_soak [--seconds 60] [--robots 32] [--disrupted 4] [--disconnect-every 10]\n";

Options parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--help" || name == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) {
            // An option without its value is a mistake, not a request for the defaults.
            std::fprintf(stderr, "option %s needs a value\n%s", argv[i], kUsage);
            std::exit(2);
        }
        const int value = std::atoi(argv[i + 1]);
        if (name == "--seconds") {
            options.seconds = value;
        } else if (name == "--robots") {
            options.robots = value;
        } else if (name == "--disrupted") {
            options.disrupted = value;
        } else if (name == "--disconnect-every") {
            options.disconnectEverySeconds = value;
        } else {
            std::fprintf(stderr, "unknown option %s\n%s", argv[i], kUsage);
            std::exit(2);
        }
    }
    return options;
}

// A numeric field of /proc/self/status ("VmRSS:" in KiB, "Threads:"), or -1.
long statusField(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size(), name) == 0) {
            return std::atol(line.c_str() + name.size());
        }
    }
    return -1;
}

long residentKiB() { return statusField("VmRSS:"); }

// What the program holds from malloc, in small blocks and in large blocks
// mapped on their own (receive buffers, whose untouched pages are not
// resident). Unlike resident memory it leaves out what the allocator keeps
// free for later, so a leak shows here first.
struct HeapInUse {
    double smallMB = 0;
    double largeMB = 0;
};
HeapInUse heapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    constexpr double kMB = 1024.0 * 1024.0;
    return {static_cast<double>(info.uordblks) / kMB, static_cast<double>(info.hblkhd) / kMB};
}
int threadCount() { return static_cast<int>(statusField("Threads:")); }

int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(dir);
    }
    return count - 1;  // the directory stream itself
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Counters {
    std::atomic<uint64_t> sent{0};
    std::atomic<uint64_t> answered{0};   // a reply came, whatever it said
    std::atomic<uint64_t> lost{0};       // no reply within the response time-out
    std::atomic<uint64_t> cut{0};        // ended by a lost connection (10004, 10008)
    std::atomic<uint64_t> moves{0};      // blocking moves that arrived
    std::atomic<uint64_t> pushes{0};
    std::atomic<uint64_t> events{0};
    std::atomic<uint64_t> relogins{0};
    std::atomic<uint64_t> failedLogins{0};
};

void countPush(void* counters) { static_cast<Counters*>(counters)->pushes.fetch_add(1, std::memory_order_relaxed); }

class SoakRobot {
public:
    SoakRobot(int index, Counters& counters)
        : m_index(index),
          m_counters(counters),
          m_sim(robot_sim::SimOptions{0, -1, 0, 100.0, false}),
          m_motion(m_sim, robot_sim::SimMotionOptions{50.0, std::chrono::milliseconds(4)}) {
        m_sim.updateState([](robot_sim::SimRobotState& s) { s.arm.startUp(); });  // a started arm moves
        m_sim.start();
        m_core.robotServiceRegisterRealTimeJointStatusCallbackService(
            [](const JointStatus*, int, void* c) { countPush(c); }, &m_counters);
        m_core.robotServiceRegisterRealTimeRoadPointCallbackService([](const movri_robot_namespace::wayPoint_S*, void* c) { countPush(c); },
                                                                    &m_counters);
        m_core.robotServiceRegisterRealTimeEndSpeedCallbackService([](double, void* c) { countPush(c); }, &m_counters);
        m_core.robotServiceRegisterRobotEventInfoCallbackService(
            [](const RobotEventInfo*, void* c) { static_cast<Counters*>(c)->events.fetch_add(1); }, &m_counters);
    }

    bool login() {
        RobotType type{};
        RobotDhPara dh{};
        if (m_core.loginService("127.0.0.1", m_sim.port(), "soak", "soak", type, dh) != RcSuccess) {
            m_counters.failedLogins.fetch_add(1);
            return false;
        }
        m_core.setRealTimeJointStatusPush(true);
        m_core.setRealTimeJointAnglePush(true);
        m_core.setRealTimeEndSpeedPush(true);
        return true;
    }
    void logout() { m_core.logoutService(); }
    void closeFromController() { m_sim.closeClients(); }

    void start(Clock::time_point until) {
        m_worker = std::thread([this, until] { run(until); });
    }
    void join() {
        if (m_worker.joinable()) m_worker.join();
    }

private:
    void count(int result) {
        m_counters.sent.fetch_add(1, std::memory_order_relaxed);
        if (result == RcRequestTimeout) {
            m_counters.lost.fetch_add(1);
            std::fprintf(stderr, "robot %d: a response was lost\n", m_index);
        } else if (result == RcSocketDisconnected || result == RcSendRequestFailed) {
            m_counters.cut.fetch_add(1, std::memory_order_relaxed);
        } else {
            m_counters.answered.fetch_add(1, std::memory_order_relaxed);
        }
    }

    void run(Clock::time_point until) {
        double home[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};
        for (uint64_t round = 0; Clock::now() < until; ++round) {
            if (round % 100 == 0) {
                m_sim.clearRequests();  // the simulator records every request; only the library is measured
            }
            if (!m_core.getCurrentConnectStatus()) {
                m_core.logoutService();
                if (login()) {
                    m_counters.relogins.fetch_add(1);
                } else {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                continue;
            }
            double joints[6];
            for (int j = 0; j < 6; ++j) {
                joints[j] = home[j] + ((round % 2) ? 0.04 : -0.04);
            }
            movri_robot_namespace::wayPoint_S target{};
            if (RobotUtilService::robotFk(joints, 6, target) == RcSuccess) {
                const int moved = m_moves.robotJointMove(target, true);
                count(moved);
                if (moved == RcSuccess) m_counters.moves.fetch_add(1, std::memory_order_relaxed);
            }
            const int addr = static_cast<int>(round % 8);
            count(m_core.setInterfaceBoardDOStatusService(addr, static_cast<IO_STATUS>(round % 2)));
            IO_STATUS level{};
            count(m_core.getInterfaceBoardDOStatusService(addr, level));
            RobotState state{};
            count(m_core.getRobotCurrentStateService(state));
            JointStatus status[6] = {};
            count(m_core.getRobotJointStatus(status, 6));
        }
    }

    int m_index;
    Counters& m_counters;
    robot_sim::RobotSimulator m_sim;
    robot_sim::SimArmMotion m_motion;
    RobotControlServices m_core;
    RobotMoveService m_moves{&m_core};
    std::thread m_worker;
};

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    RobotMoveService::initMoveProfile();
    Counters counters;
    std::vector<std::unique_ptr<SoakRobot>> robots;
    for (int i = 0; i < options.robots; ++i) {
        robots.push_back(std::make_unique<SoakRobot>(i, counters));
    }
    const int threadsBefore = threadCount();
    const int fdsBefore = openDescriptors();
    for (auto& robot : robots) {
        if (!robot->login()) {
            std::fprintf(stderr, "login failed\n");
            return 1;
        }
    }
    // Warm up before the first memory reading: buffers, caches, the first pushes.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long rssStart = residentKiB();
    const double cpuStart = cpuSeconds();
    const auto started = Clock::now();
    const auto until = started + std::chrono::seconds(options.seconds);
    for (auto& robot : robots) {
        robot->start(until);
    }
    auto nextDisconnect = started + std::chrono::seconds(options.disconnectEverySeconds);
    // The workers' stacks and buffers come after the start reading, so memory is
    // judged from a reading once the load has settled: a quarter of the run, at most a minute.
    const auto settleAt = started + std::min<Clock::duration>(std::chrono::seconds(options.seconds) / 4,
                                                              std::chrono::seconds(60));
    long rssSettled = -1;
    HeapInUse heapSettled;
    uint64_t disconnects = 0;
    while (Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (rssSettled < 0 && Clock::now() >= settleAt) {
            rssSettled = residentKiB();
            heapSettled = heapInUse();
        }
        if (options.disconnectEverySeconds > 0 && Clock::now() >= nextDisconnect) {
            for (int i = 0; i < options.disrupted && i < options.robots; ++i) {
                robots[static_cast<size_t>(i)]->closeFromController();
                ++disconnects;
            }
            nextDisconnect += std::chrono::seconds(options.disconnectEverySeconds);
        }
    }
    for (auto& robot : robots) {
        robot->join();
    }
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = cpuSeconds() - cpuStart;
    const long rssEnd = residentKiB();
    const HeapInUse heapEnd = heapInUse();
    for (auto& robot : robots) {
        robot->logout();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the simulators see the closes
    const int threadsAfter = threadCount();
    const int fdsAfter = openDescriptors();

    std::printf("robots                 %d (%d disconnected by the controller every %d s)\n", options.robots,
                options.disrupted, options.disconnectEverySeconds);
    std::printf("duration               %.1f s\n", wall);
    std::printf("requests sent          %llu\n", static_cast<unsigned long long>(counters.sent.load()));
    std::printf("requests answered      %llu\n", static_cast<unsigned long long>(counters.answered.load()));
    std::printf("ended by a disconnect  %llu\n", static_cast<unsigned long long>(counters.cut.load()));
    std::printf("lost responses         %llu\n", static_cast<unsigned long long>(counters.lost.load()));
    std::printf("blocking moves arrived %llu\n", static_cast<unsigned long long>(counters.moves.load()));
    std::printf("pushes received        %llu (%.0f per robot per second)\n",
                static_cast<unsigned long long>(counters.pushes.load()),
                counters.pushes.load() / wall / options.robots);
    std::printf("robot events received  %llu\n", static_cast<unsigned long long>(counters.events.load()));
    std::printf("disconnects / relogins %llu / %llu (failed logins %llu)\n", static_cast<unsigned long long>(disconnects),
                static_cast<unsigned long long>(counters.relogins.load()),
                static_cast<unsigned long long>(counters.failedLogins.load()));
    std::printf("resident memory        %.1f MB at start, %.1f MB once settled (%.0f s in), %.1f MB at end\n",
                rssStart / 1024.0, rssSettled / 1024.0,
                std::chrono::duration<double>(settleAt - started).count(), rssEnd / 1024.0);
    std::printf("heap in use            %.2f MB once settled, %.2f MB at end (small blocks); %.1f and %.1f MB (large)\n",
                heapSettled.smallMB, heapEnd.smallMB, heapSettled.largeMB, heapEnd.largeMB);
    std::printf("threads                %d before login, %d after logout\n", threadsBefore, threadsAfter);
    std::printf("file descriptors       %d before login, %d after logout\n", fdsBefore, fdsAfter);
    std::printf("CPU                    %.1f s (%.0f%% of one core)\n", cpu, 100.0 * cpu / wall);
    const bool ok = counters.lost.load() == 0 && threadsAfter == threadsBefore && fdsAfter == fdsBefore;
    return ok ? 0 : 1;
}
