// One robot's broker connection against a broker that accepts the connection
// and then reads nothing more: publishing never waits for it, the queue stays
// within its bound by dropping joints (counted) and keeping events, and the
// link still stops.

#include <gtest/gtest.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "BrokerLink.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers the first CONNECT with an accepting CONNACK, then never reads again.
class FrozenBroker {
public:
    FrozenBroker() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(m_listen, 1);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] {
            pollfd listening{m_listen, POLLIN, 0};
            while (!m_stopping && ::poll(&listening, 1, 50) == 0) {
            }
            if (m_stopping) return;
            m_client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            char connect[256];
            pollfd client{m_client, POLLIN, 0};
            if (::poll(&client, 1, 5000) == 1 && ::read(m_client, connect, sizeof(connect)) > 0) {
                const unsigned char connack[] = {0x20, 0x02, 0x00, 0x00};
                m_accepted = ::write(m_client, connack, sizeof(connack)) == sizeof(connack);
            }
        });
    }
    ~FrozenBroker() {
        m_stopping = true;
        m_thread.join();
        if (m_client >= 0) ::close(m_client);
        ::close(m_listen);
    }
    int port() const { return m_port; }

private:
    int m_listen = -1;
    int m_client = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_accepted{false};
    std::thread m_thread;
};

TEST(BrokerLinkConcurrency, BrokerThatStopsReadingCostsOnlyCountedJointsAndTheLinkStillStops) {
    static const bool initialised = mosquitto_lib_init() == MOSQ_ERR_SUCCESS;
    ASSERT_TRUE(initialised);
    FrozenBroker broker;
    gateway::BrokerLinkOptions options;
    options.broker.host = "127.0.0.1";
    options.broker.port = broker.port();
    options.broker.queueCapacity = 32;
    options.clientId = "frozen-test";
    options.topicPrefix = "vv7/cell/arm";
    options.logSource = "robot=cell/arm";
    gateway::BrokerLink link(options);
    link.start();
    for (const auto deadline = Clock::now() + 5s; !link.connected() && Clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(link.connected());

    // Far more than the socket buffers hold: the broker takes none of it.
    const std::string joints(64 * 1024, 'j');
    int events = 0;
    for (int i = 0; i < 2000; ++i) {
        link.publishTelemetry("joints", joints);
        if (i % 100 == 0) {
            link.publishEvent("events", "{\"n\":" + std::to_string(events++) + "}");
        }
        if (i % 50 == 0) std::this_thread::sleep_for(1ms);  // the link's thread gets its turns
    }
    link.setRetained("state", "{\"connected\":true}");
    for (const auto deadline = Clock::now() + 5s; link.counters().telemetryDropped == 0 && Clock::now() < deadline;) {
        std::this_thread::sleep_for(10ms);
    }
    const gateway::QueueCounters counters = link.counters();
    EXPECT_GT(counters.telemetryDropped, 0u) << "the queue never filled: was anything held back?";
    EXPECT_EQ(counters.eventsDropped, 0u) << "events were dropped while joints could have been";
    EXPECT_EQ(counters.eventsQueued, static_cast<uint64_t>(events));

    link.stop(200ms);  // returns although the broker never takes the goodbye
    EXPECT_FALSE(link.connected());
    // Every event is accounted for: sent, or left unsent at the stop and counted.
    const gateway::QueueCounters final = link.counters();
    EXPECT_EQ(final.eventsSent + final.eventsDropped, static_cast<uint64_t>(events));
    EXPECT_EQ(final.telemetrySent + final.telemetryDropped, 2000u);
}

}  // namespace
