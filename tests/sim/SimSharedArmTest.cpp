// One arm, several clients: what the arm does reaches every connected client
// as events, whoever caused it, and the robot state follows the arm.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "motion/SimulatedArmFixture.h"
#include "protocol/ProtoEncodeDecode.h"
#include "SimTestClient.h"

using namespace verivovarov7::detail;

namespace {

using movri_robot_namespace::RobotEventInfo;
using movri_robot_namespace::RobotState;
using movri_robot_namespace::wayPoint_S;
using sim_test::RawClient;

constexpr int32_t kEventCode = 2;
constexpr int32_t kSlowStop = 89;
constexpr int32_t kPause = 91;
constexpr int32_t kContinue = 92;

class SimSharedArmTest : public motion_test::SimulatedArmTest {
protected:
    void SetUp() override {
        motion_test::SimulatedArmTest::SetUp();
        motion().setTimeScale(1.0);  // slow enough for a second client to act on a running move
    }

    // The next `count` event types the watching client receives.
    static std::vector<int> eventsOf(RawClient& client, size_t count) {
        std::vector<int> types;
        while (types.size() < count) {
            const auto frame = client.nextWithCode(kEventCode, 3000);
            if (!frame) break;
            RobotEventInfo event;
            if (ProtoEncodeDecode::resolveResponse_robotEvent(frame->payload.data(), frame->payload.size(), event)) {
                types.push_back(event.eventType);
            }
        }
        return types;
    }

    int robotState() {
        RobotState state{};
        EXPECT_EQ(core.getRobotCurrentStateService(state), 0);
        return static_cast<int>(state);
    }
};

TEST_F(SimSharedArmTest, ArmEventsReachEveryClientWhoeverCausedThem) {
    struct Case {
        const char* name;
        int32_t watcherSends;   // 0: the library's own client acts
        std::vector<int> seen;  // by the watching client, in order
        int stateAfter;         // 0 standing, 1 moving, 2 paused
    };
    const Case cases[] = {
        {"a pause from another client", kPause, {1004, 45}, 2},
        {"continue from another client", kContinue, {46}, 1},
        {"a newer move of the library's client", 0, {1003}, 1},
        {"a stop from another client", kSlowStop, {1300, 6}, 0},
    };
    RawClient watcher(sim.port());
    ASSERT_TRUE(watcher.connected());
    ASSERT_TRUE(sim.waitForClients(2));
    EXPECT_EQ(robotState(), 0);
    wayPoint_S first = nearHome(0.3);
    ASSERT_EQ(service.robotJointMove(first, false), 0);
    ASSERT_TRUE(motion().waitUntilMoving(std::chrono::seconds(5)));
    EXPECT_EQ(robotState(), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.watcherSends != 0) {
            ASSERT_TRUE(watcher.send(c.watcherSends));
        } else {
            wayPoint_S newer = nearHome(-0.3);
            ASSERT_EQ(service.robotJointMove(newer, false), 0);
        }
        EXPECT_EQ(eventsOf(watcher, c.seen.size()), c.seen);
        EXPECT_EQ(robotState(), c.stateAfter);
    }
}

}  // namespace
