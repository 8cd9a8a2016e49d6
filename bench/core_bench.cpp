// Speed of the control core, each figure beside its reference in the same run:
//  - RawPingPong: a 20-byte request and a 30-byte reply between two threads over
//    loopback TCP, no library involved;
//  - Heartbeat: one heartbeat (code 115) through the check-send-result mode
//    against the simulator;
//  - IdleCores: process CPU time of 32 logged-in, idle cores (simulator in its
//    own process, so only the library is counted);
//  - JointStatusPushes: joint-status pushes decoded and dispatched to a callback
//    per second, fed by a raw loopback writer.
// Latencies are reported as median_us and p99_us counters over all iterations.

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "core/RobotControlServices.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "net/RobotSimulator.h"

using namespace verivovarov7::detail;

// Passed to posix_spawn so the simulator child starts with this process's environment.
extern char** environ;

namespace {

using bench_support::Clock;
using bench_support::listenLoopback;
using bench_support::microsecondsSince;
using bench_support::reportLatencies;
using bench_support::writeAll;
using Mate = CommunicationMateType;

// Writes `value` as four bytes, least significant first: 0x01020304 becomes 04 03 02 01.
std::string int32Bytes(int32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) {
        out[static_cast<size_t>(i)] = static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
    }
    return out;
}

// Wraps `payload` in a frame: a fixed four-byte head, a length field of payload size plus 12, the
// code, the payload, four zero bytes and a fixed four-byte tail; an empty payload gives
// 4+4+4+0+4+4 = 20 bytes with length 12, the request size HeartbeatBarePeer's peer reads.
std::string frame(int32_t code, const std::string& payload) {
    return std::string("\xEE\xCC\xFF\xFF", 4) + int32Bytes(static_cast<int32_t>(payload.size()) + 12) +
           int32Bytes(code) + payload + std::string(4, '\0') + std::string("\xFF\xFF\xFF\xFF", 4);
}

// CPU time of all threads of this process, so the library's own threads count, not just the
// benchmark thread.
double processCpuSeconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// ---- Raw loopback ping-pong (the reference) ----

void RawPingPong(benchmark::State& state) { bench_support::measureRawPingPong(state); }
// A fixed 20000 round trips, timed on the wall clock since most of each is spent waiting on the
// socket.
BENCHMARK(RawPingPong)->Iterations(20000)->UseRealTime();

// ---- Heartbeat through the request engine ----

struct LoggedInCore {
    std::unique_ptr<RobotControlServices> core = std::make_unique<RobotControlServices>();
    bool login(int port) {
        movri_robot_namespace::RobotType type{};
        movri_robot_namespace::RobotDhPara dh{};
        return core->loginService("127.0.0.1", port, "user", "password", type, dh) == 0;
    }
};

void Heartbeat(benchmark::State& state) {
    robot_sim::RobotSimulator sim;
    if (!sim.start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    LoggedInCore robot;
    if (!robot.login(sim.port())) {
        state.SkipWithError("login failed");
        return;
    }
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        // Any nonzero result ends the loop with an error, so the latency samples hold only
        // successful heartbeats.
        if (robot.core->requestServiceOnlyCheckSendResultMode(Mate::CommunicationType_communicationHeart) != 0) {
            state.SkipWithError("heartbeat failed");
            break;
        }
        samples.push_back(microsecondsSince(start));
    }
    reportLatencies(state, samples);
    robot.core->logoutService();
}
BENCHMARK(Heartbeat)->Iterations(20000)->UseRealTime();

// The same heartbeat against a bare peer that answers every frame with a
// ready-made common result: the library's own share of the round trip.
void HeartbeatBarePeer(benchmark::State& state) {
    int port = 0;
    const int listenFd = listenLoopback(port);
    movri::robot::communication::ProtoRobotCommonResponse ok;
    ok.set_errorcode(0);
    ok.set_errormsg("");
    // Serialized once: the peer sends these same bytes back for every 20-byte request it reads.
    const std::string reply = frame(Mate::CommunicationType_communicationHeart, ok.SerializeAsString());
    // A heartbeat frame has no payload: 20 bytes.
    std::thread peer(bench_support::answerEachRequest, listenFd, size_t{20}, std::cref(reply));
    RobotControlServices core;
    core.setServerIP("127.0.0.1");
    core.setServerPort(port);
    if (core.connectRobotServer() != 0) {
        state.SkipWithError("connect failed");
    }
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto start = Clock::now();
        if (core.heartbeatService() != 0) {
            state.SkipWithError("heartbeat failed");
            break;
        }
        samples.push_back(microsecondsSince(start));
    }
    reportLatencies(state, samples);
    core.disconnectRobotServer();
    ::shutdown(listenFd, SHUT_RDWR);  // ends the peer if the connect never reached it
    // Joined before `reply` goes out of scope, since the peer thread reads it by reference; the
    // peer returns once the disconnect closes its connection or, after the shutdown, its accept
    // fails.
    peer.join();
    ::close(listenFd);
}
BENCHMARK(HeartbeatBarePeer)->Iterations(20000)->UseRealTime();

// ---- 32 idle, logged-in cores ----

// The simulator as its own process, so that the process CPU time measured here
// is the library's alone.
class SimulatorProcess {
public:
    // Starts the simulator with port 0 and its standard output on a pipe, then reads the first
    // line to learn the port; on any failure m_port stays 0, which IdleCores treats as not
    // started.
    SimulatorProcess() {
        const std::string program = ROBOT_SIM_EXECUTABLE;
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--port"), const_cast<char*>("0"),
                        nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // First line: "listening 127.0.0.1:<port>".
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        // Reads one byte at a time until the newline, giving up when no byte arrives within 5
        // seconds or the spawn failed.
        while (m_pid > 0 && ::poll(&p, 1, 5000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') {
            line += c;
        }
        ::close(out[0]);
        const size_t colon = line.rfind(':');
        if (colon != std::string::npos) {
            m_port = std::atoi(line.c_str() + colon + 1);
        }
    }
    ~SimulatorProcess() {
        // Only a started child is signalled; waitpid reaps it so no zombie is left.
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

void IdleCores(benchmark::State& state) {
    SimulatorProcess sim;
    if (sim.port() <= 0) {
        state.SkipWithError("robot-sim did not start");
        return;
    }
    // Each of the 32 cores logs in separately to the same simulator; one failed login skips the
    // whole benchmark.
    std::vector<LoggedInCore> robots(32);
    for (auto& robot : robots) {
        if (!robot.login(sim.port())) {
            state.SkipWithError("login failed");
            return;
        }
    }
    double cpuShare = 0.0;
    for (auto _ : state) {
        const double cpuStart = processCpuSeconds();
        const auto wallStart = Clock::now();
        // One 3-second window per iteration; the cores have no requests to make, so the CPU spent
        // is their idle cost.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
        // CPU seconds per wall second: 0.06 s over 3 s gives 0.02, reported as 2 %.
        cpuShare = (processCpuSeconds() - cpuStart) / wall;
    }
    state.counters["cpu_percent_of_one_core"] = cpuShare * 100.0;
    for (auto& robot : robots) {
        robot.core->logoutService();
    }
}
BENCHMARK(IdleCores)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ---- Receive path: joint-status pushes ----

std::string jointStatusPushFrame() {
    // Six joints with joint i's current at 100 + i, so joint 5 carries 105, the value
    // countJointStatus checks.
    movri::robot::common::ProtoRobotAllJointStatusResponse push;
    push.set_jointcount(6);
    for (int j = 0; j < 6; ++j) {
        auto* joint = push.add_jointstatus();
        joint->set_jointcurrenti(100 + j);
        joint->set_jointspeedmoto(2000 + j);
        joint->set_jointposj(0.1f * static_cast<float>(j));
        joint->set_jointcurvol(48.0f);
        joint->set_jointcurtemp(35.5f);
        joint->set_jointtagcurrenti(101 + j);
        joint->set_jointtagspeedmoto(1999.5f);
        joint->set_jointtagposj(0.1f * static_cast<float>(j));
        joint->set_jointerrornum(0);
    }
    return frame(Mate::CommunicationType_RealTimeJointStatus, push.SerializeAsString());
}

std::atomic<int64_t> g_jointStatusPushes{0};

void countJointStatus(const movri_robot_namespace::JointStatus* status, int count, void*) {
    // Counts only a push decoded with all six joints and the expected last current, so a garbled
    // or partial decode is not counted.
    if (count == 6 && status[5].jointCurrentI == 105) {
        g_jointStatusPushes.fetch_add(1, std::memory_order_relaxed);
    }
}

void JointStatusPushes(benchmark::State& state) {
    const int64_t pushesPerIteration = state.range(0);
    int port = 0;
    const int listenFd = listenLoopback(port);
    RobotControlServices core;
    // Registered before connecting, so the callback is in place before the first frame can arrive.
    core.robotServiceRegisterRealTimeJointStatusCallbackService(&countJointStatus, nullptr);
    core.setServerIP("127.0.0.1");
    core.setServerPort(port);
    // The connect runs on another thread while this one accepts, and `peer` becomes the server end
    // that writes the pushes.
    std::thread connector([&core] { core.connectRobotServer(); });
    const int peer = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    connector.join();

    // Batches of frames written in one call, as a controller flushing its pushes would.
    const std::string one = jointStatusPushFrame();
    const int kBatch = 256;
    std::string batch;
    for (int i = 0; i < kBatch; ++i) {
        batch += one;
    }
    double seconds = 0.0;
    int64_t delivered = 0;
    for (auto _ : state) {
        // Reset each iteration, so the wait below sees only this iteration's pushes.
        g_jointStatusPushes.store(0);
        const auto start = Clock::now();
        for (int64_t sent = 0; sent < pushesPerIteration; sent += kBatch) {
            writeAll(peer, batch.data(), batch.size());
        }
        // Whole batches are written: 200000 pushes round up to 782 batches of 256, that is 200192
        // pushes, and the wait is for that many.
        const int64_t expected = (pushesPerIteration + kBatch - 1) / kBatch * kBatch;
        // Polls every 200 microseconds; after 30 seconds without all pushes the benchmark fails
        // rather than hanging.
        while (g_jointStatusPushes.load(std::memory_order_relaxed) < expected) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (Clock::now() - start > std::chrono::seconds(30)) {
                state.SkipWithError("pushes lost");
                break;
            }
        }
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += elapsed;
        delivered += g_jointStatusPushes.load();
        // Manual time: the iteration lasts from the first write until the last push reached the
        // callback.
        state.SetIterationTime(elapsed);
    }
    // Total over all iterations: 3 × 200192 pushes in 1.5 s gives about 400000 per second.
    state.counters["pushes_per_second"] = static_cast<double>(delivered) / seconds;
    core.disconnectRobotServer();
    ::close(peer);
    ::close(listenFd);
}
// Three iterations of 200000 pushes each, timed by SetIterationTime.
BENCHMARK(JointStatusPushes)->Arg(200000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
