// Round trips and receive throughput of the connection client, each beside a raw
// loopback socket doing the same work without the library.
//
// Counters: p50_us / p99_us are per-round-trip latencies over all iterations.

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "RobotSimulator.h"
#include "SimFrame.h"
#include "transport/RobotCommunicationClient.h"

namespace {

using Clock = std::chrono::steady_clock;

void reportLatencies(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

int listenLoopback(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    ::listen(fd, 4);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

int connectLoopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    return fd;
}

bool readExactly(int fd, char* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::recv(fd, out + done, n - done, 0);
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

// Raw loopback ping-pong: 20-byte request, 30-byte answer, no library.
void BM_RawPingPong(benchmark::State& state) {
    int port = 0;
    int listenFd = listenLoopback(port);
    std::thread server([listenFd] {
        int fd = ::accept(listenFd, nullptr, nullptr);
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        char request[20];
        char answer[30] = {0};
        while (readExactly(fd, request, sizeof(request))) {
            ::send(fd, answer, sizeof(answer), MSG_NOSIGNAL);
        }
        ::close(fd);
    });
    int fd = connectLoopback(port);
    char request[20] = {0};
    char answer[30];
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = Clock::now();
        ::send(fd, request, sizeof(request), MSG_NOSIGNAL);
        readExactly(fd, answer, sizeof(answer));
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    ::close(fd);
    server.join();
    ::close(listenFd);
    reportLatencies(state, micros);
}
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

// Heartbeat frame to the simulator and its answer back to the waiting caller.
void BM_ClientHeartbeatRoundTrip(benchmark::State& state) {
    robot_sim::RobotSimulator sim;
    sim.start();
    WaitingClient client;
    client.setServerPort(sim.port());
    client.connectRobotServer();
    CommunicationRequest request;
    request.commandType = CommunicationMateType::CommunicationType_communicationHeart;
    std::vector<double> micros;
    uint64_t sent = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        client.encodeAndSendCommunicationPackage(request);
        client.waitForAnswers(++sent);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportLatencies(state, micros);
}
BENCHMARK(BM_ClientHeartbeatRoundTrip)->Iterations(20000)->UseRealTime();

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
        size_t done = 0;
        while (done < burst.size()) {
            ssize_t r = ::send(fd, burst.data() + done, burst.size() - done, MSG_NOSIGNAL);
            if (r <= 0) break;
            done += static_cast<size_t>(r);
        }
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
