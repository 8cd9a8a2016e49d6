// The process-wide kinematic model is taken over by a login while other
// threads compute with it: no data race, and every result is that of the old
// model or of the new one, never of a mix.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "CoreTestSupport.h"
#include "net/RobotSimulator.h"
#include "kinematics/Ikfunc.h"
#include "kinematics/KinematicsModel.h"
#include "kinematics/RobotUtilService.h"

using namespace verivovarov7::detail;

namespace mvr = movri_robot_namespace;

namespace {

bool samePose(const mvr::wayPoint_S& a, const mvr::wayPoint_S& b) {
    return a.cartPos.x == b.cartPos.x && a.cartPos.y == b.cartPos.y && a.cartPos.z == b.cartPos.z &&
           a.orientation.w == b.orientation.w && a.orientation.x == b.orientation.x &&
           a.orientation.y == b.orientation.y && a.orientation.z == b.orientation.z;
}

TEST(KinematicsModelConcurrency, LoginTakesTheModelOverWhileAnotherThreadComputesForwardKinematics) {
    // The model as the process had it, given back at the end.
    double A3, A4, D1, D2, D5, D6, split;
    getDhPara(A3, A4, D1, D2, D5, D6, &split);
    const int typeBefore = getRobotType();

    Ikfunc::SetDhParaLen(movri_robot_type_0);
    const double q[6] = {0.3, -0.4, 1.1, 0.2, -0.7, 0.5};
    mvr::wayPoint_S before{};
    ASSERT_EQ(RobotUtilService::robotFk(q, 6, before), mvr::RcSuccess);

    std::atomic<bool> stop{false};
    std::atomic<int> computed{0};
    std::vector<mvr::wayPoint_S> seen;  // each change of result, read after the join
    std::thread fk([&] {
        while (!stop.load()) {
            mvr::wayPoint_S wp{};
            RobotUtilService::robotFk(q, 6, wp);
            mvr::wayPoint_S solved{};
            RobotUtilService::robotIk(q, wp.cartPos, wp.orientation, solved);  // reads the model too
            if (seen.empty() || !samePose(seen.back(), wp)) {
                seen.push_back(wp);
            }
            computed.fetch_add(1);
        }
    });

    RobotControlServices::resetDhParamTakeOverForTesting();
    robot_sim::SimOptions options;
    options.robotType = 3;
    robot_sim::RobotSimulator sim(options);
    ASSERT_TRUE(sim.start());
    {
        RobotControlServices core;
        mvr::RobotType type{};
        mvr::RobotDhPara dh{};
        EXPECT_EQ(core.loginService("127.0.0.1", sim.port(), "user", "password", type, dh), mvr::RcSuccess);
        const int afterLogin = computed.load();
        while (computed.load() < afterLogin + 100) {
            std::this_thread::yield();
        }
        core.logoutService();
    }
    stop = true;
    fk.join();

    EXPECT_EQ(getRobotType(), 3);
    mvr::wayPoint_S after{};
    ASSERT_EQ(RobotUtilService::robotFk(q, 6, after), mvr::RcSuccess);
    ASSERT_FALSE(samePose(before, after));
    ASSERT_FALSE(seen.empty());
    for (const mvr::wayPoint_S& wp : seen) {
        EXPECT_TRUE(samePose(wp, before) || samePose(wp, after));
    }
    EXPECT_TRUE(samePose(seen.back(), after));

    setDhParaLen(static_cast<movri_robot_type>(typeBefore), A3, A4, D1, D2 + split, D5, D6, split);
    RobotControlServices::resetDhParamTakeOverForTesting();
}

}  // namespace
