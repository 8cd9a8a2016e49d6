// The receive threads driven step by step through fake connections (an
// eventfd each: no sockets, no simulator). What others lose to one
// connection's service is read from the pool's own measurements.

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TransportTestSupport.h"
#include "support/PollUntil.h"
#include "transport/RobotReceiveThread.h"

using namespace verivovarov7::detail;

namespace {

using transport_test::Gate;
using transport_test::LogCapture;

using namespace std::chrono_literals;
using Clock = RobotReceiveThread::Clock;

// Well above a thread's wake-up on a busy machine, well below the pool's idle
// wait (1 s), which is what a missed wake-up costs.
constexpr auto kStallBound = 500ms;

// A service that says it has begun and then waits for `release`.
std::function<Clock::time_point(uint32_t)> enterAndWait(Gate& entered, Gate& release) {
    return [&entered, &release](uint32_t) {
        entered.open();
        release.waitOpen();
        return Clock::time_point::max();
    };
}

// A connection whose readiness the test sets and whose service runs `onService`.
class FakeConnection final : public RobotReceiveThread::Connection {
public:
    FakeConnection() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        m_token = RobotReceiveThread::instance().watch(m_fd, this);
    }
    ~FakeConnection() {
        RobotReceiveThread::instance().unwatch(m_token);
        ::close(m_fd);
    }
    FakeConnection(const FakeConnection&) = delete;
    FakeConnection& operator=(const FakeConnection&) = delete;

    uint64_t token() const { return m_token; }
    void makeReadable() {
        const uint64_t one = 1;
        EXPECT_EQ(::write(m_fd, &one, sizeof(one)), static_cast<ssize_t>(sizeof(one)));
    }
    int services() const { return m_services.load(); }
    // Waits until at least `count` services have run.
    bool waitForServices(int count, std::chrono::milliseconds timeout = 5000ms) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, timeout, [&] { return m_services.load() >= count; });
    }
    Clock::time_point lastServiceAt() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastServiceAt;
    }

    // Runs on a receive thread; returns the next deadline. Set before the connection is made readable.
    std::function<Clock::time_point(uint32_t events)> onService;

    Clock::time_point serviceReceive(uint64_t, uint32_t events) override {
        uint64_t count;
        while (::read(m_fd, &count, sizeof(count)) > 0) {
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_lastServiceAt = Clock::now();
        }
        const Clock::time_point next = onService ? onService(events) : Clock::time_point::max();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_services;
        }
        m_cond.notify_all();
        return next;
    }

private:
    int m_fd;
    uint64_t m_token = 0;
    std::atomic<int> m_services{0};
    std::mutex m_mutex;
    std::condition_variable m_cond;
    Clock::time_point m_lastServiceAt{};
};

// Two handlers overrunning at once, after a quiet spell in which every
// follower went to its long wait: someone must still take the reading role
// within the budget each time, not after the idle wait.
TEST(ReceivePoolConcurrencyTest, TwoConcurrentOverrunsAfterAQuietSpellStallOthersOnlyBriefly) {
    FakeConnection warmUp, first, second, other;
    ASSERT_NE(first.token(), 0u);
    // One overrun leaves two followers: the returning reader and a new standby.
    // (Of another connection: one that overran hands over before each later service.)
    warmUp.onService = [](uint32_t) {
        std::this_thread::sleep_for(30ms);
        return Clock::time_point::max();
    };
    warmUp.makeReadable();
    ASSERT_TRUE(warmUp.waitForServices(1));
    std::this_thread::sleep_for(1500ms);  // longer than the followers' wait before they doze

    Gate firstEntered, secondEntered, release;
    first.onService = enterAndWait(firstEntered, release);
    second.onService = enterAndWait(secondEntered, release);
    RobotReceiveThread::instance().resetStats();
    first.makeReadable();
    ASSERT_TRUE(firstEntered.waitOpen());
    second.makeReadable();
    ASSERT_TRUE(secondEntered.waitOpen());
    for (int i = 1; i <= 5; ++i) {
        other.makeReadable();
        ASSERT_TRUE(other.waitForServices(i));
    }
    release.open();
    ASSERT_TRUE(second.waitForServices(1));
    const RobotReceiveThread::Stats stats = RobotReceiveThread::instance().stats();
    EXPECT_GE(stats.handOvers, 2u);
    EXPECT_LT(stats.longestReadingGap, kStallBound);
}

// Overruns that each start a while after the pool went quiet again: the
// standby sleeps until a service start brings its timer forward, so each
// must still be taken over within the budget, whatever the phase of the
// standby's long wait (a missed timer costs up to that whole wait).
TEST(ReceivePoolConcurrencyTest, EachOverrunAfterTheReaderWentBackToWaitingIsTakenOverInTime) {
    FakeConnection other;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        FakeConnection slow;  // a fresh one: one that overran hands over at once later
        Gate entered, release;
        slow.onService = enterAndWait(entered, release);
        std::this_thread::sleep_for(1200ms);  // off the phase of the standby's 1 s wait
        RobotReceiveThread::instance().resetStats();
        slow.makeReadable();
        ASSERT_TRUE(entered.waitOpen());
        const int servedBefore = other.services();
        other.makeReadable();
        const bool otherServed = other.waitForServices(servedBefore + 1);
        release.open();
        ASSERT_TRUE(otherServed);
        ASSERT_TRUE(slow.waitForServices(1));
        const RobotReceiveThread::Stats stats = RobotReceiveThread::instance().stats();
        EXPECT_GE(stats.handOvers, 1u);
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(stats.longestReadingGap).count(),
                  std::chrono::milliseconds(kStallBound).count());
    }
}

// A deadline set when a service ends (a frame left half read) is honoured on
// time even though the reader was already waiting with a later one: after a
// claim, and after a service that was handed over.
TEST(ReceivePoolConcurrencyTest, ADeadlineSetAfterTheReaderBeganWaitingIsOnTime) {
    for (const bool afterClaim : {true, false}) {
        SCOPED_TRACE(afterClaim ? "after a claim" : "after a hand-over");
        FakeConnection connection;
        std::this_thread::sleep_for(20ms);  // the reader is in its idle wait now
        std::atomic<int64_t> deadlineNs{0};
        std::atomic<bool> deadlineFired{false};
        const auto setDeadline = [&] {
            const Clock::time_point deadline = Clock::now() + 50ms;
            deadlineNs = deadline.time_since_epoch().count();
            return deadline;
        };
        connection.onService = [&](uint32_t events) {
            if (events == 0) {
                deadlineFired = true;
                return Clock::time_point::max();
            }
            std::this_thread::sleep_for(30ms);  // overruns: the role is handed over
            return setDeadline();
        };
        if (afterClaim) {
            ASSERT_TRUE(RobotReceiveThread::instance().claim(connection.token()));
            RobotReceiveThread::instance().release(connection.token(), setDeadline());
        } else {
            connection.makeReadable();
        }
        ASSERT_TRUE(connection.waitForServices(afterClaim ? 1 : 2));
        EXPECT_TRUE(deadlineFired);
        const auto late = connection.lastServiceAt() - Clock::time_point(Clock::duration(deadlineNs.load()));
        EXPECT_LT(late, kStallBound);
    }
}

// Two handlers, each stopping the other's connection: neither waits for the
// other, and once both have returned each connection is idle.
TEST(ReceivePoolConcurrencyTest, MutualUnwatchFromTwoHandlersReturnsAtOnce) {
    FakeConnection a, b;
    Gate aEntered, bEntered;
    std::atomic<int> stillRunningSeen{0};
    auto stopOther = [&](Gate& mine, Gate& theirs, FakeConnection& other) {
        return [&mine, &theirs, &other, &stillRunningSeen](uint32_t) {
            mine.open();
            theirs.waitOpen();
            // The other handler runs now: the unwatch reports it and does not wait.
            stillRunningSeen += RobotReceiveThread::instance().unwatch(other.token()) ? 0 : 1;
            return Clock::time_point::max();
        };
    };
    a.onService = stopOther(aEntered, bEntered, b);
    b.onService = stopOther(bEntered, aEntered, a);
    a.makeReadable();
    b.makeReadable();
    ASSERT_TRUE(a.waitForServices(1));
    ASSERT_TRUE(b.waitForServices(1));
    EXPECT_GE(stillRunningSeen.load(), 1);
    EXPECT_TRUE(RobotReceiveThread::instance().unwatch(a.token()));
    EXPECT_TRUE(RobotReceiveThread::instance().unwatch(b.token()));
}

// A claimed connection is not served by the threads, even when it was found
// ready before the claim; its readiness is served after the release.
TEST(ReceivePoolConcurrencyTest, AClaimedConnectionIsServedOnlyAfterItsRelease) {
    FakeConnection busy, claimed;
    Gate busyEntered, release;
    busy.onService = [&](uint32_t) {
        busyEntered.open();
        claimed.makeReadable();  // found ready while this one is served
        release.waitOpen();
        return Clock::time_point::max();
    };
    busy.makeReadable();
    ASSERT_TRUE(busyEntered.waitOpen());
    const bool gotIt = RobotReceiveThread::instance().claim(claimed.token());
    std::this_thread::sleep_for(50ms);  // a standby has taken the reading role meanwhile
    if (gotIt) {
        EXPECT_EQ(claimed.services(), 0) << "served while claimed";
        RobotReceiveThread::instance().release(claimed.token(), Clock::now());
    }
    ASSERT_TRUE(claimed.waitForServices(1));
    release.open();
    ASSERT_TRUE(busy.waitForServices(1));
}

// Readiness is reported once per arrival, so bytes that arrive while their
// connection is busy must bring it back by themselves, with no later arrival
// and no passed deadline to help: while it is served (and a standby reads the
// others meanwhile, seeing the arrival), and while it is claimed.
TEST(ReceivePoolConcurrencyTest, BytesArrivingWhileTheConnectionIsBusyAreServedAfterwards) {
    for (const bool claimed : {false, true}) {
        SCOPED_TRACE(claimed ? "claimed, then released with no deadline" : "served by an overrunning handler");
        FakeConnection connection;
        Gate entered, release;
        connection.onService = [&](uint32_t) {
            if (connection.services() == 0 && !claimed) {
                entered.open();
                release.waitOpen();
            }
            return Clock::time_point::max();
        };
        if (claimed) {
            ASSERT_TRUE(RobotReceiveThread::instance().claim(connection.token()));
            connection.makeReadable();
            std::this_thread::sleep_for(20ms);
            EXPECT_EQ(connection.services(), 0) << "served while claimed";
            RobotReceiveThread::instance().release(connection.token(), Clock::time_point::max());
            EXPECT_TRUE(connection.waitForServices(1)) << "bytes left by the claimer were not reported";
            continue;
        }
        const uint64_t handOversBefore = RobotReceiveThread::instance().stats().handOvers;
        connection.makeReadable();
        ASSERT_TRUE(entered.waitOpen());
        // The arrival reaches a standby that holds the reading role, not a queue the handler empties.
        const auto deadline = Clock::now() + 5s;
        while (RobotReceiveThread::instance().stats().handOvers == handOversBefore && Clock::now() < deadline) {
            std::this_thread::sleep_for(2ms);
        }
        connection.makeReadable();
        std::this_thread::sleep_for(20ms);
        release.open();
        EXPECT_TRUE(connection.waitForServices(2)) << "the arrival during the service was lost";
    }
}

// More handlers stuck at once than the pool keeps spare threads: each holds
// only its own thread, and a standby still takes the reading role for the rest.
TEST(ReceivePoolConcurrencyTest, ManyStuckHandlersDoNotStarveTheOthers) {
    constexpr int kStuck = static_cast<int>(RobotReceiveThread::kMaxSpareThreads) + 6;
    Gate release;
    std::atomic<int> entered{0};
    std::vector<std::unique_ptr<FakeConnection>> stuck;
    for (int i = 0; i < kStuck; ++i) {
        stuck.push_back(std::make_unique<FakeConnection>());
        stuck.back()->onService = [&](uint32_t) {
            ++entered;
            release.waitOpen(30000ms);
            return Clock::time_point::max();
        };
    }
    FakeConnection other;
    for (auto& connection : stuck) {
        connection->makeReadable();
    }
    test_support::pollUntil([&] { return entered.load() >= kStuck; }, 20s);
    EXPECT_EQ(entered.load(), kStuck);
    RobotReceiveThread::instance().resetStats();
    for (int i = 1; i <= 3; ++i) {
        other.makeReadable();
        EXPECT_TRUE(other.waitForServices(i));
    }
    EXPECT_LT(RobotReceiveThread::instance().stats().longestReadingGap, kStallBound);
    release.open();
    for (auto& connection : stuck) {
        EXPECT_TRUE(connection->waitForServices(1));
    }
}

// A connection with work left over goes to the back of the queue: another
// connection found ready meanwhile is served after at most one more turn of
// it, not after its whole backlog. (Handlers within their budget: an overrun
// would hand the reading role over and serve the other connection anyway.)
TEST(ReceivePoolConcurrencyTest, ALeftOverConnectionWaitsBehindOneFoundReadyMeanwhile) {
    constexpr int kBacklogTurns = 20;
    FakeConnection busy, quiet;
    std::atomic<int> busyTurnsBeforeQuiet{-1};
    busy.onService = [&](uint32_t) {
        const int turn = busy.services() + 1;
        if (turn == 1) {
            quiet.makeReadable();
        }
        return turn < kBacklogTurns ? Clock::now() : Clock::time_point::max();
    };
    quiet.onService = [&](uint32_t) {
        busyTurnsBeforeQuiet = busy.services();
        return Clock::time_point::max();
    };
    busy.makeReadable();
    ASSERT_TRUE(quiet.waitForServices(1));
    ASSERT_TRUE(busy.waitForServices(kBacklogTurns));
    EXPECT_GE(busyTurnsBeforeQuiet.load(), 1);
    EXPECT_LE(busyTurnsBeforeQuiet.load(), 2);
}

// The system refusing a thread costs time, never the process nor a
// connection: with no standby to be had, an overrunning handler holds the
// others up until it returns (one log line says why), and then every
// connection is served as before.
TEST(ReceivePoolConcurrencyTest, ARefusedThreadLeavesThePoolServingWithTheThreadsItHas) {
    ASSERT_EQ(RobotReceiveThread::instance().watchedCount(), 0u) << "another test left a connection watched";
    LogCapture log;
    FakeConnection first, second, other;
    ASSERT_EQ(RobotReceiveThread::instance().threadCount(), 2u) << "a fresh pool: a reader and a standby";
    Gate firstEntered, secondEntered, release;
    first.onService = enterAndWait(firstEntered, release);
    second.onService = enterAndWait(secondEntered, release);
    RobotReceiveThread::failThreadCreationForTesting(true);
    struct AllowThreads {
        ~AllowThreads() { RobotReceiveThread::failThreadCreationForTesting(false); }
    } allowThreads;
    first.makeReadable();
    ASSERT_TRUE(firstEntered.waitOpen());
    // The standby took the reading role; the one that was to replace it was refused.
    second.makeReadable();
    ASSERT_TRUE(secondEntered.waitOpen());
    EXPECT_TRUE(log.containsPrefix(3, "sdk communication log: A receive thread cannot be started: refused for testing"));
    // Both threads are held now: the other connection waits for a handler to return.
    other.makeReadable();
    EXPECT_FALSE(other.waitForServices(1, 100ms));
    release.open();
    ASSERT_TRUE(other.waitForServices(1));
    ASSERT_TRUE(first.waitForServices(1));
    ASSERT_TRUE(second.waitForServices(1));
    for (int i = 2; i <= 4; ++i) {
        other.makeReadable();
        ASSERT_TRUE(other.waitForServices(i));
    }
}

}  // namespace
