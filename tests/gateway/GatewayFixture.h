/*
 * Runs each gateway test against real processes. SetUp makes a temp directory, writes Mosquitto
 * accounts and ACL from kUsers and starts a broker, adding a WebSockets listener when a derived
 * fixture asks for one. addRobot starts simulators. startGateway writes a configuration that
 * points the i-th [robot] section at the i-th simulator, then launches the gateway program with
 * its log in the temp directory. TearDown kills the gateway, fails the test if its log holds
 * sanitizer reports, prints both logs on failure, and removes everything.
 */
#pragma once

// The gateway tests' fixture: a Mosquitto broker with generated accounts and
// ACL, simulated robots, and the robot-gateway program with a generated
// configuration.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "GatewayTestSupport.h"
#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"

namespace gateway_test {

// Each entry holds an account name, its password and its ACL lines. gateway and integrator read
// and write all of vv7/#, operator reads everything but writes only the operator stop topic, and
// dashboard only reads.
inline const std::vector<BrokerUser> kUsers = {
    {"gateway", "gw-secret", "topic readwrite vv7/#"},
    {"operator", "op-secret", "topic read vv7/#\ntopic write vv7/+/+/cmd/stop/operator"},
    {"dashboard", "dash-secret", "topic read vv7/#"},
    {"integrator", "int-secret", "topic readwrite vv7/#"},
};

// An unknown name gives an empty password.
inline std::string passwordOf(const std::string& user) {
    for (const auto& u : kUsers) {
        if (u.name == user) return u.password;
    }
    return "";
}

// The program under test: this tree's, or another build's (a ThreadSanitizer one, say) from VV7_ROBOT_GATEWAY.
inline std::string gatewayProgram() {
    // VV7_ROBOT_GATEWAY overrides the compiled-in path ROBOT_GATEWAY_EXECUTABLE.
    const char* chosen = std::getenv("VV7_ROBOT_GATEWAY");
    return chosen != nullptr ? chosen : ROBOT_GATEWAY_EXECUTABLE;
}

struct RobotEntry {
    std::string name;
    std::string cell;
    std::string extra;  // more lines of its [robot] section
};

// Per test: a broker with the accounts above, simulated robots (pushes at
// 100 Hz) and, once asked, the gateway program; all stopped and removed after.
class GatewayFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The test skips rather than fails when either the broker or the password tool is not
        // executable.
        if (::access(kMosquitto, X_OK) != 0 || ::access(kMosquittoPasswd, X_OK) != 0) {
            GTEST_SKIP() << "no Mosquitto at " << kMosquitto
                         << ": install Debian's mosquitto (scripts/install-deps.sh --test) to run the gateway tests";
        }
        // The static initialiser runs mosquitto_lib_init once per process, however many tests run.
        static const bool initialised = [] { return mosquitto_lib_init() == MOSQ_ERR_SUCCESS; }();
        ASSERT_TRUE(initialised);
        // mkdtemp replaces XXXXXX in place, so the array must be writable. m_dir stays empty if it
        // fails, and TearDown checks for that.
        char dir[] = "/tmp/vv7-gateway-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        broker = std::make_unique<Broker>(m_dir, kUsers);
        ASSERT_TRUE(broker->setUp()) << "mosquitto_passwd failed";
        // The listener must be added before start(), which is why m_withWebSockets is set in a
        // derived constructor.
        if (m_withWebSockets) webSocketsPort = broker->addWebSockets();
        ASSERT_TRUE(broker->start()) << broker->log();
    }
    void TearDown() override {
        // SIGKILL means teardown never waits on a stuck gateway; its log is read only after the
        // process object is gone.
        if (gateway) gateway->kill(SIGKILL);
        gateway.reset();
        // The program may be a sanitizer build: what it found fails the test.
        const std::string log = m_dir.empty() ? "" : gatewayLog();
        EXPECT_FALSE(contains(log, "Sanitizer") || contains(log, "runtime error")) << "the gateway's sanitizer spoke";
        if (HasFailure() && !m_dir.empty()) {
            std::printf("gateway log:\n%s\nbroker log:\n%s\n", gatewayLog().c_str(),
                        broker ? broker->log().c_str() : "");
        }
        motions.clear();
        sims.clear();
        broker.reset();
        // The directory is removed last, after the gateway, simulators and broker that use it are
        // gone.
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }

    robot_sim::RobotSimulator& addRobot(int port = 0) {
        robot_sim::SimOptions options;
        options.port = port;
        // Pushes at 100 Hz give the gateway a steady stream of data to forward.
        options.pushRateHz = 100;
        sims.push_back(std::make_unique<robot_sim::RobotSimulator>(options));
        EXPECT_TRUE(sims.back()->start());
        return *sims.back();
    }

    void startGateway(const std::vector<RobotEntry>& robots, const std::string& brokerExtra = "") {
        writeFile(m_dir / "gateway.password", "gw-secret\n");
        // The short retry ranges (100 to 500 ms for the broker, 100 to 400 ms for robots) and a
        // 300 ms state poll keep reconnect tests quick. brokerExtra is added at the end of
        // [broker].
        std::string config = "[broker]\nhost = 127.0.0.1\nport = " + std::to_string(broker->port()) +
                             "\nuser = gateway\npassword_file = " + (m_dir / "gateway.password").string() +
                             "\nretry_min_ms = 100\nretry_max_ms = 500\n" + brokerExtra +
                             "[gateway]\nstate_poll_ms = 300\nrobot_retry_min_ms = 100\nrobot_retry_max_ms = 400\n";
        // robots[i] uses sims[i]'s port, so addRobot must have been called at least robots.size()
        // times, in the same order.
        for (size_t i = 0; i < robots.size(); ++i) {
            config += "[robot " + robots[i].name + "]\naddress = 127.0.0.1\nport = " +
                      std::to_string(sims[i]->port()) + "\ncell = " + robots[i].cell + "\n" + robots[i].extra + "\n";
        }
        writeFile(m_dir / "gateway.conf", config);
        gateway = std::make_unique<Program>(
            std::vector<std::string>{gatewayProgram(), "--config", (m_dir / "gateway.conf").string()},
            m_dir / "gateway.log");
        ASSERT_TRUE(gateway->running());
    }
    std::string gatewayLog() const { return readFile(m_dir / "gateway.log"); }

    std::unique_ptr<Client> connectClient(const std::string& id, const std::string& user,
                                          const std::string& subscription = "vv7/#") {
        // A failed connect fails the test, but the client is still returned to the caller.
        auto client = std::make_unique<Client>(id, user, passwordOf(user));
        EXPECT_EQ(client->connect(broker->port(), subscription), 0) << id;
        return client;
    }

    // Waits until every robot is reported online by the gateway.
    void waitOnline(const Client& reader, const std::vector<std::string>& prefixes) {
        // Each prefix must see "true" on its online topic within 15 s. The first prefix that does
        // not stops the test.
        for (const auto& prefix : prefixes) {
            ASSERT_TRUE(reader.waitForPayload(prefix + "/online", "true", 15s)) << prefix << " never online";
        }
    }

    bool m_withWebSockets = false;  // set by a derived fixture's constructor
    int webSocketsPort = 0;
    // m_dir stays empty until mkdtemp succeeds, and TearDown uses that to skip reading logs and
    // removing files.
    std::filesystem::path m_dir;
    std::unique_ptr<Broker> broker;
    std::vector<std::unique_ptr<robot_sim::RobotSimulator>> sims;
    std::vector<std::unique_ptr<robot_sim::SimArmMotion>> motions;
    std::unique_ptr<Program> gateway;
};

}  // namespace gateway_test
