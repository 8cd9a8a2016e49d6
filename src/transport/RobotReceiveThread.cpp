#include "transport/RobotReceiveThread.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr uint64_t kWakeToken = 0;
constexpr int kMaxEventsPerWait = 64;
// With nothing due the thread still wakes now and then, so no wait is unbounded.
constexpr int kIdleWaitMs = 1000;

}  // namespace

RobotReceiveThread& RobotReceiveThread::instance() {
    // Leaked on purpose: connections held by other static objects may be closed
    // during static destruction, after a static instance would be gone.
    static RobotReceiveThread* shared = new RobotReceiveThread();
    return *shared;
}

size_t RobotReceiveThread::watchedCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_watches.size();
}

uint64_t RobotReceiveThread::watch(int fd, Connection* connection) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_stopping) {
        if (onReceiveThread()) {
            return 0;  // this thread is about to end and cannot wait for itself
        }
        m_stopped.wait(lock, [this] { return !m_stopping; });  // the join in progress is short: the thread is idle
    }
    if (!m_thread.joinable() && !startLocked()) {
        return 0;
    }
    const uint64_t token = m_nextToken++;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLPRI | EPOLLRDHUP;
    event.data.u64 = token;
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
        if (!onReceiveThread()) {
            stopIfIdle(lock);
        }
        return 0;
    }
    m_watches[token] = Watch{fd, connection, Clock::time_point::max()};
    return token;
}

bool RobotReceiveThread::unwatch(uint64_t token) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_watches.find(token);
    const bool watched = it != m_watches.end();
    if (watched) {
        ::epoll_ctl(m_epollFd, EPOLL_CTL_DEL, it->second.fd, nullptr);
        m_watches.erase(it);
    }
    if (onReceiveThread()) {
        return watched;
    }
    // Like joining a thread of the connection's own: no deadline, the service
    // that runs is the connection's own handler.
    m_serviceDone.wait(lock, [this, token] { return m_serving != token || token == 0; });
    stopIfIdle(lock);
    return watched;
}

bool RobotReceiveThread::startLocked() {
    m_epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = kWakeToken;
    if (m_epollFd < 0 || m_wakeFd < 0 || ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &wake) != 0) {
        if (m_epollFd >= 0) ::close(m_epollFd);
        if (m_wakeFd >= 0) ::close(m_wakeFd);
        m_epollFd = m_wakeFd = -1;
        return false;
    }
    m_stop = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void RobotReceiveThread::stopIfIdle(std::unique_lock<std::mutex>& lock) {
    if (!m_watches.empty() || !m_thread.joinable() || m_stopping) {
        return;
    }
    m_stopping = true;
    m_stop = true;
    const uint64_t one = 1;
    if (::write(m_wakeFd, &one, sizeof(one)) < 0) {
        // The counter cannot overflow at one write per stop; the idle wait ends the thread anyway.
    }
    std::thread finished = std::move(m_thread);
    lock.unlock();
    finished.join();
    lock.lock();
    ::close(m_epollFd);
    ::close(m_wakeFd);
    m_epollFd = m_wakeFd = -1;
    m_stopping = false;
    m_stopped.notify_all();
}

int RobotReceiveThread::waitTimeoutMsLocked() const {
    Clock::time_point earliest = Clock::time_point::max();
    for (const auto& entry : m_watches) {
        if (entry.second.deadline < earliest) {
            earliest = entry.second.deadline;
        }
    }
    if (earliest == Clock::time_point::max()) {
        return kIdleWaitMs;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(earliest - Clock::now()).count();
    return left <= 0 ? 0 : (left < kIdleWaitMs ? static_cast<int>(left) : kIdleWaitMs);
}

void RobotReceiveThread::serve(uint64_t token, uint32_t events, std::unique_lock<std::mutex>& lock) {
    auto it = m_watches.find(token);
    if (it == m_watches.end()) {
        return;  // unwatched after the wait returned
    }
    Connection* connection = it->second.connection;
    it->second.deadline = Clock::time_point::max();
    m_serving = token;
    lock.unlock();
    const Clock::time_point next = connection->serviceReceive(token, events);
    lock.lock();
    m_serving = 0;
    it = m_watches.find(token);
    if (it != m_watches.end()) {
        it->second.deadline = next;
    }
    m_serviceDone.notify_all();
}

void RobotReceiveThread::serveDueDeadlines(std::unique_lock<std::mutex>& lock) {
    const Clock::time_point now = Clock::now();
    std::vector<uint64_t> due;
    for (const auto& entry : m_watches) {
        if (entry.second.deadline <= now) {
            due.push_back(entry.first);
        }
    }
    for (uint64_t token : due) {
        serve(token, 0, lock);
    }
}

void RobotReceiveThread::run() {
    m_threadId.store(std::this_thread::get_id());
    epoll_event events[kMaxEventsPerWait];
    std::unique_lock<std::mutex> lock(m_mutex);
    const int epollFd = m_epollFd;
    const int wakeFd = m_wakeFd;
    while (!m_stop) {
        const int timeoutMs = waitTimeoutMsLocked();
        lock.unlock();
        const int n = ::epoll_wait(epollFd, events, kMaxEventsPerWait, timeoutMs);
        lock.lock();
        for (int i = 0; i < n && !m_stop; ++i) {
            if (events[i].data.u64 == kWakeToken) {
                uint64_t count;
                while (::read(wakeFd, &count, sizeof(count)) > 0) {
                }
                continue;
            }
            serve(events[i].data.u64, events[i].events, lock);
        }
        if (!m_stop) {
            serveDueDeadlines(lock);
        }
    }
    m_threadId.store(std::thread::id());
}
