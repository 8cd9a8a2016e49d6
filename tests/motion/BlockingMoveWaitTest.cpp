// The wait of a blocking move: how fast it ends after its event, and how it
// ends when the connection breaks, goes silent or carries urgent data.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>

#include "net/RobotSimulator.h"
#include "core/CoreTestSupport.h"
#include "motion/MotionTestSupport.h"
#include "motion/MoveWaitObserver.h"
#include "motion/RobotMoveService.h"
#include "support/PollUntil.h"

using namespace verivovarov7::detail;

namespace {

using core_test::Clock;
using core_test::Ms;
using core_test::RawController;
using core_test::commonResult;
using core_test::secondsSince;
using namespace movri_robot_namespace;
using Mate = CommunicationMateType;

// A blocking joint move on its own thread, noting when it returned. A move
// still waiting at the end of the test fails it, and `rescue` (closing the
// connection from the controller's side) ends the move so the test cannot hang.
class PendingMove {
public:
    PendingMove(RobotMoveService& service, std::function<void()> rescue)
        : m_rescue(std::move(rescue)), m_result(std::async(std::launch::async, [this, &service] {
              movri_robot_namespace::wayPoint_S target = motion_test::homeWaypoint();
              const int result = service.robotJointMove(target, true);
              m_returnedAt = Clock::now();
              return result;
          })) {}

    ~PendingMove() {
        if (m_result.valid() && m_result.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ADD_FAILURE() << "the blocking move was still waiting";
            m_rescue();
        }
    }

    // The result, or -1 when the move had not returned within `limit`.
    int resultWithin(std::chrono::seconds limit) {
        return m_result.wait_for(limit) == std::future_status::ready ? m_result.get() : -1;
    }
    Clock::time_point returnedAt() const { return m_returnedAt; }

private:
    std::function<void()> m_rescue;
    Clock::time_point m_returnedAt{};
    std::future<int> m_result;
};

// A core and motion service connected to a controller driven frame by frame.
class BlockingMoveWaitTest : public ::testing::Test {
protected:
    void SetUp() override {
        RobotMoveService::initMoveProfile();
        ASSERT_TRUE(controller.connect(core));
    }

    // Reads the move request and accepts it; the move then waits for its event.
    void acceptMove() {
        ASSERT_EQ(controller.readRequest().code, Mate::CommunicationType_RobotMove);
        ASSERT_TRUE(controller.send(Mate::CommunicationType_RobotMove, commonResult(0)));
    }

    RawController controller;  // outlive the core, whose threads call into them
    RobotControlServices core;
    RobotMoveService service{&core};
};

TEST_F(BlockingMoveWaitTest, ReturnsWithinMillisecondsOfItsArrivalEvent) {
    PendingMove move(service, [this] { controller.close(); });
    acceptMove();
    // Shortly after the wait began, so a wake-up that went missing cannot hide
    // behind a periodic look at the queue.
    std::this_thread::sleep_for(Ms(5));
    const auto sent = Clock::now();
    ASSERT_TRUE(controller.sendEvent(RobotEventAtTrackTargetPos, 0, "arrived"));
    ASSERT_EQ(move.resultWithin(std::chrono::seconds(3)), RcSuccess);
    EXPECT_LT(std::chrono::duration<double>(move.returnedAt() - sent).count(), 0.05);
}

// An observer installed on the moving thread (the Python module's signal check)
// runs every slice while the move waits and never after it returned, and an
// event that arrives while it runs still ends the move.
TEST_F(BlockingMoveWaitTest, ObserverRunsEverySliceAndMissesNoEvent) {
    struct CountingObserver : MoveWaitObserver {
        std::atomic<int> calls{0};
        std::function<void(int)> onCall;
        std::chrono::milliseconds slice() const override { return Ms(20); }
        void onSlice() override { onCall(++calls); }
    } observer;
    observer.onCall = [this](int call) {
        if (call == 3) {
            ASSERT_TRUE(controller.sendEvent(RobotEventAtTrackTargetPos, 0, "arrived"));
            std::this_thread::sleep_for(Ms(30));  // the event is queued while no one waits
        }
    };
    std::future<int> move = std::async(std::launch::async, [this, &observer] {
        MoveWaitObserver::Scope observing(observer);
        movri_robot_namespace::wayPoint_S target = motion_test::homeWaypoint();
        return service.robotJointMove(target, true);
    });
    acceptMove();
    ASSERT_EQ(move.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(move.get(), RcSuccess);
    const int calls = observer.calls;
    EXPECT_GE(calls, 3);
    std::this_thread::sleep_for(Ms(60));
    EXPECT_EQ(observer.calls, calls);
    EXPECT_EQ(MoveWaitObserver::current(), nullptr);  // the scope belonged to the moving thread
}

TEST_F(BlockingMoveWaitTest, UrgentDataDoesNotEndTheMove) {
    PendingMove move(service, [this] { controller.close(); });
    acceptMove();
    ASSERT_TRUE(controller.sendUrgent('!'));
    EXPECT_EQ(move.resultWithin(std::chrono::seconds(1)), -1) << "the move ended on urgent data";
    EXPECT_TRUE(core.getCurrentConnectStatus());
    ASSERT_TRUE(controller.sendEvent(RobotEventAtTrackTargetPos, 0, "arrived"));
    EXPECT_EQ(move.resultWithin(std::chrono::seconds(3)), RcSuccess);
    EXPECT_EQ(core.discardedUrgentBytes(), 1u);
}

TEST_F(BlockingMoveWaitTest, LostConnectionEndsTheMoveAtOnce) {
    struct Case {
        const char* name;
        bool ownLogout;  // else the controller closes the connection
    };
    for (const Case c : {Case{"controller closes", false}, Case{"own logout", true}}) {
        SCOPED_TRACE(c.name);
        RawController peer;
        RobotControlServices subject;
        RobotMoveService subjectMoves{&subject};
        ASSERT_TRUE(peer.connect(subject));
        PendingMove move(subjectMoves, [&peer] { peer.close(); });
        ASSERT_EQ(peer.readRequest().code, Mate::CommunicationType_RobotMove);
        ASSERT_TRUE(peer.send(Mate::CommunicationType_RobotMove, commonResult(0)));
        std::this_thread::sleep_for(Ms(50));
        const auto lost = Clock::now();
        if (c.ownLogout) {
            subject.logoutService();
        } else {
            peer.close();
        }
        ASSERT_EQ(move.resultWithin(std::chrono::seconds(3)), RcSocketDisconnected);
        EXPECT_LT(std::chrono::duration<double>(move.returnedAt() - lost).count(), 0.1);
    }
}

// Heartbeats while a move waits: a controller that answers them keeps the
// connection; one that stays connected but silent is declared lost.
TEST(BlockingMoveHeartbeatTest, SilentControllerIsDetectedWhileAMoveWaits) {
    // Shortened timings: the rule is the same, the test waits less.
    TransportSettings settings;
    settings.heartbeatInterval = Ms(100);
    settings.heartbeatAttempts = 2;
    settings.responseTimeout = Ms(300);
    const double detection = std::chrono::duration<double>(settings.heartbeatInterval).count() +
                             settings.heartbeatAttempts * std::chrono::duration<double>(settings.responseTimeout).count();
    enum class Heartbeats { Answered, Refused, Silent };
    struct Case {
        const char* name;
        Heartbeats heartbeats;
        bool heartbeatsAnswered;  // any reply, a refusal too, shows the controller is there
    };
    for (const Case c : {Case{"answered", Heartbeats::Answered, true}, Case{"refused", Heartbeats::Refused, true},
                         Case{"silent", Heartbeats::Silent, false}}) {
        SCOPED_TRACE(c.name);
        robot_sim::RobotSimulator sim;
        ASSERT_TRUE(sim.start());
        // Accepted, never arriving by itself.
        sim.setCommand(Mate::CommunicationType_RobotMove,
                       {"RobotMove", nullptr, [](robot_sim::SimCommandContext& ctx) { ctx.replyCommon(); }});
        if (c.heartbeats == Heartbeats::Silent) {
            sim.setHandler(Mate::CommunicationType_communicationHeart, [](robot_sim::SimCommandContext&) {});
        } else if (c.heartbeats == Heartbeats::Refused) {
            sim.setHandler(Mate::CommunicationType_communicationHeart,
                           [](robot_sim::SimCommandContext& ctx) { ctx.replyCommon(4, "no real arm"); });
        }
        core_test::EventRecorder events;
        RobotControlServices core;
        core.setTransportSettings(settings);
        RobotMoveService service{&core};
        events.attach(core);
        RobotType type{};
        RobotDhPara dh{};
        ASSERT_EQ(core.loginService("127.0.0.1", sim.port(), "tester", "secret", type, dh), 0);
        RobotMoveService::initMoveProfile();

        const auto started = Clock::now();
        PendingMove move(service, [&sim] { sim.closeClients(); });
        if (c.heartbeatsAnswered) {
            std::this_thread::sleep_for(std::chrono::duration<double>(detection + 1.0));
            sim.sendEvent({RobotEventAtTrackTargetPos, 0, "arrived"});
            EXPECT_EQ(move.resultWithin(std::chrono::seconds(3)), RcSuccess);
            EXPECT_TRUE(core.getCurrentConnectStatus());
            EXPECT_GE(sim.requests(Mate::CommunicationType_communicationHeart).size(), 3u);
            // No heartbeats once no move waits.
            const size_t beats = sim.requests(Mate::CommunicationType_communicationHeart).size();
            std::this_thread::sleep_for(settings.heartbeatInterval * 3);
            EXPECT_EQ(sim.requests(Mate::CommunicationType_communicationHeart).size(), beats);
        } else {
            ASSERT_EQ(move.resultWithin(std::chrono::seconds(10)), RcSocketDisconnected);
            const double took = std::chrono::duration<double>(move.returnedAt() - started).count();
            EXPECT_GE(took, detection - 0.2);
            EXPECT_LT(took, detection + 1.0);
            EXPECT_FALSE(core.getCurrentConnectStatus());
            EXPECT_EQ(sim.requests(Mate::CommunicationType_communicationHeart).size(),
                      static_cast<size_t>(settings.heartbeatAttempts));
            EXPECT_TRUE(events.waitForType(RobotEventSocketDisconnected));
            test_support::pollUntil([&] { return sim.connectedClients() == 0; }, std::chrono::seconds(2));
            EXPECT_EQ(sim.connectedClients(), 0u) << "the connection was reported lost but left open";
        }
        core.logoutService();
    }
}

}  // namespace
