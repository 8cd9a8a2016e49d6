// The control core against a controller that floods, answers what nobody asked,
// stops reading or vanishes: memory stays bounded, the connection state agrees
// with what is reported, and nobody waits for a connection that is gone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <set>

#include "CoreTestSupport.h"
#include "support/Gate.h"
#include "support/LoopbackListener.h"
#include "support/PollUntil.h"
#include "support/ThreadState.h"

using namespace core_test;
using namespace movri_robot_namespace;
using test_support::pollUntil;
using Mate = CommunicationMateType;

namespace {

// Fixture for the hostile-controller tests: each test starts with the core connected to a raw
// controller that the test drives frame by frame, and with a log capture and an event recorder.
// The log clock starts at 0 ms.
class HostileControllerTest : public ::testing::Test {
protected:
    // The clock lambda reads logClockMs on every call, so adding to logClockMs takes effect for
    // the very next log line the core writes.
    void SetUp() override {
        // Coalesced log lines follow this clock, which only the test moves.
        core.setLogClockForTesting([this] { return RepeatedLogLimiter::Clock::time_point(Ms(logClockMs.load())); });
        // A fatal failure here makes gtest skip the test body.
        ASSERT_TRUE(controller.connect(core));
    }

    // Sends `count` copies of a frame, then an ordinary event, and waits until
    // that event is delivered: every copy has been handled by then.
    void sendAndSettle(int32_t code, const std::string& payload, int count) {
        for (int i = 0; i < count; ++i) {
            // An ASSERT inside this void helper returns only from the helper, so the calling test
            // goes on after a failed send.
            ASSERT_TRUE(controller.send(code, payload));
        }
        // The count is taken after the copies are sent but before the settle event. Seeing one
        // more event than this means the settle event arrived, and the copies sent ahead of it on
        // the same connection were handled first.
        const size_t delivered = recorder.events().size();
        ASSERT_TRUE(controller.sendEvent(100, 0, "settle"));
        ASSERT_TRUE(recorder.waitForCount(delivered + 1));
    }

    LogCapture log;
    RawController controller;  // outlive the core, whose threads call into them
    EventRecorder recorder;
    // Milliseconds since the limiter clock's epoch. It is atomic because the core's threads read
    // it through the clock lambda while the test thread advances it.
    std::atomic<int64_t> logClockMs{0};
    RobotControlServices core;
};

// Holds the robot-event callback inside its first event until the gate opens.
void holdAt(const test_support::Gate& gate) {
    // The wait is capped at 20 seconds, so a test that fails before opening the gate does not hold
    // the callback forever.
    gate.waitOpen(std::chrono::seconds(20));
}

TEST_F(HostileControllerTest, EventFloodKeepsTheQueueBoundedAndEveryEssentialEvent) {
    test_support::Gate gate;
    // The callback blocks inside the first event, so every event after it piles up in the core's
    // queue.
    recorder.onEvent = [&gate](const RobotEventInfo&) { holdAt(gate); };
    recorder.attach(core);
    // Every 300th event is one the library gives a meaning of its own; the event
    // code carries the sequence number.
    const int essentialTypes[] = {RobotEventStartupDone, RobotEventAtTrackTargetPos, RobotEventContinueDone, 1001,
                                  2005};
    // This is 3000 more events than the count bound admits, so the queue must drop some.
    const int total = static_cast<int>(RobotControlServices::kRobotEventQueueCapacity) + 3000;
    std::vector<int> essentialSent;
    std::vector<int> ordinarySent;
    for (int seq = 0; seq < total; ++seq) {
        // Sequence numbers 299, 599, 899 and so on are essential. The type cycles through the five
        // entries: 299 / 300 = 0 gives StartupDone, and 599 / 300 = 1 gives AtTrackTargetPos.
        const bool essential = seq % 300 == 299;
        const int type = essential ? essentialTypes[(seq / 300) % 5] : 100;
        (essential ? essentialSent : ordinarySent).push_back(seq);
        ASSERT_TRUE(controller.sendEvent(type, seq, "flood"));
    }
    // One event sits in the held callback; the rest are queued or dropped.
    ASSERT_TRUE(pollUntil([&] {
        // The sum is total - 1 because event 0 sits in the held callback and is counted neither as
        // pending nor as dropped.
        return core.pendingRobotEventCount() + core.droppedRobotEventCount() ==
               static_cast<size_t>(total - 1);
    }));
    EXPECT_LE(core.pendingRobotEventCount(), RobotControlServices::kRobotEventQueueCapacity);
    // Exactly total - 1 - capacity drops means the queue ended full, with one drop for each event
    // beyond the bound.
    EXPECT_EQ(core.droppedRobotEventCount(), static_cast<uint64_t>(total - 1) - RobotControlServices::kRobotEventQueueCapacity);

    gate.open();
    // Delivered means everything not dropped, including the held first event.
    const size_t delivered = static_cast<size_t>(total) - core.droppedRobotEventCount();
    ASSERT_TRUE(recorder.waitForCount(delivered, Ms(10000)));
    std::vector<int> essentialSeen;
    std::vector<int> ordinarySeen;
    // Events are sorted by the library's own isEssentialEvent, so the expectation holds only if
    // that function treats all five sent types as essential.
    for (const RobotEventInfo& e : recorder.events()) {
        (RobotControlServices::isEssentialEvent(e.eventType) ? essentialSeen : ordinarySeen).push_back(e.eventCode);
    }
    // The essential events arrive in send order and all of them arrive: none was dropped.
    EXPECT_EQ(essentialSeen, essentialSent);
    // The held first event, then the newest ordinary events: the oldest were dropped.
    ASSERT_FALSE(ordinarySeen.empty());
    EXPECT_EQ(ordinarySeen.front(), 0);
    // The expected list is the last (seen - 1) ordinary sequence numbers sent. For example, 50
    // ordinary events seen means 0 followed by the final 49 ordinary numbers.
    const std::vector<int> newest(ordinarySent.end() - static_cast<long>(ordinarySeen.size() - 1), ordinarySent.end());
    EXPECT_EQ(std::vector<int>(ordinarySeen.begin() + 1, ordinarySeen.end()), newest);
    // The log clock never moves in this test, so the drops produce a single summary line carrying
    // the final count.
    EXPECT_EQ(log.countPrefix("sdk log: Robot event callback fell behind: " +
                              std::to_string(core.droppedRobotEventCount()) + " events dropped"),
              1);
}

TEST_F(HostileControllerTest, RepliesNobodyWaitsForAreDiscarded) {
    const std::string discarded = "sdk log: Discarded a reply nobody waits for. cmd type: 26";
    // Unsolicited replies, large ones.
    const std::string large(1 << 20, 'x');
    const int unsolicited = 12;
    for (int i = 0; i < unsolicited; ++i) {
        logClockMs += 1000;  // a second apart, so each gets its line
        ASSERT_TRUE(controller.send(Mate::CommunicationType_GetRobotCurrentState, large));
        // Waiting for the (i+1)-th line shows each reply was handled before the next one is sent.
        ASSERT_TRUE(pollUntil([&] { return log.countPrefix(discarded) == i + 1; }));
    }
    // None of the 12 MiB sent is retained.
    EXPECT_EQ(core.heldReplyBytes(), 0u);

    // A reply that comes after its request gave up (the controller never answers in time).
    TransportSettings quick = core.transportSettings();
    // With a 300 ms limit, the request below gives up quickly, because the controller reads it and
    // never answers.
    quick.responseTimeout = std::chrono::milliseconds(300);
    core.setTransportSettings(quick);
    RobotState state{};
    auto timedOut = std::async(std::launch::async, [&] { return core.getRobotCurrentStateService(state); });
    // Reading the request proves it reached the controller. The async call then waits out the 300
    // ms.
    EXPECT_EQ(controller.readRequest().code, Mate::CommunicationType_GetRobotCurrentState);
    EXPECT_EQ(timedOut.get(), RcRequestTimeout);
    logClockMs += 1000;
    // This late reply has the same command code as the abandoned request and must be discarded
    // like the unsolicited ones.
    ASSERT_TRUE(controller.send(Mate::CommunicationType_GetRobotCurrentState, large));
    ASSERT_TRUE(pollUntil([&] { return log.countPrefix(discarded) == unsolicited + 1; }));
    EXPECT_EQ(core.heldReplyBytes(), 0u);
    // Discarding replies leaves the connection up.
    EXPECT_TRUE(core.getCurrentConnectStatus());
}

TEST_F(HostileControllerTest, LargeOrdinaryEventsStayWithinTheByteBound) {
    test_support::Gate gate;
    recorder.onEvent = [&gate](const RobotEventInfo&) { holdAt(gate); };
    recorder.attach(core);
    // Sequence -1 marks the held event, which keeps it apart from the flood codes 0 to 299.
    ASSERT_TRUE(controller.sendEvent(100, -1, "held"));
    // A pending count of 0 means the held event has left the queue and is inside the callback.
    ASSERT_TRUE(pollUntil([&] { return core.pendingRobotEventCount() == 0; }));  // in the callback

    // 300 texts of 60 KiB each come to about 18 MB. The assertion below checks that this exceeds
    // what the byte bound admits.
    const std::string text(60 * 1024, 'e');
    const int total = 300;
    for (int seq = 0; seq < total; ++seq) {
        ASSERT_TRUE(controller.sendEvent(100, seq, text));
    }
    ASSERT_TRUE(pollUntil([&] {
        return core.pendingRobotEventCount() + core.droppedRobotEventCount() == static_cast<size_t>(total);
    }));
    // The expected size comes from the queue's own per-event accounting rather than the text
    // length, so any overhead the queue charges is included.
    const size_t eventSize = RobotEventQueue::eventBytes(RobotEventInfo{RobotEventType(100), 0, text});
    // Integer division: the number of whole events of this size that the byte bound admits.
    const size_t fit = RobotControlServices::kRobotEventQueueBytes / eventSize;
    ASSERT_LT(fit, static_cast<size_t>(total));
    EXPECT_EQ(core.pendingRobotEventCount(), fit);
    EXPECT_EQ(core.pendingRobotEventBytes(), fit * eventSize);
    EXPECT_LE(core.pendingRobotEventBytes(), RobotControlServices::kRobotEventQueueBytes);
    // Together with the delivery order checked below, this shows the oldest events are the ones
    // dropped.
    EXPECT_EQ(core.droppedRobotEventCount(), total - fit);

    gate.open();
    ASSERT_TRUE(recorder.waitForCount(1 + fit));
    std::vector<int> expected = {-1};
    // For example, with fit = 100 the expected codes are -1 followed by 200 through 299.
    for (int seq = total - static_cast<int>(fit); seq < total; ++seq) {
        expected.push_back(seq);
    }
    std::vector<int> codes;
    for (const RobotEventInfo& e : recorder.events()) {
        codes.push_back(e.eventCode);
    }
    EXPECT_EQ(codes, expected);
    EXPECT_TRUE(core.getCurrentConnectStatus());
}

TEST(KeptEventFloodTest, EventsThatCannotBeDroppedOverflowingTheBoundCloseTheConnection) {
    struct Case {
        const char* name;
        int type;
        size_t textBytes;
        int total;
    };
    const int capacity = static_cast<int>(RobotControlServices::kRobotEventQueueCapacity);
    // The first case overflows the count bound with tiny events. The second overflows the byte
    // bound with large events of type 1001.
    const Case cases[] = {
        {"count bound, arrival events", RobotEventAtTrackTargetPos, 8, capacity + 20},
        {"byte bound, large interrupting events", 1001, 60 * 1024, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh objects for each case, declared so that the core is destroyed before the peer and
        // the recorder its threads call into.
        LogCapture log;
        RawController peer;
        EventRecorder recorder;
        test_support::Gate gate;
        RobotControlServices core;
        recorder.onEvent = [&gate](const RobotEventInfo&) { holdAt(gate); };
        recorder.attach(core);
        ASSERT_TRUE(peer.connect(core));
        ASSERT_TRUE(peer.sendEvent(100, -1, "held"));
        // The result is not checked. If the poll times out, the case goes on.
        pollUntil([&] { return core.pendingRobotEventCount() == 0; });

        const std::string text(c.textBytes, 'k');
        // The loop stops at the first failed send, because the core closes the connection once its
        // queue overflows.
        for (int seq = 0; seq < c.total && peer.sendEvent(c.type, seq, text); ++seq) {
        }
        EXPECT_TRUE(peer.peerClosed(5000));
        EXPECT_FALSE(core.getCurrentConnectStatus());
        // However many events overflow, exactly one error line is written.
        EXPECT_EQ(log.countPrefix("sdk log: Motion-ending and completion events overflow the robot event queue"), 1);
        EXPECT_TRUE(log.containsPrefix(RobotLogError,
                                       "sdk log: Motion-ending and completion events overflow the robot event queue"));
        const size_t eventSize = RobotEventQueue::eventBytes(RobotEventInfo{RobotEventType(c.type), 0, text});
        // Whichever bound is reached first. Tiny events hit the count bound; 60 KiB events hit the
        // byte bound first.
        const size_t kept = std::min(RobotControlServices::kRobotEventQueueCapacity,
                                     RobotControlServices::kRobotEventQueueBytes / eventSize);
        // The loss event follows the close at once.
        pollUntil([&] { return core.pendingRobotEventCount() == kept + 1; });
        EXPECT_EQ(core.pendingRobotEventCount(), kept + 1);
        // The 256 bytes of slack cover the loss event, which is queued on top of the kept events.
        EXPECT_LE(core.pendingRobotEventBytes(), RobotControlServices::kRobotEventQueueBytes + 256);
        EXPECT_GE(core.droppedRobotEventCount(), 1u);  // the one that overflowed, and any behind it

        gate.open();
        // The 2 + kept events are the held one, the kept ones and the loss event.
        ASSERT_TRUE(recorder.waitForCount(2 + kept, Ms(10000)));
        const std::vector<RobotEventInfo> events = recorder.events();
        ASSERT_EQ(events.size(), 2 + kept);
        // Every kept event up to the bound, in order, then the loss.
        for (size_t i = 0; i < kept; ++i) {
            // The kept events are the first ones sent, codes 0 to kept - 1. This is unlike the
            // ordinary flood, where the newest events survive.
            ASSERT_EQ(events[1 + i].eventType, c.type);
            ASSERT_EQ(events[1 + i].eventCode, static_cast<int>(i));
        }
        EXPECT_EQ(events.back().eventType, RobotEventSocketDisconnected);
        EXPECT_EQ(events.back().eventContent, "Server disconnected.");
        RobotState state{};
        // Once the connection is gone, requests fail at once with RcSocketDisconnected.
        EXPECT_EQ(core.getRobotCurrentStateService(state), RcSocketDisconnected);
    }
}

TEST_F(HostileControllerTest, LongEventTextIsCutWithOneWarning) {
    recorder.attach(core);
    // Two 4,000,000-byte texts are both cut, yet only one warning is written, since the log clock
    // never moves.
    const std::string ascii(4000000, 'a');
    std::string utf8 = "x";
    // After "x", each pair starts at an odd index. A cut at 65536 bytes would keep index 65535,
    // the lead byte of a pair, so the cut backs off by one byte.
    while (utf8.size() < 70000) {
        utf8 += "\xC3\xA9";  // two bytes each: byte 65536 is the second of a pair
    }
    ASSERT_TRUE(controller.sendEvent(100, 1, ascii));
    ASSERT_TRUE(controller.sendEvent(100, 2, ascii));
    // Events of an essential type are cut too.
    ASSERT_TRUE(controller.sendEvent(RobotEventAtTrackTargetPos, 3, utf8));
    ASSERT_TRUE(controller.sendEvent(100, 4, "short"));
    ASSERT_TRUE(recorder.waitForCount(4, Ms(10000)));
    const std::vector<RobotEventInfo> events = recorder.events();
    EXPECT_EQ(events[0].eventContent, ascii.substr(0, 65536));
    EXPECT_EQ(events[1].eventContent, ascii.substr(0, 65536));
    EXPECT_EQ(events[2].eventContent, utf8.substr(0, 65535));  // not inside a character
    EXPECT_EQ(events[3].eventContent, "short");
    // One warning covers all three cuts. It names the first event cut: 4,000,000 bytes, type 100.
    EXPECT_EQ(log.countPrefix("sdk log: Robot event text of "), 1);
    EXPECT_TRUE(log.contains(RobotLogWarning, "sdk log: Robot event text of 4000000 bytes cut to 65536. type:100"));
    // Cutting text does not drop the event.
    EXPECT_EQ(core.droppedRobotEventCount(), 0u);
}

TEST_F(HostileControllerTest, GarbageFramesLogTheFirstLineThenOneASecondWithTheCount) {
    recorder.attach(core);
    // The length is given explicitly so that all three 0xFF bytes are kept.
    const std::string junk("\xFF\xFF\xFF", 3);
    struct Case {
        const char* name;
        int32_t code;
        std::string payload;
        int level;
        const char* line;  // the start of it
    };
    // Code 150 names no command. The next five are valid push codes with undecodable payloads. The
    // last is a well-formed reply that no request waits for.
    const Case cases[] = {
        {"unknown command code", 150, junk, RobotLogError, "sdk log:  Command type not exist."},
        {"undecodable robot event", Mate::CommunicationType_Event, junk, RobotLogError,
         "sdk log: Resolve realtime robot event failed."},
        {"undecodable joint status", Mate::CommunicationType_RealTimeJointStatus, junk, RobotLogError,
         "sdk log: Resolve realtime joint status info failed."},
        {"undecodable joint angles", Mate::CommunicationType_RealTimeRobotJointAngle, junk, RobotLogError,
         "sdk log: Resolve realtime joint angle info failed."},
        {"undecodable end speed", Mate::CommunicationType_RealTimeRobotEndSpeed, junk, RobotLogError,
         "sdk log: Resolve realtime end speed info failed."},
        {"undecodable MOVEP progress", Mate::CommunicationType_movepProgressNotify, junk, RobotLogError,
         "sdk log: Resolve realtime movep step num info failed."},
        {"reply nobody waits for", Mate::CommunicationType_GetRobotCurrentState, commonResult(0), RobotLogWarning,
         "sdk log: Discarded a reply nobody waits for. cmd type: 26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 200 copies at one clock reading: the first is logged and 199 are left out.
        sendAndSettle(c.code, c.payload, 200);
        EXPECT_EQ(log.countPrefix(c.line), 1);
        EXPECT_TRUE(log.containsPrefix(c.level, c.line));
        // Still 1 ms short of a second: all 50 copies are left out, 249 in all.
        logClockMs += 999;
        sendAndSettle(c.code, c.payload, 50);
        EXPECT_EQ(log.countPrefix(c.line), 1);
        // At exactly one second, the next copy is logged with the count of 249 left out. The other
        // 49 copies of that batch start the new count.
        logClockMs += 1;
        sendAndSettle(c.code, c.payload, 50);
        ASSERT_EQ(log.countPrefix(c.line), 2);
        std::string second;
        // The last matching line is the second one logged.
        for (const LogCapture::Line& line : log.lines()) {
            if (line.second.compare(0, std::strlen(c.line), c.line) == 0) {
                second = line.second;
            }
        }
        const std::string count = " (249 similar lines left out)";
        ASSERT_GT(second.size(), count.size());
        EXPECT_EQ(second.substr(second.size() - count.size()), count);
        logClockMs += 1000;  // the next case starts on a clock of its own
    }
    // Over 2000 bad frames across the cases leave the connection up.
    EXPECT_TRUE(core.getCurrentConnectStatus());
    EXPECT_EQ(core.heldReplyBytes(), 0u);
}

// A controller that stops reading: its socket takes a few kilobytes at most.
class StalledPeer {
public:
    // The socket is closed only if accept returned one.
    ~StalledPeer() {
        if (m_conn >= 0) ::close(m_conn);
    }
    int port() const { return m_listener.port(); }
    bool accept() {
        m_conn = m_listener.accept(Ms(5000));
        return m_conn >= 0;
    }

private:
    // The peer never reads from its connection, so once this small receive buffer and the core's
    // send buffer fill, the core's writes stall.
    test_support::LoopbackListener m_listener{1, /*receiveBuffer*/ 4096};
    int m_conn = -1;
};

TEST(StalledControllerTest, FrameWrittenInPartClosesTheConnection) {
    LogCapture log;
    StalledPeer peer;
    EventRecorder recorder;
    RobotControlServices core;
    recorder.attach(core);
    // Shortened: the stalled write gives up after the send time-out.
    TransportSettings settings;
    settings.sendTimeout = Ms(500);
    settings.userTimeout = Ms(1000);
    core.setTransportSettings(settings);
    core.setServerIP("127.0.0.1");
    core.setServerPort(peer.port());
    // A return value of 0 means connected.
    ASSERT_EQ(core.connectRobotServer(), 0);
    ASSERT_TRUE(peer.accept());

    // Four million bytes is far more than both socket buffers hold, so the write stops partway and
    // then hits the send time-out.
    std::string payload(4000000, 'p');
    CommunicationRequest request;
    request.commandType = Mate::CommunicationType_GetRobotCurrentState;
    request.data = payload.data();
    request.dataLength = static_cast<int32_t>(payload.size());
    CommunicationResponse response;
    // The request fails on the send itself, before any wait for a reply.
    EXPECT_EQ(core.sendRequestWaitResponse(request, response), RcSendRequestFailed);
    EXPECT_EQ(log.countPrefix("sdk communication log: Frame written only in part"), 1);

    // Half a frame is on the stream: the connection is closed and reported.
    EXPECT_FALSE(core.getCurrentConnectStatus());
    ASSERT_TRUE(recorder.waitForType(RobotEventSocketDisconnected));
    // Timed from the moment the loss is reported: the next request must fail within 0.1 s.
    const auto started = Clock::now();
    RobotState state{};
    EXPECT_EQ(core.getRobotCurrentStateService(state), RcSocketDisconnected);
    EXPECT_LT(secondsSince(started), 0.1);
}

TEST_F(HostileControllerTest, DisconnectReportedByTheControllerClosesTheConnection) {
    recorder.attach(core);
    // A disconnect event from the controller makes the core close its own side as if the
    // connection were lost.
    ASSERT_TRUE(controller.sendEvent(RobotEventSocketDisconnected, 0, "controller says so"));
    ASSERT_TRUE(recorder.waitForType(RobotEventSocketDisconnected));
    EXPECT_TRUE(controller.peerClosed());
    EXPECT_FALSE(core.getCurrentConnectStatus());
    RobotState state{};
    EXPECT_EQ(core.getRobotCurrentStateService(state), RcSocketDisconnected);
    // Reported once: the end of the stream that follows adds no second event.
    std::this_thread::sleep_for(Ms(200));
    EXPECT_EQ(recorder.types(), std::vector<int>{RobotEventSocketDisconnected});
}

TEST_F(HostileControllerTest, LostConnectionEndsPendingWaitsAtOnce) {
    struct Case {
        const char* name;
        bool startupWait;  // else a plain request waiting for its reply
        bool ownLogout;    // else the controller closes the connection
    };
    const Case cases[] = {
        {"request, controller closes", false, false},
        {"request, own logout", false, true},
        {"start-up completion, controller closes", true, false},
        {"start-up completion, own logout", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawController peer;
        // Each case uses its own controller and core. The fixture's connection plays no part here.
        RobotControlServices subject;
        ASSERT_TRUE(peer.connect(subject));
        // The promise hands back the async thread's id, so the test can watch that thread's
        // scheduling state.
        std::promise<pid_t> callerId;
        auto pending = std::async(std::launch::async, [&] {
            callerId.set_value(test_support::currentThreadId());
            if (c.startupWait) {
                ROBOT_SERVICE_STATE state{};
                return subject.robotStartupService(RobotTcpParam{}, 6, false, false, 0, state, true);
            }
            RobotState state{};
            return subject.getRobotCurrentStateService(state);
        });
        const pid_t caller = callerId.get_future().get();
        // Reading the request proves it was sent before the caller is checked for sleep.
        const RequestFrame request = peer.readRequest();
        // The caller sleeps waiting for the reply; with start-up it then wakes for
        // the reply and sleeps again, waiting for the completion.
        const test_support::ThreadSchedule awaitingReply = test_support::waitUntilAsleep(caller);
        ASSERT_TRUE(awaitingReply.asleep);
        if (c.startupWait) {
            ASSERT_EQ(request.code, Mate::CommunicationType_RobotStartup);
            ASSERT_TRUE(peer.send(request.code, commonResult(0)));  // accepted; the done event never comes
            // Passing the earlier blocked count requires a new sleep after that one. That means
            // the caller woke for the reply and now waits for the completion.
            ASSERT_TRUE(test_support::waitUntilAsleep(caller, awaitingReply.blockedSoFar).asleep);
        } else {
            ASSERT_EQ(request.code, Mate::CommunicationType_GetRobotCurrentState);
        }
        const auto lost = Clock::now();
        if (c.ownLogout) {
            subject.logoutService();
        } else {
            peer.close();
        }
        // The 3-second limit only keeps a hung wait from stalling the test. The real limit is the
        // 0.1 s checked below.
        ASSERT_EQ(pending.wait_for(std::chrono::seconds(3)), std::future_status::ready);
        EXPECT_LT(secondsSince(lost), 0.1);
        EXPECT_EQ(pending.get(), RcSocketDisconnected);
    }
}

}  // namespace
