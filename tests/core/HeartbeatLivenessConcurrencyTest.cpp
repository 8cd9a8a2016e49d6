// Liveness is an answer to the heartbeat: a controller that stops answering is
// declared lost within the heartbeat's allowance whatever else it still sends.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "CoreTestSupport.h"
#include "support/PollUntil.h"

using namespace core_test;
using namespace movri_robot_namespace;

namespace {

constexpr int32_t kHeartbeatCode = CommunicationMateType::CommunicationType_communicationHeart;

struct LivenessCase {
    const char* name;
    std::string drip;   // sent every drip interval, whatever comes in
    bool answers;       // answers every heartbeat
    bool declaredLost;
};

TEST(HeartbeatLivenessConcurrencyTest, OnlyAnswersKeepTheConnection) {
    const std::string endSpeedPush =
        transport_test::frame(CommunicationMateType::CommunicationType_RealTimeRobotEndSpeed, "");
    const std::string eventPush =
        transport_test::frame(CommunicationMateType::CommunicationType_Event, eventPayload(100, 0, "still pushing"));
    const LivenessCase cases[] = {
        {"silent", "", false, true},
        {"one junk byte per drip", "\x5a", false, true},
        {"an undecodable push per drip", endSpeedPush, false, true},
        {"a robot event per drip", eventPush, false, true},
        {"answering, with pushes between", eventPush, true, false},
    };
    for (const LivenessCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawController controller;
        EventRecorder recorder;
        RobotControlServices core;
        TransportSettings settings;
        settings.heartbeatInterval = Ms(40);
        settings.heartbeatAttempts = 2;
        settings.responseTimeout = Ms(150);
        core.setTransportSettings(settings);
        recorder.attach(core);
        ASSERT_TRUE(controller.connect(core));

        std::atomic<bool> stop{false};
        std::atomic<int> heartbeats{0};
        std::thread driver([&] {
            while (!stop) {
                // Reading in short slices keeps the drip going every 20 ms or so.
                const RequestFrame request = controller.readRequest(20);
                if (request.code == kHeartbeatCode) {
                    ++heartbeats;
                    if (c.answers) {
                        controller.send(kHeartbeatCode, commonResult(0));
                    }
                }
                if (!c.drip.empty()) {
                    controller.sendRaw(c.drip);
                }
            }
        });
        core.startHeartbeatThread();
        if (c.declaredLost) {
            // The allowance: one interval and two unanswered attempts, with room for a busy machine.
            EXPECT_TRUE(recorder.waitForType(RobotEventSocketDisconnected, Ms(5000)));
            EXPECT_FALSE(core.getCurrentConnectStatus());
        } else {
            test_support::pollUntil([&] { return heartbeats >= 10; });
            EXPECT_GE(heartbeats, 10);
            EXPECT_TRUE(core.getCurrentConnectStatus());
            const std::vector<int> types = recorder.types();
            EXPECT_EQ(std::count(types.begin(), types.end(), RobotEventSocketDisconnected), 0);
        }
        stop = true;
        driver.join();
        core.logoutService();
    }
}

}  // namespace
