#pragma once

// The in-process simulator a test drives the library against: started before
// each test, optionally with an arm that moves (on a sped-up clock), and
// checked after it for scripted answers and motion faults that never ran.
// A fixture built on it declares the client under test (core, facade,
// context) as its own member, so that the client goes before the simulator.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"

namespace test_support {

class SimulatorFixture : public ::testing::Test {
protected:
    explicit SimulatorFixture(robot_sim::SimOptions options = robot_sim::SimOptions(),
                              std::optional<robot_sim::SimMotionOptions> movingArm = std::nullopt)
        : sim(options) {
        if (movingArm) m_motion.emplace(sim, *movingArm);
    }

    void SetUp() override { ASSERT_TRUE(sim.start()); }

    // Call after the client under test has logged out.
    void TearDown() override {
        if (m_motion) {
            m_motion->waitUntilIdle(std::chrono::seconds(5));
            EXPECT_TRUE(m_motion->pendingMoveFaults().empty()) << "a motion fault never ran";
        }
        for (const auto& s : sim.pendingScripts()) ADD_FAILURE() << "script never ran: " << s.describe();
    }

    // The moving arm; only for a fixture constructed with one.
    robot_sim::SimArmMotion& motion() { return *m_motion; }

    // Connects `client` (a connection client or control core; no login) and
    // waits until the simulator has taken the connection.
    template <typename Client>
    void connect(Client& client) {
        client.setServerIP("127.0.0.1");
        client.setServerPort(sim.port());
        ASSERT_EQ(client.connectRobotServer(), 0);
        ASSERT_TRUE(sim.waitForClients(1));
    }

    // The arm started up, standing at the six `joints`.
    void standStartedUpAt(const double* joints) {
        sim.updateState([joints](robot_sim::SimRobotState& s) {
            std::copy(joints, joints + 6, s.jointAngles);
            s.arm.startUp();
        });
    }

    void changeArm(const std::function<void(robot_sim::SimArmControlState&)>& change) {
        sim.updateState([&](robot_sim::SimRobotState& s) { change(s.arm); });
    }
    robot_sim::SimArmControlState arm() const { return sim.state().arm; }

    // Codes of every request the simulator received since the last clear, in order.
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

    robot_sim::RobotSimulator sim;

private:
    std::optional<robot_sim::SimArmMotion> m_motion;  // destroyed before the simulator
};

}  // namespace test_support
