// robot-gateway: publishes the robots of a cell to an MQTT broker.
//   robot-gateway --config /etc/verivovarov7/robot-gateway.conf
// Logs to standard error, one record a line; stops cleanly on SIGTERM or SIGINT;
// SIGUSR1 logs each robot's counts of messages sent and dropped.

#include <mosquitto.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Gateway.h"
#include "GatewayConfig.h"
#include "GatewayLog.h"

namespace {

const char kUsage[] =
    "usage: robot-gateway --config FILE\n"
    "  --config FILE   robots and broker (see robot-gateway.conf.example)\n"
    "  --check         only read the configuration and say whether it is valid\n"
    "Publishes vv7/<cell>/<robot>/{online,state,joints,events}; stops on SIGTERM or SIGINT;\n"
    "SIGUSR1 logs each robot's counts of messages sent and dropped.\n";

}  // namespace

int main(int argc, char** argv) {
    std::string configPath;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--check") {
            checkOnly = true;
        } else if (arg == "--config" && i + 1 < argc) {
            configPath = argv[++i];
        } else {
            std::fprintf(stderr, "robot-gateway: unknown argument %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (configPath.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    const auto config = gateway::GatewayConfig::load(configPath, error);
    if (!config) {
        gateway::GatewayLog::error("gateway", "bad configuration: " + error);
        return 2;
    }
    if (checkOnly) {
        std::printf("%s: %zu robots, broker %s:%d\n", configPath.c_str(), config->robots.size(),
                    config->broker.host.c_str(), config->broker.port);
        return 0;
    }

    // The signals are taken by sigwait below, never by one of the gateway's threads.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // A broker that closes the socket under a write must not end the process.
    signal(SIGPIPE, SIG_IGN);

    mosquitto_lib_init();
    {
        gateway::Gateway gateway(*config);
        gateway::GatewayLog::info("gateway", "started with " + std::to_string(config->robots.size()) +
                                                 " robots, broker " + config->broker.host + ":" +
                                                 std::to_string(config->broker.port));
        gateway.start();
        int signal = 0;
        // SIGUSR1 logs what each robot has sent and dropped so far.
        while (sigwait(&signals, &signal) == 0 && signal == SIGUSR1) gateway.logCounters();
        gateway::GatewayLog::info("gateway", std::string("stopping on ") + (signal == SIGTERM ? "SIGTERM" : "SIGINT"));
        gateway.stop();
    }
    mosquitto_lib_cleanup();
    gateway::GatewayLog::info("gateway", "stopped");
    return 0;
}
