#pragma once

// A facade logged in to the in-process simulator with a moving arm, and
// helpers to read what went over the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "core/CoreTestSupport.h"
#include "facade/ServiceInterfaceInternal.h"
#include "kinematics/RobotUtilService.h"
#include "motion/MotionTestSupport.h"
#include "motion/RobotMoveService.h"
#include "motion/SimulatedArmFixture.h"
#include "robotcommunication.pb.h"
#include "support/SimulatorFixture.h"

using namespace verivovarov7::detail;

namespace facade_test {

using movri_robot_namespace::wayPoint_S;
using robot_sim::SimArmControlState;
using robot_sim::SimScript;

// Flange waypoint (pose and joints) of six joint angles.
inline wayPoint_S forwardKinematics(const double* joints) {
    wayPoint_S wp{};
    EXPECT_EQ(RobotUtilService::robotFk(joints, 6, wp), 0);
    return wp;
}

// Profile and waypoints of a recorded motion request (codes 22, 71, 77).
using motion_test::DecodedMove;
using motion_test::decodeMove;

// A move profile of its own: moderate limits, no offset, no tool.
inline movri_robot_namespace::MoveProfile_t plainProfile() {
    movri_robot_namespace::MoveProfile_t profile{};
    for (int i = 0; i < 6; ++i) {
        profile.jointMaxAcc[i] = 3.0;
        profile.jointMaxVelc[i] = 1.5;
    }
    profile.endMaxLineAcc = 1.0;
    profile.endMaxLineVelc = 0.5;
    profile.relativeMove.relativeOri = movri_robot_namespace::Ori{1, 0, 0, 0};
    profile.userCoord.coordType = MoveConditionClass::BaseCoordinate;
    profile.toolInEndDesc.toolInEndOrientation = movri_robot_namespace::Ori{1, 0, 0, 0};
    return profile;
}

inline std::string progressPayload(int step) {
    movri::robot::communication::ProtoCommunicationGeneralData progress;
    progress.set_type(1);
    progress.add_property1(step);
    return progress.SerializeAsString();
}

// A facade logged in to the simulator, whose arm moves and stands started up
// at home; the simulator pushes at `pushRateHz`.
class SimulatedFacadeTest : public test_support::SimulatorFixture {
protected:
    static constexpr double kTimeScale = 40.0;

    explicit SimulatedFacadeTest(double pushRateHz = 200.0)
        : SimulatorFixture(robot_sim::SimOptions{0, -1, 0, pushRateHz},
                           robot_sim::SimMotionOptions{kTimeScale, std::chrono::milliseconds(2)}) {}

    void SetUp() override {
        SimulatorFixture::SetUp();
        standStartedUpAt(motion_test::kHomeJoints);
        ASSERT_EQ(facade.robotServiceLogin("127.0.0.1", sim.port(), "tester", "secret"), 0);
        resetSharedProfile();
        sim.clearRequests();
    }

    void TearDown() override {
        facade.robotServiceLogout();
        SimulatorFixture::TearDown();
        resetSharedProfile();
    }

    static void resetSharedProfile() {
        RobotMoveService::initMoveProfile();
        RobotMoveService::clearWayPointVector();
        RobotMoveService::setMoveProfileToolParamIsNone();
    }

    core_test::LogCapture log;
    ServiceInterface facade;
};

}  // namespace facade_test
