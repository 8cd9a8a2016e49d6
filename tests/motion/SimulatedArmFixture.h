#pragma once

// A logged-in control core and motion service against the in-process
// simulator with a moving arm, plus helpers to read what went over the wire.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <utility>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "core/RobotControlServices.h"
#include "motion/MotionTestSupport.h"
#include "motion/RobotMoveService.h"
#include "protocol/ProtoEncodeDecode.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "support/SimulatorFixture.h"

using namespace verivovarov7::detail;

namespace motion_test {

struct DecodedMove {
    RobotMoveProfile profile{};
    std::vector<wayPoint_S> waypoints;
};

inline DecodedMove decodeMove(const robot_sim::SimRecordedRequest& request) {
    movri::robot::common::RobotMove message;
    EXPECT_TRUE(message.ParseFromString(request.payload));
    DecodedMove move;
    ProtoEncodeDecode::RobotMovePatamTypeConversion(message, move.profile, move.waypoints);
    return move;
}

inline std::vector<double> decodeDoubleList(const robot_sim::SimRecordedRequest& request) {
    movri::robot::communication::ProtoCommunicationDoubleVector message;
    EXPECT_TRUE(message.ParseFromString(request.payload));
    EXPECT_EQ(message.num(), message.value_size());
    return std::vector<double>(message.value().begin(), message.value().end());
}

// Runs a blocking call; if it has not returned after `limit`, the test fails
// and the simulator closes its connections so that the call cannot hang the suite.
template <typename Call>
int callEndingWithin(robot_sim::RobotSimulator& sim, Call&& call, std::chrono::seconds limit) {
    std::future<int> result = std::async(std::launch::async, std::forward<Call>(call));
    if (result.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "blocking call did not return; closing the connection";
        sim.closeClients();
    }
    return result.get();
}

// A control core and motion service logged in to the simulator, whose arm
// moves and stands started up at home.
class SimulatedArmTest : public test_support::SimulatorFixture {
protected:
    static constexpr double kTimeScale = 40.0;

    SimulatedArmTest()
        : SimulatorFixture(robot_sim::SimOptions{0, -1, 0, 200.0},
                           robot_sim::SimMotionOptions{kTimeScale, std::chrono::milliseconds(2)}) {}

    void SetUp() override {
        SimulatorFixture::SetUp();
        standStartedUpAt(kHomeJoints);
        ASSERT_EQ(login(), 0);
        resetSharedProfile();
    }

    void TearDown() override {
        core.logoutService();
        SimulatorFixture::TearDown();
        resetSharedProfile();
    }

    int login() {
        movri_robot_namespace::RobotType type{};
        movri_robot_namespace::RobotDhPara dh{};
        return core.loginService("127.0.0.1", sim.port(), "tester", "secret", type, dh);
    }

    static void resetSharedProfile() {
        RobotMoveService::initMoveProfile();
        RobotMoveService::setJerkAccRatio(0.5);
        RobotMoveService::setMoveProfileToolParamIsNone();
    }

    // The arm's joints as the simulator holds them.
    std::vector<double> armJoints() const {
        const robot_sim::SimRobotState s = sim.state();
        return std::vector<double>(s.jointAngles, s.jointAngles + 6);
    }

    // A waypoint (pose and joints) `delta` rad away from home on each joint.
    static wayPoint_S nearHome(double delta) {
        double q[6];
        for (int i = 0; i < 6; ++i) q[i] = kHomeJoints[i] + delta;
        wayPoint_S wp{};
        EXPECT_EQ(RobotUtilService::robotFk(q, 6, wp), 0);
        return wp;
    }

    std::vector<robot_sim::SimRecordedRequest> requestsOf(int32_t code) const { return sim.requests(code); }

    template <typename Call>
    int endingWithin(Call&& call, std::chrono::seconds limit = std::chrono::seconds(10)) {
        return callEndingWithin(sim, std::forward<Call>(call), limit);
    }

    RobotControlServices core;
    RobotMoveService service{&core};
};

}  // namespace motion_test
