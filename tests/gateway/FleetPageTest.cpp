// The fleet page in headless Chromium, fed by the gateway through Mosquitto's
// WebSockets listener: every robot as a card in its cell, online, state,
// joints and events, following the robots live. Chromium is driven by
// fleet-driver.mjs (puppeteer-core); the test skips, saying why, only where
// there is no Chromium.

#include <gtest/gtest.h>

#include <filesystem>

#include "GatewayFixture.h"
#include "sim/SimViewerTestSupport.h"
#include "support/PollUntil.h"

namespace {

using namespace gateway_test;
using viewer_test::ChildProcess;

// VV7_CHROMIUM chooses the browser binary when it is set; otherwise the Debian path is used.
std::string chromiumPath() {
    const char* chosen = std::getenv("VV7_CHROMIUM");
    return chosen != nullptr ? chosen : "/usr/bin/chromium";
}

class FleetPageTest : public GatewayFixture {
protected:
    // GatewayFixture::SetUp reads this flag before the broker starts, so it has to be set in the
    // constructor.
    FleetPageTest() { m_withWebSockets = true; }

    void SetUp() override {
        // The browser is checked before the fixture's SetUp, so no broker is started when the test
        // will skip.
        if (::access(chromiumPath().c_str(), X_OK) != 0) {
            GTEST_SKIP() << "no Chromium at " << chromiumPath()
                         << ": install Debian's chromium (scripts/install-deps.sh) to run the fleet page test";
        }
        GatewayFixture::SetUp();
        // The fixture may itself have skipped (no Mosquitto) or failed. Checking npm packages for
        // a test that will not run would add false failures.
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_TRUE(std::filesystem::exists(std::string(ROBOT_SIM_WEB_ROOT) + "/node_modules/puppeteer-core"))
            << "the viewer's npm packages are missing: run scripts/install-deps.sh --test";
        ASSERT_TRUE(std::filesystem::exists(std::string(FLEET_WEB_ROOT) + "/node_modules/mqtt/dist/mqtt.min.js"))
            << "the fleet page's npm packages are missing: run scripts/install-deps.sh";
    }
    void TearDown() override {
        // Only openPage creates the driver, so a test that failed earlier has none. Sending "quit"
        // and waiting up to 10 s for a line lets the driver close Chromium before the process
        // object is destroyed.
        if (driver) {
            driver->send("quit");
            driver->line(10s);
            driver.reset();
        }
        GatewayFixture::TearDown();
    }

    void openPage() {
        // The page gets the broker's WebSockets port and the dashboard account, which the kUsers
        // ACL allows only to read vv7/#.
        const std::string url = "file://" + std::string(FLEET_WEB_ROOT) + "/page/index.html?broker=ws://127.0.0.1:" +
                                std::to_string(webSocketsPort) + "&user=dashboard&password=" +
                                passwordOf("dashboard");
        // The last argument is a Chromium profile directory inside the fixture's temp directory,
        // so it is removed with that directory in TearDown.
        driver = std::make_unique<ChildProcess>(
            std::vector<std::string>{"node", std::string(VV7_TESTS_DIR) + "/gateway/fleet-driver.mjs", url,
                                     ROBOT_SIM_WEB_ROOT, chromiumPath(), (m_dir / "chromium").string()},
            true);
        // Starting Chromium and loading the page can take up to 60 s before the driver prints its
        // ready line.
        const auto ready = driver->line(60s);
        ASSERT_TRUE(ready) << "the page driver did not start";
        ASSERT_EQ(*ready, "{\"ready\":true}");
    }

    // Sends one command line and reads one answer line. An "error" field or a non-empty pageErrors
    // list fails the test, but the answer is still returned; it is empty if no line arrived.
    std::string ask(const std::string& command) {
        EXPECT_TRUE(driver->send(command));
        const auto answer = driver->line(30s);
        EXPECT_TRUE(answer) << command;
        EXPECT_FALSE(contains(answer.value_or(""), "\"error\"")) << *answer;
        EXPECT_TRUE(contains(answer.value_or(""), "\"pageErrors\":[]")) << *answer;
        return answer.value_or("");
    }
    // Asks for the cards until `shows` holds of the answer (at most 10 s); the last answer.
    std::string cardsOnceThey(const std::function<bool(const std::string&)>& shows) {
        std::string cards;
        // Asks every 100 ms for up to 10 s. It returns the last answer whether or not `shows`
        // held, so callers still assert on it afterwards.
        test_support::pollUntil(
            [&] {
                cards = ask("cards");
                return shows(cards);
            },
            10s, 100ms);
        return cards;
    }

    std::unique_ptr<ChildProcess> driver;
};

// The text of one robot's card in the page's answer (from its name to the next card).
std::string cardOf(const std::string& cards, const std::string& robot) {
    // The card ends where the next card begins. For the last card that find gives npos, and substr
    // then stops at the end of the string. If `robot` is missing, an empty card is returned and
    // every contains check on it fails.
    const size_t at = cards.find("{\"robot\":\"" + robot + "\"");
    if (at == std::string::npos) return "";
    return cards.substr(at, cards.find("{\"robot\":", at + 1) - at);
}

TEST_F(FleetPageTest, ShowsEveryRobotInItsCellAndFollowsThemLive) {
    addRobot();
    addRobot();
    addRobot();
    // The entries are matched to the simulators by position: arm1 and arm2 go in cellA, arm3 in
    // cellB.
    startGateway({{"arm1", "cellA", ""}, {"arm2", "cellA", ""}, {"arm3", "cellB", ""}});
    openPage();

    // Grouped by cell, sorted, all online with their state.
    std::string cards = cardsOnceThey([](const std::string& c) {
        return contains(cardOf(c, "arm1"), "\"online\":true") && contains(cardOf(c, "arm2"), "\"online\":true") &&
               contains(cardOf(c, "arm3"), "\"online\":true");
    });
    // Comparing positions proves the order cellA, arm1, arm2, cellB, arm3: cells come in sorted
    // order, each followed by its robots.
    const size_t cellA = cards.find("{\"cell\":\"cellA\"");
    const size_t cellB = cards.find("{\"cell\":\"cellB\"");
    ASSERT_NE(cellA, std::string::npos) << cards;
    ASSERT_NE(cellB, std::string::npos) << cards;
    EXPECT_LT(cellA, cards.find("\"robot\":\"arm1\"")) << cards;
    EXPECT_LT(cards.find("\"robot\":\"arm1\""), cards.find("\"robot\":\"arm2\"")) << cards;
    EXPECT_LT(cards.find("\"robot\":\"arm2\""), cellB) << cards;
    EXPECT_LT(cellB, cards.find("\"robot\":\"arm3\"")) << cards;
    for (const char* robot : {"arm1", "arm2", "arm3"}) {
        EXPECT_TRUE(contains(cardOf(cards, robot), "connected yes")) << cardOf(cards, robot);
    }

    // Live: the joints of one arm, an event of another, a robot lost.
    ASSERT_EQ(sims[0]->executeControlLine("joint-angles 0.25 -0.5 1 0 0.75 0").rfind("ok", 0), 0u);
    // The collision flag is set in the simulated state before the event is sent, so arm3's card
    // should show both the event text and "collision yes".
    sims[2]->updateState([](robot_sim::SimRobotState& s) { s.arm.collisionDetected = true; });
    sims[2]->sendEvent({1001, 4, "collision on joint 5"});
    // Joints are shown with four decimals: the pushed 0.25 appears as 0.2500 and 1 as 1.0000.
    cards = cardsOnceThey([](const std::string& c) {
        return contains(cardOf(c, "arm1"), "joints 0.2500 -0.5000 1.0000 0.0000 0.7500 0.0000") &&
               contains(cardOf(c, "arm3"), "1001/4 collision on joint 5");
    });
    EXPECT_TRUE(contains(cardOf(cards, "arm1"), "joints 0.2500 -0.5000 1.0000 0.0000 0.7500 0.0000"))
        << cardOf(cards, "arm1");
    EXPECT_TRUE(contains(cardOf(cards, "arm3"), "1001/4 collision on joint 5")) << cardOf(cards, "arm3");
    EXPECT_TRUE(contains(cardOf(cards, "arm3"), "collision yes")) << cardOf(cards, "arm3");
    // The event must reach only arm3's card, never another robot's.
    EXPECT_FALSE(contains(cardOf(cards, "arm1"), "collision on joint 5")) << cardOf(cards, "arm1");

    // Stopping arm2's simulator must turn only its own card offline; arm1 stays online.
    sims[1]->stop();
    cards = cardsOnceThey([](const std::string& c) { return contains(cardOf(c, "arm2"), "\"online\":false"); });
    EXPECT_TRUE(contains(cardOf(cards, "arm2"), "\"online\":false")) << cardOf(cards, "arm2");
    EXPECT_TRUE(contains(cardOf(cards, "arm1"), "\"online\":true")) << cardOf(cards, "arm1");

    // VV7_FLEET_SCREENSHOT chooses the file; otherwise fleet-page.png is written in the working
    // directory.
    const char* screenshot = std::getenv("VV7_FLEET_SCREENSHOT");
    const std::string file = screenshot != nullptr ? screenshot : "fleet-page.png";
    ask("screenshot " + std::filesystem::absolute(file).string());
    // More than 10000 bytes shows only that a real page was rendered, not what it shows.
    EXPECT_GT(std::filesystem::file_size(file), 10000u);
}

}  // namespace
