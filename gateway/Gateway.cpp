#include "Gateway.h"

#include <thread>

namespace gateway {

std::string Gateway::topicPrefix(const RobotConfig& robot) {
    return "vv7/" + robot.cell + "/" + robot.name;
}

Gateway::Gateway(const GatewayConfig& config) {
    const RobotTimings timings{config.statePoll, config.robotRetryMin, config.robotRetryMax};
    for (const RobotConfig& robot : config.robots) {
        Link link;
        BrokerLinkOptions options{config.broker, config.broker.clientIdPrefix + "-" + robot.cell + "-" + robot.name,
                                  topicPrefix(robot), robot.allowStop, "robot=" + robot.cell + "/" + robot.name};
        link.broker = std::make_unique<BrokerLink>(options);
        link.robot = std::make_unique<RobotLink>(robot, timings, *link.broker);
        // Runs on the broker link's thread, which is joined before the robot link goes (stop()).
        RobotLink* robotLink = link.robot.get();
        link.broker->setStopHandler([robotLink](const std::string& user) { robotLink->requestStop(user); });
        m_links.push_back(std::move(link));
    }
}

Gateway::~Gateway() {
    stop(std::chrono::milliseconds(0));
}

void Gateway::start() {
    for (Link& link : m_links) {
        link.robot->start();
        link.broker->start();
    }
}

void Gateway::logCounters() const {
    for (const Link& link : m_links) link.broker->logCounters();
}

void Gateway::stop(std::chrono::milliseconds flush) {
    // Robots first (each logs out and queues its offline state), in parallel:
    // a robot stuck in a request must not hold the others' goodbyes back.
    std::vector<std::thread> stoppers;
    for (Link& link : m_links) stoppers.emplace_back([&link] { link.robot->stop(); });
    for (auto& stopper : stoppers) stopper.join();
    stoppers.clear();
    for (Link& link : m_links) stoppers.emplace_back([&link, flush] { link.broker->stop(flush); });
    for (auto& stopper : stoppers) stopper.join();
}

}  // namespace gateway
