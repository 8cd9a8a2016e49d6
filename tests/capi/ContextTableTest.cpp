// Handles: order, the 32-context limit, removal, the counter's wrap, and the
// user frame each context keeps.

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "capi/CapiTestSupport.h"
#include "facade/ServiceInterfaceInternal.h"

using namespace verivovarov7::detail;

namespace {

using namespace capi_test;
namespace mvr = movri_robot_namespace;

// The same process-wide table that the rs_* functions fill, so tests can read or set its counter
// and size next to the C calls.
RsContextTable& table() {
    return RsContextTable::instance();
}

// Creates `count` contexts through the C interface. A refused create is recorded as a test failure
// but its handle (0) is still pushed, so the vector always holds `count` entries.
std::vector<RSHD> createContexts(int count) {
    std::vector<RSHD> handles;
    for (int i = 0; i < count; ++i) {
        RSHD handle = 0;
        EXPECT_EQ(rs_create_context(&handle), 0);
        handles.push_back(handle);
    }
    return handles;
}

// A table built on the stack starts its counter at 0 and hands out 0, 1 and 2 in turn. The handle
// is preset to 999 so that each create is seen to write it, and 3 was never handed out.
TEST(RsContextTableTest, FreshTableHandsOutHandlesFromZeroInOrder) {
    RsContextTable fresh;
    for (RSHD expected = 0; expected < 3; ++expected) {
        RSHD handle = 999;
        ASSERT_EQ(fresh.create(handle), 0);
        EXPECT_EQ(handle, expected);
        EXPECT_NE(fresh.find(handle), nullptr);
    }
    EXPECT_EQ(fresh.find(3), nullptr);
}

// The start is read from the counter because rs_uninitialize does not reset it, so earlier tests
// leave it anywhere. For example, with first = 10 the 32 handles are 10..41, the refused 33rd
// leaves the counter at 42, and after 15 is freed the next create gets 42, not 15.
TEST_F(CapiTest, ThirtyThirdContextIsRefusedAndLeavesTheHandleAlone) {
    const RSHD first = table().nextHandle();
    const std::vector<RSHD> handles = createContexts(RS_MAX_CONTEXTS);
    for (int i = 0; i < RS_MAX_CONTEXTS; ++i) {
        // Handles come out consecutively from the counter's value at the start.
        EXPECT_EQ(handles[i], static_cast<RSHD>(first + i));
    }
    RSHD untouched = 7777;
    EXPECT_EQ(rs_create_context(&untouched), RS_ERR_NO_FREE_CONTEXT);
    EXPECT_EQ(untouched, 7777);
    EXPECT_EQ(log.count(3, "create rshd failed, because not enough buffer"), 1);
    EXPECT_EQ(table().nextHandle(), static_cast<RSHD>(first + RS_MAX_CONTEXTS))
        << "a refusal must not use up a handle";

    // A freed slot is taken by the next counter value, not by the freed handle.
    ASSERT_EQ(rs_destory_context(handles[5]), 0);
    // Each destroy writes its level-0 "remove client" line exactly once.
    EXPECT_EQ(log.count(0, "remove client, rshd=" + std::to_string(handles[5])), 1);
    RSHD next = 0;
    ASSERT_EQ(rs_create_context(&next), 0);
    EXPECT_EQ(next, static_cast<RSHD>(first + RS_MAX_CONTEXTS));
    // The freed handle stays dead even though its slot now holds another context.
    EXPECT_EQ(get_robot_service(handles[5]), nullptr);
}

// The survivors keep their facades; handles[2] is compared by pointer, so removal does not move
// other contexts. A second destroy of the same handle is refused with RS_ERR_NO_CONTEXT.
TEST_F(CapiTest, DestroyRemovesOnlyThatContext) {
    const std::vector<RSHD> handles = createContexts(3);
    ServiceInterface* kept = get_robot_service(handles[2]);
    ASSERT_EQ(rs_destory_context(handles[1]), 0);
    EXPECT_NE(get_robot_service(handles[0]), nullptr);
    EXPECT_EQ(get_robot_service(handles[1]), nullptr);
    EXPECT_EQ(get_robot_service(handles[2]), kept);
    EXPECT_EQ(rs_destory_context(handles[1]), RS_ERR_NO_CONTEXT);
    // The lock-free check of the local computations agrees with the table.
    EXPECT_TRUE(table().contains(handles[0]));
    EXPECT_FALSE(table().contains(handles[1]));
    EXPECT_TRUE(table().contains(handles[2]));
}

// rs_uninitialize removes every context, logging each removal once. The counter goes on from the
// last handle plus one instead of restarting.
TEST_F(CapiTest, UninitializeEmptiesTheTableAndKeepsCounting) {
    const std::vector<RSHD> handles = createContexts(3);
    ASSERT_EQ(rs_uninitialize(), 0);
    EXPECT_EQ(table().size(), 0u);
    for (RSHD handle : handles) {
        EXPECT_EQ(get_robot_service(handle), nullptr);
        EXPECT_FALSE(table().contains(handle));
        EXPECT_EQ(log.count(0, "remove client, rshd=" + std::to_string(handle)), 1);
    }
    RSHD next = 0;
    ASSERT_EQ(rs_create_context(&next), 0);
    EXPECT_EQ(next, static_cast<RSHD>(handles.back() + 1));
}

// With the counter at 0, handles 0 and 1 are made. With it at 65535, the first create gets 65535,
// the counter wraps to 0, skips the live 0 and 1, and hands out 2, leaving the counter at 3.
TEST_F(CapiTest, WrappedCounterSkipsHandlesStillInUse) {
    table().setNextHandle(0);
    const std::vector<RSHD> low = createContexts(2);  // 0 and 1 stay alive
    ASSERT_EQ(low, (std::vector<RSHD>{0, 1}));
    table().setNextHandle(65535);
    const std::vector<RSHD> wrapped = createContexts(2);
    EXPECT_EQ(wrapped, (std::vector<RSHD>{65535, 2}));
    EXPECT_EQ(table().nextHandle(), 3);

    // Four distinct non-null pointers in the set prove that no two live handles share a facade.
    std::set<ServiceInterface*> facades;
    for (RSHD handle : {RSHD(0), RSHD(1), RSHD(2), RSHD(65535)}) {
        facades.insert(get_robot_service(handle));
    }
    EXPECT_EQ(facades.size(), 4u) << "every live handle names its own facade";
    EXPECT_EQ(facades.count(nullptr), 0u);

    // Removing the wrapped 65535 leaves the others, 0 included, in place.
    ASSERT_EQ(rs_destory_context(65535), 0);
    const mvr::JointParam joints{{0.2, -0.3, 1.4, 0.2, 1.5, 0.1}};
    mvr::wayPoint_S waypoint{};
    // rs_forward_kin works on contexts that never logged in, so it shows which handles are live
    // without a simulator.
    EXPECT_EQ(rs_forward_kin(65535, &joints, &waypoint), RS_ERR_NO_CONTEXT);
    for (RSHD handle : {RSHD(0), RSHD(1), RSHD(2)}) {
        EXPECT_EQ(rs_forward_kin(handle, &joints, &waypoint), 0) << handle;
    }
}

// A null output pointer is refused before any context is made.
TEST_F(CapiTest, NullHandleOutputIsRefused) {
    EXPECT_EQ(rs_create_context(nullptr), RS_ERR_INVALID_PARAM);
    EXPECT_EQ(table().size(), 0u);
}

TEST_F(CapiTest, InitializeDoesNothing) {
    // rs_initialize returns 0 and touches neither the table's size nor its counter.
    const RSHD next = table().nextHandle();
    EXPECT_EQ(rs_initialize(), 0);
    EXPECT_EQ(table().size(), 0u);
    EXPECT_EQ(table().nextHandle(), next);
}

// ---- The user frame kept in the context ----

mvr::CoordCalibrateByJointAngleAndTool userFrame() {
    // Every field is given a value that differs from zero so the byte comparisons notice any field
    // that is lost or mixed up. Joint j of point p is 0.1·(p+1)+0.01·j; for example, point 2,
    // joint 5 is 0.35.
    mvr::CoordCalibrateByJointAngleAndTool frame{};
    frame.coordType = MoveConditionClass::WorldCoordinate;
    frame.methods = 4;
    for (int p = 0; p < 3; ++p) {
        for (int j = 0; j < 6; ++j) {
            frame.jointPara[p].jointPos[j] = 0.1 * (p + 1) + 0.01 * j;
        }
    }
    frame.toolDesc.toolInEndPosition = {0.01, 0.02, 0.15};
    frame.toolDesc.toolInEndOrientation = {1, 0, 0, 0};
    return frame;
}

TEST_F(CapiTest, NewContextStartsInTheBaseFrame) {
    RSHD handle = 0;
    ASSERT_EQ(rs_create_context(&handle), 0);
    // The plan of a fresh context compares equal, byte for byte, to a value-initialized one.
    const ROBOT_USER_PLAN* plan = get_robot_user_plan(handle);
    ASSERT_NE(plan, nullptr);
    const ROBOT_USER_PLAN zero{};
    EXPECT_EQ(std::memcmp(&plan->userCoord, &zero.userCoord, sizeof(zero.userCoord)), 0);
    EXPECT_FALSE(plan->userCoordSet);
}

TEST_F(CapiTest, UserFrameIsStoredAndBaseFrameKeepsMethodAndTool) {
    RSHD handle = 0;
    ASSERT_EQ(rs_create_context(&handle), 0);
    const mvr::CoordCalibrateByJointAngleAndTool frame = userFrame();
    ASSERT_EQ(rs_set_user_coord(handle, &frame), 0);
    // The plan pointer is taken once and read again after rs_set_base_coord, so it points into the
    // context's own state and sees later changes.
    const ROBOT_USER_PLAN* plan = get_robot_user_plan(handle);
    EXPECT_EQ(std::memcmp(&plan->userCoord, &frame, sizeof(frame)), 0);
    EXPECT_TRUE(plan->userCoordSet);

    // Going back to the base frame sets the base coordinate type and zeroes the three calibration
    // points. It keeps `methods` and the tool and clears the flag.
    ASSERT_EQ(rs_set_base_coord(handle), 0);
    EXPECT_EQ(plan->userCoord.coordType, MoveConditionClass::BaseCoordinate);
    EXPECT_EQ(plan->userCoord.methods, frame.methods);
    for (const mvr::JointParam& point : plan->userCoord.jointPara) {
        EXPECT_TRUE(std::all_of(point.jointPos, point.jointPos + 6, [](double v) { return v == 0.0; }));
    }
    EXPECT_EQ(std::memcmp(&plan->userCoord.toolDesc, &frame.toolDesc, sizeof(frame.toolDesc)), 0);
    EXPECT_FALSE(plan->userCoordSet);
}

// A null frame on a live handle gets the same code and level-2 unknown-handle line as a handle
// that does not exist, and leaves the flag unset.
TEST_F(CapiTest, NullUserFrameIsAnsweredLikeAMissingContext) {
    RSHD handle = 0;
    ASSERT_EQ(rs_create_context(&handle), 0);
    EXPECT_EQ(rs_set_user_coord(handle, nullptr), RS_ERR_NO_CONTEXT);
    EXPECT_EQ(log.count(kUnknownHandleLevel, unknownHandleLine(handle)), 1);
    EXPECT_FALSE(get_robot_user_plan(handle)->userCoordSet);
}

// ---- Result-code descriptions ----

TEST(RsStrErrorTest, DescribesEachCode) {
    // Exact texts per code. 10025 and -1 fall through to the unknown-code text, and 21001 stands
    // for the range of movements interrupted by an event.
    struct Row {
        int code;
        const char* text;
    };
    const Row rows[] = {
        {0, "Success."},
        {10011, "forward kin failed."},
        {11028, "call continue return error."},
        {RS_ERR_NO_FREE_CONTEXT, "No free context: 32 contexts are in use."},
        {RS_ERR_NO_CONTEXT, "No context with this handle."},
        {RS_ERR_INVALID_PARAM, "Invalid parameter."},
        {RS_ERR_EVENT_THREAD, "The robot event thread cannot be started."},
        {RS_ERR_FILE, "The file cannot be created or written."},
        {21001, "The movement was interrupted by a robot event (code minus 20000 is the event type)."},
        {10025, "Unknown error code."},
        {-1, "Unknown error code."},
    };
    for (const Row& row : rows) {
        // Every code, known or not, must yield a non-null string.
        ASSERT_NE(rs_str_error(row.code), nullptr);
        EXPECT_STREQ(rs_str_error(row.code), row.text) << row.code;
    }
}

}  // namespace
