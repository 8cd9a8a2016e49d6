// Cost of preparing a move (profile assembly and request payload) and of a
// whole blocking zero-length joint move against the simulator, beside a raw
// loopback ping-pong measured in the same run.
//
// Counters: p50_us / p99_us are per-iteration latencies.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "RobotSimulator.h"
#include "SimArmMotion.h"
#include "core/RobotControlServices.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"
#include "protocol/ProtoEncodeDecode.h"

namespace {

using Clock = std::chrono::steady_clock;
using movri_robot_namespace::wayPoint_S;

const double kJoints[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};

void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

int loopbackSocket(int port, bool listening, int& boundPort) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (listening) {
        socklen_t len = sizeof(addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(fd, 1);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        boundPort = ntohs(addr.sin_port);
    } else {
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

bool readExactly(int fd, char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::recv(fd, out + done, n - done, 0);
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// The floor: a small request and answer over loopback, no library.
void BM_RawLoopbackPingPong(benchmark::State& state) {
    int port = 0;
    const int listenFd = loopbackSocket(0, true, port);
    std::thread server([listenFd] {
        const int fd = ::accept(listenFd, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        char request[20];
        char answer[60] = {0};
        while (readExactly(fd, request, sizeof(request))) {
            ::send(fd, answer, sizeof(answer), MSG_NOSIGNAL);
        }
        ::close(fd);
    });
    int unused = 0;
    const int fd = loopbackSocket(port, false, unused);
    char request[20] = {0};
    char answer[60];
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        ::send(fd, request, sizeof(request), MSG_NOSIGNAL);
        readExactly(fd, answer, sizeof(answer));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(fd);
    server.join();
    ::close(listenFd);
    reportLatencies(state, micros);
}
BENCHMARK(BM_RawLoopbackPingPong)->Iterations(20000)->UseRealTime();

// What a joint move does before anything goes on the wire: the profile from
// the shared state, the shared offset, and the RobotMove payload of one waypoint.
void BM_AssembleProfileAndBuildMoveRequest(benchmark::State& state) {
    RobotMoveService service(nullptr);
    wayPoint_S target{};
    RobotUtilService::robotFk(kJoints, 6, target);
    for (auto _ : state) {
        RobotMoveProfile profile;
        RobotMoveService::getCurrentMoveProfileRemoveOffset(MODEJ, movri_robot_namespace::NO_TRACK,
                                                            movri_robot_namespace::NO_TEACH, profile);
        RobotMoveService::modifyOffsetProfileByWaypointAndGlobalOffset(target, profile);
        ProtoBuffer payload;
        const bool built = ProtoEncodeDecode::getRequest_robotMove(payload, profile, {target});
        benchmark::DoNotOptimize(built);
        benchmark::DoNotOptimize(payload.data());
    }
}
BENCHMARK(BM_AssembleProfileAndBuildMoveRequest);

// A blocking joint move to where the arm already is: the request, its answer
// and the arrival event, end to end through the control core and the simulator.
void BM_BlockingZeroLengthJointMove(benchmark::State& state) {
    robot_sim::SimOptions options;
    options.describeRequests = false;  // test bookkeeping, not part of a controller's answer
    robot_sim::RobotSimulator sim(options);
    robot_sim::SimArmMotion motion(sim);
    sim.updateState([](robot_sim::SimRobotState& s) { std::copy(kJoints, kJoints + 6, s.jointAngles); });
    if (!sim.start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    RobotControlServices core;
    movri_robot_namespace::RobotType type{};
    movri_robot_namespace::RobotDhPara dh{};
    if (core.loginService("127.0.0.1", sim.port(), "bench", "bench", type, dh) != 0) {
        state.SkipWithError("login failed");
        return;
    }
    RobotMoveService service(&core);
    wayPoint_S here{};
    RobotUtilService::robotFk(kJoints, 6, here);
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int result = service.robotJointMove(here, true);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (result != 0) {
            state.SkipWithError("move failed");
            break;
        }
    }
    core.logoutService();
    reportLatencies(state, micros);
}
BENCHMARK(BM_BlockingZeroLengthJointMove)->Iterations(5000)->UseRealTime();

// One request and its answer through the same control core and simulator: the
// share of the move above that is not the motion service's.
void BM_CoreHeartbeatRequest(benchmark::State& state) {
    robot_sim::SimOptions options;
    options.describeRequests = false;
    robot_sim::RobotSimulator sim(options);
    if (!sim.start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    RobotControlServices core;
    movri_robot_namespace::RobotType type{};
    movri_robot_namespace::RobotDhPara dh{};
    if (core.loginService("127.0.0.1", sim.port(), "bench", "bench", type, dh) != 0) {
        state.SkipWithError("login failed");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int result = core.heartbeatService();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (result != 0) {
            state.SkipWithError("heartbeat failed");
            break;
        }
    }
    core.logoutService();
    reportLatencies(state, micros);
}
BENCHMARK(BM_CoreHeartbeatRequest)->Iterations(5000)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
