#pragma once

// The whole gateway: per configured robot a RobotLink and its BrokerLink,
// each pair independent of the others.

#include <chrono>
#include <memory>
#include <vector>

#include "BrokerLink.h"
#include "GatewayConfig.h"
#include "RobotLink.h"

namespace gateway {

class Gateway {
public:
    explicit Gateway(const GatewayConfig& config);
    ~Gateway();
    Gateway(const Gateway&) = delete;
    Gateway& operator=(const Gateway&) = delete;

    void start();
    // Logs every robot out, publishes them offline (sending what waits for at
    // most `flush`), and disconnects from the broker. Safe to call twice.
    void stop(std::chrono::milliseconds flush = std::chrono::seconds(2));

    // Logs each robot's counts of messages sent and dropped.
    void logCounters() const;

    // The topic prefix of a robot: vv7/<cell>/<robot>.
    static std::string topicPrefix(const RobotConfig& robot);

private:
    struct Link {
        std::unique_ptr<BrokerLink> broker;
        std::unique_ptr<RobotLink> robot;
    };
    std::vector<Link> m_links;
};

}  // namespace gateway
