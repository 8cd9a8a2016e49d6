// The viewer's HTTP side: what it serves, the snapshot, and the stream's
// rhythm (updates while the arm moves, none while it stands still).

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "viewer/SimViewer.h"
#include "core/RobotControlServices.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"
#include "sim/SimViewerTestSupport.h"
#include "support/PollUntil.h"

using namespace verivovarov7::detail;

namespace {

using namespace std::chrono_literals;
using robot_sim::RobotSimulator;
using robot_sim::SimArmMotion;
using robot_sim::SimViewer;
using robot_sim::SimViewerOptions;
using viewer_test::numbersAfter;
using viewer_test::StreamReader;

// Sets keepAlive to one second and leaves the other options, maxStreams included, at their
// defaults.
SimViewerOptions quickOptions() {
    SimViewerOptions options;
    options.keepAlive = std::chrono::seconds(1);
    return options;
}

TEST(SimViewerTest, ServesThePageAndItsLibrariesAndNothingElse) {
    RobotSimulator sim;
    // No arm motion is attached; files and snapshots need only the simulator.
    SimViewer viewer(sim, nullptr, quickOptions());
    ASSERT_TRUE(viewer.start()) << viewer.error();
    httplib::Client client("127.0.0.1", viewer.port());
    struct Case {
        const char* path;
        int status;
        const char* contentType;
    };
    // Paths outside the served routes get 404: package files, the lib roots themselves, and
    // traversal through ".." whether written plainly or percent-encoded.
    const Case cases[] = {
        {"/", 200, "text/html"},
        {"/viewer.js", 200, "application/javascript"},
        {"/lib/three/build/three.module.js", 200, "application/javascript"},
        {"/lib/three/build/three.core.js", 200, "application/javascript"},
        {"/lib/three/addons/controls/OrbitControls.js", 200, "application/javascript"},
        {"/lib/uplot/uPlot.esm.js", 200, "application/javascript"},
        {"/snapshot.json", 200, "application/json"},
        {"/package.json", 404, nullptr},
        {"/node_modules/three/package.json", 404, nullptr},
        {"/lib/three/package.json", 404, nullptr},
        {"/lib/three/build/../../puppeteer-core/package.json", 404, nullptr},
        {"/lib/uplot/..%2f..%2fpackage.json", 404, nullptr},
    };
    for (const Case& c : cases) {
        // Asked as a browser asks; scripts must come as they are (compressing
        // three's megabyte on the fly held a page up for many seconds).
        auto response = client.Get(c.path, {{"Accept-Encoding", "gzip, deflate, br"}});
        ASSERT_TRUE(response) << c.path;
        EXPECT_EQ(response->status, c.status) << c.path;
        if (c.contentType != nullptr) {
            // A prefix check, so a charset after the media type is allowed.
            EXPECT_EQ(response->get_header_value("Content-Type").rfind(c.contentType, 0), 0u) << c.path;
            if (std::string(c.contentType) != "text/html") {
                // Non-HTML responses must come uncompressed even though the request offers gzip,
                // deflate and br. The page itself is not checked.
                EXPECT_EQ(response->get_header_value("Content-Encoding"), "") << c.path;
            }
        }
    }
    // The page resolves its libraries through an import map onto the routes above.
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find("/lib/three/build/three.module.js"), std::string::npos);
    EXPECT_NE(page->body.find("/lib/uplot/uPlot.esm.js"), std::string::npos);
    // Read-only: nothing but GET is answered.
    for (const char* path : {"/", "/events", "/snapshot.json"}) {
        // POST goes to the page, the stream and the snapshot; any status other than 200 passes.
        auto response = client.Post(path, "x", "text/plain");
        ASSERT_TRUE(response) << path;
        EXPECT_NE(response->status, 200) << path;
    }
}

TEST(SimViewerTest, SnapshotShowsJointsPoseStateOutputsAndTheLastTwentyEvents) {
    RobotSimulator sim;
    const double q[6] = {0.3, -0.4, 1.2, 0.3, 1.4, 0.2};
    // Sets joints and I/O directly through updateState, with no client involved.
    sim.updateState([&](robot_sim::SimRobotState& s) {
        std::copy(q, q + 6, s.jointAngles);
        s.arm.powerOn = true;
        s.arm.boardDO[5] = 1;
        s.arm.boardDO[47] = 1;
        s.arm.toolDirection[2] = 1;
        s.arm.toolLevel[2] = 1;
        s.arm.toolLevel[3] = 1;  // an input line: its level is no output
    });
    // Twenty-five events numbered 1 to 25. The last one's text holds a quote, a newline and a
    // backslash to test escaping.
    for (int i = 1; i <= 25; ++i) sim.sendEvent({1000 + i, i, i == 25 ? "say \"hi\"\n\\" : "e"});

    const std::string json = robot_sim::simViewerSnapshot(sim, nullptr);
    const std::vector<double> joints = numbersAfter(json, "\"joints\":");
    ASSERT_EQ(joints.size(), 6u) << json;
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(joints[i], q[i], 1e-9);
    movri_robot_namespace::wayPoint_S flange{};
    // The expected flange position is the library's own forward kinematics of the same angles.
    ASSERT_EQ(RobotUtilService::robotFk(q, 6, flange), 0);
    const std::vector<double> position = numbersAfter(json, "\"flange\":{\"position\":");
    ASSERT_EQ(position.size(), 3u) << json;
    EXPECT_NEAR(position[0], flange.cartPos.x, 1e-8);
    EXPECT_NEAR(position[1], flange.cartPos.y, 1e-8);
    EXPECT_NEAR(position[2], flange.cartPos.z, 1e-8);

    EXPECT_NE(json.find("\"links\":{\"A3\":0.408,\"A4\":0.376,\"D1\":0.0985,\"D2\":0.1215,\"D5\":0.1025,\"D6\":0.094}"),
              std::string::npos) << json;
    // Powered but not started, not moving and not paused, so the state shows stopped.
    EXPECT_NE(json.find("\"state\":{\"powered\":true,\"started\":false,\"moving\":false,\"paused\":false,"
                        "\"stopped\":true}"),
              std::string::npos) << json;
    const std::vector<double> outputs = numbersAfter(json, "\"boardDO\":");
    ASSERT_EQ(outputs.size(), 48u);
    // All 48 outputs are listed, and only 5 and 47 are set, which covers the last index.
    for (int i = 0; i < 48; ++i) EXPECT_EQ(outputs[i], i == 5 || i == 47 ? 1.0 : 0.0) << i;
    EXPECT_NE(json.find("\"toolIO\":[{\"output\":false,\"level\":0},{\"output\":false,\"level\":0},"
                        "{\"output\":true,\"level\":1},{\"output\":false,\"level\":1}]"),
              std::string::npos) << json;

    // The last twenty, oldest first; text escaped for JSON.
    EXPECT_EQ(json.find("\"number\":5,"), std::string::npos);
    const size_t first = json.find("{\"number\":6,\"type\":1006,\"code\":6,\"text\":\"e\"");
    const size_t last = json.find("{\"number\":25,\"type\":1025,\"code\":25,\"text\":\"say \\\"hi\\\"\\u000a\\\\\"");
    ASSERT_NE(first, std::string::npos) << json;
    ASSERT_NE(last, std::string::npos) << json;
    // Oldest first, so event 6 must come before event 25.
    EXPECT_LT(first, last);
}

// A logged-in library client moving the in-process arm.
class ViewerStreamTest : public ::testing::Test {
protected:
    // The simulator starts before the viewer and the login; the library client connects to its
    // port.
    void SetUp() override {
        ASSERT_TRUE(sim.start());
        sim.updateState([](robot_sim::SimRobotState& s) { s.arm.startUp(); });  // a started arm moves
        ASSERT_TRUE(viewer.start()) << viewer.error();
        ASSERT_EQ(viewer_test::loginWithJointLimits(core, sim.port(), 0.8, 4.0), 0);
    }
    void TearDown() override {
        // Logs out, waits for the arm to stop, and resets the shared move profile, so the next
        // test starts from the defaults.
        core.logoutService();
        motion.waitUntilIdle(5s);
        RobotMoveService::initMoveProfile();
    }

    // Declaration order is construction order: motion and viewer use sim, viewer also uses motion,
    // and mover uses core.
    robot_sim::RobotSimulator sim;
    robot_sim::SimArmMotion motion{sim};
    robot_sim::SimViewer viewer{sim, &motion, quickOptions()};
    RobotControlServices core;
    RobotMoveService mover{&core};
};

TEST_F(ViewerStreamTest, UpdatesFlowWhileTheArmMovesAndStopWhileItStandsStill) {
    StreamReader page(viewer.port());
    // The first snapshot arrives on connect, before anything changes.
    ASSERT_TRUE(page.waitForCount(1, 3s)) << "the current snapshot comes at once";
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(page.count(), 1u) << "a standing arm sends nothing";

    const double target[6] = {0.6, -0.3, 0.5, 0.2, 0.4, -0.5};  // 0.6 rad at 0.8 rad/s: about 0.95 s
    movri_robot_namespace::wayPoint_S waypoint{};
    ASSERT_EQ(RobotUtilService::robotFk(target, 6, waypoint), 0);
    // Timing starts just before the move call and ends when the arm is idle, so the rate below is
    // taken over the move.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(mover.robotJointMove(waypoint, false), 0);
    ASSERT_TRUE(motion.waitUntilIdle(10s));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::this_thread::sleep_for(200ms);  // the closing snapshot
    const size_t afterMove = page.count();
    // The connect-time snapshot is left out. For example, 20 more updates over 0.95 s is about 21
    // a second, inside the 10 to 36 band.
    const double rate = static_cast<double>(afterMove - 1) / seconds;
    EXPECT_GE(rate, 10.0) << afterMove << " snapshots in " << seconds << " s";
    EXPECT_LE(rate, 36.0) << afterMove << " snapshots in " << seconds << " s";

    const std::vector<std::string> messages = page.messages();
    bool sawJointMove = false;
    for (const std::string& m : messages) {
        // At least one mid-move snapshot must name the joint move with its target while moving is
        // true.
        if (m.find("\"move\":{\"kind\":\"joint\",\"target\":[0.6,-0.3,0.5,0.2,0.4,-0.5]}") != std::string::npos &&
            m.find("\"moving\":true") != std::string::npos) {
            sawJointMove = true;
        }
    }
    EXPECT_TRUE(sawJointMove) << "no snapshot showed the running joint move and its target";
    const std::string& last = messages.back();
    const std::vector<double> joints = numbersAfter(last, "\"joints\":");
    ASSERT_EQ(joints.size(), 6u);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(joints[i], target[i], 1e-6) << i;
    // After arrival the move kind is empty and the target is null.
    EXPECT_NE(last.find("\"move\":{\"kind\":\"\",\"target\":null}"), std::string::npos) << last;
    EXPECT_NE(last.find("\"type\":22,"), std::string::npos) << "arrival event listed: " << last;
    // Numbered in order, with the simulator's time.
    EXPECT_NE(last.find("{\"seq\":" + std::to_string(viewer.updatesPublished()) + ",\"t\":"), std::string::npos);

    // Another quiet spell proves updates stop once the arm stands still.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(page.count(), afterMove) << "nothing more once the arm stands still";
    sim.sendEvent({1001, 3, "collision"});
    // One event alone is enough to cause a new update.
    ASSERT_TRUE(page.waitForCount(afterMove + 1, 2s)) << "an event is news even when the arm stands still";
    EXPECT_NE(page.messages().back().find("\"type\":1001,\"code\":3,\"text\":\"collision\""), std::string::npos);
}

TEST_F(ViewerStreamTest, StopEndsListeningPagesAndExtraPagesAreTurnedAway) {
    std::vector<std::unique_ptr<StreamReader>> pages;
    // Opens exactly maxStreams pages, each waiting for its first snapshot, so all are counted as
    // listening.
    for (int i = 0; i < quickOptions().maxStreams; ++i) {
        pages.push_back(std::make_unique<StreamReader>(viewer.port()));
        ASSERT_TRUE(pages.back()->waitForCount(1, 3s)) << i;
    }
    EXPECT_EQ(viewer.listeningPages(), quickOptions().maxStreams);
    httplib::Client extra("127.0.0.1", viewer.port());
    // One stream too many gets 503, while plain files are still served.
    auto refused = extra.Get("/events");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    EXPECT_EQ(extra.Get("/")->status, 200) << "files are still served";

    const auto before = std::chrono::steady_clock::now();
    // Stop must return within 3 s although pages are still listening, and each page must then see
    // its stream end within 1 s.
    viewer.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 3s);
    for (const auto& page : pages) {
        test_support::pollUntil([&] { return page->ended(); }, 1s, 10ms);
        EXPECT_TRUE(page->ended());
    }
}

TEST(SimViewerTest, StartFailsClearlyWithoutPageFilesOrWithThePortTaken) {
    RobotSimulator sim;
    SimViewerOptions noFiles = quickOptions();
    // A web root that does not exist makes start fail, and the error tells how to install the page
    // files.
    noFiles.webRoot = "/nonexistent/web";
    SimViewer missing(sim, nullptr, noFiles);
    EXPECT_FALSE(missing.start());
    EXPECT_NE(missing.error().find("npm ci"), std::string::npos) << missing.error();

    SimViewer first(sim, nullptr, quickOptions());
    ASSERT_TRUE(first.start()) << first.error();
    SimViewerOptions samePort = quickOptions();
    // A second viewer on a port that is taken fails, and its error names the port.
    samePort.port = first.port();
    SimViewer second(sim, nullptr, samePort);
    EXPECT_FALSE(second.start());
    EXPECT_NE(second.error().find(std::to_string(first.port())), std::string::npos) << second.error();
}

// The program: off unless asked, loopback only, its address after the listening line.
bool listensOnLoopbackOnly(int port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    bool found = false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state != "0A" || local.size() < 6) continue;  // 0A: listening
        // The last four hex digits are the port: "0100007F:1F90" gives 0x1F90, which is 8080.
        if (std::stoi(local.substr(local.size() - 4), nullptr, 16) != port) continue;
        found = true;
        if (local.substr(0, 8) != "0100007F") return false;
    }
    return found;
}

TEST(SimViewerProgramTest, HttpPortServesTheViewerOnLoopbackAndPrintsItsAddress) {
    {
        // With only --port the program prints just its listening line; nothing more arrives within
        // 300 ms.
        viewer_test::ChildProcess plain({ROBOT_SIM_EXECUTABLE, "--port", "0"});
        auto first = plain.line(5s);
        ASSERT_TRUE(first);
        EXPECT_EQ(first->rfind("listening 127.0.0.1:", 0), 0u);
        EXPECT_FALSE(plain.line(300ms)) << "no viewer unless asked";
    }
    // Port 0 for all three lets the system choose, and the chosen ports are printed in this order.
    viewer_test::ChildProcess program({ROBOT_SIM_EXECUTABLE, "--port", "0", "--control-port", "0", "--http-port", "0"});
    std::vector<std::string> lines;
    for (int i = 0; i < 3; ++i) {
        auto line = program.line(5s);
        ASSERT_TRUE(line) << "line " << i;
        lines.push_back(*line);
    }
    EXPECT_EQ(lines[0].rfind("listening 127.0.0.1:", 0), 0u);
    EXPECT_EQ(lines[1].rfind("control 127.0.0.1:", 0), 0u);
    const std::string prefix = "viewer http://127.0.0.1:";
    ASSERT_EQ(lines[2].rfind(prefix, 0), 0u) << lines[2];
    ASSERT_EQ(lines[2].back(), '/');
    // stoi stops at the trailing '/', leaving only the port number.
    const int port = std::stoi(lines[2].substr(prefix.size()));
    EXPECT_TRUE(listensOnLoopbackOnly(port));
    httplib::Client client("127.0.0.1", port);
    auto snapshot = client.Get("/snapshot.json");
    ASSERT_TRUE(snapshot);
    // The printed address serves a snapshot with six joints.
    EXPECT_EQ(numbersAfter(snapshot->body, "\"joints\":").size(), 6u);
}

}  // namespace
