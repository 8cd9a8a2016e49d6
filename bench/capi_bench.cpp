// The C interface's own cost: finding a context by handle with the table
// full (the shared lookup of calls that reach the robot, and the lock-free
// check of local computations), and forward kinematics through rs_forward_kin against calling the
// utility service directly (the same joint angles, in the same run).

#include <benchmark/benchmark.h>

#include <vector>

#include "capi/RsContextTable.h"
#include "kinematics/RobotUtilService.h"
#include "verivovarov7/verivovarov7.h"

using namespace verivovarov7::detail;

namespace {

namespace mvr = movri_robot_namespace;

const double kJoints[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};

// RS_MAX_CONTEXTS live contexts for the whole run; the last one created is
// found at the end of the table's scan.
class FullTable {
public:
    FullTable() {
        rs_uninitialize();
        for (int i = 0; i < RS_MAX_CONTEXTS; ++i) {
            RSHD handle = 0;
            if (rs_create_context(&handle) == 0) {
                m_handles.push_back(handle);
            }
        }
    }
    ~FullTable() { rs_uninitialize(); }
    bool full() const { return m_handles.size() == RS_MAX_CONTEXTS; }
    RSHD first() const { return m_handles.front(); }
    RSHD last() const { return m_handles.back(); }

private:
    std::vector<RSHD> m_handles;
};

FullTable& table() {
    static FullTable full;
    return full;
}

void lookup(benchmark::State& state, bool lastHandle) {
    if (!table().full()) {
        state.SkipWithError("could not create 32 contexts");
        return;
    }
    const RSHD handle = lastHandle ? table().last() : table().first();
    for (auto _ : state) {
        std::shared_ptr<RsContext> context = rsLookupContext(handle);
        benchmark::DoNotOptimize(context.get());
    }
}

void BM_LookupFirstOf32(benchmark::State& state) { lookup(state, false); }
void BM_LookupLastOf32(benchmark::State& state) { lookup(state, true); }

// The check the local computations make instead of a lookup.
void BM_HandleCheckOf32(benchmark::State& state) {
    if (!table().full()) {
        state.SkipWithError("could not create 32 contexts");
        return;
    }
    const RSHD handle = table().last();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RsContextTable::instance().contains(handle));
    }
}
void BM_ForwardKinDirect(benchmark::State& state) {
    mvr::wayPoint_S waypoint{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(RobotUtilService::robotFk(kJoints, 6, waypoint));
        benchmark::ClobberMemory();
    }
}

void BM_ForwardKinThroughCApi(benchmark::State& state) {
    if (!table().full()) {
        state.SkipWithError("could not create 32 contexts");
        return;
    }
    const RSHD handle = table().last();
    mvr::JointParam joints{};
    std::copy(kJoints, kJoints + 6, joints.jointPos);
    mvr::wayPoint_S waypoint{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(rs_forward_kin(handle, &joints, &waypoint));
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_LookupFirstOf32);
BENCHMARK(BM_LookupLastOf32);
BENCHMARK(BM_HandleCheckOf32);
BENCHMARK(BM_ForwardKinDirect);
BENCHMARK(BM_ForwardKinThroughCApi);

BENCHMARK_MAIN();
