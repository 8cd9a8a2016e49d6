// A push callback waits for the reply to its own request while the controller
// floods the connection: periodic pushes beyond what may be kept back are
// dropped and the reply still comes; robot events beyond it close the
// connection. Either way the request ends long before its deadline.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "CoreTestSupport.h"

using namespace core_test;
using namespace movri_robot_namespace;

namespace {

constexpr int32_t kHeartbeatCode = CommunicationMateType::CommunicationType_communicationHeart;
constexpr int32_t kEndSpeedCode = CommunicationMateType::CommunicationType_RealTimeRobotEndSpeed;

struct FloodCase {
    const char* name;
    int32_t floodCode;
    std::string floodPayload;
    int expectedResult;
    bool connectionKept;
};

struct CallbackRequest {
    RobotControlServices* core = nullptr;
    std::atomic<bool> sent{false};
    std::promise<int> result;
};

// A valid end-speed push: general data whose first int is the speed in mm/s.
std::string endSpeedPayload() {
    movri::robot::communication::ProtoCommunicationGeneralData data;
    data.add_property1(250);
    data.set_type(0);
    return data.SerializeAsString();
}

void requestOnce(double, void* self) {
    auto* request = static_cast<CallbackRequest*>(self);
    if (!request->sent.exchange(true)) {
        request->result.set_value(request->core->heartbeatService());
    }
}

TEST(KeptBackFloodConcurrencyTest, AFloodAheadOfACallbacksReplyDoesNotStallIt) {
    const FloodCase cases[] = {
        {"periodic pushes", kEndSpeedCode, std::string(60000, '\x01'), RcSuccess, true},
        {"robot events", CommunicationMateType::CommunicationType_Event, eventPayload(100, 0, std::string(60000, 'e')),
         RcSocketDisconnected, false},
    };
    for (const FloodCase& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        RawController controller;
        EventRecorder recorder;
        CallbackRequest request;
        RobotControlServices core;
        request.core = &core;
        recorder.attach(core);
        core.robotServiceRegisterRealTimeEndSpeedCallbackService(&requestOnce, &request);
        ASSERT_TRUE(controller.connect(core));
        // An end-speed push whose callback sends the heartbeat (its value does not matter).
        ASSERT_TRUE(controller.send(kEndSpeedCode, endSpeedPayload()));
        ASSERT_EQ(controller.readRequest().code, kHeartbeatCode);
        // More than may be kept back, then the reply.
        const size_t frames = RobotCommunicationClient::kDeferredBytesLimit / c.floodPayload.size() + 8;
        std::string flood;
        for (size_t i = 0; i < frames; ++i) {
            flood += transport_test::frame(c.floodCode, c.floodPayload);
        }
        std::thread writer([&] {
            controller.sendRaw(flood);
            controller.send(kHeartbeatCode, commonResult(0));
        });
        auto result = request.result.get_future();
        const bool ended = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the callback's request waited for its deadline";
        if (ended) {
            EXPECT_EQ(result.get(), c.expectedResult);
        }
        if (c.connectionKept) {
            EXPECT_GT(core.droppedWhileKeptBack(), 0u);
            EXPECT_TRUE(core.getCurrentConnectStatus());
        } else {
            EXPECT_TRUE(recorder.waitForType(RobotEventSocketDisconnected, Ms(5000)));
            EXPECT_FALSE(core.getCurrentConnectStatus());
        }
        core.logoutService();
        controller.close();
        writer.join();
    }
}

}  // namespace
