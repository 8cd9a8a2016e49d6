// Pushes and robot events reaching the caller's callbacks through the facade,
// registration switching pushes on the controller, and registration from
// inside a callback.

#include <atomic>
#include <climits>
#include <future>
#include <map>
#include <sstream>

#include "facade/FacadeTestSupport.h"
#include "facade/filetrack/TrackProgressMap.h"
#include "support/Gate.h"

using namespace verivovarov7::detail;

namespace facade_test {
namespace {

using namespace movri_robot_namespace;
using Mate = CommunicationMateType;
using Ms = std::chrono::milliseconds;

// What one callback slot received, as text lines.
class Inbox {
public:
    // Notifies under the lock: a waiter may destroy the inbox as soon as it sees the line.
    void add(const std::string& line) {
        // Each appended line wakes every waiter, so a waiter counting to a higher number re-checks
        // its own predicate on every line.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(line);
        m_cond.notify_all();
    }
    // Returns false when fewer than `count` lines arrived within the timeout (3000 ms unless
    // given). The predicate uses >=, so extra lines from a push the controller repeats still
    // satisfy it, and spurious wake-ups only re-check the count.
    bool waitForCount(size_t count, Ms timeout = Ms(3000)) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_lines.size() >= count; });
    }
    // Returns a copy taken under the lock, so the caller can iterate it while a delivery thread
    // keeps appending.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    // Mutable so that the const `lines()` can still lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    std::vector<std::string> m_lines;
};

// Reads `status[5]`, so it relies on the facade passing at least six joint entries. With the first
// test's state the line is "count 6 j6 -0.5".
void onJointStatus(const JointStatus* status, int count, void* inbox) {
    std::ostringstream line;
    line << "count " << count << " j6 " << status[5].jointPosJ;
    static_cast<Inbox*>(inbox)->add(line.str());
}
// Takes joints 1 and 6 only, which are the two angles the first test sets; "j1 0.25 j6 -0.5" comes
// from `jointAngles[0]` and `jointAngles[5]`.
void onWaypoint(const wayPoint_S* waypoint, void* inbox) {
    std::ostringstream line;
    line << "j1 " << waypoint->jointpos[0] << " j6 " << waypoint->jointpos[5];
    static_cast<Inbox*>(inbox)->add(line.str());
}
// `std::to_string(double)` prints six decimals, so 0.375 becomes "speed 0.375000", and the
// expected text has to match that form.
void onEndSpeed(double speed, void* inbox) { static_cast<Inbox*>(inbox)->add("speed " + std::to_string(speed)); }
// Type, code and content are written in that order; the event {1234, 7, "custom event"} gives
// "event 1234 7 custom event".
void onEvent(const RobotEventInfo* event, void* inbox) {
    std::ostringstream line;
    line << "event " << event->eventType << " " << event->eventCode << " " << event->eventContent;
    static_cast<Inbox*>(inbox)->add(line.str());
}
// The index printed is the one the facade computed from the step, not the controller's raw step
// number.
void onProgress(int index, void* inbox) { static_cast<Inbox*>(inbox)->add("index " + std::to_string(index)); }

// Declared after the data its callbacks use, so that on leaving the test (also
// through a failed assertion) deliveries end before that data goes: closes the
// connection and empties every slot, waiting for a running event callback.
class DeliveriesStop {
public:
    explicit DeliveriesStop(ServiceInterface& facade) : m_facade(facade) {}
    // Logout comes before the slots are emptied, so no new frame can start a delivery between
    // clearing one slot and the next.
    ~DeliveriesStop() {
        m_facade.robotServiceLogout();
        m_facade.robotServiceRegisterRealTimeJointStatusCallback(nullptr, nullptr);
        m_facade.robotServiceRegisterRealTimeRoadPointCallback(nullptr, nullptr);
        m_facade.robotServiceRegisterRealTimeEndSpeedCallback(nullptr, nullptr);
        m_facade.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
        m_facade.robotServiceRegisterMovepStepNumNotifyCallback(nullptr, nullptr);
    }
    DeliveriesStop(const DeliveriesStop&) = delete;
    DeliveriesStop& operator=(const DeliveriesStop&) = delete;

private:
    // A reference, so the facade (a fixture member) must outlive this guard; it does, because
    // test-body locals are destroyed before the fixture.
    ServiceInterface& m_facade;
};

class FacadeCallbackTest : public SimulatedFacadeTest {
protected:
    // The progress map is process-wide, so it is reset here; without that, a step map loaded by an
    // earlier test would change the indexes seen in this one.
    void SetUp() override {
        SimulatedFacadeTest::SetUp();
        TrackProgressMap::shared().reset();
        sim.setPushRate(0);  // pushes only when a case sends one
    }
    // The map is reset again before the base teardown, so a map loaded here does not reach later
    // tests in other fixtures.
    void TearDown() override {
        TrackProgressMap::shared().reset();
        SimulatedFacadeTest::TearDown();
    }
};

// Every slot is registered at once with its own inbox, and each push kind is then sent one at a
// time; a callback given another slot's user data would add its line to the wrong inbox.
TEST_F(FacadeCallbackTest, EachPushReachesItsOwnSlotWithItsUserData) {
    // Values are chosen so that each push kind yields text that cannot be mistaken for another
    // kind's.
    sim.updateState([](robot_sim::SimRobotState& s) {
        s.endSpeed = 0.375;
        s.jointAngles[0] = 0.25;
        s.jointAngles[5] = -0.5;
    });
    // Keys 3 and 4 map to 41 and 42; progress step 1 is looked up as key 1 + 2 = 3, which gives
    // the expected "index 41".
    TrackProgressMap::shared().replaceStepMap({{3, 41}, {4, 42}});

    Inbox jointStatus, waypoint, endSpeed, event, progress;
    // Declared after the five inboxes, so it is destroyed first and clears the slots while the
    // inboxes still exist.
    const DeliveriesStop stop(facade);
    ASSERT_EQ(facade.robotServiceRegisterRealTimeJointStatusCallback(&onJointStatus, &jointStatus), 0);
    ASSERT_EQ(facade.robotServiceRegisterRealTimeRoadPointCallback(&onWaypoint, &waypoint), 0);
    ASSERT_EQ(facade.robotServiceRegisterRealTimeEndSpeedCallback(&onEndSpeed, &endSpeed), 0);
    ASSERT_EQ(facade.robotServiceRegisterRobotEventInfoCallback(&onEvent, &event), 0);
    ASSERT_EQ(facade.robotServiceRegisterMovepStepNumNotifyCallback(&onProgress, &progress), 0);

    // The inbox is held by reference, so each case checks the very slot its push was meant for.
    struct Case {
        const char* name;
        std::function<void()> send;
        Inbox& inbox;
        std::string expected;
    };
    const Case cases[] = {
        {"joint status", [&] { sim.sendPush(Mate::CommunicationType_RealTimeJointStatus); }, jointStatus,
         "count 6 j6 -0.5"},
        {"waypoint", [&] { sim.sendPush(Mate::CommunicationType_RealTimeRobotJointAngle); }, waypoint,
         "j1 0.25 j6 -0.5"},
        {"end speed", [&] { sim.sendPush(Mate::CommunicationType_RealTimeRobotEndSpeed); }, endSpeed,
         "speed 0.375000"},
        {"robot event", [&] { sim.sendEvent({1234, 7, "custom event"}); }, event, "event 1234 7 custom event"},
        // The controller's step 1 is the segment's third waypoint.
        {"motion progress", [&] { sim.sendFrame(Mate::CommunicationType_movepProgressNotify, progressPayload(1)); },
         progress, "index 41"},
    };
    // ASSERT ends the test at the first kind that gets no line in time, and SCOPED_TRACE names
    // that kind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        ASSERT_TRUE(c.inbox.waitForCount(1));
    }
    // A push the controller repeats on its own carries the same state; a
    // delivery to the wrong slot would leave a line of another kind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every line must equal the expected text, not just the first one, so a repeat carrying
        // other values also fails.
        for (const std::string& line : c.inbox.lines()) EXPECT_EQ(line, c.expected);
    }
}

// A step with no entry in the step map must not report a new index; the last index is passed
// again.
TEST_F(FacadeCallbackTest, ProgressPassesThePreviousIndexForAStepOutsideTheMap) {
    Inbox progress;
    const DeliveriesStop stop(facade);
    facade.robotServiceRegisterMovepStepNumNotifyCallback(&onProgress, &progress);
    const auto send = [&](int step) {
        sim.sendFrame(Mate::CommunicationType_movepProgressNotify, progressPayload(step));
    };
    send(5);  // before any file track
    // With no step map loaded, step 5 gives the starting index 0.
    ASSERT_TRUE(progress.waitForCount(1));
    // After this, step 0 is looked up as key 2 and gives 11, step 1 as key 3 gives 12, and step 40
    // as key 42 finds nothing and repeats 12.
    TrackProgressMap::shared().replaceStepMap({{1, 10}, {2, 11}, {3, 12}});
    send(0);
    send(1);
    send(40);
    // Four lines in all, counting the one received before the map was loaded.
    ASSERT_TRUE(progress.waitForCount(4));
    EXPECT_EQ(progress.lines(), (std::vector<std::string>{"index 0", "index 11", "index 12", "index 12"}));
}

// Each case runs its steps in order, and the expected value of an unknown step depends on the step
// before it. For example, in the third case step 1 (key 3) gives 101, then step 9 (key 11) and
// step -7 (key -5) are not found and keep 101.
TEST(TrackProgressMap, TranslatesStepsThroughTheLoadedSegment) {
    struct Step {
        int step;
        int expected;
    };
    struct Case {
        const char* name;
        std::map<int, int> stepMap;
        std::vector<Step> steps;
    };
    // In the last case, -1 finds key 1 and gives 5; INT_MAX and INT_MIN are expected to find
    // nothing and keep that 5.
    const Case cases[] = {
        {"empty map keeps 0", {}, {{0, 0}, {7, 0}}},
        {"step + 2 is looked up", {{2, 100}, {3, 101}, {4, 102}}, {{0, 100}, {2, 102}, {1, 101}}},
        {"unknown steps repeat the last index", {{2, 100}, {3, 101}}, {{1, 101}, {9, 101}, {-7, 101}}},
        {"extreme steps are unknown", {{1, 5}}, {{-1, 5}, {INT_MAX, 5}, {INT_MIN, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map for each case, so no case inherits another's current index.
        TrackProgressMap map;
        map.replaceStepMap(c.stepMap);
        for (const auto& s : c.steps) {
            EXPECT_EQ(map.translateStep(s.step), s.expected) << "step " << s.step;
            // The current index must equal the value just returned after every step, whether that
            // step was found or not.
            EXPECT_EQ(map.currentIndex(), s.expected);
        }
    }
}

// Loading a new segment keeps the current index: after the second map, step 5 (key 7) finds
// nothing and still gives 30, while step 0 (key 2) gives 60.
TEST(TrackProgressMap, NewSegmentKeepsTheIndexAndResetStartsAgain) {
    TrackProgressMap map;
    map.replaceStepMap({{2, 30}});
    EXPECT_EQ(map.translateStep(0), 30);
    map.replaceStepMap({{2, 60}});
    EXPECT_EQ(map.translateStep(5), 30);
    EXPECT_EQ(map.translateStep(0), 60);
    // After reset, step 0 gives 0 instead of 60, so reset drops the step map as well as the index.
    map.reset();
    EXPECT_EQ(map.currentIndex(), 0);
    EXPECT_EQ(map.translateStep(0), 0);
}

// ---- Registration and the controller's push switches ----

TEST_F(FacadeCallbackTest, RegisteringAPushCallbackSwitchesThePushOnTheController) {
    // `pushCode` is the push whose switch is checked; `onCode` and `offCode` are the requests
    // expected for registering and for clearing.
    struct Case {
        const char* name;
        // `set` true registers the case's callback; false passes nullptr with the same user data,
        // which clears the slot.
        std::function<int(ServiceInterface&, bool set)> registerCallback;
        int32_t pushCode;
        int32_t onCode;
        int32_t offCode;
    };
    Inbox inbox;
    const DeliveriesStop stop(facade);
    const Case cases[] = {
        {"joint status",
         [&](ServiceInterface& f, bool set) {
             return f.robotServiceRegisterRealTimeJointStatusCallback(set ? &onJointStatus : nullptr, &inbox);
         },
         Mate::CommunicationType_RealTimeJointStatus, Mate::CommunicationType_EnableRealTimeJointStatusPush,
         Mate::CommunicationType_DisableRealTimeJointStatusPush},
        {"waypoint",
         [&](ServiceInterface& f, bool set) {
             return f.robotServiceRegisterRealTimeRoadPointCallback(set ? &onWaypoint : nullptr, &inbox);
         },
         Mate::CommunicationType_RealTimeRobotJointAngle, Mate::CommunicationType_EnableRealTimeJointAnglePush,
         Mate::CommunicationType_DisableRealTimeJointAnglePush},
        {"end speed",
         [&](ServiceInterface& f, bool set) {
             return f.robotServiceRegisterRealTimeEndSpeedCallback(set ? &onEndSpeed : nullptr, &inbox);
         },
         Mate::CommunicationType_RealTimeRobotEndSpeed, Mate::CommunicationType_EnableRealTimeEndSpeedPush,
         Mate::CommunicationType_DisableRealTimeEndSpeedPush},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Requests are cleared for each case, so the expected list holds only this case's two
        // requests.
        sim.clearRequests();
        EXPECT_EQ(c.registerCallback(facade, true), 0);
        EXPECT_TRUE(sim.pushEnabled(c.pushCode));
        EXPECT_EQ(c.registerCallback(facade, false), 0);
        EXPECT_FALSE(sim.pushEnabled(c.pushCode));
        // Exactly one enable followed by one disable; a second request or the reverse order fails.
        EXPECT_EQ(requestCodes(), (std::vector<int32_t>{c.onCode, c.offCode}));
    }
}

// Neither setting nor clearing these two slots may send a request to the controller.
TEST_F(FacadeCallbackTest, RegisteringEventAndProgressCallbacksSendsNothing) {
    Inbox inbox;
    const DeliveriesStop stop(facade);
    EXPECT_EQ(facade.robotServiceRegisterRobotEventInfoCallback(&onEvent, &inbox), 0);
    EXPECT_EQ(facade.robotServiceRegisterMovepStepNumNotifyCallback(&onProgress, &inbox), 0);
    EXPECT_EQ(facade.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr), 0);
    EXPECT_EQ(facade.robotServiceRegisterMovepStepNumNotifyCallback(nullptr, nullptr), 0);
    EXPECT_TRUE(requestCodes().empty());
}

// The controller answers the end-speed enable request with code 1, yet the registration still
// returns 0, and a push sent afterwards still reaches the callback.
TEST_F(FacadeCallbackTest, PushFailureDoesNotStopTheRegistration) {
    sim.addScript(SimScript::answerWithCode(Mate::CommunicationType_EnableRealTimeEndSpeedPush, 1));
    Inbox inbox;
    const DeliveriesStop stop(facade);
    EXPECT_EQ(facade.robotServiceRegisterRealTimeEndSpeedCallback(&onEndSpeed, &inbox), 0);
    sim.sendPush(Mate::CommunicationType_RealTimeRobotEndSpeed);
    EXPECT_TRUE(inbox.waitForCount(1));
}

// ---- Registration from inside a callback ----

struct Reentry {
    ServiceInterface* facade = nullptr;
    // Lines from the first event callback.
    Inbox first;
    // Lines from the callback that replaces it.
    Inbox second;
    // Lines from the end-speed slot registered inside the event callback.
    Inbox pushes;
};

TEST_F(FacadeCallbackTest, EventCallbackMayReplaceItselfAndRegisterOtherSlots) {
    Reentry reentry;
    reentry.facade = &facade;
    const DeliveriesStop stop(facade);
    // The replacement is registered before the line is added, so by the time `first` shows its
    // line, the slot already points at `onEvent` with `second`.
    const auto replaceSelf = [](const RobotEventInfo* event, void* data) {
        auto* r = static_cast<Reentry*>(data);
        r->facade->robotServiceRegisterRobotEventInfoCallback(&onEvent, &r->second);
        // A push slot from the event thread: its switch is answered on the receive thread.
        r->facade->robotServiceRegisterRealTimeEndSpeedCallback(&onEndSpeed, &r->pushes);
        r->first.add("first " + std::to_string(event->eventType));
    };
    facade.robotServiceRegisterRobotEventInfoCallback(replaceSelf, &reentry);
    sim.sendEvent({1500, 0, "one"});
    ASSERT_TRUE(reentry.first.waitForCount(1));
    sim.sendEvent({1501, 0, "two"});
    ASSERT_TRUE(reentry.second.waitForCount(1));
    // A single line proves the second event went to the replacement and not to the original
    // callback.
    EXPECT_EQ(reentry.first.lines(), std::vector<std::string>{"first 1500"});
    EXPECT_EQ(reentry.second.lines(), std::vector<std::string>{"event 1501 0 two"});
    // Registering from inside the event callback still switched the push on at the controller.
    EXPECT_TRUE(sim.pushEnabled(Mate::CommunicationType_RealTimeRobotEndSpeed));
    sim.sendPush(Mate::CommunicationType_RealTimeRobotEndSpeed);
    EXPECT_TRUE(reentry.pushes.waitForCount(1));
}

TEST_F(FacadeCallbackTest, ProgressCallbackMayClearItsOwnSlot) {
    Reentry reentry;
    reentry.facade = &facade;
    const DeliveriesStop stop(facade);
    // The callback clears its own slot before recording; the index is 0 because SetUp left the
    // progress map empty.
    const auto clearSelf = [](int index, void* data) {
        auto* r = static_cast<Reentry*>(data);
        r->facade->robotServiceRegisterMovepStepNumNotifyCallback(nullptr, nullptr);
        r->first.add("index " + std::to_string(index));
    };
    facade.robotServiceRegisterMovepStepNumNotifyCallback(clearSelf, &reentry);
    // The end-speed slot only serves as a marker for the frame order, as the comment below
    // explains.
    facade.robotServiceRegisterRealTimeEndSpeedCallback(&onEndSpeed, &reentry.pushes);
    sim.sendFrame(Mate::CommunicationType_movepProgressNotify, progressPayload(1));
    sim.sendFrame(Mate::CommunicationType_movepProgressNotify, progressPayload(2));
    // Frames are read in order: once the end speed is in, both notifications were
    // read; the first one's callback may still be finishing on its own thread.
    sim.sendPush(Mate::CommunicationType_RealTimeRobotEndSpeed);
    ASSERT_TRUE(reentry.pushes.waitForCount(1));
    ASSERT_TRUE(reentry.first.waitForCount(1));
    // Exactly one line, so the second notification found the slot already empty.
    EXPECT_EQ(reentry.first.lines(), std::vector<std::string>{"index 0"});
}

TEST_F(FacadeCallbackTest, RegistrationFromAnotherThreadWaitsForTheRunningCallback) {
    struct Blocking {
        // Opened by the callback once it is running.
        test_support::Gate entered;
        // Opened by the test to let the callback finish.
        test_support::Gate open;
        // Set as the callback's last step; read by the registering thread right after its call
        // returns.
        std::atomic<bool> returned{false};
    } gate;
    const DeliveriesStop stop(facade);
    const auto blocking = [](const RobotEventInfo*, void* data) {
        auto* g = static_cast<Blocking*>(data);
        g->entered.open();
        // The wait is bounded at 10 s, so if the test fails before opening the gate, the callback
        // still returns and the event thread does not hang.
        EXPECT_TRUE(g->open.waitOpen(std::chrono::seconds(10)));
        g->returned = true;
    };
    facade.robotServiceRegisterRobotEventInfoCallback(blocking, &gate);
    sim.sendEvent({1600, 0, "hold"});
    // From here on, the callback is known to be running and blocked.
    ASSERT_TRUE(gate.entered.waitOpen(std::chrono::seconds(3)));

    // Clears the slot from a thread that is not the event thread and reports whether the callback
    // had finished by the time the call returned.
    auto registration = std::async(std::launch::async, [&] {
        facade.robotServiceRegisterRobotEventInfoCallback(nullptr, nullptr);
        return gate.returned.load();
    });
    // After 150 ms the clearing call must still be blocked by the running callback.
    EXPECT_EQ(registration.wait_for(Ms(150)), std::future_status::timeout);
    gate.open.open();
    ASSERT_EQ(registration.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    // True means the callback had returned before the registration returned.
    EXPECT_TRUE(registration.get()) << "the registration returned while the old callback was still running";
}

// No DeliveriesStop is used here; the log slot is cleared by hand before `lines` goes out of
// scope.
TEST_F(FacadeCallbackTest, LogCallbackRegisteredThroughTheFacadeReceivesTheLibrarysLines) {
    Inbox lines;
    const auto onLog = [](int level, const char* text, void* inbox) {
        static_cast<Inbox*>(inbox)->add(std::to_string(level) + " " + text);
    };
    // The test needs the facade's static log pointer to be set before a callback is registered
    // through it.
    ASSERT_NE(ServiceInterface::S_RobotLogPrintPtr, nullptr);
    EXPECT_EQ(facade.robotServiceRegisterLogPrintCallback(onLog, &lines), 0);
    // The move receives a local array of six angles filled from the home joints.
    double joints[6];
    std::copy(motion_test::kHomeJoints, motion_test::kHomeJoints + 6, joints);
    EXPECT_EQ(facade.robotServiceJointMove(joints, true), 0);
    // Cleared before reading the lines, so the callback can no longer be called once `lines` is
    // destroyed.
    facade.robotServiceRegisterLogPrintCallback(nullptr, nullptr);
    const auto seen = lines.lines();
    // Level 0 and the text joined by a space, searched among every line the move produced.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "0 sdk log: Ready to send a motion request."), seen.end());
}

}  // namespace
}  // namespace facade_test
