// The viewer page in headless Chromium: it follows the moving arm within one
// update of the viewer's stream, draws the arm where the kinematics put it, lists the simulator's
// events and draws its 3D canvas. Chromium is driven by page-driver.mjs
// (puppeteer-core); the test skips, saying why, only where there is no Chromium.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "net/SimRecordingPlayer.h"
#include "viewer/SimViewer.h"
#include "core/RobotControlServices.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"
#include "sim/SimRecordingTestSupport.h"
#include "sim/SimViewerTestSupport.h"
#include "support/PollUntil.h"

using namespace verivovarov7::detail;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using viewer_test::numberAfter;
using viewer_test::numbersAfter;

// The page shows four decimals of a radian.
constexpr double kShownPrecision = 0.5e-4 + 1e-9;

std::string chromiumPath() {
    const char* chosen = std::getenv("VV7_CHROMIUM");
    return chosen != nullptr ? chosen : "/usr/bin/chromium";
}

class ViewerPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(chromiumPath().c_str(), X_OK) != 0) {
            GTEST_SKIP() << "no Chromium at " << chromiumPath()
                         << ": install Debian's chromium (scripts/install-deps.sh) to run the viewer page test";
        }
        ASSERT_TRUE(std::filesystem::exists(std::string(ROBOT_SIM_WEB_ROOT) + "/node_modules/puppeteer-core"))
            << "the viewer's npm packages are missing: run scripts/install-deps.sh";
        ASSERT_TRUE(sim.start());
        sim.updateState([](robot_sim::SimRobotState& s) { s.arm.startUp(); });  // a started arm moves
        ASSERT_TRUE(viewer.start()) << viewer.error();
        ASSERT_EQ(viewer_test::loginWithJointLimits(core, sim.port(), 0.2, 2.0), 0);

        char dir[] = "/tmp/vv7-chromium-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        userDataDir = dir;
        driver = std::make_unique<viewer_test::ChildProcess>(
            std::vector<std::string>{"node", std::string(VV7_TESTS_DIR) + "/viewer/page-driver.mjs",
                                     "http://127.0.0.1:" + std::to_string(viewer.port()) + "/", ROBOT_SIM_WEB_ROOT,
                                     chromiumPath(), userDataDir},
            true);
        const auto ready = driver->line(60s);
        ASSERT_TRUE(ready) << "the page driver did not start";
        ASSERT_EQ(*ready, "{\"ready\":true}");
    }
    void TearDown() override {
        if (driver) {
            driver->send("quit");
            driver->line(10s);
            driver.reset();
        }
        core.logoutService();
        motion.waitUntilIdle(5s);
        RobotMoveService::initMoveProfile();
        if (!userDataDir.empty()) std::filesystem::remove_all(userDataDir);
    }

    std::string ask(const std::string& command) {
        EXPECT_TRUE(driver->send(command));
        const auto answer = driver->line(30s);
        EXPECT_TRUE(answer) << command;
        EXPECT_EQ(answer.value_or("").find("\"error\""), std::string::npos) << *answer;
        return answer.value_or("");
    }
    std::vector<double> shownJoints() { return numbersAfter(ask("joints"), "\"joints\":"); }

    robot_sim::RobotSimulator sim;
    robot_sim::SimArmMotion motion{sim};
    robot_sim::SimViewer viewer{sim, &motion};
    RobotControlServices core;
    RobotMoveService mover{&core};
    std::string userDataDir;
    std::unique_ptr<viewer_test::ChildProcess> driver;
};

TEST_F(ViewerPageTest, FollowsTheMovingArmDrawsItAndListsEvents) {
    viewer_test::StreamReader stream(viewer.port());  // what the viewer sent, to compare the page with
    // The stream starts with the current snapshot: once it came, the stream
    // carries the snapshots of the move.
    ASSERT_TRUE(stream.waitForCount(1, 5s)) << "the viewer's stream did not start";
    const double target[6] = {0.9, -0.5, 1.1, 0.4, 1.2, -0.6};  // 1.2 rad at 0.2 rad/s: about 6 s,
    // enough to look ten times even where one look at the page takes 300 ms
    movri_robot_namespace::wayPoint_S waypoint{};
    ASSERT_EQ(RobotUtilService::robotFk(target, 6, waypoint), 0);
    ASSERT_EQ(mover.robotJointMove(waypoint, false), 0);

    // While it moves, the page follows the viewer: it mostly shows one of the
    // two newest snapshots sent before it was asked, or the one before them
    // when the newest is still on its way (a busy machine may hold the browser
    // back now and then); and it shows each snapshot's joints as sent. A slow
    // reader is sent only the newest snapshot, so a snapshot the page shows may
    // have passed `stream` by: those are not compared.
    int probes = 0, followed = 0, changes = 0, compared = 0;
    std::vector<double> previous;
    std::string lags;
    while (motion.isMoving() && probes < 60) {
        const uint64_t published = viewer.updatesPublished();
        const std::string answer = ask("joints");
        const std::vector<double> shown = numbersAfter(answer, "\"joints\":");
        const auto seq = static_cast<uint64_t>(numberAfter(answer, "\"seq\":"));
        ASSERT_EQ(shown.size(), 6u) << answer;
        ++probes;
        if (seq + 2 >= published) {
            ++followed;
        } else {
            lags += " " + std::to_string(published - seq);
        }
        const std::string sentSnapshot = stream.withSeq(seq, 500ms);
        if (!sentSnapshot.empty()) {
            const std::vector<double> sent = numbersAfter(sentSnapshot, "\"joints\":");
            ASSERT_EQ(sent.size(), 6u) << sentSnapshot;
            for (int i = 0; i < 6; ++i) EXPECT_NEAR(shown[i], sent[i], kShownPrecision) << "snapshot " << seq;
            ++compared;
        }
        if (shown != previous) ++changes;
        previous = shown;
        std::this_thread::sleep_for(80ms);
    }
    EXPECT_GE(probes, 10) << "the move was too short to watch";
    EXPECT_GE(compared, 3) << "the snapshots the page showed were not the ones the viewer sent";
    EXPECT_GE(2 * followed, probes) << "the page was more than one update behind in most looks; updates behind:"
                                    << lags;
    EXPECT_GE(2 * changes, probes) << "the page's numbers did not move with the arm";

    // Once arrived, the page shows the final joints within one update (all of
    // them: a snapshot just before arrival can have the shorter moves' joints
    // already within the shown precision and not the longest one).
    ASSERT_TRUE(motion.waitUntilIdle(10s));
    const auto showsTarget = [&](const std::vector<double>& joints) {
        if (joints.size() != 6) return false;
        for (int i = 0; i < 6; ++i) {
            if (std::fabs(joints[i] - target[i]) > kShownPrecision) return false;
        }
        return true;
    };
    const auto arrived = Clock::now();
    std::vector<double> shown;
    do {
        shown = shownJoints();
    } while (shown.size() == 6 && !showsTarget(shown) && Clock::now() - arrived < 2s);
    ASSERT_EQ(shown.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(shown[i], target[i], kShownPrecision) << "joint " << i + 1;

    // The drawn chain puts the flange where the kinematics do, once the page
    // has drawn the last update (the shown numbers may match a moment earlier).
    const double expected[3] = {waypoint.cartPos.x, waypoint.cartPos.y, waypoint.cartPos.z};
    const auto drawnAtTarget = [&](const std::vector<double>& drawn) {
        return drawn.size() == 3 && std::fabs(drawn[0] - expected[0]) <= 1e-5 &&
               std::fabs(drawn[1] - expected[1]) <= 1e-5 && std::fabs(drawn[2] - expected[2]) <= 1e-5;
    };
    std::string flange;
    test_support::pollUntil(
        [&] {
            flange = ask("flange");
            return drawnAtTarget(numbersAfter(flange, "\"drawn\":"));
        },
        3s, 50ms);
    const std::vector<double> drawn = numbersAfter(flange, "\"drawn\":");
    const std::vector<double> shownFlange = numbersAfter(flange, "\"shown\":");
    ASSERT_EQ(drawn.size(), 3u) << flange;
    ASSERT_EQ(shownFlange.size(), 3u) << flange;
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(drawn[i], expected[i], 1e-5) << "drawn flange, axis " << i;
        EXPECT_NEAR(shownFlange[i], expected[i], kShownPrecision) << "flange numbers, axis " << i;
    }

    // An event sent by the simulator shows in the list, newest first, after the arrival event.
    sim.sendEvent({1001, 77, "collision on joint 3"});
    std::string events;
    for (const auto sent = Clock::now(); Clock::now() - sent < 3s;) {
        events = ask("events");
        if (events.find("1001") != std::string::npos) break;
        std::this_thread::sleep_for(20ms);
    }
    const size_t sentEvent = events.find("{\"type\":1001,\"code\":77,\"text\":\"collision on joint 3\"}");
    const size_t arrival = events.find("{\"type\":22,\"code\":0,");
    ASSERT_NE(sentEvent, std::string::npos) << events;
    ASSERT_NE(arrival, std::string::npos) << events;
    EXPECT_LT(sentEvent, arrival);

    // The 3D canvas is drawn: much of it differs from the background, in many shades.
    const std::string canvas = ask("canvas");
    const double width = numberAfter(canvas, "\"width\":");
    const double height = numberAfter(canvas, "\"height\":");
    const double drawnPixels = numberAfter(canvas, "\"drawn\":");
    const double colours = numberAfter(canvas, "\"colours\":");
    EXPECT_GT(width * height, 100000.0) << canvas;
    EXPECT_GT(drawnPixels, 0.02 * width * height) << canvas;
    EXPECT_GT(colours, 50.0) << canvas;

    // A powered arm with a few outputs on, for the picture.
    sim.updateState([](robot_sim::SimRobotState& s) {
        s.arm.powerOn = s.arm.started = true;
        for (int address : {0, 3, 17, 40}) s.arm.boardDO[address] = 1;
        s.arm.toolDirection[1] = 1;
        s.arm.toolLevel[1] = 1;
    });
    std::this_thread::sleep_for(300ms);
    const char* screenshot = std::getenv("VV7_VIEWER_SCREENSHOT");
    const std::string file = screenshot != nullptr ? screenshot : "viewer-page.png";
    ask("screenshot " + std::filesystem::absolute(file).string());
    EXPECT_GT(std::filesystem::file_size(file), 10000u);
}

TEST_F(ViewerPageTest, ShowsAReplayedArmAndItsEvents) {
    using namespace recording_test;
    const std::array<double, 6> last{0.7, -0.4, 1.3, 0.2, 1.1, -0.5};
    TempDir dir;
    const std::string file = dir.write(
        "cell.vv7rec", header() + record(0, kReceived, 7, jointAngles({0.1, -0.2, 1.2, 0.3, 1.5, 0.0})) +
                           record(100, kReceived, 2, event(1001, 9, "replayed collision")) +
                           record(200, kReceived, 7, jointAngles(last)));
    robot_sim::SimRecordingPlayer player(sim);
    ASSERT_TRUE(player.start(SimRecordingReader::read(file, false), 2.0));
    ASSERT_TRUE(player.waitUntilDone(5s));

    std::vector<double> shown;
    std::string events;
    for (const auto played = Clock::now(); Clock::now() - played < 3s; std::this_thread::sleep_for(50ms)) {
        shown = shownJoints();
        events = ask("events");
        if (shown.size() == 6 && std::fabs(shown[0] - last[0]) <= kShownPrecision &&
            events.find("replayed collision") != std::string::npos) {
            break;
        }
    }
    ASSERT_EQ(shown.size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(shown[i], last[static_cast<size_t>(i)], kShownPrecision) << "joint " << i + 1;
    EXPECT_NE(events.find("{\"type\":1001,\"code\":9,\"text\":\"replayed collision\"}"), std::string::npos)
        << events;
}

}  // namespace
