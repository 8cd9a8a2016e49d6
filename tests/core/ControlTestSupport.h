#pragma once

// A control core connected to the in-process simulated arm, with the
// completion waits shortened so that a missing done event costs a fraction of
// a second instead of a minute.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "CoreTestSupport.h"
#include "net/RobotSimulator.h"
#include "core/RobotControlServices.h"

using namespace verivovarov7::detail;

namespace control_test {

using Mate = CommunicationMateType;
using robot_sim::RobotSimulator;
using robot_sim::SimArmControlState;
using robot_sim::SimScript;

// Long enough for a loaded machine to deliver an event, short enough that a
// test expecting none stays quick.
constexpr RobotCompletionTimeouts kShortTimeouts{
    std::chrono::milliseconds(30000), std::chrono::milliseconds(400), std::chrono::milliseconds(400),
    std::chrono::milliseconds(300), std::chrono::milliseconds(10)};

class ArmFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        core.setServerIP("127.0.0.1");
        core.setServerPort(sim.port());
        ASSERT_EQ(core.connectRobotServer(), 0);
        ASSERT_TRUE(sim.waitForClients(1));
        core.setCompletionTimeoutsForTesting(kShortTimeouts);
    }
    void TearDown() override {
        for (const auto& s : sim.pendingScripts()) ADD_FAILURE() << "script never ran: " << s.describe();
    }

    void changeArm(const std::function<void(SimArmControlState&)>& change) {
        sim.updateState([&](robot_sim::SimRobotState& s) { change(s.arm); });
    }
    SimArmControlState arm() const { return sim.state().arm; }

    // What the simulator decoded from the only request of `code`.
    std::string decodedRequest(int32_t code) const {
        const auto seen = sim.requests(code);
        EXPECT_EQ(seen.size(), 1u) << "requests of code " << code;
        if (seen.empty()) return "<none>";
        EXPECT_FALSE(seen.back().decodeFailed) << "request of code " << code;
        return seen.back().decoded;
    }

    core_test::LogCapture log;
    RobotSimulator sim;  // outlives the core, whose receive thread talks to it
    core_test::EventRecorder events;  // attached by the tests that watch events; outlives the delivery thread
    RobotControlServices core;
};

}  // namespace control_test
