// Cost of the simulator's browser view with a page open while the arm keeps
// moving: CPU time of the viewer's threads (sampler and HTTP) as a share of
// one core, next to the whole process, and the page's frame rates in
// headless Chromium, all measured in the same window.
// Targets: viewer at most 5% of one core; the page keeps 30 frames per second.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "viewer/SimViewer.h"
#include "core/RobotControlServices.h"
#include "kinematics/RobotUtilService.h"
#include "motion/RobotMoveService.h"
#include "sim/SimViewerTestSupport.h"

using namespace verivovarov7::detail;

namespace {

using namespace std::chrono_literals;

// CPU seconds of this process's threads, all of them or those whose name starts with `prefix`.
double threadCpuSeconds(const std::string& prefix) {
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    double total = 0.0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) return 0.0;
    while (dirent* entry = ::readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string dir = std::string("/proc/self/task/") + entry->d_name;
        std::string name;
        std::getline(std::ifstream(dir + "/comm"), name);
        if (name.rfind(prefix, 0) != 0) continue;
        std::string stat;
        std::getline(std::ifstream(dir + "/stat"), stat);
        // Fields after the parenthesised name: state is field 3, utime 14, stime 15.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        double utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> field; ++i) {
            if (i == 14) utime = std::stod(field);
            if (i == 15) stime = std::stod(field);
        }
        total += (utime + stime) / ticks;
    }
    ::closedir(tasks);
    return total;
}

// The simulator with its view, a client moving the arm back and forth, and the page open.
struct Scene {
    robot_sim::RobotSimulator sim;
    robot_sim::SimArmMotion motion{sim};
    robot_sim::SimViewer viewer{sim, &motion};
    RobotControlServices core;
    RobotMoveService mover{&core};
    std::atomic<bool> stop{false};
    std::thread moving;
    std::string userDataDir;
    std::unique_ptr<viewer_test::ChildProcess> page;
    std::string failure;

    Scene() {
        const std::string chromium = std::getenv("VV7_CHROMIUM") ? std::getenv("VV7_CHROMIUM") : "/usr/bin/chromium";
        if (::access(chromium.c_str(), X_OK) != 0) {
            failure = "no Chromium at " + chromium;
            return;
        }
        sim.updateState([](robot_sim::SimRobotState& s) { s.arm.startUp(); });  // a started arm moves
        if (!sim.start() || !viewer.start()) {
            failure = "simulator or viewer did not start: " + viewer.error();
            return;
        }
        movri_robot_namespace::RobotType type{};
        movri_robot_namespace::RobotDhPara dh{};
        if (core.loginService("127.0.0.1", sim.port(), "bench", "bench", type, dh) != 0) {
            failure = "login failed";
            return;
        }
        moving = std::thread([this] {
            const double poses[2][6] = {{0.9, -0.5, 1.1, 0.4, 1.2, -0.6}, {-0.6, 0.3, 0.6, -0.3, 0.8, 0.5}};
            for (int i = 0; !stop; i ^= 1) {
                movri_robot_namespace::wayPoint_S target{};
                RobotUtilService::robotFk(poses[i], 6, target);
                if (mover.robotJointMove(target, true) != 0) break;
            }
        });
        char dir[] = "/tmp/vv7-chromium-XXXXXX";
        userDataDir = ::mkdtemp(dir) ? dir : "/tmp";
        page = std::make_unique<viewer_test::ChildProcess>(
            std::vector<std::string>{"node", std::string(VV7_SOURCE_DIR) + "/tests/viewer/page-driver.mjs",
                                     "http://127.0.0.1:" + std::to_string(viewer.port()) + "/", ROBOT_SIM_WEB_ROOT,
                                     chromium, userDataDir},
            true);
        const auto ready = page->line(60s);
        if (!ready || *ready != "{\"ready\":true}") failure = "the page did not open";
    }
    ~Scene() {
        if (page) {
            page->send("quit");
            page->line(10s);
            page.reset();
        }
        stop = true;
        if (moving.joinable()) {
            motion.waitUntilIdle(10s);
            moving.join();
        }
        core.logoutService();
        if (userDataDir.rfind("/tmp/vv7-chromium-", 0) == 0) std::filesystem::remove_all(userDataDir);
    }
};

void BM_ViewerWithPageWhileArmMoves(benchmark::State& state) {
    static Scene scene;
    if (!scene.failure.empty()) {
        state.SkipWithError(scene.failure.c_str());
        return;
    }
    for (auto _ : state) {
        const double viewerBefore = threadCpuSeconds("sim-viewer");
        const double processBefore = threadCpuSeconds("");
        const auto started = std::chrono::steady_clock::now();
        scene.page->send("frames 5000");
        const std::string frames = scene.page->line(30s).value_or("");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        state.counters["viewer_core_percent"] = 100.0 * (threadCpuSeconds("sim-viewer") - viewerBefore) / seconds;
        state.counters["process_core_percent"] = 100.0 * (threadCpuSeconds("") - processBefore) / seconds;
        state.counters["page_browser_fps"] = viewer_test::numberAfter(frames, "\"browserFps\":");
        state.counters["page_drawn_fps"] = viewer_test::numberAfter(frames, "\"drawnFps\":");
        state.counters["page_updates_per_s"] = viewer_test::numberAfter(frames, "\"updatesPerSecond\":");
    }
}
BENCHMARK(BM_ViewerWithPageWhileArmMoves)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
