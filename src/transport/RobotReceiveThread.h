#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

// The one receive thread of the process: it waits on every connected socket at
// once (epoll) and serves whichever has something to read. With many robots
// pushing at 100 Hz, one wake-up then serves the pushes of many connections,
// where a thread per connection would wake once per push.
//
// A connection is served on this thread only, one at a time: while one
// connection's handler runs, no other connection is read, so handlers must be
// short (a request sent from a handler and answered on any watched connection
// cannot be read until the handler returns).
class RobotReceiveThread {
public:
    using Clock = std::chrono::steady_clock;

    class Connection {
    public:
        // Called on the receive thread when the socket is readable (`events`
        // holds the epoll bits) or, with events 0, when the deadline it last
        // returned has passed. `token` is the one watch() returned. Returns the
        // next deadline, or Clock::time_point::max() for none.
        virtual Clock::time_point serviceReceive(uint64_t token, uint32_t events) = 0;

    protected:
        ~Connection() = default;
    };

    static RobotReceiveThread& instance();

    // Starts serving `connection` on `fd` (starting the thread if none runs).
    // Returns a token for unwatch, or 0 when the socket cannot be watched.
    uint64_t watch(int fd, Connection* connection);
    // Stops serving the token's connection; unknown tokens are ignored. Off the
    // receive thread it also waits until a service of that connection still
    // running has returned, and stops and joins the thread once nothing is
    // watched. On the receive thread it never waits. True when the token was
    // still watched.
    bool unwatch(uint64_t token);

    bool onReceiveThread() const { return std::this_thread::get_id() == m_threadId.load(); }
    size_t watchedCount();

    RobotReceiveThread(const RobotReceiveThread&) = delete;
    RobotReceiveThread& operator=(const RobotReceiveThread&) = delete;

private:
    struct Watch {
        int fd;
        Connection* connection;
        Clock::time_point deadline;
    };

    RobotReceiveThread() = default;
    ~RobotReceiveThread() = default;  // never destroyed: connections may outlive static destruction order

    void run();
    bool startLocked();
    // Stops and joins the thread if nothing is watched; called off the receive thread.
    void stopIfIdle(std::unique_lock<std::mutex>& lock);
    // Serves one watch with the lock released; nothing happens if it is no longer watched.
    void serve(uint64_t token, uint32_t events, std::unique_lock<std::mutex>& lock);
    void serveDueDeadlines(std::unique_lock<std::mutex>& lock);
    int waitTimeoutMsLocked() const;

    std::mutex m_mutex;
    std::condition_variable m_serviceDone;
    std::map<uint64_t, Watch> m_watches;  // guarded by m_mutex, as are the members below
    uint64_t m_nextToken = 1;
    uint64_t m_serving = 0;  // token whose service runs now, 0 for none
    bool m_stop = false;      // tells the thread to end
    bool m_stopping = false;  // a stopper is joining the thread; watch() waits for it
    std::condition_variable m_stopped;
    int m_epollFd = -1;
    int m_wakeFd = -1;  // eventfd that interrupts the wait on stop
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId{};
};
