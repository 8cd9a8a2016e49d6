#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// The receive threads of the process: they wait on every connected socket at
// once (epoll) and serve whichever has something to read. With many robots
// pushing at 100 Hz, one wake-up then serves the pushes of many connections,
// where a thread per connection would wake once per push.
//
// One thread holds the reading role at a time (leader/followers). It gives the
// role up while it serves a connection and takes it back afterwards, so in the
// common case one thread does all the work. A handler that overruns a short
// budget (a slow user callback, a request sent from a callback) keeps only its
// own connection: a standby thread then takes the reading role and the other
// connections go on. A connection that overran once hands the role over before
// each of its later services, so a callback that is always slow costs the
// others nothing.
//
// Each connection is served by one thread at a time and each service does a
// bounded amount of work, so one connection's backlog never starves the others.
// Readiness is edge-triggered: a socket is reported when new bytes arrive, and
// nothing is done to the epoll entry around a service. A report that comes
// while the connection is busy is kept on its watch and serves it once more
// when the service ends. So a service must read until the socket would block,
// or return a passed deadline when it leaves readable bytes unread (no new
// report would come for them).
//
// Rules that hold whenever m_mutex is free (checkInvariantsLocked asserts them
// in builds with VV7_CHECK_POOL_INVARIANTS, which the test trees turn on):
//  - a busy watch (served or claimed) is not queued; a claimed one is also
//    disarmed (its epoll entry waits for no bytes) until its release re-arms
//    it, which reports bytes that came meanwhile;
//  - a watch that is neither busy nor queued has no readiness kept (events 0):
//    a report for it queues it at once;
//  - a watch is queued exactly when m_ready holds one entry for its token; an
//    entry of an unwatched token may linger and is skipped when reached;
//  - at most one thread holds the reading role; while its holder serves a
//    connection m_roleFree is set and the first follower to take it clears it;
//  - m_followerCount counts the followers, those started but not yet running
//    included; at most one of them is the standby (m_hasStandby), which sleeps
//    on its timer (m_standbyWaiting) until a service may have overrun its
//    budget; the others wait in reserve until the standby post is left;
//  - m_servingCount counts the services running on the threads; the threads
//    are stopped and joined only with no watch and no service left;
//  - m_watchCount counts the used slots of m_watches and m_timedWatches those
//    with a deadline, so the leader looks for due deadlines only when some are set;
//  - m_roundLeft never exceeds the size of m_ready.
namespace verivovarov7::detail {

class RobotReceiveThread {
public:
    using Clock = std::chrono::steady_clock;

    // A handler running longer than this lets a standby thread take the reading role.
    static constexpr std::chrono::milliseconds kHandlerBudget{5};
    // At most this many threads that serve no connection. Every other thread is
    // held by a running service, one per connection at most, so however many
    // handlers are stuck, a standby can still take the reading role.
    static constexpr size_t kMaxSpareThreads = 64;

    class Connection {
    public:
        // Called on a receive thread when the socket got new bytes (`events` holds
        // the epoll bits) or, with events 0, when the deadline it last returned has
        // passed. `token` is the one watch() returned. Returns the next deadline:
        // Clock::time_point::max() for none, or a time already passed when work is
        // left over (it is served again after the other connections had a turn).
        // Readiness is reported once per arrival, so a service that stops reading
        // before the socket would block must return a passed deadline.
        virtual Clock::time_point serviceReceive(uint64_t token, uint32_t events) = 0;

    protected:
        ~Connection() = default;
    };

    static RobotReceiveThread& instance();

    // Starts serving `connection` on `fd` (starting the threads if none run).
    // Returns a token for unwatch, or 0 when the socket cannot be watched.
    uint64_t watch(int fd, Connection* connection);
    // Stops serving the token's connection; unknown tokens are ignored. Returns
    // true when no service of that connection runs any more (or none ever did).
    // Off the receive threads it waits for a running service until `waitUntil`
    // (max: until it returns); on a receive thread it never waits, since the
    // running service may be its own or one that waits for this thread in turn.
    // Off the receive threads it also stops and joins the threads once nothing
    // is watched and nothing is served.
    bool unwatch(uint64_t token, Clock::time_point waitUntil = Clock::time_point::max());

    // Lets the calling thread read the connection itself (a caller waiting for
    // its own reply): true when no receive thread serves it now; it is then not
    // served by them until release(). False when it is being served or unknown.
    bool claim(uint64_t token);
    // Ends a claim; `next` is the connection's next deadline as serviceReceive
    // would return it (a passed one has it served soon).
    void release(uint64_t token, Clock::time_point next);

    // Passes through the pool's lock, so that every service starting later sees
    // what the calling thread did before (a stopping owner's destructor, say).
    void orderBeforeLaterServices();

    // True on any of the pool's threads, whichever connection it serves (or none).
    bool thisThreadIsAReceiveThread() const;
    size_t watchedCount();
    // Receive threads running now (for tests and measurements).
    size_t threadCount();
    // Makes every later thread start fail as the system's refusal does: std::thread
    // throws std::system_error (tests only).
    static void failThreadCreationForTesting(bool fail);

    // What the pool measured since the last resetStats(), on its own clock.
    struct Stats {
        uint64_t services = 0;  // services run on the threads (claims not counted)
        uint64_t handOvers = 0;  // reading role taken by a follower while its holder served
        // Longest time nobody held the reading role: how long every other
        // connection waited, at most, because of one connection's service.
        Clock::duration longestReadingGap{};
    };
    Stats stats();
    void resetStats();

    RobotReceiveThread(const RobotReceiveThread&) = delete;
    RobotReceiveThread& operator=(const RobotReceiveThread&) = delete;

private:
    struct Watch {
        uint64_t token = 0;                // 0: a free slot
        int fd = -1;
        Connection* connection = nullptr;
        Clock::time_point deadline = Clock::time_point::max();
        uint32_t events = 0;               // reported and not served yet
        bool busy = false;                 // served or claimed now
        bool claimed = false;              // busy by a claim, and disarmed until its release
        bool queued = false;               // waiting in m_ready
        Clock::time_point slowUntil{};     // hands the role over before its services until then
    };
    struct Worker {
        std::thread thread;
        bool finished = false;
    };
    // A token is a serial number above the slot's index in m_watches, so a
    // token of an ended watch never finds the slot's next watch.
    static constexpr unsigned kSlotBits = 24;
    static constexpr uint64_t kSlotMask = (uint64_t{1} << kSlotBits) - 1;

    RobotReceiveThread() = default;
    ~RobotReceiveThread() = default;  // never destroyed: connections may outlive static destruction order

    void run(Worker* self, bool leader);
    bool startLocked();
    // Stops and joins the threads if nothing is watched; called off the receive threads.
    void stopIfIdle(std::unique_lock<std::mutex>& lock);
    // False when no thread was started (the cap, a stop, or the system refused one).
    bool spawnLocked(bool leader);
    void reapFinishedLocked();
    // Leader: waits for readiness (or polls without waiting when work is queued)
    // and queues what it found, due deadlines included.
    void pollLocked(std::unique_lock<std::mutex>& lock, bool wait);
    // Serves one queued entry with the lock released. True when this thread
    // still holds the reading role afterwards (a standby did not take it).
    bool serveLocked(uint64_t token, std::unique_lock<std::mutex>& lock);
    // Follower: waits until the reading role is free to take or the pool stops.
    // Returns false when this thread should end.
    bool followLocked(std::unique_lock<std::mutex>& lock, Clock::time_point& idleSince);
    // The watch of `token`, or null for an unknown one. Valid until m_watches grows.
    Watch* findLocked(uint64_t token);
    void armLocked(const Watch& w, bool armed);
    void setDeadlineLocked(Watch& w, Clock::time_point deadline);
    // Frees the watch's slot (its epoll entry is already gone).
    void eraseLocked(Watch& w);
    // Puts the connection at the back of the ready queue.
    void queueLocked(Watch& w);
    void finishServiceLocked(uint64_t token, Clock::time_point next, Clock::time_point started);
    int waitTimeoutMsLocked() const;
    void wakeLeader();
    // Interrupts the standby's wait, if it waits.
    void wakeStandbyLocked();
    // Sets when the standby's timer fires (max(): never; its wait is still bounded).
    void setStandbyTimerLocked(Clock::time_point until);
    // The standby's wait: until its timer fires (`until`, or sooner if a service
    // start brings it forward) or it is woken.
    void standbyWaitLocked(std::unique_lock<std::mutex>& lock, Clock::time_point until);
    void closeDescriptorsLocked();
    // Asserts the rules above (a no-op unless VV7_CHECK_POOL_INVARIANTS is defined).
    void checkInvariantsLocked() const;

    std::mutex m_mutex;
    std::condition_variable m_serviceDone;
    std::condition_variable m_reserves;   // the other followers wait here
    std::vector<Watch> m_watches;          // by slot; guarded by m_mutex, as are the members below
    std::vector<size_t> m_freeSlots;
    size_t m_watchCount = 0;
    size_t m_timedWatches = 0;             // watches whose deadline is not max()
    std::deque<uint64_t> m_ready;          // tokens found ready, not served yet (FIFO: fair turns)
    size_t m_roundLeft = 0;                // entries to serve before the next look at the sockets
    uint64_t m_nextSerial = 1;
    bool m_roleFree = false;               // nobody holds the reading role (its holder is serving)
    Clock::time_point m_roleFreeSince{};
    bool m_handOver = false;               // the holder asked a follower to take the role at once
    size_t m_followerCount = 0;
    bool m_hasStandby = false;             // a follower holds the standby post
    bool m_standbyWaiting = false;         // the standby sleeps until m_standbyWakeAt or a wake
    Clock::time_point m_standbyWakeAt{};   // when its timer fires; max() for its long sleep
    size_t m_servingCount = 0;             // services running on the threads now
    bool m_leaderWaiting = false;          // the leader waits on the sockets until m_leaderWaitUntil
    Clock::time_point m_leaderWaitUntil{};
    Stats m_stats;
    void noteRoleTakenLocked(Clock::time_point now);
    std::set<uint64_t> m_unwatchedBusy;    // unwatched while served; unwatch waits for them
    bool m_stop = false;                   // tells the threads to end
    bool m_stopping = false;               // a stopper is joining the threads; watch() waits for it
    std::condition_variable m_stopped;
    int m_epollFd = -1;
    int m_wakeFd = -1;  // eventfd that interrupts the leader's wait
    // The standby's timer and wake-up: the timer can be brought forward (or put
    // back) without waking the standby, which a condition variable's wait cannot.
    int m_standbyTimerFd = -1;
    int m_standbyWakeFd = -1;
    std::list<Worker> m_workers;
    static std::atomic<bool> s_failThreadCreationForTesting;
};

}  // namespace verivovarov7::detail
