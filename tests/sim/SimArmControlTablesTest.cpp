// The simulated arm's command tables: a code that two rows claim would leave
// one command silently replaced by the other.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "net/RobotSimulator.h"
#include "arm/SimArmControlSupport.h"

namespace {

using namespace robot_sim;

// Merges the four command tables by code. emplace refuses a code already present, and the iterator
// it returns points at the row that claimed the code first, so a duplicate reports both names.
// Every row also needs a handler.
TEST(SimArmControlTables, EveryCodeHasOneRowAndTheSimulatorServesThatRow) {
    std::map<int32_t, std::string> rows;
    for (const arm_control::CommandTable& table :
         {arm_control::stateCommands(), arm_control::ioCommands(), arm_control::safetyAndDeviceCommands(),
          arm_control::moveControlCommands()}) {
        for (const arm_control::CommandRow& row : table) {
            const auto added = rows.emplace(row.code, row.name);
            EXPECT_TRUE(added.second) << "code " << row.code << ": " << row.name << " and " << added.first->second;
            EXPECT_TRUE(row.handler) << row.name;
        }
    }
    // An empty merge would let the lookups below pass without checking anything.
    ASSERT_FALSE(rows.empty());

    RobotSimulator sim;
    for (const auto& row : rows) {
        // A default simulator must serve each code under the name its row gives.
        const auto command = sim.command(row.first);
        ASSERT_TRUE(command.has_value()) << "code " << row.first;
        EXPECT_EQ(command->name, row.second) << "code " << row.first;
    }
}

}  // namespace
