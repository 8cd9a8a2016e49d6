#pragma once

// The fixture of the control core's one-request command tests: the simulated
// arm, and a way to give one command another handler for one case.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "ControlTestSupport.h"

namespace control_test {

using CoreCall = std::function<int(RobotControlServices&)>;

// Replaces the handler of one command for one case and puts the registered
// command back afterwards, so a later case meets the arm as it was.
class HandlerOverride {
public:
    HandlerOverride(RobotSimulator& sim, int32_t code, robot_sim::SimCommandHandler handler)
        : m_sim(sim), m_code(code), m_registered(sim.command(code)) {
        EXPECT_TRUE(m_registered.has_value()) << "no command registered for code " << code;
        sim.setHandler(code, std::move(handler));
    }
    ~HandlerOverride() {
        if (m_registered) {
            m_sim.setCommand(m_code, *m_registered);
        }
    }
    HandlerOverride(const HandlerOverride&) = delete;
    HandlerOverride& operator=(const HandlerOverride&) = delete;

private:
    RobotSimulator& m_sim;
    int32_t m_code;
    std::optional<robot_sim::SimCommand> m_registered;
};

class ControlCommandsTest : public ArmFixture {
protected:
    // The arm saw exactly one request since the last clearRequests, of `code`.
    void expectOnlyRequest(int32_t code) const {
        const auto seen = sim.requests();
        ASSERT_EQ(seen.size(), 1u) << "requests seen for an exchange of code " << code;
        EXPECT_EQ(seen.front().code, code);
    }
};

}  // namespace control_test
