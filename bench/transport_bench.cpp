// Round trips and receive throughput of the connection client, each beside a raw
// loopback socket doing the same work without the library.
//
// Counters: median_us / p99_us are per-round-trip latencies over all iterations.

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "net/RobotSimulator.h"
#include "net/SimFrame.h"
#include "transport/RobotCommunicationClient.h"

using namespace verivovarov7::detail;

namespace {

using bench_support::Clock;
using bench_support::listenLoopback;
using bench_support::microsecondsSince;
using bench_support::reportLatencies;

// Raw loopback ping-pong: 20-byte request, 30-byte answer, no library.
void BM_RawPingPong(benchmark::State& state) { bench_support::measureRawPingPong(state); }
BENCHMARK(BM_RawPingPong)->Iterations(20000)->UseRealTime();

// A client whose caller waits for the answer the way a request does: the receive
// thread deposits the frame and wakes the caller.
class WaitingClient : public RobotCommunicationClient {
public:
    ~WaitingClient() override { disconnectRobotServer(); }
    void waitForAnswers(uint64_t count) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait_for(lock, std::chrono::seconds(2), [&] { return m_answers >= count; });
    }
    std::atomic<uint64_t> pushes{0};
    uint64_t answers() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_answers;
    }

protected:
    void responseProcess(int, const char* frame, int) override {
        int32_t code;
        std::memcpy(&code, frame, 4);
        if (code == 3) {
            pushes.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_answers;
        }
        m_cond.notify_one();
    }
    void disconnectProcess() override {}
    int heartbeatService() override { return 0; }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    uint64_t m_answers = 0;
};

// Heartbeat frames to the simulator, each answered before the next goes out.
template <typename Client, typename RoundTrip>
void measureHeartbeats(benchmark::State& state, RoundTrip roundTrip) {
    robot_sim::RobotSimulator sim;
    sim.start();
    Client client;
    client.setServerPort(sim.port());
    client.connectRobotServer();
    CommunicationRequest request;
    request.commandType = CommunicationMateType::CommunicationType_communicationHeart;
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        roundTrip(client, request);
        micros.push_back(microsecondsSince(start));
    }
    reportLatencies(state, micros);
}

// The answer goes back to the waiting caller through the receive threads.
void BM_ClientHeartbeatRoundTrip(benchmark::State& state) {
    uint64_t sent = 0;
    measureHeartbeats<WaitingClient>(state, [&sent](WaitingClient& client, const CommunicationRequest& request) {
        client.encodeAndSendCommunicationPackage(request);
        client.waitForAnswers(++sent);
    });
}
BENCHMARK(BM_ClientHeartbeatRoundTrip)->Iterations(20000)->UseRealTime();

// The same round trip with the caller reading its answer itself, as the
// request engine does while no receive thread serves the connection.
class SelfReadingClient : public WaitingClient {
public:
    bool roundTrip(const CommunicationRequest& request) {
        const uint64_t before = answers();
        const auto done = [&] { return answers() > before; };
        Clock::time_point sentAt;
        sendThenReadRepliesFor(request, sentAt, done, [](int code) { return code != 3; }, std::chrono::milliseconds(2));
        if (sentAt == Clock::time_point::max()) {
            return false;
        }
        waitForAnswers(before + 1);
        return true;
    }
};

void BM_ClientHeartbeatRoundTripReadingOwnReply(benchmark::State& state) {
    measureHeartbeats<SelfReadingClient>(
        state, [](SelfReadingClient& client, const CommunicationRequest& request) { client.roundTrip(request); });
}
BENCHMARK(BM_ClientHeartbeatRoundTripReadingOwnReply)->Iterations(20000)->UseRealTime();

// A peer for the heartbeat side of the fair comparison below: the raw
// reference's answering loop (same thread, same socket options) with a
// heartbeat reply for an answer, so that both sides wait on identical peers
// and what differs is the client alone.
class HeartbeatPeer {
public:
    explicit HeartbeatPeer(const std::string& reply) {
        m_listen = listenLoopback(m_port);
        if (m_listen >= 0) {
            m_thread = std::thread(bench_support::answerEachRequest, m_listen, bench_support::kPingRequestBytes, reply);
        }
    }
    ~HeartbeatPeer() {
        if (m_listen >= 0) {
            ::shutdown(m_listen, SHUT_RDWR);  // ends an accept still waiting
        }
        if (m_thread.joinable()) {
            m_thread.join();  // the client disconnected first, which ends the answering loop
        }
        if (m_listen >= 0) {
            ::close(m_listen);
        }
    }
    HeartbeatPeer(const HeartbeatPeer&) = delete;
    HeartbeatPeer& operator=(const HeartbeatPeer&) = delete;
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
};

// The system calls of a round trip read by its caller, made on a plain socket
// with no library code: the socket leaves an epoll set that a thread waits on,
// the request goes out, the caller waits for the answer and reads it, and the
// socket goes back into the set. What this costs over the raw ping-pong is the
// machine's share of the heartbeat's overhead; the rest is the library's.
class SameSystemCallsClient {
public:
    SameSystemCallsClient(int port, size_t replyBytes)
        : m_fd(bench_support::connectLoopback(port)),
          m_epoll(::epoll_create1(EPOLL_CLOEXEC)),
          m_stop(::eventfd(0, EFD_CLOEXEC)),
          m_replyBytes(replyBytes),
          m_buffer(256 * 1024) {
        epoll_event stop{};
        stop.events = EPOLLIN;
        if (m_fd < 0 || m_epoll < 0 || m_stop < 0 || ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_stop, &stop) != 0 ||
            !watch(EPOLL_CTL_ADD, true)) {
            return;
        }
        // The waiting reader, woken by nothing but the stop (the socket is out of the set during each turn).
        m_reader = std::thread([this] {
            epoll_event got[8];
            while (::epoll_wait(m_epoll, got, 8, 1000) >= 0 && !m_stopped.load()) {
            }
        });
    }
    ~SameSystemCallsClient() {
        if (m_reader.joinable()) {
            m_stopped.store(true);
            const uint64_t one = 1;
            (void)!::write(m_stop, &one, sizeof(one));
            m_reader.join();
        }
        for (int fd : {m_fd, m_epoll, m_stop}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    SameSystemCallsClient(const SameSystemCallsClient&) = delete;
    SameSystemCallsClient& operator=(const SameSystemCallsClient&) = delete;

    bool roundTrip() {
        const char request[bench_support::kPingRequestBytes] = {};
        if (!m_reader.joinable() || !watch(EPOLL_CTL_MOD, false) ||
            ::send(m_fd, request, sizeof(request), MSG_NOSIGNAL | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof(request))) {
            return false;
        }
        // Waits in slices as short as the caller's read window (2 ms), as the library's caller does.
        size_t got = 0;
        for (int slices = 0; got < m_replyBytes && slices < 500; ++slices) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 2) < 0) {
                return false;
            }
            const ssize_t r = ::recv(m_fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
            if (r == 0 || (r < 0 && errno != EAGAIN)) {
                return false;
            }
            got += r > 0 ? static_cast<size_t>(r) : 0;
        }
        if (got < m_replyBytes) {
            return false;
        }
        return watch(EPOLL_CTL_MOD, true);
    }

private:
    bool watch(int op, bool armed) {
        epoll_event event{};
        event.events = armed ? (EPOLLIN | EPOLLPRI | EPOLLRDHUP | EPOLLET) : EPOLLET;
        event.data.fd = m_fd;
        return ::epoll_ctl(m_epoll, op, m_fd, &event) == 0;
    }

    int m_fd;
    int m_epoll;
    int m_stop;
    size_t m_replyBytes;
    std::vector<char> m_buffer;
    std::atomic<bool> m_stopped{false};
    std::thread m_reader;
};

template <typename Client>
bool connectTo(Client& client, const HeartbeatPeer& peer) {
    client.setServerPort(peer.port());
    return client.connectRobotServer() == 0;
}

// The heartbeat round trip against the raw ping-pong, fairly: the kinds of
// round trip take turns one at a time (in a changing order), so load from
// elsewhere on the machine falls on all of them alike, and each client's peer
// answers exactly as the raw reference's does. Counters: each kind's median
// and p99, and the ratio of each heartbeat median to the raw median
// (target: at most 1.3). The same system calls without the library
// (syscalls_ratio) show how much of the reading caller's ratio is the machine's.
void BM_HeartbeatVersusRawPingPong(benchmark::State& state) {
    const std::string reply = robot_sim::encodeFrame(CommunicationMateType::CommunicationType_communicationHeart,
                                                     robot_sim::RobotSimulator::commonResultPayload(0, ""));
    bench_support::RawPingPongPeer raw;
    HeartbeatPeer poolPeer(reply);
    HeartbeatPeer selfPeer(reply);
    HeartbeatPeer syscallsPeer(reply);
    {
        SameSystemCallsClient syscalls(syscallsPeer.port(), reply.size());
        WaitingClient pool;
        SelfReadingClient self;
        if (!connectTo(pool, poolPeer) || !connectTo(self, selfPeer)) {
            state.SkipWithError("cannot connect");
            return;
        }
        CommunicationRequest request;
        request.commandType = CommunicationMateType::CommunicationType_communicationHeart;
        uint64_t poolSent = 0;
        std::vector<double> rawUs, poolUs, selfUs, syscallsUs;
        const auto reserve = static_cast<size_t>(state.max_iterations);
        for (auto* samples : {&rawUs, &poolUs, &selfUs, &syscallsUs}) {
            samples->reserve(reserve);
        }
        bool ok = true;
        const auto timeOne = [&ok](std::vector<double>& into, auto&& roundTrip) {
            const auto start = Clock::now();
            ok = roundTrip() && ok;
            into.push_back(microsecondsSince(start));
        };
        // Each turn takes the next of the 24 orders of the four kinds, so every
        // kind follows every other equally often: a kind that always came right
        // after the pool's turn would share the machine with the receive thread
        // still finishing that turn.
        std::array<int, 4> order{0, 1, 2, 3};
        for (auto _ : state) {
            for (const int kind : order) {
                switch (kind) {
                    case 0:
                        timeOne(rawUs, [&] { return raw.roundTrip(); });
                        break;
                    case 1:
                        timeOne(poolUs, [&] {
                            const bool sent = pool.encodeAndSendCommunicationPackage(request);
                            pool.waitForAnswers(++poolSent);
                            return sent && pool.answers() == poolSent;
                        });
                        break;
                    case 2:
                        timeOne(selfUs, [&] { return self.roundTrip(request); });
                        break;
                    default:
                        timeOne(syscallsUs, [&] { return syscalls.roundTrip(); });
                        break;
                }
            }
            std::next_permutation(order.begin(), order.end());
            if (!ok) {
                state.SkipWithError("a round trip failed");
                break;
            }
        }
        const auto median = [](std::vector<double>& v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        const auto p99 = [](const std::vector<double>& sorted) {
            return sorted.empty() ? 0.0 : sorted[std::min(sorted.size() - 1, sorted.size() * 99 / 100)];
        };
        const double rawMedian = median(rawUs);
        const double poolMedian = median(poolUs);
        const double selfMedian = median(selfUs);
        const double syscallsMedian = median(syscallsUs);
        state.counters["raw_median_us"] = rawMedian;
        state.counters["raw_p99_us"] = p99(rawUs);
        state.counters["pool_median_us"] = poolMedian;
        state.counters["pool_p99_us"] = p99(poolUs);
        state.counters["self_median_us"] = selfMedian;
        state.counters["self_p99_us"] = p99(selfUs);
        state.counters["syscalls_median_us"] = syscallsMedian;
        state.counters["syscalls_p99_us"] = p99(syscallsUs);
        state.counters["pool_ratio"] = rawMedian > 0 ? poolMedian / rawMedian : 0.0;
        state.counters["self_ratio"] = rawMedian > 0 ? selfMedian / rawMedian : 0.0;
        state.counters["syscalls_ratio"] = rawMedian > 0 ? syscallsMedian / rawMedian : 0.0;
        pool.disconnectRobotServer();
        self.disconnectRobotServer();
    }
}
BENCHMARK(BM_HeartbeatVersusRawPingPong)->Iterations(10000)->Repetitions(5)->UseRealTime();

// Receive path: joint-status pushes written back to back, cut into frames and
// handed to the handler.
void BM_ClientReceivePushes(benchmark::State& state) {
    int port = 0;
    int listenFd = listenLoopback(port);
    WaitingClient client;
    client.setServerPort(port);
    client.connectRobotServer();
    int fd = ::accept(listenFd, nullptr, nullptr);
    robot_sim::RobotSimulator payloads;
    const std::string push = robot_sim::encodeFrame(3, payloads.jointStatusPayload());
    const int batch = 1000;
    std::string burst;
    for (int i = 0; i < batch; ++i) burst += push;
    uint64_t expected = 0;
    for (auto _ : state) {
        bench_support::writeAll(fd, burst.data(), burst.size());
        expected += batch;
        while (client.pushes.load(std::memory_order_relaxed) < expected) std::this_thread::yield();
    }
    state.SetItemsProcessed(static_cast<int64_t>(expected));
    state.counters["push_bytes"] = static_cast<double>(push.size());
    client.disconnectRobotServer();
    ::close(fd);
    ::close(listenFd);
}
BENCHMARK(BM_ClientReceivePushes)->Iterations(200)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
