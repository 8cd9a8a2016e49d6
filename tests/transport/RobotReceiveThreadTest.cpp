// Every connection of the process is read by the shared receive threads: one
// connection waiting for the rest of a frame, a handler that blocks, a
// connection with a large backlog, or one handler closing a connection, must
// not hold up or break the others, and the threads end with the last connection.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TransportTestSupport.h"
#include "support/PollUntil.h"
#include "support/ThreadCounter.h"
#include "transport/RobotReceiveThread.h"

using namespace verivovarov7::detail;

namespace {

using namespace transport_test;
using namespace std::chrono_literals;
using test_support::pollUntil;
using test_support::threadCount;

TEST(RobotReceiveThreadTest, AnIncompleteFrameOnOneConnectionDoesNotHoldUpTheOthers) {
    LogCapture log;
    ScriptedServer servers[3];
    RecordingClient clients[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(connectToServer(clients[i], servers[i]));
    }
    // Connection 0 announces a 100-byte payload and sends only 10 bytes of it.
    ASSERT_TRUE(servers[0].write(kStartMarker + int32Bytes(112) + std::string(10, 'x')));
    std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(servers[1].write(frame(3, "one")));
    ASSERT_TRUE(servers[2].write(frame(3, "two")));
    ASSERT_TRUE(clients[1].waitForFrames(1));
    ASSERT_TRUE(clients[2].waitForFrames(1));
    // Served while connection 0 was still waiting for the rest of its frame.
    EXPECT_EQ(log.count("sdk communication log:  Recv text block error."), 0);
    EXPECT_EQ(clients[1].frames()[0].payload, "one");
    EXPECT_EQ(clients[2].frames()[0].payload, "two");

    // The rest never comes: the frame is given up and its bytes skipped as junk.
    ASSERT_TRUE(pollUntil([&] { return log.count("sdk communication log:  Recv text block error.") == 1; }));
    ASSERT_TRUE(servers[0].write(frame(7, "after")));
    ASSERT_TRUE(clients[0].waitForFrames(1));
    const auto frames = clients[0].frames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].code, 7);
    EXPECT_EQ(frames[0].payload, "after");
    EXPECT_EQ(log.count("sdk communication log: Skipped 10 bytes before a frame start."), 1);
    for (auto& client : clients) {
        EXPECT_TRUE(client.getCurrentConnectStatus());
    }
}

// A handler disconnects its own connection or another one: neither waits for
// the handler that is running, and the receive thread goes on serving.
TEST(RobotReceiveThreadTest, DisconnectFromAHandlerReturnsAndReadingGoesOn) {
    const struct {
        const char* name;
        bool own;
    } cases[] = {{"own connection", true}, {"other connection", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScriptedServer serverA, serverB;
        RecordingClient clientA, clientB;
        ASSERT_TRUE(connectToServer(clientA, serverA));
        ASSERT_TRUE(connectToServer(clientB, serverB));
        RecordingClient& target = c.own ? clientA : clientB;
        ScriptedServer& targetServer = c.own ? serverA : serverB;
        ScriptedServer& survivorServer = c.own ? serverB : serverA;
        RecordingClient& survivor = c.own ? clientB : clientA;
        std::atomic<bool> disconnected{false};
        clientA.setFrameHook([&](int32_t code) {
            if (code == 3) {
                target.disconnectRobotServer();
                disconnected = true;
            }
        });
        ASSERT_TRUE(serverA.write(frame(3, "close now")));
        ASSERT_TRUE(pollUntil([&] { return disconnected.load(); }));
        EXPECT_FALSE(target.getCurrentConnectStatus());
        EXPECT_TRUE(targetServer.peerClosed());

        const size_t before = survivor.frames().size();
        ASSERT_TRUE(survivorServer.write(frame(11, "still read")));
        ASSERT_TRUE(survivor.waitForFrames(before + 1));
        EXPECT_EQ(survivor.frames().back().payload, "still read");
        // Nothing reached the closed connection's handler after its close, and no event was made up.
        EXPECT_EQ(log.count("sdk communication log: recv return 0, Server disconnenct."), 0);

        // The closed connection can be opened again from outside the handler.
        ScriptedServer fresh;
        target.setFrameHook(nullptr);
        ASSERT_TRUE(connectToServer(target, fresh));
        ASSERT_TRUE(fresh.write(frame(7, "again")));
        ASSERT_TRUE(target.waitForCode(7).has_value());
    }
}

// Disconnecting (as a destructor does) from another thread waits for the
// connection's running handler, also when that handler is reporting the loss of
// the connection, which the receive thread has already stopped watching.
TEST(RobotReceiveThreadTest, DisconnectFromAnotherThreadWaitsForTheRunningHandler) {
    const struct {
        const char* name;
        bool peerCloses;
    } cases[] = {{"handler of a frame", false}, {"handler of the lost-connection event", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // Another robot keeps the receive threads running, so ending them is no wait for the handler.
        ScriptedServer otherServer;
        RecordingClient other;
        ASSERT_TRUE(connectToServer(other, otherServer));
        ScriptedServer server;
        RecordingClient client;
        Gate entered, release;
        std::atomic<bool> handlerFinished{false};
        client.setFrameHook([&](int32_t) {
            entered.open();
            release.waitOpen();
            handlerFinished = true;
        });
        ASSERT_TRUE(connectToServer(client, server));
        if (c.peerCloses) {
            server.closeConnection();
        } else {
            ASSERT_TRUE(server.write(frame(3, "slow handler")));
        }
        ASSERT_TRUE(entered.waitOpen());

        std::atomic<bool> returned{false};
        bool finishedBeforeReturn = false;
        std::thread closer([&] {
            client.disconnectRobotServer();
            finishedBeforeReturn = handlerFinished.load();
            returned = true;
        });
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(returned.load()) << "disconnect returned while the handler was still running";
        release.open();
        closer.join();
        EXPECT_TRUE(finishedBeforeReturn);
    }
}

// A handler that blocks keeps only its own connection: the others are read
// meanwhile, and its own frames follow, in order, once it returns.
TEST(RobotReceiveThreadTest, ABlockedHandlerHoldsUpOnlyItsOwnConnection) {
    ScriptedServer servers[3];
    RecordingClient clients[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(connectToServer(clients[i], servers[i]));
    }
    Gate entered, release;
    clients[0].setFrameHook([&](int32_t code) {
        if (code == 3) {
            entered.open();
            release.waitOpen();
        }
    });
    ASSERT_TRUE(servers[0].write(frame(3, "blocks")));
    ASSERT_TRUE(entered.waitOpen());
    ASSERT_TRUE(servers[0].write(frame(7, "queued behind it")));
    for (int round = 0; round < 3; ++round) {
        for (int i = 1; i < 3; ++i) {
            ASSERT_TRUE(servers[i].write(frame(11, "round " + std::to_string(round))));
            ASSERT_TRUE(clients[i].waitForFrames(static_cast<size_t>(round + 1))) << "connection " << i;
        }
    }
    EXPECT_EQ(clients[0].frames().size(), 1u);
    release.open();
    ASSERT_TRUE(clients[0].waitForFrames(2));
    EXPECT_EQ(clients[0].frames()[1].payload, "queued behind it");
}

// A connection with a long backlog is served in turns: a frame on another
// connection is delivered long before the backlog is worked off.
TEST(RobotReceiveThreadTest, ALongBacklogDoesNotStarveTheOthers) {
    ScriptedServer busyServer, quietServer;
    RecordingClient busy, quiet;
    ASSERT_TRUE(connectToServer(busy, busyServer));
    ASSERT_TRUE(connectToServer(quiet, quietServer));
    constexpr size_t kBacklog = 20000;
    // Set by the hook, which may run a moment after the frame is recorded.
    constexpr size_t kNotYet = ~size_t{0};
    std::atomic<size_t> servedAtQuietFrame{kNotYet};
    busy.setFrameHook([](int32_t) { std::this_thread::sleep_for(std::chrono::microseconds(50)); });
    quiet.setFrameHook([&](int32_t) { servedAtQuietFrame = busy.frames().size(); });
    std::string backlog;
    for (size_t i = 0; i < kBacklog; ++i) {
        backlog += frame(3, "p");
    }
    std::thread writer([&] { busyServer.write(backlog); });
    ASSERT_TRUE(busy.waitForFrames(100));
    ASSERT_TRUE(quietServer.write(frame(11, "my turn")));
    ASSERT_TRUE(pollUntil([&] { return servedAtQuietFrame.load() != kNotYet; }));
    writer.join();
    EXPECT_LT(servedAtQuietFrame.load(), kBacklog / 2);
    ASSERT_TRUE(busy.waitForFrames(kBacklog, 30000));
}

TEST(RobotReceiveThreadTest, TheThreadEndsWithTheLastConnectionAndComesBack) {
    // A first thread makes the sanitizers start their own helper threads, which stay.
    std::thread([] {}).join();
    const size_t threadsBefore = threadCount();
    {
        LogCapture log;
        ScriptedServer servers[4];
        RecordingClient clients[4];
        for (int i = 0; i < 4; ++i) {
            ASSERT_TRUE(connectToServer(clients[i], servers[i]));
        }
        // One reader and one standby serve every connection.
        EXPECT_EQ(threadCount(), threadsBefore + 2);
        EXPECT_EQ(RobotReceiveThread::instance().threadCount(), 2u);
        EXPECT_EQ(RobotReceiveThread::instance().watchedCount(), 4u);
        // One connection ends from the server's side, the others by their owners.
        servers[0].closeConnection();
        ASSERT_TRUE(clients[0].waitForFrames(1));
        EXPECT_EQ(clients[0].frames()[0].socketFd, -1);
        EXPECT_EQ(RobotReceiveThread::instance().watchedCount(), 3u);
        ASSERT_TRUE(servers[1].write(frame(3, "still here")));
        ASSERT_TRUE(clients[1].waitForFrames(1));
    }
    EXPECT_EQ(RobotReceiveThread::instance().watchedCount(), 0u);
    EXPECT_EQ(threadCount(), threadsBefore);

    ScriptedServer server;
    RecordingClient client;
    ASSERT_TRUE(connectToServer(client, server));
    ASSERT_TRUE(server.write(frame(3, "after a restart")));
    ASSERT_TRUE(client.waitForFrames(1));
}

// Resources the system refuses and handlers that throw cost the connection
// concerned, never the process: a refused thread fails the connect that needed
// it (or leaves the pool without a standby), and a throwing handler ends only
// its own connection, with the loss event and a log line.
TEST(RobotReceiveThreadTest, RefusedThreadsAndThrowingHandlersEndOnlyTheirConnection) {
    ASSERT_EQ(RobotReceiveThread::instance().watchedCount(), 0u) << "another test left a connection watched";
    LogCapture log;
    {
        RobotReceiveThread::failThreadCreationForTesting(true);
        ScriptedServer server;
        RecordingClient client;
        client.setServerIP("127.0.0.1");
        client.setServerPort(server.port());
        EXPECT_EQ(client.connectRobotServer(), 10001) << "nothing could read the connection";
        EXPECT_FALSE(client.getCurrentConnectStatus());
        RobotReceiveThread::failThreadCreationForTesting(false);
        EXPECT_TRUE(log.containsPrefix(3, "sdk communication log: A receive thread cannot be started"));
        ScriptedServer fresh;  // the refused connection waits in the first one's backlog
        ASSERT_TRUE(connectToServer(client, fresh));
        ASSERT_TRUE(fresh.write(frame(3, "served once threads start")));
        EXPECT_TRUE(client.waitForFrames(1));
    }
    {
        // With the pool running, a refused standby leaves an overrunning handler
        // holding up the others until it returns; everything is still delivered.
        ScriptedServer slowServer, otherServer;
        RecordingClient slow, other;
        ASSERT_TRUE(connectToServer(slow, slowServer));
        ASSERT_TRUE(connectToServer(other, otherServer));
        RobotReceiveThread::failThreadCreationForTesting(true);
        slow.setFrameHook([](int32_t) { std::this_thread::sleep_for(30ms); });
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(slowServer.write(frame(3, "slow")));
            ASSERT_TRUE(otherServer.write(frame(3, "other")));
        }
        EXPECT_TRUE(slow.waitForFrames(5));
        EXPECT_TRUE(other.waitForFrames(5));
        RobotReceiveThread::failThreadCreationForTesting(false);
    }
    {
        ScriptedServer throwingServer, otherServer;
        RecordingClient throwing, other;
        ASSERT_TRUE(connectToServer(throwing, throwingServer));
        ASSERT_TRUE(connectToServer(other, otherServer));
        throwing.setFrameHook([](int32_t code) {
            if (code == 3) {
                throw std::runtime_error("handler failed");
            }
        });
        ASSERT_TRUE(throwingServer.write(frame(3, "makes the handler throw")));
        const auto loss = throwing.waitForCode(2);
        ASSERT_TRUE(loss.has_value());
        EXPECT_EQ(loss->socketFd, -1) << "the synthetic disconnect event";
        EXPECT_FALSE(throwing.getCurrentConnectStatus());
        EXPECT_TRUE(throwingServer.peerClosed());
        EXPECT_TRUE(log.containsPrefix(3, "sdk communication log: Receiving failed (handler failed)"));
        ASSERT_TRUE(otherServer.write(frame(3, "unaffected")));
        EXPECT_TRUE(other.waitForFrames(1));
        EXPECT_TRUE(other.getCurrentConnectStatus());
    }
}

// A backlog of frames that arrived together is handed over 64 frames per
// turn: never more in one service, and exactly that many while more wait.
TEST(RobotReceiveThreadTest, ABacklogIsHandedOverSixtyFourFramesPerTurn) {
    constexpr size_t kTurn = 64;
    ScriptedServer server;
    RecordingClient client;
    std::vector<uint64_t> serviceOfFrame;  // touched by the handler only, read after the last frame
    std::mutex mutex;
    client.setFrameHook([&](int32_t) {
        const uint64_t services = RobotReceiveThread::instance().stats().services;
        std::lock_guard<std::mutex> lock(mutex);
        serviceOfFrame.push_back(services);
    });
    ASSERT_TRUE(connectToServer(client, server));
    const size_t total = kTurn * 4 + 5;
    std::string backlog;
    for (size_t i = 0; i < total; ++i) {
        backlog += frame(3, "f");
    }
    ASSERT_TRUE(server.write(backlog));
    ASSERT_TRUE(client.waitForFrames(total));
    // The hook runs just after a frame is recorded.
    ASSERT_TRUE(pollUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return serviceOfFrame.size() == total;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    // Frames of one turn share its service. (A read may catch only part of the
    // write: that turn then ends earlier, never later.)
    std::vector<size_t> turns{1};
    for (size_t i = 1; i < serviceOfFrame.size(); ++i) {
        if (serviceOfFrame[i] == serviceOfFrame[i - 1]) {
            ++turns.back();
        } else {
            turns.push_back(1);
        }
    }
    EXPECT_EQ(*std::max_element(turns.begin(), turns.end()), kTurn);
    EXPECT_GE(turns.size(), 5u);
}

// An incomplete frame is given up after the connection's own setting, not the
// process-wide default (here a minute, which no case waits for).
TEST(RobotReceiveThreadTest, AnIncompleteFrameIsGivenUpAfterTheConnectionsOwnSetting) {
    LogCapture log;
    const TransportSettings processDefaults = defaultTransportSettings();
    struct RestoreDefaults {
        TransportSettings settings;
        ~RestoreDefaults() { setDefaultTransportSettings(settings); }
    } restore{processDefaults};
    TransportSettings slow = processDefaults;
    slow.incompleteFrameGiveUp = std::chrono::minutes(1);
    setDefaultTransportSettings(slow);
    ScriptedServer server;
    RecordingClient client;
    TransportSettings own = processDefaults;
    own.incompleteFrameGiveUp = 100ms;
    client.setTransportSettings(own);
    ASSERT_TRUE(connectToServer(client, server));
    ASSERT_TRUE(server.write(kStartMarker + int32Bytes(112) + std::string(10, 'x')));
    EXPECT_TRUE(pollUntil([&] { return log.count("sdk communication log:  Recv text block error.") == 1; }));
}

}  // namespace
