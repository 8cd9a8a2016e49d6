// Robot event handling of the control core, fed directly as the receive thread
// would: the move-finish queue, the completion rendezvous, the joint-6 flag and
// delivery to the robot-event callback on the core's own thread.

#include <gtest/gtest.h>

#include <future>

#include "CoreTestSupport.h"
#include "kinematics/Ikfunc.h"

using namespace verivovarov7::detail;

using namespace core_test;
using namespace movri_robot_namespace;

namespace {

// Casts any integer to RobotEventType, so the tests can feed raw type numbers that have no named
// enumerator; the content defaults to "content".
RobotEventInfo makeEvent(int type, int code = 0, const std::string& content = "content") {
    RobotEventInfo event;
    event.eventType = static_cast<RobotEventType>(type);
    event.eventCode = code;
    event.eventContent = content;
    return event;
}

// Opens the completion rendezvous to the tests.
class CoreProbe : public RobotControlServices {
public:
    using RobotControlServices::continueDone;
    using RobotControlServices::handShakeDone;
    using RobotControlServices::pauseDone;
    using RobotControlServices::shutdownDone;
    using RobotControlServices::startupDone;
    using RobotControlServices::stopDone;
};

// Each type is checked on its own: the real-time log line appears only for types above 1000 (1001
// logs, 1000 does not), and the disruption line appears exactly when the type ends motion.
TEST(RobotEventProcess, EventTypesFeedTheMoveFinishQueueAndTheLog) {
    struct Case {
        int type;
        bool endsMotion;
    };
    // Neighbours such as 1000/1001, 1300/1301, 2000/2001 and 2999/3000 probe the edges of the
    // motion-ending ranges, and 2123 sits alone between the accepted 2122 and 2124.
    const std::vector<Case> cases = {
        {22, true},    {26, true},    {27, true},    {1001, true},  {1300, true},   {2001, true},
        {2122, true},  {2124, true},  {2999, true},  {2123, false}, {1000, false},  {1301, false},
        {2000, false}, {3000, false}, {6, false},    {20, false},   {35, false},    {999, false},
    };
    LogCapture log;
    EventRecorder recorder;  // outlives the core's delivery thread
    RobotControlServices core;
    // Attaching before the first event is what lets every one of the eighteen events reach the
    // callback.
    recorder.attach(core);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(RobotControlServices::isMoveFinishEvent(c.type), c.endsMotion);
        // Emptying the queue first makes the front report either this event's type or
        // RobotEventNone, never a leftover from an earlier case.
        core.clearMoveFinishEventQueue();
        core.robotRealTimeEventProcess(makeEvent(c.type, 0, "why"));
        EXPECT_EQ(core.frontToMoveFinishEventQueue(), c.endsMotion ? c.type : RobotEventNone);
        const std::string realTime = "sdk log: real time event. type:" + std::to_string(c.type) + " desc:why";
        EXPECT_EQ(log.count(RobotLogInfo, realTime), c.type > 1000 ? 1 : 0);
        const std::string disruption =
            "sdk log: Event caused motion disruption. type:" + std::to_string(c.type) + " desc:why";
        EXPECT_EQ(log.count(RobotLogInfo, disruption), c.endsMotion ? 1 : 0);
    }
    // Every event, whatever its meaning to the core, reaches the callback in order.
    ASSERT_TRUE(recorder.waitForCount(cases.size()));
    // Delivery runs on another thread but must keep feed order, so the expected sequence is simply
    // the table order.
    std::vector<int> expected;
    for (const Case& c : cases) {
        expected.push_back(c.type);
    }
    EXPECT_EQ(recorder.types(), expected);
}

// Both queries on an empty queue give RobotEventNone; 1005 is fed before 22 and is reported at the
// front, so the queue is first in, first out.
TEST(RobotEventProcess, MoveFinishQueueKeepsArrivalOrderAndReportsNoneWhenEmpty) {
    RobotControlServices core;
    EXPECT_EQ(core.frontToMoveFinishEventQueue(), RobotEventNone);
    EXPECT_EQ(core.getMoveFinishEventType(), RobotEventNone);
    core.robotRealTimeEventProcess(makeEvent(1005));
    core.robotRealTimeEventProcess(makeEvent(22));
    EXPECT_EQ(core.frontToMoveFinishEventQueue(), 1005);
    core.clearMoveFinishEventQueue();
    EXPECT_EQ(core.frontToMoveFinishEventQueue(), RobotEventNone);
}

// With no callback registered, event 20 still signals startupDone, carrying its code 3, and event
// 22 is still queued as a move finish.
TEST(RobotEventProcess, WithoutCallbackEventsStillReleaseWaitersButAreNotQueuedForDelivery) {
    EventRecorder recorder;
    CoreProbe core;
    // The ticket is taken before the event, so the signal that follows counts for this wait.
    const auto ticket = core.startupDone.arm();
    core.robotRealTimeEventProcess(makeEvent(20, 3));
    core.robotRealTimeEventProcess(makeEvent(22));
    int32_t state = -1;
    // A deadline of now means no real waiting: this succeeds only because the signal already
    // arrived after the ticket.
    EXPECT_TRUE(core.startupDone.waitSince(ticket, Clock::now(), &state));
    EXPECT_EQ(state, 3);
    EXPECT_EQ(core.frontToMoveFinishEventQueue(), RobotEventAtTrackTargetPos);

    // Registering later does not replay what arrived before.
    recorder.attach(core);
    core.robotRealTimeEventProcess(makeEvent(1234));
    ASSERT_TRUE(recorder.waitForCount(1));
    // The pause gives any replay of events 20 and 22 time to show up before the list is checked
    // for 1234 alone.
    std::this_thread::sleep_for(Ms(50));
    EXPECT_EQ(recorder.types(), std::vector<int>{1234});
}

// Expected mapping: 20 starts up, 21 shuts down, 35 and 36 complete the handshake, 6 and 44
// release stop, pause and continue together, 45 releases pause only, 46 continue only, and 22
// releases none.
TEST(RobotEventProcess, CompletionEventsReleaseTheirOwnRendezvousOnly) {
    struct Case {
        int type;
        bool startup, shutdown, handshake, stop, pause, resume;
    };
    const std::vector<Case> cases = {
        {20, true, false, false, false, false, false}, {21, false, true, false, false, false, false},
        {35, false, false, true, false, false, false}, {36, false, false, true, false, false, false},
        {6, false, false, false, true, true, true},    {44, false, false, false, true, true, true},
        {45, false, false, false, false, true, false}, {46, false, false, false, false, false, true},
        {22, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // A fresh core per case keeps one case's signals from satisfying the next case's waits.
        CoreProbe core;
        CompletionRendezvous* rendezvous[] = {&core.startupDone, &core.shutdownDone, &core.handShakeDone,
                                              &core.stopDone,    &core.pauseDone,    &core.continueDone};
        const bool expected[] = {c.startup, c.shutdown, c.handshake, c.stop, c.pause, c.resume};
        CompletionRendezvous::Ticket tickets[6];
        // All six are armed before the event, so whichever rendezvous the event signals counts as
        // completed after its ticket.
        for (int i = 0; i < 6; ++i) {
            tickets[i] = rendezvous[i]->arm();
        }
        core.robotRealTimeEventProcess(makeEvent(c.type, 7));
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(rendezvous[i]->waitSince(tickets[i], Clock::now()), expected[i]) << "rendezvous " << i;
        }
    }
}

// The outcome comes from the type, not the event code (0 in both calls): 36 gives 0 and 35 gives
// 1.
TEST(RobotEventProcess, HandshakeEventsCarryTheirOutcome) {
    CoreProbe core;
    int32_t outcome = -1;
    auto ticket = core.handShakeDone.arm();
    core.robotRealTimeEventProcess(makeEvent(36));
    ASSERT_TRUE(core.handShakeDone.waitSince(ticket, Clock::now(), &outcome));
    EXPECT_EQ(outcome, 0);
    // Re-arming is needed, or the earlier signal from 36 would satisfy the second wait.
    ticket = core.handShakeDone.arm();
    core.robotRealTimeEventProcess(makeEvent(35));
    ASSERT_TRUE(core.handShakeDone.waitSince(ticket, Clock::now(), &outcome));
    EXPECT_EQ(outcome, 1);
}

// Counted by prefix because each line ends in an id that differs from run to run.
TEST(RobotEventProcess, PauseAndContinueDeliveriesAreLoggedAsPairs) {
    LogCapture log;
    RobotControlServices core;
    core.robotRealTimeEventProcess(makeEvent(45));
    core.robotRealTimeEventProcess(makeEvent(46));
    EXPECT_EQ(log.countPrefix("sdk log: Ready to process PauseDone event. id:"), 1);
    EXPECT_EQ(log.countPrefix("sdk log: Process PauseDone event finish. id:"), 1);
    EXPECT_EQ(log.countPrefix("sdk log: Ready to process ContinueDone event. id:"), 1);
    EXPECT_EQ(log.countPrefix("sdk log: Process ContinueDone event finish. id:"), 1);
}

// The flag is a static on Ikfunc, shared by all cores: code 1 sets it, codes 0 and -5 leave it
// false, and each event 42 logs the ik init line once, three times in all.
TEST(RobotEventProcess, Event42SetsTheJoint6FullTurnFlag) {
    LogCapture log;
    RobotControlServices core;
    core.robotRealTimeEventProcess(makeEvent(42, 1));
    EXPECT_TRUE(Ikfunc::joint6Rot360.load());
    core.robotRealTimeEventProcess(makeEvent(42, 0));
    EXPECT_FALSE(Ikfunc::joint6Rot360.load());
    core.robotRealTimeEventProcess(makeEvent(42, -5));
    EXPECT_FALSE(Ikfunc::joint6Rot360.load());
    EXPECT_EQ(log.count(RobotLogInfo, "sdk log: init ik param success."), 3);
}

// A signal that comes before arm() belongs to an earlier command and fails the 50 ms wait; a
// signal after arm() but before waitSince is kept and returns its value 9.
TEST(CompletionRendezvous, CompletionBeforeTheWaitIsKeptAndOlderOnesDoNotCount) {
    CompletionRendezvous rendezvous;
    rendezvous.signal(1);  // before the ticket: belongs to an earlier command
    const auto ticket = rendezvous.arm();
    EXPECT_FALSE(rendezvous.waitSince(ticket, Clock::now() + Ms(50)));
    rendezvous.signal(9);  // overtakes the waiter
    int32_t value = 0;
    EXPECT_TRUE(rendezvous.waitSince(ticket, Clock::now() + Ms(50), &value));
    EXPECT_EQ(value, 9);
}

// ---- Delivery thread ----

class RobotEventDeliveryConcurrency : public ::testing::Test {};

// At event 5000 the callback re-attaches and feeds 5001 from inside the delivery; 5001 arriving
// right after 5000 shows the callback runs outside the core's locks.
TEST_F(RobotEventDeliveryConcurrency, EventsArriveInOrderOneAtATimeOnTheDeliveryThreadOutsideLocks) {
    EventRecorder recorder;
    RobotControlServices core;
    // Re-entering the core from the callback would deadlock if it ran under a lock of the core.
    recorder.onEvent = [&core, &recorder](const RobotEventInfo& event) {
        if (event.eventType == 5000) {
            recorder.attach(core);
            core.robotRealTimeEventProcess(makeEvent(5001));
        }
    };
    recorder.attach(core);

    const int kEvents = 500;
    std::thread producer([&core] {
        for (int i = 0; i < kEvents; ++i) {
            core.robotRealTimeEventProcess(makeEvent(3000 + i));
        }
        core.robotRealTimeEventProcess(makeEvent(5000));
    });
    // Taken before join(), because a joined thread reports a default id.
    const auto producerId = producer.get_id();
    producer.join();

    // 500 producer events plus 5000 and the re-entrant 5001.
    ASSERT_TRUE(recorder.waitForCount(kEvents + 2));
    const auto types = recorder.types();
    for (int i = 0; i < kEvents; ++i) {
        ASSERT_EQ(types[static_cast<size_t>(i)], 3000 + i);
    }
    EXPECT_EQ(types[kEvents], 5000);
    EXPECT_EQ(types[kEvents + 1], 5001);
    const auto threads = recorder.threads();
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
    }
    // Delivery differs from both the producer and the test thread, so it runs on the core's own
    // thread.
    EXPECT_NE(threads.front(), producerId);
    EXPECT_NE(threads.front(), std::this_thread::get_id());
    EXPECT_FALSE(recorder.overlapped());
}

// Each core gets 50 events whose callback sleeps 2 ms, about 100 ms of work, and is destroyed at
// once; no count may rise after destruction, and fewer than 1000 may be delivered.
TEST_F(RobotEventDeliveryConcurrency, DestroyingACoreStopsDeliveryEvenWithEventsPending) {
    std::atomic<int> delivered{0};
    // Captures nothing, so it converts to a plain function pointer; the counter travels through
    // the void* argument.
    auto slowCallback = [](const RobotEventInfo*, void* counter) {
        static_cast<std::atomic<int>*>(counter)->fetch_add(1);
        std::this_thread::sleep_for(Ms(2));
    };
    for (int round = 0; round < 20; ++round) {
        auto core = std::make_unique<RobotControlServices>();
        core->robotServiceRegisterRobotEventInfoCallbackService(slowCallback, &delivered);
        for (int i = 0; i < 50; ++i) {
            core->robotRealTimeEventProcess(makeEvent(1500));
        }
        core.reset();
    }
    const int afterDestruction = delivered.load();
    std::this_thread::sleep_for(Ms(50));
    EXPECT_EQ(delivered.load(), afterDestruction);
    EXPECT_LT(afterDestruction, 20 * 50);
}

}  // namespace
