// Facades destroyed while pushes and events stream, registrations racing with
// deliveries, and the track progress map read while segments are loaded.

#include <atomic>
#include <future>
#include <memory>
#include <thread>

#include "facade/FacadeTestSupport.h"
#include "facade/filetrack/TrackProgressMap.h"
#include "support/PollUntil.h"

using namespace verivovarov7::detail;

namespace facade_test {
namespace {

using namespace movri_robot_namespace;
using Mate = CommunicationMateType;
using Ms = std::chrono::milliseconds;
using test_support::pollUntil;

// Deliveries counted per kind; outlives the facades that call into it.
struct Deliveries {
    // Atomic because the callbacks increment these on the facade's delivery threads while the test
    // thread reads them.
    std::atomic<int> jointStatus{0};
    std::atomic<int> waypoint{0};
    std::atomic<int> endSpeed{0};
    std::atomic<int> events{0};
    // Each counter is loaded separately, so the sum is not a snapshot of one instant; the tests
    // only compare totals before and after a pause.
    int total() const { return jointStatus + waypoint + endSpeed + events; }
};

void countJointStatus(const JointStatus*, int, void* d) { ++static_cast<Deliveries*>(d)->jointStatus; }
void countWaypoint(const wayPoint_S*, void* d) { ++static_cast<Deliveries*>(d)->waypoint; }
void countEndSpeed(double, void* d) {
    ++static_cast<Deliveries*>(d)->endSpeed;
}
void countEvent(const RobotEventInfo*, void* d) {
    ++static_cast<Deliveries*>(d)->events;
}

// Sends robot events to every client until destroyed.
class EventStream {
public:
    // The thread starts inside the member initializer; `m_stop` is declared before `m_thread`, so
    // it is already initialized when the thread first reads it.
    explicit EventStream(robot_sim::RobotSimulator& sim)
        : m_thread([this, &sim] {
              while (!m_stop) {
                  sim.sendEvent({1700, 1, "stream"});
                  std::this_thread::sleep_for(Ms(1));
              }
          }) {}
    // Events keep coming until this point, including while the facades are destroyed; join waits
    // for the sending in progress to end.
    ~EventStream() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class FacadeConcurrencyTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    robot_sim::RobotSimulator sim{robot_sim::SimOptions{0, -1, 0, 500.0}};
};

TEST_F(FacadeConcurrencyTest, DestroyingALoggedInFacadeWhilePushesStreamStopsEveryDelivery) {
    Deliveries deliveries;
    EventStream events(sim);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A new facade and connection each round, with the same counters and the same event stream
        // throughout.
        auto facade = std::make_unique<ServiceInterface>();
        ASSERT_EQ(facade->robotServiceLogin("127.0.0.1", sim.port(), "tester", "secret"), 0);
        facade->robotServiceRegisterRealTimeJointStatusCallback(&countJointStatus, &deliveries);
        facade->robotServiceRegisterRealTimeRoadPointCallback(&countWaypoint, &deliveries);
        facade->robotServiceRegisterRealTimeEndSpeedCallback(&countEndSpeed, &deliveries);
        facade->robotServiceRegisterRobotEventInfoCallback(&countEvent, &deliveries);
        // Each round must see every kind at least once and more than 20 new deliveries before the
        // facade is destroyed.
        const int before = deliveries.total();
        ASSERT_TRUE(pollUntil([&] {
            return deliveries.jointStatus > 0 && deliveries.waypoint > 0 && deliveries.endSpeed > 0 &&
                   deliveries.events > 0 && deliveries.total() > before + 20;
        }));

        facade.reset();  // still logged in, pushes and events still coming
        // Snapshot taken right after destruction; no delivery may be added during the 50 ms that
        // follow.
        const int afterDestruction = deliveries.total();
        std::this_thread::sleep_for(Ms(50));
        EXPECT_EQ(deliveries.total(), afterDestruction) << "a delivery reached a destroyed facade";
        // The simulator must see the connection close without any logout call.
        EXPECT_TRUE(pollUntil([&] { return sim.connectedClients() == 0; }))
            << "the connection outlived the facade";
    }
}

// Two callbacks with their own user data, swapped in and out of the same slots
// while deliveries run: a callback must only ever see its own user data.
struct Identity {
    // Every call, whichever user data came with it.
    std::atomic<int> calls{0};
    // Calls whose user data was not this object.
    std::atomic<int> foreign{0};
};
// Globals, because a reference template parameter needs an object with static storage.
Identity g_first;
Identity g_second;

// One instantiation per Identity, so each function knows which user data it must receive.
template <Identity& Self>
void checkIdentity(double, void* data) {
    ++Self.calls;
    if (data != &Self) ++Self.foreign;
}
template <Identity& Self>
void checkEventIdentity(const RobotEventInfo*, void* data) {
    // The event slot reuses the same check and counters as the end-speed slot.
    checkIdentity<Self>(0.0, data);
}

TEST_F(FacadeConcurrencyTest, RegistrationsRacingWithDeliveriesKeepCallbackAndUserDataTogether) {
    ServiceInterface facade;
    ASSERT_EQ(facade.robotServiceLogin("127.0.0.1", sim.port(), "tester", "secret"), 0);
    EventStream events(sim);
    // Sixty switches about 3 ms apart; even indexes register the first identity and odd ones the
    // second, callback and data in the same call.
    for (int i = 0; i < 60; ++i) {
        const bool first = i % 2 == 0;
        facade.robotServiceRegisterRealTimeEndSpeedCallback(first ? &checkIdentity<g_first> : &checkIdentity<g_second>,
                                                            first ? &g_first : &g_second);
        facade.robotServiceRegisterRobotEventInfoCallback(
            first ? &checkEventIdentity<g_first> : &checkEventIdentity<g_second>, first ? &g_first : &g_second);
        std::this_thread::sleep_for(Ms(3));
    }
    // Both slots are cleared before the counters are checked, so no later delivery changes them.
    facade.robotServiceRegisterRealTimeEndSpeedCallback(nullptr, nullptr);
    facade.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
    // Guards against a run with no deliveries at all, in which the foreign counts would be
    // trivially zero.
    EXPECT_GT(g_first.calls + g_second.calls, 0);
    EXPECT_EQ(g_first.foreign, 0);
    EXPECT_EQ(g_second.foreign, 0);
    facade.robotServiceLogout();
}

TEST_F(FacadeConcurrencyTest, DestructionWaitsForARunningEventCallback) {
    struct Slow {
        // Set on entry to the callback, so the test knows it is running before destroying the
        // facade.
        std::promise<void> entered;
        // Set only after the 100 ms sleep, so it is still false if destruction does not wait for
        // the callback.
        std::atomic<bool> finished{false};
    } slow;
    const auto slowCallback = [](const RobotEventInfo*, void* data) {
        auto* s = static_cast<Slow*>(data);
        s->entered.set_value();
        std::this_thread::sleep_for(Ms(100));
        s->finished = true;
    };
    auto facade = std::make_unique<ServiceInterface>();
    ASSERT_EQ(facade->robotServiceLogin("127.0.0.1", sim.port(), "tester", "secret"), 0);
    facade->robotServiceRegisterRobotEventInfoCallback(slowCallback, &slow);
    sim.sendEvent({1800, 0, "slow"});
    ASSERT_EQ(slow.entered.get_future().wait_for(std::chrono::seconds(3)), std::future_status::ready);
    // Destroyed while the callback is still inside its sleep.
    facade.reset();
    EXPECT_TRUE(slow.finished) << "the facade was gone while its event callback still ran";
}

TEST(TrackProgressMapConcurrency, NotificationsNeverSeeAHalfLoadedSegment) {
    // Segment s maps every step key k (1..50) to s * 1000 + k, so a consistent
    // translation of step t always ends in t + 2.
    TrackProgressMap map;
    std::atomic<bool> stop{false};
    // Loads 300 segments one after another while the main thread translates steps.
    std::thread loader([&] {
        for (int segment = 1; segment <= 300; ++segment) {
            std::map<int, int> steps;
            for (int key = 1; key <= 50; ++key) steps[key] = segment * 1000 + key;
            map.replaceStepMap(std::move(steps));
        }
        stop = true;
    });
    int inconsistent = 0;
    int translated = 0;
    // `t` visits 0, 7, ..., 42 and then wraps to 0, so key t + 2 (2..44) is always in a loaded
    // segment. The loop runs at least 1000 times and keeps going until the loader has finished.
    for (int t = 0; !stop || translated < 1000; t = (t + 7) % 49, ++translated) {
        const int index = map.translateStep(t);
        // 0 is allowed because it is the index before any segment is loaded.
        if (index != 0 && index % 1000 != t + 2) ++inconsistent;
    }
    loader.join();
    EXPECT_EQ(inconsistent, 0);
}

}  // namespace
}  // namespace facade_test
