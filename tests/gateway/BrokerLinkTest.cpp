// One robot's broker connection against a broker that accepts the connection
// and then reads nothing more: publishing never waits for it, the queue stays
// within its bound by dropping joints (counted) and keeping events, and the
// link still stops.

#include <gtest/gtest.h>
#include <mosquitto.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "BrokerLink.h"
#include "support/LoopbackListener.h"
#include "support/PollUntil.h"

namespace {

using namespace std::chrono_literals;

// Answers the first CONNECT with an accepting CONNACK, then never reads again.
class FrozenBroker {
public:
    FrozenBroker() {
        m_thread = std::thread([this] {
            while (!m_stopping && m_client < 0) {
                m_client = m_listener.accept(50ms);  // looks at m_stopping every 50 ms
            }
            if (m_stopping) return;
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
    }
    int port() const { return m_listener.port(); }

private:
    test_support::LoopbackListener m_listener{1};
    int m_client = -1;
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
    test_support::pollUntil([&] { return link.connected(); }, 5s, 10ms);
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
    test_support::pollUntil([&] { return link.counters().telemetryDropped != 0; }, 5s, 10ms);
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
