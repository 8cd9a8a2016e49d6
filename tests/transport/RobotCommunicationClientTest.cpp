#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TransportTestSupport.h"
#include "robotcommunication.pb.h"
#include "support/PollUntil.h"
#include "transport/RobotCommunicationClient.h"
#include "transport/RobotStreamReader.h"

using namespace verivovarov7::detail;

namespace {

using namespace transport_test;
using Type = CommunicationMateType::CommunicationCommandType;

// A thread joined when the guard goes out of scope, so a failed ASSERT that
// returns early cannot leave it joinable (which would abort the whole program).
class JoiningThread {
public:
    template <typename Body>
    explicit JoiningThread(Body&& body) : m_thread(std::forward<Body>(body)) {}
    ~JoiningThread() { join(); }
    JoiningThread(const JoiningThread&) = delete;
    JoiningThread& operator=(const JoiningThread&) = delete;

    void join() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }

private:
    std::thread m_thread;
};

// A connected client and its scripted peer.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        client.setServerIP("127.0.0.1");
        client.setServerPort(server.port());
        ASSERT_EQ(client.connectRobotServer(), 0);
        ASSERT_TRUE(server.accept());
    }

    // Expects the synthetic "Server disconnected." event as the last frame.
    void expectDisconnectEvent(size_t frameCount, int expectedFd = -1) {
        ASSERT_TRUE(client.waitForFrames(frameCount));
        const ReceivedFrame last = client.frames().back();
        EXPECT_EQ(last.socketFd, expectedFd);
        EXPECT_EQ(last.code, CommunicationMateType::CommunicationType_Event);
        movri::robot::communication::ProtoCommunicationRobotEvent event;
        ASSERT_TRUE(event.ParseFromString(last.payload));
        EXPECT_EQ(event.eventtype(), 27);
        EXPECT_EQ(event.eventcode(), 0);
        EXPECT_EQ(event.eventcontent(), "Server disconnected.");
    }

    LogCapture log;
    ScriptedServer server;
    RecordingClient client;
};

TEST_F(ConnectionTest, RequestWithoutPayloadIsATwentyByteFrame) {
    CommunicationRequest request;
    request.commandType = CommunicationMateType::CommunicationType_communicationHeart;
    ASSERT_TRUE(client.encodeAndSendCommunicationPackage(request));
    const std::string wire = server.read(20);
    EXPECT_EQ(wire, frame(115, ""));
    EXPECT_EQ(readInt32(wire, 4), 12);
}

TEST_F(ConnectionTest, LargestPayloadIsSentWholeAndOneByteMoreIsRefused) {
    std::string payload(RobotCommunicationClient::kMaxPayloadLength, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i * 7);
    }
    std::string tooLarge(payload.size() + 1, 'x');

    CommunicationRequest refused;
    refused.commandType = CommunicationMateType::CommunicationType_RobotMove;
    refused.data = tooLarge.data();
    refused.dataLength = static_cast<int32_t>(tooLarge.size());
    EXPECT_FALSE(client.encodeAndSendCommunicationPackage(refused));
    EXPECT_EQ(log.count("sdk communication log: The message size is larger than the specified size. length:4194040"), 1);

    CommunicationRequest largest = refused;
    largest.data = payload.data();
    largest.dataLength = static_cast<int32_t>(payload.size());
    std::string wire;
    JoiningThread reader([&] { wire = server.read(payload.size() + 20, 10000); });
    EXPECT_TRUE(client.encodeAndSendCommunicationPackage(largest));
    reader.join();
    // The refused frame left nothing on the wire: the first bytes are the largest frame's.
    ASSERT_EQ(wire.size(), payload.size() + 20);
    EXPECT_EQ(readInt32(wire, 4), RobotCommunicationClient::kMaxLengthField);
    EXPECT_EQ(wire, frame(22, payload));
}

TEST_F(ConnectionTest, FramesAreDeliveredWhateverTheirCheckFieldAndEndMarker) {
    const struct {
        std::string check;
        std::string end;
    } cases[] = {
        {kZeroCheck, kEndMarker},
        {"\x12\x34\x56\x78", std::string("\x00\x01\x02\x03", 4)},
        {"\xEE\xCC\xFF\xFF", "\xEE\xCC\xFF\xFF"},
    };
    std::string stream;
    for (size_t i = 0; i < std::size(cases); ++i) {
        stream += frame(static_cast<int32_t>(40 + i), "payload" + std::to_string(i), cases[i].check, cases[i].end);
    }
    ASSERT_TRUE(server.write(stream));
    ASSERT_TRUE(client.waitForFrames(std::size(cases)));
    const auto frames = client.frames();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(frames[i].code, static_cast<int32_t>(40 + i));
        EXPECT_EQ(frames[i].payload, "payload" + std::to_string(i));
        EXPECT_EQ(frames[i].socketFd, client.socket());
    }
}

TEST_F(ConnectionTest, EmptyPayloadReachesTheHandlerWithLengthFour) {
    ASSERT_TRUE(server.write(frame(115, "")));
    ASSERT_TRUE(client.waitForFrames(1));
    EXPECT_EQ(client.handlerLengths(), std::vector<int>{4});
    EXPECT_EQ(client.frames()[0].payload, "");
}

TEST_F(ConnectionTest, JunkBeforeAFrameIsSkippedAndReportedOnce) {
    const std::string junk("\x01\xEE\xCC", 3);
    ASSERT_TRUE(server.write(junk + frame(7, "angles")));
    ASSERT_TRUE(client.waitForFrames(1));
    const auto frames = client.frames();
    EXPECT_EQ(frames[0].code, 7);
    EXPECT_EQ(frames[0].payload, "angles");
    EXPECT_EQ(log.count("sdk communication log: Recv Header error."), 1);
    EXPECT_EQ(log.count("sdk communication log: Recv lengthBlock error."), 1);
    EXPECT_EQ(log.count("sdk communication log:  Recv text block error."), 1);
    EXPECT_EQ(log.count("sdk communication log: Skipped 3 bytes before a frame start."), 1);
    EXPECT_TRUE(client.getCurrentConnectStatus());
}

TEST_F(ConnectionTest, LengthFieldsTooShortForACommandCodeAreDropped) {
    // Length fields 1 to 8 carry no command code; 9 to 11 only part of one.
    std::string stream;
    for (int32_t length : {1, 8, 9, 11}) {
        stream += kStartMarker + int32Bytes(length) + std::string(static_cast<size_t>(length), '\x05');
    }
    stream += frame(3, "status");
    ASSERT_TRUE(server.write(stream));
    ASSERT_TRUE(client.waitForFrames(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto frames = client.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, 3);
    EXPECT_EQ(frames[0].payload, "status");
    EXPECT_EQ(log.count("sdk communication log: Recv Header error."), 0);
    EXPECT_TRUE(client.getCurrentConnectStatus());
}

TEST_F(ConnectionTest, FrameSplitAcrossManyWritesArrivesIntact) {
    std::string payload(3000, '\0');
    for (size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<char>(i % 251);
    }
    const std::string wire = frame(22, payload) + frame(23, "next");
    // Byte-wise through the header, then uneven pieces with pauses.
    size_t at = 0;
    for (size_t piece : {1, 1, 1, 1, 1, 1, 1, 1, 3, 5, 700, 1, 2000}) {
        ASSERT_TRUE(server.write(wire.substr(at, piece)));
        at += piece;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(server.write(wire.substr(at)));
    ASSERT_TRUE(client.waitForFrames(2));
    const auto frames = client.frames();
    EXPECT_EQ(frames[0].code, 22);
    EXPECT_EQ(frames[0].payload, payload);
    EXPECT_EQ(frames[1].code, 23);
    EXPECT_EQ(frames[1].payload, "next");
    EXPECT_EQ(log.count("sdk communication log: Recv Header error."), 0);
}

TEST_F(ConnectionTest, ManyFramesInOneWriteAreAllDeliveredInOrder) {
    std::string stream;
    for (int i = 0; i < 500; ++i) {
        stream += frame(3, std::string(static_cast<size_t>(i % 40), static_cast<char>(i)));
    }
    ASSERT_TRUE(server.write(stream));
    ASSERT_TRUE(client.waitForFrames(500));
    const auto frames = client.frames();
    for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(frames[i].payload, std::string(static_cast<size_t>(i % 40), static_cast<char>(i)));
    }
}

TEST_F(ConnectionTest, FrameFillingTheReceiveBufferIsDelivered) {
    const size_t payloadSize = RobotCommunicationClient::kReceiveBufferSize - 12;
    std::string payload(payloadSize, '\x5A');
    payload.front() = 'F';
    payload.back() = 'L';
    JoiningThread writer([&] { server.write(frame(30, payload) + frame(31, "after")); });
    ASSERT_TRUE(client.waitForFrames(2, 10000));
    writer.join();
    const auto frames = client.frames();
    EXPECT_EQ(frames[0].code, 30);
    EXPECT_EQ(frames[0].payload, payload);
    EXPECT_EQ(frames[1].payload, "after");
}

// Each bad length field ends the connection like a server close.
class BadLengthTest : public ConnectionTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(BadLengthTest, EndsTheConnectionWithTheDisconnectEvent) {
    ASSERT_TRUE(server.write(frame(7, "before") + kStartMarker + int32Bytes(GetParam()) + std::string(64, '\x7F')));
    expectDisconnectEvent(2);
    EXPECT_EQ(client.frames()[0].payload, "before");
    EXPECT_FALSE(client.getCurrentConnectStatus());
    EXPECT_EQ(client.socket(), -1);
    EXPECT_EQ(log.count("sdk communication log: recv return 0, Server disconnenct."), 1);
    EXPECT_TRUE(server.peerClosed());
}

INSTANTIATE_TEST_SUITE_P(ZeroNegativeAndBeyondTheBuffer, BadLengthTest,
                         ::testing::Values(0, -1, INT32_MIN, RobotCommunicationClient::kReceiveBufferSize + 1,
                                           INT32_MAX));

TEST_F(ConnectionTest, ServerCloseEmitsEventAndAllowsReconnect) {
    server.closeConnection();
    expectDisconnectEvent(1);
    EXPECT_FALSE(client.getCurrentConnectStatus());
    // The thread logs its exit after handing over the event.
    test_support::pollUntil([&] { return log.containsPrefix(0, "sdk log: Receive data thread exit."); },
                            std::chrono::seconds(1), std::chrono::milliseconds(10));
    EXPECT_TRUE(log.containsPrefix(0, "sdk log: Receive data thread exit."));

    ASSERT_EQ(client.connectRobotServer(), 0);
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.write(frame(11, "speed")));
    ASSERT_TRUE(client.waitForFrames(2));
    EXPECT_EQ(client.frames()[1].payload, "speed");
}

// Frames followed at once by the close: their arrival and the close may be
// reported together, and the receive that sees the end comes only after the
// one that takes the frames. Every frame is delivered, then the loss.
TEST_F(ConnectionTest, FramesFollowedAtOnceByTheCloseAreDeliveredThenTheLoss) {
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) {
            ASSERT_EQ(client.connectRobotServer(), 0);
            ASSERT_TRUE(server.accept());
        }
        const size_t before = client.frames().size();
        ASSERT_TRUE(server.write(frame(3, "first") + frame(11, "last")));
        server.closeConnection();
        expectDisconnectEvent(before + 3);
        const auto frames = client.frames();
        ASSERT_EQ(frames.size(), before + 3);
        EXPECT_EQ(frames[before].payload, "first");
        EXPECT_EQ(frames[before + 1].payload, "last");
    }
}

TEST_F(ConnectionTest, OwnDisconnectJoinsTheThreadWithoutAnEvent) {
    EXPECT_EQ(client.disconnectRobotServer(), 0);
    EXPECT_FALSE(client.getCurrentConnectStatus());
    EXPECT_EQ(client.socket(), -1);
    EXPECT_EQ(log.count("pthread_join:Receive data thread exited successfully."), 1);
    EXPECT_TRUE(server.peerClosed());
    EXPECT_TRUE(client.frames().empty());
    // The read our own shutdown cut short is not a receive error.
    EXPECT_FALSE(log.containsPrefix(3, "sdk communication log: Recv Header error."));
    // Sending now fails instead of writing on a stale descriptor.
    CommunicationRequest request;
    EXPECT_FALSE(client.encodeAndSendCommunicationPackage(request));
    EXPECT_TRUE(log.containsPrefix(3, "sdk communication log: Socket send messages error."));
    EXPECT_EQ(client.disconnectRobotServer(), 0);  // twice is harmless
}

TEST_F(ConnectionTest, SecondConnectWhileConnectedFails) {
    EXPECT_EQ(client.connectRobotServer(), 10001);
    EXPECT_TRUE(client.getCurrentConnectStatus());
}

TEST_F(ConnectionTest, UrgentDataIsDiscardedWithoutADisconnectEvent) {
    ASSERT_TRUE(server.writeUrgent('!'));
    ASSERT_TRUE(server.write(frame(3, "still here")));
    ASSERT_TRUE(client.waitForFrames(1));
    test_support::pollUntil([&] { return client.discardedUrgentBytes() != 0; }, std::chrono::seconds(3));
    EXPECT_EQ(client.discardedUrgentBytes(), 1u);
    const auto frames = client.frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, 3);
    EXPECT_EQ(frames[0].payload, "still here");
    EXPECT_TRUE(client.getCurrentConnectStatus());
    EXPECT_TRUE(log.containsPrefix(2, "sdk communication log: Discarded 1 byte of urgent data"));
}

TEST_F(ConnectionTest, HeartbeatFailingTwiceReportsTheLostServer) {
    client.setHeartbeatResult(10007);
    client.startHeartbeatThread();
    ASSERT_TRUE(client.waitForDisconnectProcess(4000));
    EXPECT_EQ(client.heartbeatCalls(), 2);
    EXPECT_FALSE(client.getCurrentConnectStatus());
    client.stopHeartbeatThread();
    EXPECT_TRUE(log.containsPrefix(0, "sdk log: heartbeat thread exit."));
}

// A controller whose answers wait unread in our socket (this connection's
// handler is busy) is not silent, whatever the heartbeat's own wait says.
TEST_F(ConnectionTest, HeartbeatCountsBytesWaitingUnreadAsAnAnswer) {
    TransportSettings quick;
    quick.heartbeatInterval = std::chrono::milliseconds(20);
    client.setTransportSettings(quick);
    // The hook may still run for the second frame after the test has seen it
    // recorded, so what it touches is its own, not this function's.
    struct HookState {
        std::atomic<bool> entered{false};
        Gate release;
    };
    const auto hook = std::make_shared<HookState>();
    client.setFrameHook([hook](int32_t) {
        if (!hook->entered.exchange(true)) {
            hook->release.waitOpen();
        }
    });
    ASSERT_TRUE(server.write(frame(3, "keeps the handler busy")));
    ASSERT_TRUE(client.waitForFrames(1));
    ASSERT_TRUE(server.write(frame(115, "the answer, unread")));
    client.setHeartbeatResult(10007);
    client.startHeartbeatThread();
    test_support::pollUntil([&] { return client.heartbeatCalls() >= 6; }, std::chrono::seconds(3));
    EXPECT_GE(client.heartbeatCalls(), 6);
    EXPECT_EQ(client.disconnectCalls(), 0);
    EXPECT_TRUE(client.getCurrentConnectStatus());
    hook->release.open();
    ASSERT_TRUE(client.waitForFrames(2));
    EXPECT_EQ(client.frames()[1].code, 115);
    client.stopHeartbeatThread();
}

// A client that sends a request and reads its reply on the calling thread, as
// the request engine does.
class OwnReplyClient : public RecordingClient {
public:
    using RecordingClient::ReplyReadEnd;
    struct Outcome {
        ReplyReadEnd end;
        bool sent;
    };
    // Reads until a frame with `replyCode` has been handed over; every frame
    // but a joint-status push (code 3) counts as a reply.
    Outcome sendThenRead(const CommunicationRequest& request, int32_t replyCode, std::chrono::milliseconds readFor) {
        const size_t before = frames().size();
        const auto replied = [&] {
            const auto all = frames();
            for (size_t i = before; i < all.size(); ++i) {
                if (all[i].code == replyCode) {
                    return true;
                }
            }
            return false;
        };
        std::chrono::steady_clock::time_point sentAt;
        const ReplyReadEnd end =
            sendThenReadRepliesFor(request, sentAt, replied, [](int code) { return code != 3; }, readFor);
        return {end, sentAt != std::chrono::steady_clock::time_point::max()};
    }
};

// The connection is taken from the receive threads before the request goes
// out, so a reply that comes back at once is read by the caller and wakes no
// receive thread (taken after the send, about every other reply did).
TEST(OwnReplyReadingTest, AReplyComingBackAtOnceWakesNoReceiveThread) {
    LogCapture log;
    ScriptedServer server;
    OwnReplyClient client;
    ASSERT_TRUE(connectToServer(client, server));
    constexpr int kRounds = 200;
    JoiningThread peer([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (server.read(20).size() != 20 || !server.write(frame(115, ""))) {
                return;
            }
        }
    });
    CommunicationRequest heartbeat;
    heartbeat.commandType = CommunicationMateType::CommunicationType_communicationHeart;
    RobotReceiveThread::instance().resetStats();
    for (int i = 0; i < kRounds; ++i) {
        const auto outcome = client.sendThenRead(heartbeat, 115, std::chrono::seconds(2));
        ASSERT_TRUE(outcome.sent);
        ASSERT_EQ(outcome.end, OwnReplyClient::ReplyReadEnd::Done) << "round " << i;
    }
    EXPECT_EQ(RobotReceiveThread::instance().stats().services, 0u);
    EXPECT_EQ(client.frames().size(), static_cast<size_t>(kRounds));
}

// While a request waits for room in the socket the controller may be waiting
// for us to read what it sends: the connection is read meanwhile, so neither
// side waits for the other for good.
TEST(OwnReplyReadingTest, ASendThatMustWaitLeavesTheConnectionToTheReceiveThreads) {
    LogCapture log;
    ScriptedServer server(4096);
    OwnReplyClient client;
    ASSERT_TRUE(connectToServer(client, server));
    std::string payload(RobotCommunicationClient::kMaxPayloadLength, 'p');
    CommunicationRequest large;
    large.commandType = CommunicationMateType::CommunicationType_RobotMove;
    large.data = payload.data();
    large.dataLength = static_cast<int32_t>(payload.size());
    // The peer reads nothing until it has seen its pushes delivered, as a
    // controller blocked on its own sends would.
    bool pushesDelivered = false;
    std::string received;
    JoiningThread peer([&] {
        for (int i = 0; i < 3; ++i) {
            server.write(frame(3, "push " + std::to_string(i)));
        }
        pushesDelivered = client.waitForFrames(3, 5000);
        received = server.read(payload.size() + 20, 10000);
        server.write(frame(22, "the reply"));
    });
    const auto outcome = client.sendThenRead(large, 22, std::chrono::seconds(5));
    peer.join();
    EXPECT_TRUE(pushesDelivered) << "the connection was not read while the send waited";
    EXPECT_TRUE(outcome.sent);
    EXPECT_EQ(received.size(), payload.size() + 20);
    ASSERT_TRUE(client.waitForFrames(4));
    const auto frames = client.frames();
    EXPECT_EQ(frames[0].payload, "push 0");
    EXPECT_EQ(frames[3].code, 22);
}

// The byte-level helpers read the descriptor they are given, frame by frame,
// as a program serving its own socket would use them.
TEST(ByteLevelReceiveTest, FramesJunkAndBadLengthsOnAPlainSocket) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int64_t> results;  // of successive recvRobotCommunicationPackage calls
        std::string payload;           // of the frame delivered last, if any
    };
    const std::string ok = frame(7, "joint angles");
    const Case cases[] = {
        {"one frame", ok, {static_cast<int64_t>(ok.size() - 8)}, "joint angles"},
        {"three junk bytes first", "abc" + ok, {1, 1, 1, static_cast<int64_t>(ok.size() - 8)}, "joint angles"},
        {"zero length field", kStartMarker + int32Bytes(0), {0}, ""},
        {"length beyond the buffer", kStartMarker + int32Bytes(1 << 20), {0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        timeval timeout{0, 200000};
        ::setsockopt(fds[0], SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        ASSERT_EQ(::write(fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
        RecordingClient reader;
        std::vector<char> buffer(4096);
        for (int64_t expected : c.results) {
            EXPECT_EQ(reader.recvRobotCommunicationPackage(fds[0], buffer.data(), static_cast<int64_t>(buffer.size())),
                      expected);
        }
        if (!c.payload.empty()) {
            EXPECT_EQ(std::string(buffer.data() + 4, c.payload.size()), c.payload);
        }
        // Peeking leaves the bytes for the read that follows.
        ASSERT_EQ(::write(fds[1], "xyz", 3), 3);
        char peeked[3], read[3];
        EXPECT_EQ(reader.recvPeek(fds[0], peeked, 3), 3);
        EXPECT_EQ(reader.recvCommunicationData(fds[0], read, 3), 3);
        EXPECT_EQ(std::string(peeked, 3), "xyz");
        EXPECT_EQ(std::string(read, 3), "xyz");
        // Nothing more comes: the receive time-out ends the wait.
        EXPECT_EQ(reader.recvCommunicationData(fds[0], read, 1), -1);
        ::close(fds[1]);
        EXPECT_EQ(reader.recvCommunicationData(fds[0], read, 1), 0);
        ::close(fds[0]);
    }
}

// The receive threads learn of bytes once per arrival, so a receive that
// stopped at its room must say that more may wait in the socket; one that took
// less than its room emptied it.
TEST(StreamReaderTest, SaysWhenAReceiveMayHaveLeftBytesInTheSocket) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    RobotStreamReader reader(256);
    reader.reset(fds[0]);
    ASSERT_EQ(::write(fds[1], std::string(300, 'x').data(), 300), 300);
    EXPECT_EQ(reader.receiveAvailable(100), 100);
    EXPECT_TRUE(reader.mayHaveMore()) << "stopped at the room the call gave";
    EXPECT_EQ(reader.receiveAvailable(1000), 156);
    EXPECT_TRUE(reader.mayHaveMore()) << "stopped at the buffer's capacity";
    EXPECT_EQ(reader.receiveAvailable(1000), -1);
    EXPECT_TRUE(reader.mayHaveMore()) << "a full buffer has no room to look";
    reader.consume(reader.buffered());
    EXPECT_EQ(reader.receiveAvailable(1000), 44);
    EXPECT_FALSE(reader.mayHaveMore()) << "took less than its room: the socket was empty";
    EXPECT_EQ(reader.receiveAvailable(1000), -1);
    EXPECT_FALSE(reader.mayHaveMore());
    EXPECT_FALSE(reader.broken());
    ::close(fds[0]);
    ::close(fds[1]);
}

TEST(ConnectFailureTest, UnreachableOrMalformedAddressFails) {
    RecordingClient client;
    int freePort;
    {
        ScriptedServer closed;  // bound then released: nothing listens there any more
        freePort = closed.port();
    }
    const struct {
        const char* ip;
        int port;
    } cases[] = {{"127.0.0.1", freePort}, {"localhost", 8899}, {"999.1.1.1", 8899}, {"127.0.0.1", 70000}};
    for (const auto& c : cases) {
        client.setServerIP(c.ip);
        client.setServerPort(c.port);
        EXPECT_EQ(client.connectRobotServer(), 10001) << c.ip << ":" << c.port;
        EXPECT_FALSE(client.getCurrentConnectStatus());
    }
    EXPECT_EQ(client.disconnectRobotServer(), 0);
}

TEST(DisconnectFrameTest, HoldsCodeTwoAndTheEncodedEvent) {
    RecordingClient client;
    char buffer[128];
    int length = 0;
    ASSERT_TRUE(client.makeDisconnectEventCommunicationPackage(buffer, sizeof(buffer), length));
    EXPECT_EQ(readInt32(std::string(buffer, 4), 0), 2);
    movri::robot::communication::ProtoCommunicationRobotEvent event;
    ASSERT_TRUE(event.ParseFromArray(buffer + 4, length - 4));
    EXPECT_EQ(length, static_cast<int>(event.ByteSizeLong()) + 4);
    EXPECT_EQ(event.eventtype(), 27);
    EXPECT_EQ(event.eventcontent(), "Server disconnected.");
    EXPECT_FALSE(client.makeDisconnectEventCommunicationPackage(buffer, length - 1, length));
}

}  // namespace
