// A controller that vanishes without closing the connection (power loss, a
// pulled cable) is found by TCP keepalive and the user time-out. Every packet
// between the two ends is lost by taking the loopback device down inside a
// private network namespace, so the test runs this program again under
// `unshare -rn` and skips where the machine allows no user namespaces.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "TransportTestSupport.h"
#include "support/SkipPolicy.h"

namespace {

using namespace transport_test;
using Clock = std::chrono::steady_clock;

constexpr const char* kChildFlag = "VV7_DEAD_PEER_CHILD";

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Shortened from the defaults so the test waits seconds, not the cell's margins.
TransportSettings quickDetection() {
    TransportSettings settings;
    settings.keepAliveIdle = std::chrono::seconds(1);
    settings.keepAliveInterval = std::chrono::seconds(1);
    settings.keepAliveProbes = 1;
    settings.userTimeout = std::chrono::milliseconds(1500);
    return settings;
}

// The expected detection time: keepalive after the idle time and its probes, or
// the user time-out for unacknowledged data, whichever applies.
double detectionSeconds(const TransportSettings& settings) {
    const double keepalive = static_cast<double>(settings.keepAliveIdle.count() +
                                                 settings.keepAliveInterval.count() * settings.keepAliveProbes);
    return std::max(keepalive, std::chrono::duration<double>(settings.userTimeout).count());
}

// Runs inside the namespace only (started by the test below).
TEST(DeadPeerDetectionChild, LostPeerEndsTheConnectionWithTheDisconnectEvent) {
    if (std::getenv(kChildFlag) == nullptr) {
        VV7_EXPECTED_SKIP() << "runs only inside the network namespace set up by DeadPeerDetectionTest";
    }
    ASSERT_TRUE(run("ip link set lo up"));
    struct Case {
        const char* name;
        bool sendAfterLoss;  // else the connection is idle
    };
    for (const Case c : {Case{"idle connection", false}, Case{"unacknowledged request", true}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run("ip link set lo up"));
        ScriptedServer server;
        RecordingClient client;
        const TransportSettings settings = quickDetection();
        client.setTransportSettings(settings);
        ASSERT_TRUE(connectToServer(client, server));
        ASSERT_TRUE(server.write(frame(3, "alive")));
        ASSERT_TRUE(client.waitForFrames(1));

        ASSERT_TRUE(run("ip link set lo down"));  // from now on nothing gets through, in either direction
        const auto lost = Clock::now();
        if (c.sendAfterLoss) {
            CommunicationRequest request;
            request.commandType = CommunicationMateType::CommunicationType_communicationHeart;
            ASSERT_TRUE(client.encodeAndSendCommunicationPackage(request));
        }
        const auto event = client.waitForCode(CommunicationMateType::CommunicationType_Event,
                                              static_cast<int>((detectionSeconds(settings) + 5) * 1000));
        const double took = std::chrono::duration<double>(Clock::now() - lost).count();
        ASSERT_TRUE(event) << "no disconnect event after " << took << " s";
        EXPECT_EQ(event->socketFd, -1);
        EXPECT_FALSE(client.getCurrentConnectStatus());
        EXPECT_LT(took, detectionSeconds(settings) + 2);
        std::printf("%s: lost peer detected after %.2f s\n", c.name, took);
    }
}

TEST(DeadPeerDetectionTest, VanishedPeerIsDetectedByTcp) {
    if (std::getenv(kChildFlag) != nullptr) {
        GTEST_SKIP() << "already inside the namespace";
    }
    if (!run("unshare -rn ip link set lo down >/dev/null 2>&1")) {
        GTEST_SKIP() << "no user and network namespaces (or no ip) on this machine";
    }
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const std::string command =
        std::string(kChildFlag) + "=1 unshare -rn " + self + " --gtest_filter=DeadPeerDetectionChild.* 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), child) != nullptr) {
        output += buffer;
    }
    const int status = ::pclose(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
