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
#include "support/SimulatorFixture.h"

using namespace verivovarov7::detail;

namespace services_test {

using Mate = CommunicationMateType;
using robot_sim::RobotSimulator;
using robot_sim::SimArmControlState;
using robot_sim::SimScript;

// A control core connected to the simulator (not logged in).
class SimulatedControllerFixture : public test_support::SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        connect(core);
    }

    core_test::LogCapture log;
    RobotControlServices core;
};

}  // namespace services_test
