// The gateway's configuration file: what a complete file gives, the defaults
// and inheritance of the joints rate, and a clear, line-numbered error for
// each kind of mistake.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GatewayConfig.h"

namespace {

using gateway::GatewayConfig;

// A raw string keeps the text exactly as a file would hold it. It has comments starting with # and
// ;, a blank line between sections, and arm2 has no port line.
const char kComplete[] = R"(# a cell of two
[broker]
host = 10.0.0.5
port = 8883
user = gw
password_file = /etc/gw.password
tls_ca = /etc/ca.pem
retry_min_ms = 200
retry_max_ms = 4000
queue = 64

[gateway]
joints_rate_hz = 5
state_poll_ms = 250

[robot arm1]
address = 192.168.1.10
port = 9000
cell = cell7
allow_stop = yes

; the second keeps its own rate
[robot arm2]
address = 192.168.1.11
cell = cell7
joints_rate_hz = 20
)";

TEST(GatewayConfig, ReadsBrokerGatewayAndRobots) {
    std::string error;
    const auto config = GatewayConfig::parse(kComplete, error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->broker.host, "10.0.0.5");
    EXPECT_EQ(config->broker.port, 8883);
    EXPECT_EQ(config->broker.user, "gw");
    EXPECT_EQ(config->broker.passwordFile, "/etc/gw.password");
    EXPECT_EQ(config->broker.tlsCaFile, "/etc/ca.pem");
    // The retry settings are durations whose count() equals the millisecond number in the file.
    EXPECT_EQ(config->broker.retryMin.count(), 200);
    EXPECT_EQ(config->broker.retryMax.count(), 4000);
    EXPECT_EQ(config->broker.queueCapacity, 64u);
    EXPECT_EQ(config->statePoll.count(), 250);
    ASSERT_EQ(config->robots.size(), 2u);
    EXPECT_EQ(config->robots[0].name, "arm1");
    EXPECT_EQ(config->robots[0].cell, "cell7");
    EXPECT_EQ(config->robots[0].address, "192.168.1.10");
    EXPECT_EQ(config->robots[0].port, 9000);
    EXPECT_TRUE(config->robots[0].allowStop);
    EXPECT_EQ(config->robots[0].jointsRateHz, 5.0);  // the [gateway] default, also when given after it
    // arm2 has no port line, so it gets the default 8899.
    EXPECT_EQ(config->robots[1].port, 8899);
    EXPECT_FALSE(config->robots[1].allowStop);  // read-only unless asked
    EXPECT_EQ(config->robots[1].jointsRateHz, 20.0);
}

TEST(GatewayConfig, DefaultsToTenJointsMessagesASecondWithoutAuthentication) {
    std::string error;
    // This is the smallest file that is accepted: an empty [broker] section and one robot with
    // only an address and a cell. Everything else comes from defaults.
    const auto config = GatewayConfig::parse("[broker]\n[robot a]\naddress = 1.2.3.4\ncell = c\n", error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->robots[0].jointsRateHz, 10.0);
    EXPECT_EQ(config->broker.port, 1883);
    EXPECT_TRUE(config->broker.user.empty());
}

// Each text must be refused, and its error must contain the fragment given. Line numbers count
// from 1 within that text.
TEST(GatewayConfig, RefusesMistakesNamingTheLineAndTheReason) {
    struct Case {
        std::string text;
        std::string error;  // part of the message
    };
    const std::string robot = "[robot a]\naddress = 1.2.3.4\ncell = c\n";
    // `robot + robot` repeats one name in one cell. allow_stop is refused both with no broker
    // account at all and with a user but no password_file.
    const Case cases[] = {
        {"port = 1\n", "line 1: key 'port' before any section"},
        {"[broker]\nportt = 1\n" + robot, "line 2: unknown key 'portt'"},
        {"[broker]\nport = 70000\n" + robot, "line 2: bad value for 'port'"},
        {"[broker]\nport\n" + robot, "line 2: expected key = value"},
        {"[brokers]\n", "line 1: unknown section [brokers]"},
        {"[broker\n", "line 1: a section header ends with ']'"},
        {"[robot a/b]\n", "line 1: robot name 'a/b' cannot be a topic level"},
        {"[robot #]\n", "cannot be a topic level"},
        {"[broker]\n", "no [robot NAME] section"},
        {"[robot a]\ncell = c\n", "robot a: no address"},
        {"[robot a]\naddress = arm1.cell.local\ncell = c\n", "address 'arm1.cell.local' is not an IPv4 address"},
        {"[robot a]\naddress = 1.2.3.4\ncell = c+d\n", "cell 'c+d' cannot be a topic level"},
        {"[robot a]\naddress = 1.2.3.4\n", "cell '' cannot be a topic level"},
        {robot + robot, "robot a: listed twice in its cell"},
        {robot + "joints_rate_hz = 0\n", "line 4: bad value for 'joints_rate_hz'"},
        {robot + "allow_stop = maybe\n", "line 4: bad value for 'allow_stop'"},
        {robot + "allow_stop = true\n", "allow_stop needs the broker's authentication"},
        {"[broker]\nuser = u\n" + robot + "allow_stop = true\n", "allow_stop needs the broker's authentication"},
        {"[broker]\npassword_file = /p\n" + robot, "password_file without user"},
        {"[broker]\nretry_min_ms = 5000\nretry_max_ms = 1000\n" + robot, "retry minimum is above its maximum"},
    };
    // Tracing the whole text shows which case failed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(GatewayConfig::parse(c.text, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << "error: " << error;
    }
}

TEST(GatewayConfig, LoadReadsThePasswordFileAndSaysWhatItCannotRead) {
    const std::string dir = ::testing::TempDir();
    const std::string passwordFile = dir + "/gateway-password";
    const std::string configFile = dir + "/gateway.conf";
    std::string error;
    // A missing configuration file gives an error containing "cannot read".
    EXPECT_FALSE(GatewayConfig::load(dir + "/missing.conf", error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;

    FILE* config = std::fopen(configFile.c_str(), "w");
    ASSERT_NE(config, nullptr);
    std::fprintf(config, "[broker]\nuser = gw\npassword_file = %s\n[robot a]\naddress = 1.2.3.4\ncell = c\n",
                 passwordFile.c_str());
    std::fclose(config);
    // The password file is removed so the configuration parses but reading the password fails, and
    // the error names that file.
    std::remove(passwordFile.c_str());
    EXPECT_FALSE(GatewayConfig::load(configFile, error));
    EXPECT_NE(error.find("cannot read the broker password from " + passwordFile), std::string::npos) << error;

    FILE* password = std::fopen(passwordFile.c_str(), "w");
    ASSERT_NE(password, nullptr);
    // Only the first line is used, with trailing spaces trimmed; the second line is ignored.
    std::fputs("s3cret  \nsecond line\n", password);
    std::fclose(password);
    const auto loaded = GatewayConfig::load(configFile, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->broker.password, "s3cret");

    // A systemd credential: the folder comes from the environment.
    config = std::fopen(configFile.c_str(), "w");
    ASSERT_NE(config, nullptr);
    // ${CREDENTIALS_DIRECTORY} inside password_file is replaced from the environment when the file
    // is loaded.
    std::fputs("[broker]\nuser = gw\npassword_file = ${CREDENTIALS_DIRECTORY}/gateway-password\n"
               "[robot a]\naddress = 1.2.3.4\ncell = c\n",
               config);
    std::fclose(config);
    ::unsetenv("CREDENTIALS_DIRECTORY");
    // With the variable unset the load fails, and the error names the variable.
    EXPECT_FALSE(GatewayConfig::load(configFile, error));
    EXPECT_NE(error.find("CREDENTIALS_DIRECTORY"), std::string::npos) << error;
    ::setenv("CREDENTIALS_DIRECTORY", dir.c_str(), 1);
    // Set to the temp directory, the path resolves to the password file written above. The
    // variable is unset right afterwards so later tests do not see it.
    const auto credential = GatewayConfig::load(configFile, error);
    ::unsetenv("CREDENTIALS_DIRECTORY");
    ASSERT_TRUE(credential) << error;
    EXPECT_EQ(credential->broker.password, "s3cret");
}

}  // namespace
