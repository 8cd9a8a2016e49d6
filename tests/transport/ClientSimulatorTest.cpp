// The connection client against the simulated controller: both sides' frame code
// must agree, including the misbehaviour the simulator can be told to show.

#include <gtest/gtest.h>

#include "net/RobotSimulator.h"
#include "TransportTestSupport.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "support/SimulatorFixture.h"

namespace {

using namespace transport_test;
using robot_sim::RobotSimulator;
using robot_sim::SimScript;

// Each test starts with `client` already connected to the fixture's simulator, and `log` collects
// log lines for the whole test so counts can be checked at the end.
class ClientSimulatorTest : public test_support::SimulatorFixture {
protected:
    void SetUp() override {
        SimulatorFixture::SetUp();
        connect(client);
    }
    // Sets only the command type on the request and returns whether encoding and sending
    // succeeded; it does not wait for an answer.
    bool send(CommunicationMateType::CommunicationCommandType code) {
        CommunicationRequest request;
        request.commandType = code;
        return client.encodeAndSendCommunicationPackage(request);
    }
    // A payload that fails to parse is recorded as a non-fatal failure, and the error code of the
    // unparsed message is still returned.
    int32_t statusOf(const ReceivedFrame& frame) {
        movri::robot::communication::ProtoRobotCommonResponse reply;
        EXPECT_TRUE(reply.ParseFromString(frame.payload));
        return reply.errorcode();
    }

    LogCapture log;
    RecordingClient client;
};

TEST_F(ClientSimulatorTest, RequestsAnswersPushesAndEventsCrossIntact) {
    // The heartbeat (115) is scripted to answer with error code 4, so the check below proves the
    // simulator's code reaches the client unchanged.
    sim.addScript(SimScript::answerWithCode(115, 4));
    sim.setPushRate(500);
    ASSERT_TRUE(send(CommunicationMateType::CommunicationType_communicationHeart));
    ASSERT_TRUE(send(CommunicationMateType::CommunicationType_EnableRealTimeJointStatusPush));
    auto heartbeat = client.waitForCode(115);
    ASSERT_TRUE(heartbeat);
    EXPECT_EQ(statusOf(*heartbeat), 4);
    // The push switch (code 4) has no script, so it gets the simulator's default answer, whose
    // status is 0.
    auto pushSwitch = client.waitForCode(4);
    ASSERT_TRUE(pushSwitch);
    EXPECT_EQ(statusOf(*pushSwitch), 0);

    // Once pushes are switched on, code 3 frames carry joint status, and six joints are expected.
    auto push = client.waitForCode(3);
    ASSERT_TRUE(push);
    movri::robot::common::ProtoRobotAllJointStatusResponse joints;
    ASSERT_TRUE(joints.ParseFromString(push->payload));
    EXPECT_EQ(joints.jointstatus_size(), 6);

    // The event's type, code and text must come back in a code 2 frame exactly as they were sent.
    sim.sendEvent({1001, 7, "collision"});
    auto eventFrame = client.waitForCode(2);
    ASSERT_TRUE(eventFrame);
    movri::robot::communication::ProtoCommunicationRobotEvent event;
    ASSERT_TRUE(event.ParseFromString(eventFrame->payload));
    EXPECT_EQ(event.eventtype(), 1001);
    EXPECT_EQ(event.eventcode(), 7);
    EXPECT_EQ(event.eventcontent(), "collision");
    // The simulator saw exactly one heartbeat, and no header error was logged, so every frame was
    // read without skipping bytes.
    EXPECT_EQ(sim.requests(115).size(), 1u);
    EXPECT_EQ(log.count("sdk communication log: Recv Header error."), 0);
}

TEST_F(ClientSimulatorTest, JunkIsSkippedAndABadLengthEndsTheConnection) {
    // The first script puts two junk bytes before the 115 answer; the second replaces the
    // handshake (80) answer with a frame whose length is one byte over the client's receive
    // buffer.
    sim.addScript(SimScript::junkBeforeAnswer(115, "\x01\x02"));
    sim.addScript(SimScript::badLengthInstead(80, RobotCommunicationClient::kReceiveBufferSize + 1));
    ASSERT_TRUE(send(CommunicationMateType::CommunicationType_communicationHeart));
    ASSERT_TRUE(client.waitForFrames(1));
    EXPECT_EQ(client.frames()[0].code, 115);
    EXPECT_EQ(log.count("sdk communication log: Recv Header error."), 1);
    // The junk produces exactly one header error and one skip report with the byte count, and the
    // frame after it still arrives.
    EXPECT_EQ(log.count("sdk communication log: Skipped 2 bytes before a frame start."), 1);

    ASSERT_TRUE(send(CommunicationMateType::CommunicationType_RobotHandShake));
    ASSERT_TRUE(client.waitForFrames(2));
    // The oversized length ends the connection, and the client reports this as a code 2 frame with
    // socketFd -1.
    EXPECT_EQ(client.frames()[1].socketFd, -1);
    EXPECT_EQ(client.frames()[1].code, 2);
    EXPECT_FALSE(client.getCurrentConnectStatus());
}

TEST_F(ClientSimulatorTest, SimulatorClosingTheConnectionReachesTheClientAsEvent27) {
    // The close comes from the simulator's side, with no request from the client.
    sim.closeClients();
    ASSERT_TRUE(client.waitForFrames(1));
    const ReceivedFrame event = client.frames()[0];
    EXPECT_EQ(event.socketFd, -1);
    movri::robot::communication::ProtoCommunicationRobotEvent decoded;
    ASSERT_TRUE(decoded.ParseFromString(event.payload));
    EXPECT_EQ(decoded.eventtype(), 27);
    EXPECT_FALSE(client.getCurrentConnectStatus());
}

}  // namespace
