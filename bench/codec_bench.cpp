// Payload codec speed: encoding and decoding motion requests. The largest
// offline-track batch is 5000 waypoints.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "protocol/ProtoCodecSupport.h"
#include "protocol/ProtoEncodeDecode.h"
#include "robotcommon.pb.h"

using namespace verivovarov7::detail;

namespace mvr = movri_robot_namespace;

namespace {

// Builds one fixed profile for every encode and decode run, with the same limits on all six joints
// (velocity 1.0, acceleration 2.0) and a 0.02 blend radius, so the payload size depends only on
// the waypoint count.
RobotMoveProfile makeProfile() {
    RobotMoveProfile p{};
    p.moveMode = MODEP;
    p.subMoveMode = mvr::CARTESIAN_MOVEP;
    p.teachMode = mvr::NO_TEACH;
    p.toolInEndOrientation = {1, 0, 0, 0};
    p.relativeMove.relativeOri = {1, 0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        p.maxVelc.jointPara[i] = 1.0;
        p.maxAcc.jointPara[i] = 2.0;
    }
    p.blendRadius = 0.02f;
    return p;
}

// Fills `count` waypoints along a smooth path: t steps by 0.001, so 5000 waypoints reach t =
// 4.999; the orientation keeps unit length because cos(t/2)² + sin(t/2)² = 1, and joint j's angle
// is sin(t + j).
std::vector<mvr::wayPoint_S> makeWaypoints(size_t count) {
    std::vector<mvr::wayPoint_S> waypoints(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = 0.001 * static_cast<double>(i);
        mvr::wayPoint_S& w = waypoints[i];
        w.cartPos = {0.4 + 0.1 * std::sin(t), 0.1 * std::cos(t), 0.3 + 0.01 * t};
        w.orientation = {std::cos(t / 2), 0.0, std::sin(t / 2), 0.0};
        for (int j = 0; j < 6; ++j) w.jointpos[j] = std::sin(t + j);
    }
    return waypoints;
}

void BM_EncodeRobotMove(benchmark::State& state) {
    const RobotMoveProfile profile = makeProfile();
    const std::vector<mvr::wayPoint_S> waypoints = makeWaypoints(static_cast<size_t>(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        // A fresh buffer each iteration, so the cost of growing it to the payload size is part of
        // the measured time.
        ProtoBuffer out;
        if (!ProtoEncodeDecode::getRequest_robotMove(out, profile, waypoints)) {
            state.SkipWithError("encoding failed");
            break;
        }
        // Kept from the last iteration and reported as payload_bytes; for a fixed input it is the
        // same every time.
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["payload_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EncodeRobotMove)->Arg(1)->Arg(5000)->Unit(benchmark::kMicrosecond);

// Decoding a move the way the codec's decoders work: parse into a message arena,
// then convert back into the profile and waypoints.
void BM_DecodeRobotMove(benchmark::State& state) {
    // Encoded once, outside the timed loop, so only parsing and conversion are measured.
    ProtoBuffer payload;
    ProtoEncodeDecode::getRequest_robotMove(payload, makeProfile(), makeWaypoints(static_cast<size_t>(state.range(0))));
    RobotMoveProfile profile{};
    std::vector<mvr::wayPoint_S> waypoints;
    for (auto _ : state) {
        // A new arena per iteration, so its setup and release count toward each decode.
        proto_codec::MessageArena arena;
        auto* msg = arena.create<movri::robot::common::RobotMove>();
        if (!proto_codec::parseFromBytes(payload.data(), payload.size(), *msg)) {
            state.SkipWithError("parsing failed");
            break;
        }
        ProtoEncodeDecode::RobotMovePatamTypeConversion(*msg, profile, waypoints);
        benchmark::DoNotOptimize(waypoints.data());
    }
}
BENCHMARK(BM_DecodeRobotMove)->Arg(1)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
