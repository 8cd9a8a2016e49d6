#include "transport/RobotReceiveThread.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <vector>

#include "log/RobotLogPrint.h"

namespace verivovarov7::detail {

namespace {

constexpr uint64_t kWakeToken = 0;
constexpr int kMaxEventsPerWait = 64;
// With nothing due the leader still wakes now and then, so no wait is unbounded.
constexpr int kIdleWaitMs = 1000;
constexpr uint32_t kWatchedEvents = EPOLLIN | EPOLLPRI | EPOLLRDHUP;
// A connection whose handler overran hands the role over before its services this long.
constexpr std::chrono::seconds kSlowMemory{10};
// A follower beyond the one standby ends after idling this long.
constexpr std::chrono::seconds kSurplusIdle{10};

thread_local bool t_isReceiveThread = false;
// The connection this thread serves now, 0 for none.
thread_local uint64_t t_servingToken = 0;

}  // namespace

RobotReceiveThread& RobotReceiveThread::instance() {
    // Leaked on purpose: connections held by other static objects may be closed
    // during static destruction, after a static instance would be gone.
    static RobotReceiveThread* shared = new RobotReceiveThread();
    return *shared;
}

bool RobotReceiveThread::thisThreadIsAReceiveThread() const { return t_isReceiveThread; }

size_t RobotReceiveThread::watchedCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_watchCount;
}

size_t RobotReceiveThread::threadCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t running = 0;
    for (const Worker& worker : m_workers) {
        running += worker.finished ? 0 : 1;
    }
    return running;
}

RobotReceiveThread::Stats RobotReceiveThread::stats() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}

void RobotReceiveThread::resetStats() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stats = Stats{};
}

void RobotReceiveThread::noteRoleTakenLocked(Clock::time_point now) {
    if (now - m_roleFreeSince > m_stats.longestReadingGap) {
        m_stats.longestReadingGap = now - m_roleFreeSince;
    }
}

uint64_t RobotReceiveThread::watch(int fd, Connection* connection) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopping) {
        if (thisThreadIsAReceiveThread()) {
            return 0;  // these threads are about to end and cannot wait for themselves
        }
        m_stopped.wait(lock, [this] { return !m_stopping; });  // the join in progress is short: the threads are idle
    }
    if (m_workers.empty() && !startLocked()) {
        return 0;
    }
    size_t slot = m_watches.size();
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
    } else if (slot > kSlotMask) {
        return 0;  // more watches than descriptors can exist
    }
    const uint64_t token = (m_nextSerial++ << kSlotBits) | slot;
    epoll_event event{};
    event.events = kWatchedEvents | EPOLLET;
    event.data.u64 = token;
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
        if (!thisThreadIsAReceiveThread()) {
            stopIfIdle(lock);
        }
        return 0;
    }
    if (slot == m_watches.size()) {
        m_watches.emplace_back();
    } else {
        m_freeSlots.pop_back();
    }
    Watch& w = m_watches[slot];
    w = Watch{};
    w.token = token;
    w.fd = fd;
    w.connection = connection;
    ++m_watchCount;
    checkInvariantsLocked();
    return token;
}

RobotReceiveThread::Watch* RobotReceiveThread::findLocked(uint64_t token) {
    const size_t slot = static_cast<size_t>(token & kSlotMask);
    if (token == kWakeToken || slot >= m_watches.size() || m_watches[slot].token != token) {
        return nullptr;
    }
    return &m_watches[slot];
}

void RobotReceiveThread::setDeadlineLocked(Watch& w, Clock::time_point deadline) {
    const Clock::time_point none = Clock::time_point::max();
    m_timedWatches += (deadline != none ? 1 : 0) - (w.deadline != none ? 1 : 0);
    w.deadline = deadline;
}

void RobotReceiveThread::eraseLocked(Watch& w) {
    setDeadlineLocked(w, Clock::time_point::max());
    m_freeSlots.push_back(static_cast<size_t>(w.token & kSlotMask));
    w = Watch{};
    --m_watchCount;
}

bool RobotReceiveThread::unwatch(uint64_t token, Clock::time_point waitUntil) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (Watch* w = findLocked(token)) {
        ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, w->fd, nullptr);
        if (w->busy) {
            m_unwatchedBusy.insert(token);
        }
        eraseLocked(*w);
    }
    checkInvariantsLocked();
    // Also when the service itself unwatched its connection (a lost peer) and
    // is still reporting it: the caller may be about to destroy the connection.
    const auto ended = [this, token] { return m_unwatchedBusy.count(token) == 0; };
    bool idle = ended();
    if (!idle && !thisThreadIsAReceiveThread()) {
        // Ends when the connection's handler returns, or at `waitUntil`.
        if (waitUntil == Clock::time_point::max()) {
            m_serviceDone.wait(lock, ended);
            idle = true;
        } else {
            idle = m_serviceDone.wait_until(lock, waitUntil, ended);
        }
    }
    if (!thisThreadIsAReceiveThread()) {
        stopIfIdle(lock);
    }
    return idle;
}

bool RobotReceiveThread::claim(uint64_t token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Watch* w = findLocked(token);
    if (w == nullptr || w->busy) {
        return false;
    }
    w->busy = true;
    w->claimed = true;
    // What was reported is the claimer's to read now; what it leaves in the
    // socket is reported again when its release re-arms the entry.
    w->events = 0;
    if (w->queued) {
        w->queued = false;
        for (size_t i = 0; i < m_ready.size(); ++i) {
            if (m_ready[i] == token) {
                m_ready.erase(m_ready.begin() + static_cast<std::ptrdiff_t>(i));
                m_roundLeft -= i < m_roundLeft ? 1 : 0;
                break;
            }
        }
    }
    // Disarmed, so the reply the claimer reads does not also wake the leader.
    armLocked(*w, false);
    checkInvariantsLocked();
    return true;
}

void RobotReceiveThread::orderBeforeLaterServices() { std::lock_guard<std::mutex> lock(m_mutex); }

void RobotReceiveThread::release(uint64_t token, Clock::time_point next) {
    std::lock_guard<std::mutex> lock(m_mutex);
    finishServiceLocked(token, next, Clock::time_point::max());
    checkInvariantsLocked();
}

bool RobotReceiveThread::startLocked() {
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_standbyTimerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    m_standbyWakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeToken;
    if (m_epollFd < 0 || m_wakeFd < 0 || m_standbyTimerFd < 0 || m_standbyWakeFd < 0 ||
        ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wake) != 0) {
        closeDescriptorsLocked();
        return false;
    }
    m_stop = false;
    m_roleFree = false;
    m_handOver = false;
    m_ready.clear();
    m_roundLeft = 0;
    if (!spawnLocked(true)) {  // the reader
        closeDescriptorsLocked();
        return false;
    }
    spawnLocked(false);  // the standby; without it an overrun waits for the handler
    return true;
}

bool RobotReceiveThread::spawnLocked(bool leader) {
    reapFinishedLocked();
    if (m_stop || m_workers.size() - m_servingCount >= kMaxSpareThreads) {
        return false;
    }
    m_workers.emplace_back();
    Worker* worker = &m_workers.back();
    if (!leader) {
        ++m_followerCount;  // counted at once, so no second standby is started for the same need
    }
    try {
        if (s_failThreadCreationForTesting.load()) {
            // What std::thread throws when the system refuses a thread.
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "refused for testing");
        }
        worker->thread = std::thread([this, worker, leader] { run(worker, leader); });
    } catch (const std::exception& error) {
        // Without the new thread the pool goes on with the ones it has: an
        // overrunning handler then holds the others up until it returns.
        m_workers.pop_back();
        if (!leader) {
            --m_followerCount;
        }
        robotLog(RobotLogError, "sdk communication log: A receive thread cannot be started: %s", error.what());
        return false;
    }
    return true;
}

void RobotReceiveThread::failThreadCreationForTesting(bool fail) { s_failThreadCreationForTesting.store(fail); }

std::atomic<bool> RobotReceiveThread::s_failThreadCreationForTesting{false};

void RobotReceiveThread::reapFinishedLocked() {
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        if (it->finished) {
            // It set `finished` under the lock it no longer holds: nothing is left but its exit.
            it->thread.join();
            it = m_workers.erase(it);
        } else {
            ++it;
        }
    }
}

void RobotReceiveThread::wakeLeader() {
    const uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof(one)) < 0) {
        // The counter cannot overflow at one write per stop; the idle wait ends the wait anyway.
    }
}

void RobotReceiveThread::closeDescriptorsLocked() {
    for (int* fd : {&m_epollFd, &m_wakeFd, &m_standbyTimerFd, &m_standbyWakeFd}) {
        if (*fd >= 0) {
            ::close(*fd);
        }
        *fd = -1;
    }
}

void RobotReceiveThread::wakeStandbyLocked() {
    const uint64_t one = 1;
    if (m_standbyWaiting && ::write(m_standbyWakeFd, &one, sizeof(one)) < 0) {
        // Only a full counter fails, and then a wake is already pending.
    }
}

void RobotReceiveThread::setStandbyTimerLocked(Clock::time_point until) {
    itimerspec when{};  // all zero: disarmed
    if (until != Clock::time_point::max()) {
        // The steady clock is CLOCK_MONOTONIC, the timer's clock (and never at zero).
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(until.time_since_epoch()).count();
        when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    ::timerfd_settime(m_standbyTimerFd, TFD_TIMER_ABSTIME, &when, nullptr);
    m_standbyWakeAt = until;
}

void RobotReceiveThread::standbyWaitLocked(std::unique_lock<std::mutex>& lock, Clock::time_point until) {
    setStandbyTimerLocked(until);
    m_standbyWaiting = true;
    pollfd fds[2] = {{m_standbyTimerFd, POLLIN, 0}, {m_standbyWakeFd, POLLIN, 0}};
    lock.unlock();
    // The timer ends the wait; the bound only guards against a timer that could not be set.
    ::poll(fds, 2, kIdleWaitMs);
    lock.lock();
    m_standbyWaiting = false;
    uint64_t count;
    while (::read(m_standbyTimerFd, &count, sizeof(count)) > 0) {
    }
    while (::read(m_standbyWakeFd, &count, sizeof(count)) > 0) {
    }
}

void RobotReceiveThread::stopIfIdle(std::unique_lock<std::mutex>& lock) {
    // A service still running (a callback that does not return) keeps its
    // thread: joining it could take for ever, so the threads stay for now.
    if (m_watchCount > 0 || m_workers.empty() || m_stopping || m_servingCount > 0) {
        return;
    }
    m_stopping = true;
    m_stop = true;
    wakeLeader();
    wakeStandbyLocked();
    m_reserves.notify_all();
    std::list<Worker> finishing;
    finishing.splice(finishing.end(), m_workers);
    lock.unlock();
    for (Worker& worker : finishing) {
        worker.thread.join();
    }
    lock.lock();
    closeDescriptorsLocked();
    m_ready.clear();
    m_roundLeft = 0;
    m_followerCount = 0;
    m_standbyWaiting = false;
    m_hasStandby = false;
    m_stopping = false;
    m_stopped.notify_all();
}

void RobotReceiveThread::armLocked(const Watch& w, bool armed) {
    // Re-arming reports bytes already there, edge-triggered or not. Disarmed,
    // the entry still reports a hang-up or an error, which waits on the watch.
    epoll_event event{};
    event.events = armed ? (kWatchedEvents | EPOLLET) : EPOLLET;
    event.data.u64 = w.token;
    ::epoll_ctl(m_epollFd, EPOLL_CTL_MOD, w.fd, &event);
}

int RobotReceiveThread::waitTimeoutMsLocked() const {
    Clock::time_point earliest = Clock::time_point::max();
    for (size_t i = 0; m_timedWatches > 0 && i < m_watches.size(); ++i) {
        const Watch& w = m_watches[i];
        if (w.token != 0 && !w.busy && w.deadline < earliest) {
            earliest = w.deadline;
        }
    }
    if (earliest == Clock::time_point::max()) {
        return kIdleWaitMs;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now()).count();
    return left <= 0 ? 0 : (left < kIdleWaitMs ? static_cast<int>(left) : kIdleWaitMs);
}

void RobotReceiveThread::pollLocked(std::unique_lock<std::mutex>& lock, bool wait) {
    epoll_event events[kMaxEventsPerWait];
    const int timeoutMs = wait ? waitTimeoutMsLocked() : 0;
    const int epollFd = m_epollFd;
    if (timeoutMs > 0 && m_standbyWaiting && m_standbyWakeAt < Clock::time_point::max()) {
        // The role stays with this thread while it waits, so the standby has
        // nothing to watch: its timer, brought forward by the services just
        // run, is put back, and it sleeps on until the next service starts.
        setStandbyTimerLocked(Clock::time_point::max());
    }
    // A service that ends with an earlier deadline wakes the leader (finishServiceLocked).
    m_leaderWaiting = timeoutMs > 0;
    m_leaderWaitUntil = Clock::now() + std::chrono::milliseconds(timeoutMs);
    lock.unlock();
    const int n = ::epoll_wait(epollFd, events, kMaxEventsPerWait, timeoutMs);
    lock.lock();
    m_leaderWaiting = false;
    for (int i = 0; i < n; ++i) {
        const uint64_t token = events[i].data.u64;
        if (token == kWakeToken) {
            uint64_t count;
            while (::read(m_wakeFd, &count, sizeof(count)) > 0) {
            }
            continue;
        }
        Watch* w = findLocked(token);
        if (w == nullptr) {
            continue;
        }
        // Kept on the watch: a busy one is served again when its service ends.
        w->events |= events[i].events;
        if (!w->busy && !w->queued) {
            queueLocked(*w);
        }
    }
    if (m_timedWatches == 0) {
        return;
    }
    const Clock::time_point now = Clock::now();
    for (Watch& w : m_watches) {
        if (w.token != 0 && !w.busy && !w.queued && w.deadline <= now) {
            queueLocked(w);
        }
    }
}

void RobotReceiveThread::queueLocked(Watch& w) {
    w.queued = true;
    setDeadlineLocked(w, Clock::time_point::max());  // a queued service covers the deadline too
    m_ready.push_back(w.token);
}

void RobotReceiveThread::finishServiceLocked(uint64_t token, Clock::time_point next, Clock::time_point started) {
    const Clock::time_point now = Clock::now();
    if (Watch* found = findLocked(token)) {
        Watch& w = *found;
        w.busy = false;
        setDeadlineLocked(w, next);
        if (started != Clock::time_point::max() && now - started > kHandlerBudget) {
            w.slowUntil = now + kSlowMemory;
        }
        if (w.claimed) {
            w.claimed = false;
            armLocked(w, true);
        }
        if ((next <= now || w.events != 0) && !w.queued) {
            // Work left over, or bytes that came during the service: served
            // again after the others had their turn.
            queueLocked(w);
            if (!m_roleFree && m_ready.size() == 1) {
                wakeLeader();  // the leader may be waiting on the sockets
            }
        } else if (m_leaderWaiting && next < m_leaderWaitUntil) {
            // A deadline earlier than the leader's wait (a frame left half read) would otherwise fire late.
            wakeLeader();
        }
    }
    if (!m_unwatchedBusy.empty()) {
        m_unwatchedBusy.erase(token);
    }
    m_serviceDone.notify_all();
}

bool RobotReceiveThread::serveLocked(uint64_t token, std::unique_lock<std::mutex>& lock) {
    Watch* found = findLocked(token);
    if (found == nullptr) {
        return true;  // unwatched after it was found ready
    }
    Watch& w = *found;
    if (w.busy) {
        return true;  // a claim takes the entry out of the queue; never reached
    }
    w.queued = false;
    w.busy = true;
    const uint32_t events = w.events;
    w.events = 0;  // what comes during the service is kept for the next one
    Connection* connection = w.connection;
    const Clock::time_point started = Clock::now();
    // The role is free while this thread serves; it takes it back afterwards
    // unless a standby took it because the service overran.
    m_roleFree = true;
    m_roleFreeSince = started;
    ++m_servingCount;
    ++m_stats.services;
    if (started < w.slowUntil) {
        m_handOver = true;
        if (m_followerCount == 0) {
            spawnLocked(false);
        }
        wakeStandbyLocked();
    } else if (m_standbyWaiting && m_standbyWakeAt > started + kHandlerBudget) {
        // The standby wakes when this service may have overrun, not before:
        // a service that ends in time costs it no wake-up.
        setStandbyTimerLocked(started + kHandlerBudget);
    }
    checkInvariantsLocked();
    lock.unlock();
    const uint64_t outerToken = t_servingToken;
    t_servingToken = token;
    Clock::time_point next = Clock::time_point::max();
    try {
        next = connection->serviceReceive(token, events);
    } catch (...) {
        // A connection reports its own failures; one that still throws is no
        // longer served, rather than ending the process.
        robotLog(RobotLogError, "sdk communication log: A connection's receive service failed; it is no longer read.");
        lock.lock();
        if (Watch* failed = findLocked(token)) {
            ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, failed->fd, nullptr);
            m_unwatchedBusy.insert(token);
            eraseLocked(*failed);
        }
        lock.unlock();
    }
    t_servingToken = outerToken;
    lock.lock();
    --m_servingCount;
    finishServiceLocked(token, next, started);
    checkInvariantsLocked();
    if (m_roleFree) {
        noteRoleTakenLocked(Clock::now());
        m_roleFree = false;
        m_handOver = false;
        return true;
    }
    return false;
}

bool RobotReceiveThread::followLocked(std::unique_lock<std::mutex>& lock, Clock::time_point& idleSince) {
    // One follower, the standby, watches for overruns; the others wait in
    // reserve and are woken only when the standby post is left. So however many
    // followers an overrun left, one of them wakes every budget, not all.
    bool standby = false;
    const auto leaveStandby = [this, &standby] {
        if (standby) {
            standby = false;
            m_hasStandby = false;
            m_reserves.notify_one();  // none when the last follower takes the role; it starts one
        }
    };
    for (;;) {
        if (m_stop) {
            leaveStandby();
            --m_followerCount;
            return false;
        }
        if (!m_hasStandby) {
            m_hasStandby = true;
            standby = true;
        }
        const Clock::time_point now = Clock::now();
        if (m_roleFree && (m_handOver || now - m_roleFreeSince >= kHandlerBudget)) {
            noteRoleTakenLocked(now);
            ++m_stats.handOvers;
            m_roleFree = false;
            m_handOver = false;
            leaveStandby();
            --m_followerCount;
            if (m_followerCount == 0) {
                spawnLocked(false);  // the next overrun needs a standby too
            }
            checkInvariantsLocked();
            return true;
        }
        if (m_followerCount > 1 && now - idleSince >= kSurplusIdle) {
            leaveStandby();
            --m_followerCount;
            return false;
        }
        if (!standby) {
            // Bounded, so a surplus reserve ends after its idle time.
            m_reserves.wait_until(lock, now + std::chrono::milliseconds(kIdleWaitMs));
            continue;
        }
        // The standby looks when the running service's budget is up; with
        // none running it sleeps, and the next service start brings its
        // timer forward without waking it.
        standbyWaitLocked(lock, m_roleFree ? m_roleFreeSince + kHandlerBudget : Clock::time_point::max());
    }
}

void RobotReceiveThread::run(Worker* self, bool leader) {
    t_isReceiveThread = true;
    std::unique_lock<std::mutex> lock(m_mutex);
    Clock::time_point idleSince = Clock::now();
    while (!m_stop) {
        if (!leader) {
            if (!followLocked(lock, idleSince)) {
                break;
            }
            leader = true;
            continue;
        }
        if (m_ready.empty() || m_roundLeft == 0) {
            // Each round serves what was ready at its start, then looks at the
            // sockets again, so queued leftovers cannot starve the others.
            pollLocked(lock, m_ready.empty());
            m_roundLeft = m_ready.size();
            continue;
        }
        const uint64_t token = m_ready.front();
        m_ready.pop_front();
        --m_roundLeft;
        if (!serveLocked(token, lock)) {
            leader = false;
            ++m_followerCount;
            idleSince = Clock::now();
        }
    }
    self->finished = true;
}

void RobotReceiveThread::checkInvariantsLocked() const {
#ifdef VV7_CHECK_POOL_INVARIANTS
    // Not assert(): the sanitizer trees that run the tests keep NDEBUG.
    const auto require = [](bool holds, const char* rule) {
        if (!holds) {
            std::fprintf(stderr, "receive pool rule broken: %s\n", rule);
            std::abort();
        }
    };
    size_t queuedWatches = 0;
    size_t used = 0;
    size_t timed = 0;
    for (size_t slot = 0; slot < m_watches.size(); ++slot) {
        const Watch& w = m_watches[slot];
        if (w.token == 0) {
            continue;
        }
        ++used;
        timed += w.deadline != Clock::time_point::max() ? 1 : 0;
        require((w.token & kSlotMask) == slot, "a watch sits in the slot its token names");
        require(!(w.busy && w.queued), "a busy connection is never queued");
        require(!w.claimed || w.busy, "a claimed connection is busy");
        require(w.busy || w.queued || w.events == 0, "readiness is kept only on a busy or queued connection");
        if (w.queued) {
            ++queuedWatches;
            size_t entries = 0;
            for (const uint64_t ready : m_ready) {
                entries += ready == w.token ? 1 : 0;
            }
            require(entries == 1, "a queued connection has exactly one ready entry");
        }
        require(m_unwatchedBusy.count(w.token) == 0, "a watched connection is not in the unwatched set");
    }
    require(used == m_watchCount && used + m_freeSlots.size() == m_watches.size(), "every slot is used or free");
    require(timed == m_timedWatches, "the deadlines set are counted");
    require(queuedWatches <= m_ready.size(), "every queued connection is in the ready queue");
    require(m_roundLeft <= m_ready.size(), "a round serves only what is queued");
    require(!m_standbyWaiting || m_hasStandby, "only the standby waits on the standby timer");
    require(!m_hasStandby || m_followerCount >= 1, "the standby is a follower");
    require(m_servingCount <= m_workers.size(), "each service runs on a thread of the pool");
    require(!m_handOver || m_roleFree, "a hand-over is asked only while the role is free");
#endif
}

}  // namespace verivovarov7::detail
