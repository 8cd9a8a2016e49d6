// Cost of preparing a move (profile assembly and request payload) and of a
// whole blocking zero-length joint move against the simulator, beside a raw
// loopback ping-pong measured in the same run.
//
// Counters: median_us / p99_us are per-iteration latencies.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "BenchSupport.h"
#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "core/RobotControlServices.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"
#include "protocol/ProtoEncodeDecode.h"

using namespace verivovarov7::detail;

namespace {

using bench_support::Clock;
using bench_support::microsecondsSince;
using bench_support::reportLatencies;
using movri_robot_namespace::wayPoint_S;

const double kJoints[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};

// The floor: a 20-byte request and a 30-byte answer over loopback, no library.
void BM_RawLoopbackPingPong(benchmark::State& state) { bench_support::measureRawPingPong(state); }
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

bool logIn(RobotControlServices& core, int port) {
    movri_robot_namespace::RobotType type{};
    movri_robot_namespace::RobotDhPara dh{};
    return core.loginService("127.0.0.1", port, "bench", "bench", type, dh) == 0;
}

// A blocking joint move to where the arm already is: the request, its answer
// and the arrival event, end to end through the control core and the simulator.
void BM_BlockingZeroLengthJointMove(benchmark::State& state) {
    robot_sim::SimOptions options;
    options.describeRequests = false;  // test bookkeeping, not part of a controller's answer
    robot_sim::RobotSimulator sim(options);
    robot_sim::SimArmMotion motion(sim);
    sim.updateState([](robot_sim::SimRobotState& s) {
        std::copy(kJoints, kJoints + 6, s.jointAngles);
        s.arm.startUp();  // a started arm moves
    });
    if (!sim.start()) {
        state.SkipWithError("simulator did not start");
        return;
    }
    RobotControlServices core;
    if (!logIn(core, sim.port())) {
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
        micros.push_back(microsecondsSince(start));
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
    if (!logIn(core, sim.port())) {
        state.SkipWithError("login failed");
        return;
    }
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        const int result = core.heartbeatService();
        micros.push_back(microsecondsSince(start));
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
