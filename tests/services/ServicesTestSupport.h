#pragma once

// A control core connected to the in-process simulated controller, for the
// services that talk to it.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/RobotSimulator.h"
#include "core/CoreTestSupport.h"
#include "core/RobotControlServices.h"

using namespace verivovarov7::detail;

namespace services_test {

using Mate = CommunicationMateType;
using robot_sim::RobotSimulator;
using robot_sim::SimArmControlState;
using robot_sim::SimScript;

class SimulatedControllerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        core.setServerIP("127.0.0.1");
        core.setServerPort(sim.port());
        ASSERT_EQ(core.connectRobotServer(), 0);
        ASSERT_TRUE(sim.waitForClients(1));
    }
    void TearDown() override {
        for (const auto& s : sim.pendingScripts()) ADD_FAILURE() << "script never ran: " << s.describe();
    }

    void changeArm(const std::function<void(SimArmControlState&)>& change) {
        sim.updateState([&](robot_sim::SimRobotState& s) { change(s.arm); });
    }
    SimArmControlState arm() const { return sim.state().arm; }

    // Codes of every request the simulator received, in order.
    std::vector<int32_t> requestCodes() const {
        std::vector<int32_t> codes;
        for (const auto& request : sim.requests()) codes.push_back(request.code);
        return codes;
    }

    // What the simulator decoded from the last request of `code`.
    std::string lastDecoded(int32_t code) const {
        const auto seen = sim.requests(code);
        if (seen.empty()) return "<none>";
        EXPECT_FALSE(seen.back().decodeFailed) << "request of code " << code;
        return seen.back().decoded;
    }

    core_test::LogCapture log;
    RobotSimulator sim;  // outlives the core, whose receive thread talks to it
    RobotControlServices core;
};

}  // namespace services_test
