#pragma once

// The gateway's configuration file: a [broker] section, an optional [gateway]
// section and one [robot NAME] section per robot. Lines are "key = value";
// '#' or ';' starts a comment line. See gateway/robot-gateway.conf.example.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace gateway {

struct BrokerConfig {
    std::string host = "127.0.0.1";
    int port = 1883;
    std::string user;          // empty: no authentication
    std::string passwordFile;  // first line is the password; may begin with ${CREDENTIALS_DIRECTORY}
    std::string password;      // read from passwordFile by load()
    std::string tlsCaFile;     // any of the three set: TLS
    std::string tlsCertFile;
    std::string tlsKeyFile;
    std::string clientIdPrefix = "vv7-gateway";
    int keepaliveSeconds = 30;
    std::chrono::milliseconds retryMin{500};
    std::chrono::milliseconds retryMax{10000};
    size_t queueCapacity = 256;  // messages per robot waiting for the broker
};

struct RobotConfig {
    std::string name;
    std::string cell;
    std::string address;
    int port = 8899;
    std::string user = "gateway";  // log-in name and password at the controller
    std::string password = "gateway";
    bool allowStop = false;
    double jointsRateHz = 10.0;
};

struct GatewayConfig {
    BrokerConfig broker;
    std::vector<RobotConfig> robots;
    std::chrono::milliseconds statePoll{1000};  // how often each robot's state is read
    std::chrono::milliseconds robotRetryMin{500};
    std::chrono::milliseconds robotRetryMax{10000};

    // Parses the text of a configuration file; on failure `error` says which line and why.
    static std::optional<GatewayConfig> parse(const std::string& text, std::string& error);
    // Reads and parses `path`, then reads the broker's password file.
    static std::optional<GatewayConfig> load(const std::string& path, std::string& error);
};

// A cell or robot name usable as one topic level: not empty, no '/', '+', '#'
// or control characters.
bool isTopicLevel(const std::string& name);

}  // namespace gateway
