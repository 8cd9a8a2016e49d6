#pragma once

// Helpers for the C interface tests: a context logged in to the in-process
// simulator, log capture, and a clean context table around every test.

#include <gtest/gtest.h>

#include <string>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "capi/RsContextTable.h"
#include "core/CoreTestSupport.h"
#include "motion/RobotMoveService.h"
#include "support/SimulatorFixture.h"
#include "verivovarov7/verivovarov7.h"

using namespace verivovarov7::detail;

namespace capi_test {

using core_test::LogCapture;

constexpr int kUnknownHandleLevel = 2;

inline std::string unknownHandleLine(RSHD rshd) {
    return "robot service instance no found! by RSHD " + std::to_string(rshd) + ".";
}

// The context table and the shared motion profile are process-wide: every
// test starts and ends with them cleared.
inline void clearProcessState() {
    rs_uninitialize();
    RobotMoveService::initMoveProfile();
    RobotMoveService::clearWayPointVector();
}

class CapiTest : public ::testing::Test {
protected:
    void SetUp() override { rs_uninitialize(); }
    void TearDown() override { clearProcessState(); }

    LogCapture log;
};

// One context logged in to a simulator of its own, whose arm moves (sped up).
class CapiSimTest : public test_support::SimulatorFixture {
protected:
    static constexpr double kTimeScale = 40.0;
    static constexpr double kHomeJoints[6] = {0.2, -0.3, 1.4, 0.2, 1.5, 0.1};

    CapiSimTest() : SimulatorFixture(robot_sim::SimOptions(), robot_sim::SimMotionOptions{kTimeScale}) {}

    void SetUp() override {
        rs_uninitialize();
        SimulatorFixture::SetUp();
        standStartedUpAt(kHomeJoints);  // as a session that moves the arm finds it
        ASSERT_EQ(rs_create_context(&rshd), 0);
        ASSERT_EQ(rs_login(rshd, "127.0.0.1", sim.port()), 0);
        sim.clearRequests();
    }

    void TearDown() override {
        clearProcessState();
        SimulatorFixture::TearDown();
    }

    // Requests of `code` the simulator has received since the test began.
    size_t requestsOf(int32_t code) const { return sim.requests(code).size(); }

    LogCapture log;
    RSHD rshd = 0;
};

}  // namespace capi_test
