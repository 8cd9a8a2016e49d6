// Contexts driven from several threads, and contexts destroyed while another
// thread is still inside a call on them.

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "capi/CapiTestSupport.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

namespace {

using namespace capi_test;
namespace mvr = movri_robot_namespace;

constexpr int32_t kGetRobotStateCode = 26;

class CapiConcurrencyTest : public CapiSimTest {};

// One thread per context: every call sees only its own robot's answers.
TEST_F(CapiConcurrencyTest, TwoThreadsDriveTwoContextsAtOnce) {
    RSHD second = 0;
    ASSERT_EQ(rs_create_context(&second), 0);
    ASSERT_EQ(rs_login(second, "127.0.0.1", sim.port()), 0);

    auto drive = [](RSHD handle, int address) {
        int failures = 0;
        for (int i = 0; i < 40; ++i) {
            const double level = (i % 2 == 0) ? 1.0 : 0.0;
            failures += rs_set_board_io_status_by_addr(handle, mvr::BoardUserDO, address, level) != 0;
            double read = -1;
            failures += rs_get_board_io_status_by_addr(handle, mvr::BoardUserDO, address, &read) != 0;
            failures += read != level;
            mvr::JointParam joints{{0.01 * address, -0.3, 1.4, 0.2, 1.5, 0.01 * i}};
            mvr::wayPoint_S waypoint{};
            failures += rs_forward_kin(handle, &joints, &waypoint) != 0;
            failures += waypoint.jointpos[5] != 0.01 * i;
        }
        return failures;
    };
    // User outputs U_DO_01 and U_DO_02 (board addresses 33 and 34).
    auto first = std::async(std::launch::async, drive, rshd, 33);
    auto other = std::async(std::launch::async, drive, second, 34);
    EXPECT_EQ(first.get(), 0);
    EXPECT_EQ(other.get(), 0);
}

// The context goes while a request on it waits for its answer: the call
// returns normally and only then is the facade released.
TEST_F(CapiConcurrencyTest, DestroyDuringAPendingRequest) {
    sim.addScript(robot_sim::SimScript::delayAnswer(kGetRobotStateCode, 400));
    auto call = std::async(std::launch::async, [this] {
        mvr::RobotState state{};
        return rs_get_robot_state(rshd, &state);
    });
    ASSERT_TRUE(sim.waitForRequest(kGetRobotStateCode).has_value());
    EXPECT_EQ(rs_destory_context(rshd), 0);
    EXPECT_NE(call.get(), 0) << "the connection was closed under the request";
    mvr::RobotState state{};
    EXPECT_EQ(rs_get_robot_state(rshd, &state), RS_ERR_NO_CONTEXT);
}

// A blocking move on another thread ends when its context is destroyed.
TEST_F(CapiConcurrencyTest, DestroyEndsABlockingMove) {
    motion().setTimeScale(0.05);  // a move that would take many seconds
    auto move = std::async(std::launch::async, [this] {
        double target[6] = {1.2, 0.5, 0.4, -0.8, 0.5, 1.1};
        return rs_move_joint(rshd, target, true);
    });
    ASSERT_TRUE(motion().waitUntilMoving(std::chrono::seconds(10)));
    // Past the request's answer: the caller now waits for the end of the motion.
    ASSERT_TRUE(log.waitFor("sdk log: Successfully waited for a robotMove response from the server."));
    ASSERT_EQ(rs_destory_context(rshd), 0);
    ASSERT_EQ(move.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(move.get(), mvr::RcSocketDisconnected);
}

struct PushCounter {
    std::atomic<int> calls{0};
};

void countEndSpeed(double, void* arg) {
    ++static_cast<PushCounter*>(arg)->calls;
}

// No push reaches a destroyed context.
TEST_F(CapiConcurrencyTest, NoPushAfterDestroy) {
    PushCounter counter;
    ASSERT_EQ(rs_setcallback_realtime_end_speed(rshd, countEndSpeed, &counter), 0);
    for (int i = 0; i < 200 && counter.calls == 0; ++i) {
        sim.sendPush(11);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_GT(counter.calls, 0);
    ASSERT_EQ(rs_destory_context(rshd), 0);
    const int before = counter.calls;
    for (int i = 0; i < 20; ++i) {
        sim.sendPush(11);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(counter.calls, before);
}

// Lookups on one thread while another creates and removes contexts: each call
// either finds a whole context or reports none.
TEST_F(CapiConcurrencyTest, LookupsRaceCreationAndRemoval) {
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    std::thread caller([&] {
        const mvr::JointParam joints{{0.2, -0.3, 1.4, 0.2, 1.5, 0.1}};
        while (!stop) {
            for (RSHD handle = 0; handle < 64; ++handle) {
                mvr::wayPoint_S waypoint{};
                const int result = rs_forward_kin(handle, &joints, &waypoint);
                unexpected += (result != 0 && result != RS_ERR_NO_CONTEXT);
            }
        }
    });
    for (int round = 0; round < 10; ++round) {
        RSHD a = 0;
        RSHD b = 0;
        ASSERT_EQ(rs_create_context(&a), 0);
        ASSERT_EQ(rs_create_context(&b), 0);
        EXPECT_EQ(rs_destory_context(a), 0);
        if (round % 2 == 0) {
            EXPECT_EQ(rs_uninitialize(), 0);
        }
    }
    stop = true;
    caller.join();
    EXPECT_EQ(unexpected, 0);
}

}  // namespace
