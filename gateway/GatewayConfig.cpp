/*
 * Turns the text of an INI-like configuration file into a GatewayConfig, one line at a time, then
 * checks the result as a whole. Each section header selects a table that maps key names to setter
 * lambdas. The table is rebuilt for every key line, and its lambdas write straight into the
 * config, so a value is parsed and range-checked in one step. A gateway-wide joints rate is kept
 * aside and given afterwards to each robot that set none of its own. load() adds reading the file
 * and fills in the broker password from the password file, which parse() never touches.
 */
#include "GatewayConfig.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace gateway {

namespace {

// Strips spaces, tabs and carriage returns from both ends, so lines with Windows line endings
// parse too; an all-blank text gives an empty string.
std::string trimmed(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return "";
    const size_t end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// Accepts only a whole base-10 number within [low, high]. An empty text, trailing characters such
// as "5ms", or a value that strtol reports as out of range through errno all fail and leave out
// unchanged.
bool parseInt(const std::string& text, long low, long high, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

// Only these exact lowercase spellings are accepted; "True" or "YES" fail.
bool parseBool(const std::string& text, bool& out) {
    if (text == "true" || text == "yes" || text == "on" || text == "1") {
        out = true;
        return true;
    }
    if (text == "false" || text == "no" || text == "off" || text == "0") {
        out = false;
        return true;
    }
    return false;
}

// One key's parser: false when the value is not acceptable.
using Setter = std::function<bool(const std::string&)>;

// The bounds are checked on the long before the narrowing cast, and every caller passes bounds
// that fit in an int.
Setter intSetter(int& target, long low, long high) {
    return [&target, low, high](const std::string& v) {
        long value = 0;
        if (!parseInt(v, low, high, value)) return false;
        target = static_cast<int>(value);
        return true;
    };
}
// The value is read as a plain count of milliseconds, e.g. "2500" gives 2.5 s; a unit suffix makes
// parseInt fail.
Setter millisSetter(std::chrono::milliseconds& target, long low, long high) {
    return [&target, low, high](const std::string& v) {
        long value = 0;
        if (!parseInt(v, low, high, value)) return false;
        target = std::chrono::milliseconds(value);
        return true;
    };
}
Setter textSetter(std::string& target) {
    return [&target](const std::string& v) {
        target = v;
        return true;
    };
}
// Accepts any strtod form, such as "2.5" or "1e2", as long as the whole text is used and the
// result is finite and in (0, 100000]. Zero and negative rates fail, which keeps the 1e9 / rate
// period RobotLink computes finite.
Setter rateSetter(double& target) {
    return [&target](const std::string& v) {
        char* end = nullptr;
        const double value = std::strtod(v.c_str(), &end);
        if (v.empty() || *end != '\0' || !std::isfinite(value) || value <= 0.0 || value > 100000.0) return false;
        target = value;
        return true;
    };
}

// Keys of [broker]; parse() rejects any key not listed here.
std::map<std::string, Setter> brokerKeys(BrokerConfig& b) {
    return {
        {"host", textSetter(b.host)},
        {"port", intSetter(b.port, 1, 65535)},
        {"user", textSetter(b.user)},
        {"password_file", textSetter(b.passwordFile)},
        {"tls_ca", textSetter(b.tlsCaFile)},
        {"tls_cert", textSetter(b.tlsCertFile)},
        {"tls_key", textSetter(b.tlsKeyFile)},
        {"client_id", textSetter(b.clientIdPrefix)},
        {"keepalive_s", intSetter(b.keepaliveSeconds, 5, 3600)},
        {"retry_min_ms", millisSetter(b.retryMin, 10, 600000)},
        {"retry_max_ms", millisSetter(b.retryMax, 10, 600000)},
        {"queue", [&b](const std::string& v) {
             // Accepts 8 to 1000000 messages; the checked long then converts to size_t without
             // loss.
             long value = 0;
             if (!parseInt(v, 8, 1000000, value)) return false;
             b.queueCapacity = static_cast<size_t>(value);
             return true;
         }},
    };
}

// joints_rate_hz here writes parse()'s defaultRate, not any robot, so it reaches every robot
// without its own rate, whether that robot's section comes before or after [gateway].
std::map<std::string, Setter> gatewayKeys(GatewayConfig& g, double& defaultRate) {
    return {
        {"joints_rate_hz", rateSetter(defaultRate)},
        {"state_poll_ms", millisSetter(g.statePoll, 50, 600000)},
        {"robot_retry_min_ms", millisSetter(g.robotRetryMin, 10, 600000)},
        {"robot_retry_max_ms", millisSetter(g.robotRetryMax, 10, 600000)},
    };
}

// rateSet tells parse() that this robot chose its own joints rate, so the gateway default is not
// applied to it later.
std::map<std::string, Setter> robotKeys(RobotConfig& r, bool& rateSet) {
    return {
        {"address", textSetter(r.address)},
        {"port", intSetter(r.port, 1, 65535)},
        {"cell", textSetter(r.cell)},
        {"user", textSetter(r.user)},
        {"password", textSetter(r.password)},
        {"allow_stop", [&r](const std::string& v) { return parseBool(v, r.allowStop); }},
        {"joints_rate_hz", [&r, &rateSet](const std::string& v) {
             // Set before the value is checked; a bad value fails the whole parse anyway.
             rateSet = true;
             return rateSetter(r.jointsRateHz)(v);
         }},
    };
}

}  // namespace

// Bytes below 0x21 cover the space and every control character. Bytes from 0x80 up pass, so UTF-8
// names are accepted, and the 64 limit counts bytes, not characters.
bool isTopicLevel(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c == '/' || c == '+' || c == '#' || c == 0x7f) return false;
    }
    return true;
}

// Runs in two passes: the loop fills config and stops at the first bad line, then the checks after
// it apply rules that need the whole file. A repeated key overwrites the earlier value, and a
// second [broker] or [gateway] section simply continues the first.
std::optional<GatewayConfig> GatewayConfig::parse(const std::string& text, std::string& error) {
    GatewayConfig config;
    // The gateway-wide joints rate until [gateway] sets one. robotRateSet runs parallel to
    // config.robots and records which robots set their own rate.
    double defaultRate = 10.0;
    std::vector<bool> robotRateSet;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    enum class Section { None, Broker, Gateway, Robot } section = Section::None;
    const auto fail = [&](const std::string& why) {
        error = number > 0 ? "line " + std::to_string(number) + ": " + why : why;
        return std::nullopt;
    };
    while (std::getline(lines, line)) {
        ++number;
        line = trimmed(line);
        // Comments are whole lines only: in "host = a # b" the value is "a # b".
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail("a section header ends with ']'");
            const std::string header = trimmed(line.substr(1, line.size() - 2));
            if (header == "broker") {
                section = Section::Broker;
            } else if (header == "gateway") {
                section = Section::Gateway;
            } else if (header.rfind("robot", 0) == 0 && header.size() > 5 && (header[5] == ' ' || header[5] == '\t')) {
                RobotConfig robot;
                robot.name = trimmed(header.substr(5));
                if (!isTopicLevel(robot.name)) {
                    return fail("robot name '" + robot.name + "' cannot be a topic level (no '/', '+', '#' or blanks)");
                }
                config.robots.push_back(robot);
                robotRateSet.push_back(false);
                section = Section::Robot;
            } else {
                return fail("unknown section [" + header + "] (broker, gateway or robot NAME)");
            }
            continue;
        }
        // Only the first '=' splits, so a value such as a password may itself contain '='.
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return fail("expected key = value");
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        // The setter table is rebuilt for each line because its lambdas hold references into
        // config, and config.robots.back() changes with every new [robot NAME] section.
        std::map<std::string, Setter> keys;
        bool rateSet = false;
        switch (section) {
            case Section::None:
                return fail("key '" + key + "' before any section");
            case Section::Broker:
                keys = brokerKeys(config.broker);
                break;
            case Section::Gateway:
                keys = gatewayKeys(config, defaultRate);
                break;
            case Section::Robot:
                keys = robotKeys(config.robots.back(), rateSet);
                break;
        }
        const auto setter = keys.find(key);
        if (setter == keys.end()) return fail("unknown key '" + key + "'");
        if (!setter->second(value)) return fail("bad value for '" + key + "': '" + value + "'");
        // Moves the per-line flag to the robot being filled, which is always the last one pushed.
        if (rateSet) robotRateSet.back() = true;
    }

    number = 0;  // the remaining checks are about the file as a whole
    if (config.robots.empty()) return fail("no [robot NAME] section");
    if (config.broker.retryMin > config.broker.retryMax || config.robotRetryMin > config.robotRetryMax) {
        return fail("a retry minimum is above its maximum");
    }
    if (!config.broker.passwordFile.empty() && config.broker.user.empty()) {
        return fail("[broker] password_file without user");
    }
    std::set<std::string> topics;
    for (size_t i = 0; i < config.robots.size(); ++i) {
        RobotConfig& robot = config.robots[i];
        // Applied only after the whole file is read, so [gateway] may come after the robot
        // sections; e.g. joints_rate_hz = 25 in [gateway] gives 25 Hz to each robot that has no
        // setting of its own.
        if (!robotRateSet[i]) robot.jointsRateHz = defaultRate;
        const std::string where = "robot " + robot.name + ": ";
        if (robot.address.empty()) return fail(where + "no address");
        in_addr parsed{};
        if (inet_pton(AF_INET, robot.address.c_str(), &parsed) != 1) {
            // The library connects to dotted IPv4 addresses only; it looks no names up.
            return fail(where + "address '" + robot.address + "' is not an IPv4 address (a.b.c.d)");
        }
        // cell defaults to empty, so a robot section without a cell key fails here.
        if (!isTopicLevel(robot.cell)) return fail(where + "cell '" + robot.cell + "' cannot be a topic level");
        // Only the cell/name pair must be unique, the two levels of the robot's topic prefix; the
        // same robot name may appear in different cells.
        if (!topics.insert(robot.cell + "/" + robot.name).second) return fail(where + "listed twice in its cell");
        if (robot.allowStop && (config.broker.user.empty() || config.broker.passwordFile.empty())) {
            return fail(where + "allow_stop needs the broker's authentication ([broker] user and password_file)");
        }
    }
    return config;
}

std::optional<GatewayConfig> GatewayConfig::load(const std::string& path, std::string& error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::stringstream text;
    text << file.rdbuf();
    auto config = parse(text.str(), error);
    if (!config) {
        error = path + ": " + error;
        return std::nullopt;
    }
    if (!config->broker.passwordFile.empty()) {
        // systemd hands a unit's credentials (LoadCredential=) over in a folder of its choosing.
        const std::string credentials = "${CREDENTIALS_DIRECTORY}";
        // Only a leading ${CREDENTIALS_DIRECTORY} is replaced by the variable's value, e.g.
        // "${CREDENTIALS_DIRECTORY}/mqtt" becomes "FOLDER/mqtt"; anywhere else it stays literal
        // text.
        if (config->broker.passwordFile.rfind(credentials, 0) == 0) {
            const char* folder = std::getenv("CREDENTIALS_DIRECTORY");
            if (folder == nullptr) {
                error = "password_file names ${CREDENTIALS_DIRECTORY}, which is not set";
                return std::nullopt;
            }
            config->broker.passwordFile = folder + config->broker.passwordFile.substr(credentials.size());
        }
        std::ifstream passwordFile(config->broker.passwordFile);
        // Only the first line is used, and it is trimmed. An empty file fails, while an empty
        // first line gives an empty password.
        if (!passwordFile || !std::getline(passwordFile, config->broker.password)) {
            error = "cannot read the broker password from " + config->broker.passwordFile;
            return std::nullopt;
        }
        config->broker.password = trimmed(config->broker.password);
    }
    return config;
}

}  // namespace gateway
