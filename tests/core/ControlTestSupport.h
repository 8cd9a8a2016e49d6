#pragma once

// A control core connected to the in-process simulated arm, with the
// completion waits shortened so that a missing done event costs a fraction of
// a second instead of a minute.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "CoreTestSupport.h"
#include "net/RobotSimulator.h"
#include "core/RobotControlServices.h"
#include "support/SimulatorFixture.h"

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

// A control core connected to the simulator (not logged in).
class ArmFixture : public test_support::SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        connect(core);
        core.setCompletionTimeoutsForTesting(kShortTimeouts);
    }

    // What the simulator decoded from the only request of `code`.
    std::string decodedRequest(int32_t code) const {
        EXPECT_EQ(sim.requests(code).size(), 1u) << "requests of code " << code;
        return lastDecoded(code);
    }

    core_test::LogCapture log;
    core_test::EventRecorder events;  // attached by the tests that watch events; outlives the delivery thread
    RobotControlServices core;
};

}  // namespace control_test
