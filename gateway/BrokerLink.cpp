/*
 * Runs each robot's MQTT client on a thread of its own. Publish calls on any thread either queue
 * messages or record retained values under m_mutex, then bump an eventfd so the thread's poll
 * wakes. run() creates the libmosquitto client and repeats connect, serveConnection and back-off
 * until stopping. serveConnection drives the socket by hand with poll and the loop_read,
 * loop_write and loop_misc calls, and publishPending drains retained topics first and then the
 * queue, capped by unacknowledged QoS 1 messages. The static callbacks fire inside those loop
 * calls on the same thread and update the connection flags, the in-flight set and the set of
 * retained topics to resend.
 */
#include "BrokerLink.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

#include "GatewayLog.h"

namespace gateway {

namespace {

using Clock = std::chrono::steady_clock;

// A connection that has not been accepted within this is given up and retried.
constexpr std::chrono::seconds kConnackDeadline{10};
// How long a clean disconnection may take once the flush time is over.
constexpr std::chrono::milliseconds kDisconnectGrace{500};

}  // namespace

// m_queue can read m_options here because m_options is declared first and so is built first.
BrokerLink::BrokerLink(BrokerLinkOptions options)
    : m_options(std::move(options)), m_queue(m_options.broker.queueCapacity) {
    // The counter starts at zero and is non-blocking. If eventfd fails, m_wakeFd stays -1, and the
    // destructor checks for that.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

BrokerLink::~BrokerLink() {
    // With no flush time, anything still queued when the object dies is dropped. A link that was
    // never started returns at once.
    stop(std::chrono::milliseconds(0));
    if (m_wakeFd >= 0) ::close(m_wakeFd);
}

void BrokerLink::start() {
    // A second start while the thread runs does nothing. After stop() has joined the thread it is
    // no longer joinable, so the link can be started again.
    if (m_thread.joinable()) return;
    // Reset before the thread exists, so a link that was stopped before does not leave its new
    // loop at once.
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void BrokerLink::stop(std::chrono::milliseconds flush) {
    if (!m_thread.joinable()) return;
    // m_flush is written before the atomic store to m_stopping, so the thread sees this value once
    // it sees the stop.
    m_flush = flush;
    m_stopping = true;
    // Without this, a thread asleep in poll or in the back-off would notice the stop only when its
    // timeout ran out.
    wake();
    m_thread.join();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared under the lock, because publishEvent may still push from other threads after the
        // thread is gone.
        m_queue.dropAll();
    }
    logCounters();
}

void BrokerLink::logCounters() const {
    const QueueCounters c = counters();
    GatewayLog::info(m_options.logSource, "sent joints " + std::to_string(c.telemetrySent) + ", events " +
                                              std::to_string(c.eventsSent) + "; dropped joints " +
                                              std::to_string(c.telemetryDropped) + ", events " +
                                              std::to_string(c.eventsDropped));
}

void BrokerLink::wake() {
    // Wakes that come before the thread reads simply add up in the counter, and one read resets
    // it, so they cost one wake-up.
    const uint64_t one = 1;
    // A full counter already wakes the thread; nothing to do then.
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof(one));
}

void BrokerLink::publishTelemetry(const std::string& subtopic, std::string payload) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only telemetry is refused while offline. Events are queued and wait for the next
        // connection, unless the queue's bound drops them.
        if (!m_connected) {
            ++m_telemetryWhileOffline;
            return;
        }
        m_queue.push(OutgoingMessage{OutgoingMessage::Kind::Telemetry, subtopic, std::move(payload)});
    }
    wake();
}

void BrokerLink::publishEvent(const std::string& subtopic, std::string payload) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push(OutgoingMessage{OutgoingMessage::Kind::Event, subtopic, std::move(payload)});
    }
    wake();
}

void BrokerLink::setRetained(const std::string& subtopic, std::string payload) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto& value = m_retained[subtopic];
        // An unchanged value neither wakes the thread nor is sent again.
        if (value == payload) return;
        // When the topic is still waiting to be sent, its older value is replaced and counted:
        // setting A and then B before the thread runs sends only B and counts 1.
        if (!m_retainedDirty.insert(subtopic).second) ++m_retainedSuperseded;
        value = std::move(payload);
    }
    wake();
}

QueueCounters BrokerLink::counters() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    QueueCounters counters = m_queue.counters();
    // Telemetry refused while offline is added to the queue's own drops. The sent totals come from
    // the connection thread's atomics.
    counters.telemetryDropped += m_telemetryWhileOffline;
    counters.telemetrySent = m_sentTelemetry;
    counters.eventsSent = m_sentEvents;
    return counters;
}

// Only stopping ends the sleep early. A wake from a publish call is consumed and the wait goes on:
// with a 2000 ms back-off and a wake at 500 ms, poll waits about 1500 ms more.
void BrokerLink::waitFor(std::chrono::milliseconds delay) {
    const auto deadline = Clock::now() + delay;
    while (!m_stopping) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return;
        pollfd wakeFd{m_wakeFd, POLLIN, 0};
        if (::poll(&wakeFd, 1, static_cast<int>(left)) > 0) {
            uint64_t count = 0;
            // Reading resets the counter, so the next poll blocks instead of returning at once.
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof(count));
        }
    }
}

void BrokerLink::run() {
    const BrokerConfig& broker = m_options.broker;
    // Clean session, with this object as the pointer every static callback casts back.
    struct mosquitto* mosq = mosquitto_new(m_options.clientId.c_str(), true, this);
    if (mosq == nullptr) {
        GatewayLog::error(m_options.logSource, "cannot create an MQTT client");
        return;
    }
    if (!broker.user.empty()) {
        mosquitto_username_pw_set(mosq, broker.user.c_str(),
                                  broker.password.empty() ? nullptr : broker.password.c_str());
    }
    // A TLS error is logged, but the connection is still attempted.
    if (!broker.tlsCaFile.empty() || !broker.tlsCertFile.empty()) {
        const int rc = mosquitto_tls_set(mosq, broker.tlsCaFile.empty() ? nullptr : broker.tlsCaFile.c_str(), nullptr,
                                         broker.tlsCertFile.empty() ? nullptr : broker.tlsCertFile.c_str(),
                                         broker.tlsKeyFile.empty() ? nullptr : broker.tlsKeyFile.c_str(), nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            GatewayLog::error(m_options.logSource, std::string("bad TLS files: ") + mosquitto_strerror(rc));
        }
    }
    const std::string willTopic = m_options.topicPrefix + "/online";
    // The broker publishes the retained "false" (5 bytes, QoS 1) only if the connection ends
    // without a clean disconnect.
    mosquitto_will_set(mosq, willTopic.c_str(), 5, "false", 1, true);
    mosquitto_connect_callback_set(mosq, &BrokerLink::onConnect);
    mosquitto_disconnect_callback_set(mosq, &BrokerLink::onDisconnect);
    mosquitto_publish_callback_set(mosq, &BrokerLink::onPublish);
    mosquitto_message_callback_set(mosq, &BrokerLink::onMessage);
    // Unacknowledged QoS 1 messages are bounded here (kMaxInFlight), not by the library's own queue.
    mosquitto_max_inflight_messages_set(mosq, 0);

    const std::string endpoint = broker.host + ":" + std::to_string(broker.port);
    auto backoff = broker.retryMin;
    bool failing = false;
    while (!m_stopping) {
        // m_refused is set only by a refusing onConnect, and m_connections grows only on an
        // accepted one, so the comparison below tells whether this attempt ever connected.
        m_refused = false;
        const uint64_t connectionsBefore = m_connections;
        // Only starts the TCP connection. The broker's answer arrives later through loop_read
        // inside serveConnection.
        const int rc = mosquitto_connect_async(mosq, broker.host.c_str(), broker.port, broker.keepaliveSeconds);
        if (rc == MOSQ_ERR_SUCCESS) {
            serveConnection(mosq);
        } else if (!failing) {
            GatewayLog::warning(m_options.logSource,
                                "cannot reach the broker at " + endpoint + ": " + mosquitto_strerror(rc));
        }
        m_connected = false;
        const bool wasConnected = m_connections != connectionsBefore;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Queued telemetry ends with the connection, while events stay queued for the next
            // one.
            m_queue.dropTelemetry();
        }
        // Ids from the ended session will never be acknowledged, so they must stop counting
        // against kMaxInFlight.
        m_inFlight.clear();
        if (m_stopping) break;
        if (wasConnected) {
            GatewayLog::warning(m_options.logSource, "lost the broker at " + endpoint + "; reconnecting");
            backoff = broker.retryMin;
        } else if (!failing && rc == MOSQ_ERR_SUCCESS && !m_refused) {
            GatewayLog::warning(m_options.logSource, "no answer from the broker at " + endpoint + "; retrying");
        }
        // With retryMin 1 s and retryMax 30 s, failed attempts wait 1, 2, 4, 8, 16, 30, 30 s. A
        // connection that worked restarts the sequence.
        failing = !wasConnected;
        waitFor(backoff);
        backoff = std::min(backoff * 2, broker.retryMax);
    }
    mosquitto_destroy(mosq);
}

// Runs the connection until it is lost, refused, or the link stops.
void BrokerLink::serveConnection(struct mosquitto* mosq) {
    const auto started = Clock::now();
    // The zero time point means the deadline is not set yet. It is set once, on the first turn
    // after the stop is seen.
    Clock::time_point flushDeadline{};
    bool disconnecting = false;
    for (;;) {
        if (m_stopping && !disconnecting) {
            if (!m_connected) return;
            if (flushDeadline == Clock::time_point{}) flushDeadline = Clock::now() + m_flush;
        }
        if (m_connected) publishPending(mosq);
        if (m_stopping && !disconnecting && m_connected) {
            bool empty = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                empty = m_queue.size() == 0 && m_retainedDirty.empty();
            }
            // The link disconnects once nothing is queued, the library has nothing left to write
            // and every QoS 1 message is acknowledged, or else when the flush time runs out.
            if ((empty && !mosquitto_want_write(mosq) && m_inFlight.empty()) || Clock::now() >= flushDeadline) {
                mosquitto_disconnect(mosq);
                disconnecting = true;
            }
        }
        // Connected means the broker accepted the connection. A TCP link that gets no answer
        // within 10 s is dropped, and run() retries.
        if (!m_connected && !disconnecting && Clock::now() - started > kConnackDeadline) {
            mosquitto_disconnect(mosq);
            return;
        }
        const int fd = mosquitto_socket(mosq);
        if (fd < 0) return;
        pollfd fds[2] = {{fd, static_cast<short>(POLLIN | (mosquitto_want_write(mosq) ? POLLOUT : 0)), 0},
                         {m_wakeFd, POLLIN, 0}};
        const int timeout = m_stopping ? 50 : 1000;  // keep-alive pings need a turn now and then
        // A failed poll, such as an interrupted call, just starts the turn again.
        if (::poll(fds, 2, timeout) < 0) continue;
        if (fds[1].revents & POLLIN) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof(count));
        }
        int rc = MOSQ_ERR_SUCCESS;
        // Hang-ups and errors go through loop_read as well, so the library sees them and returns
        // the failure that ends this connection.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) rc = mosquitto_loop_read(mosq, 1);
        if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(mosq)) rc = mosquitto_loop_write(mosq, 1);
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_loop_misc(mosq);
        // Any error ends the connection, and run() decides whether to retry.
        if (rc != MOSQ_ERR_SUCCESS) return;
        // A broker that takes nothing more gets no goodbye: the socket is closed after the flush time.
        if (disconnecting && (!mosquitto_want_write(mosq) || Clock::now() >= flushDeadline + kDisconnectGrace)) {
            return;
        }
        logDropsIfChanged();
    }
}

// Retained topics first (newest values only), then the queue in order, while
// the socket takes them and the broker keeps up with its acknowledgements.
void BrokerLink::publishPending(struct mosquitto* mosq) {
    for (;;) {
        std::string topic, payload;
        int qos = 1;
        bool retain = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Stops while the library still has bytes to write, so at most one message waits in
            // its buffer, or once 100 QoS 1 messages await acknowledgement.
            if (mosquitto_want_write(mosq) || m_inFlight.size() >= kMaxInFlight) return;
            if (!m_retainedDirty.empty()) {
                // The std::set yields topics in sorted order, one per pass of the loop.
                const std::string subtopic = *m_retainedDirty.begin();
                m_retainedDirty.erase(m_retainedDirty.begin());
                topic = m_options.topicPrefix + "/" + subtopic;
                // Copied, not moved, because m_retained keeps the value to send again after the
                // next reconnection.
                payload = m_retained[subtopic];
                retain = true;
            } else {
                auto message = m_queue.pop();
                if (!message) return;
                topic = m_options.topicPrefix + "/" + message->subtopic;
                payload = std::move(message->payload);
                qos = message->kind == OutgoingMessage::Kind::Event ? 1 : 0;
            }
        }
        int mid = 0;
        const int rc = mosquitto_publish(mosq, &mid, topic.c_str(), static_cast<int>(payload.size()), payload.data(),
                                         qos, retain);
        if (rc != MOSQ_ERR_SUCCESS) {
            GatewayLog::warning(m_options.logSource, "publish on " + topic + " failed: " + mosquitto_strerror(rc));
            return;
        }
        // Only QoS 1 ids are recorded, and onPublish erases each one when it is acknowledged.
        if (qos > 0) m_inFlight.insert(mid);
        // Retained publishes are not counted. The others count as sent once the library takes
        // them, not when they are acknowledged.
        if (!retain) ++(qos > 0 ? m_sentEvents : m_sentTelemetry);
    }
}

void BrokerLink::logDropsIfChanged() {
    const QueueCounters now = counters();
    // Telemetry drops are logged only when they reach a new thousand, and event drops on every
    // change. Going from 1500 logged to 1999 logs nothing, while 2000 logs.
    if (now.telemetryDropped / 1000 == m_loggedDrops.telemetryDropped / 1000 &&
        now.eventsDropped == m_loggedDrops.eventsDropped) {
        return;
    }
    m_loggedDrops = now;
    GatewayLog::warning(m_options.logSource, "dropped so far: joints " + std::to_string(now.telemetryDropped) +
                                                 ", events " + std::to_string(now.eventsDropped));
}

// Called inside mosquitto_loop_read on the connection's thread.
void BrokerLink::onConnect(struct mosquitto* mosq, void* self, int rc) {
    auto& link = *static_cast<BrokerLink*>(self);
    const std::string endpoint = link.m_options.broker.host + ":" + std::to_string(link.m_options.broker.port);
    // A nonzero rc is the broker's refusal, and m_refused keeps run() from also logging that there
    // was no answer.
    if (rc != 0) {
        link.m_refused = true;
        GatewayLog::error(link.m_options.logSource,
                          "the broker at " + endpoint + " refused the connection: " + mosquitto_connack_string(rc));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(link.m_mutex);
        // Every retained topic is marked to be sent again, and this happens before m_connected is
        // set, so the first publishPending sends them all.
        for (const auto& entry : link.m_retained) link.m_retainedDirty.insert(entry.first);
    }
    if (link.m_options.acceptStop) {
        const std::string topic = link.m_options.topicPrefix + "/cmd/stop/+";
        // The single-level wildcard makes the last topic level the user name.
        mosquitto_subscribe(mosq, nullptr, topic.c_str(), 1);
    }
    link.m_connected = true;
    ++link.m_connections;
    GatewayLog::info(link.m_options.logSource, "connected to the broker at " + endpoint + " as " +
                                                   link.m_options.clientId);
}

void BrokerLink::onDisconnect(struct mosquitto*, void* self, int) {
    static_cast<BrokerLink*>(self)->m_connected = false;
}

void BrokerLink::onPublish(struct mosquitto*, void* self, int mid) {
    // Erasing a QoS 0 id does nothing, since only QoS 1 ids are inserted.
    static_cast<BrokerLink*>(self)->m_inFlight.erase(mid);
}

void BrokerLink::onMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
    auto& link = *static_cast<BrokerLink*>(self);
    const std::string topic = message->topic != nullptr ? message->topic : "";
    const std::string stopPrefix = link.m_options.topicPrefix + "/cmd/stop/";
    // With prefix vv7/c/r, the topic vv7/c/r/cmd/stop/op1 gives the user op1. A topic outside the
    // prefix gives an empty user and is ignored.
    const std::string user = topic.rfind(stopPrefix, 0) == 0 ? topic.substr(stopPrefix.size()) : "";
    if (!link.m_options.acceptStop || !link.m_onStop || user.empty() || user.find('/') != std::string::npos) {
        GatewayLog::warning(link.m_options.logSource, "ignored a message on " + topic);
        return;
    }
    // The handler runs inside loop_read, so a slow handler holds up this link's traffic.
    link.m_onStop(user);
}

}  // namespace gateway
