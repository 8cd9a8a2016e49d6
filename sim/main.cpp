// robot-sim: the simulated robot controller as a program of its own.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "net/RobotSimulator.h"
#include "arm/SimArmMotion.h"
#include "arm/SimArmStream.h"
#include "net/SimRecordingPlayer.h"
#include "viewer/SimViewer.h"


namespace {

const char kUsage[] =
    "usage: robot-sim [options]\n"
    "  --port N            TCP port on 127.0.0.1 (0 picks a free one; default 0)\n"
    "  --robot-type N      robot type reported at login, which selects the link lengths (default 0)\n"
    "  --push-rate HZ      joint status, joint angle and end speed pushes per second while\n"
    "                      switched on (default 10; 0 stops them)\n"
    "  --control-port N    also listen for line-based control commands on 127.0.0.1:N\n"
    "                      (0 picks a free one; send 'help' for the list)\n"
    "  --time-scale X      simulated seconds per real second of the arm's motions (default 1)\n"
    "  --script LINE       apply one control command before accepting clients (repeatable),\n"
    "                      e.g. --script 'delay 115 2000' or --script 'withhold 80'\n"
    "  --http-port N       serve a live view of the arm in the browser on 127.0.0.1:N\n"
    "                      (0 picks a free one; off unless given)\n"
    "  --web-root DIR      folder of the viewer's page and libraries\n"
    "                      (default: " ROBOT_SIM_WEB_ROOT ")\n"
    "  --replay FILE       play the controller's side of a session recording: the arm\n"
    "                      follows its joint pushes, its events and pushes go to clients\n"
    "  --replay-all FILE   the same for a rotated set (FILE.N .. FILE.1, FILE)\n"
    "  --speed X           replay at X times the recorded pace (default 1)\n"
    "  --help              show this text\n"
    "Prints 'listening 127.0.0.1:<port>' (then 'control 127.0.0.1:<port>' and\n"
    "'viewer http://127.0.0.1:<port>/') once ready.\n"
    "Stops on SIGINT or SIGTERM.\n";

// Unlike parseDouble, this takes a C string and needs at least one character consumed; e.g. "10"
// succeeds, while "" and "10hz" fail.
bool parseNumber(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

// Parses the options and builds the simulator with its arm motion, stream and replay player. It
// then applies the --script lines, starts listening and blocks until SIGINT or SIGTERM. Afterwards
// it stops the parts and reports any scripts that never ran.
int main(int argc, char** argv) {
    robot_sim::SimOptions options;
    options.logToStderr = true;  // refused moves and collisions, with their reasons
    robot_sim::SimMotionOptions motionOptions;
    std::vector<std::string> scripts;
    robot_sim::SimViewerOptions viewerOptions;
    bool viewerWanted = false;
    std::string replayFile;
    bool replayWholeSet = false;
    double replaySpeed = 1.0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option except --help takes a value, so a final option without one is an error.
        if (i + 1 >= argc) {
            std::fprintf(stderr, "robot-sim: %s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        double number = 0;
        if (arg == "--script") {
            scripts.emplace_back(value);
            continue;
        }
        if (arg == "--replay" || arg == "--replay-all") {
            replayFile = value;
            replayWholeSet = arg == "--replay-all";
            continue;
        }
        if (arg == "--web-root") {
            viewerOptions.webRoot = value;
            continue;
        }
        // Every remaining option is numeric, and the value is checked before the name, so an
        // unknown option with a non-number value is reported as a bad value.
        if (!parseNumber(value, number)) {
            std::fprintf(stderr, "robot-sim: bad value for %s: %s\n", arg.c_str(), value);
            return 2;
        }
        if (arg == "--port") {
            // The cast truncates any fraction.
            options.port = static_cast<int>(number);
        } else if (arg == "--control-port") {
            options.controlPort = static_cast<int>(number);
        } else if (arg == "--robot-type") {
            options.robotType = static_cast<int32_t>(number);
        } else if (arg == "--push-rate") {
            options.pushRateHz = number;
        } else if (arg == "--http-port" && number >= 0 && number <= 65535) {
            viewerOptions.port = static_cast<int>(number);
            viewerWanted = true;
        } else if (arg == "--speed" && number > 0) {
            replaySpeed = number;
        } else if (arg == "--time-scale" && number > 0) {
            motionOptions.timeScale = number;
        } else {
            std::fprintf(stderr, "robot-sim: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }

    // Signals are taken by sigwait below, never by a thread of the simulator.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before any simulator thread exists, so threads created later inherit the mask and
    // the signals stay pending for sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    robot_sim::RobotSimulator sim(options);
    robot_sim::SimArmMotion motion(sim, motionOptions);
    robot_sim::SimStreamOptions streamOptions;
    // The stream takes the same time scale as the motion.
    streamOptions.timeScale = motionOptions.timeScale;
    robot_sim::SimArmStream stream(sim, motion, streamOptions);
    robot_sim::SimRecordingPlayer player(sim);
    robot_sim::SimRecording recording;
    if (!replayFile.empty()) {
        recording = robot_sim::SimRecordingReader::read(replayFile, replayWholeSet);
        if (!recording.error.empty()) {
            std::fprintf(stderr, "robot-sim: %s\n", recording.error.c_str());
            return 2;
        }
        // A cut tail only brings a warning; the readable records still play.
        if (recording.cutFiles > 0) {
            std::fprintf(stderr, "robot-sim: %s: the tail was cut, %llu bytes unread\n", replayFile.c_str(),
                         static_cast<unsigned long long>(recording.unreadBytes));
        }
    }
    // Scripts run before start(), so they are in place before any client connects; the first reply
    // that is not ok ends the program with exit code 2.
    for (const auto& line : scripts) {
        const std::string result = sim.executeControlLine(line);
        // rfind at position 0 tests for an "ok" prefix.
        if (result.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "robot-sim: --script '%s': %s\n", line.c_str(), result.c_str());
            return 2;
        }
    }
    if (!sim.start()) {
        std::fprintf(stderr, "robot-sim: cannot listen on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    // port() is printed rather than options.port so that --port 0 shows the port actually picked.
    std::printf("listening 127.0.0.1:%d\n", sim.port());
    if (sim.controlPort() >= 0) {
        std::printf("control 127.0.0.1:%d\n", sim.controlPort());
    }
    // The viewer is created only once the simulator listens; if it fails to start, the simulator
    // is stopped before exiting.
    std::unique_ptr<robot_sim::SimViewer> viewer;
    if (viewerWanted) {
        viewerOptions.stream = &stream;
        viewerOptions.replay = &player;
        viewer = std::make_unique<robot_sim::SimViewer>(sim, &motion, viewerOptions);
        if (!viewer->start()) {
            std::fprintf(stderr, "robot-sim: %s\n", viewer->error().c_str());
            sim.stop();
            return 1;
        }
        std::printf("viewer http://127.0.0.1:%d/\n", viewer->port());
    }
    if (!replayFile.empty()) {
        std::printf("replaying %s (%zu records)\n", replayFile.c_str(), recording.records.size());
        player.start(std::move(recording), replaySpeed);
    }
    // Flushed so that a parent reading stdout through a pipe sees the ready lines at once.
    std::fflush(stdout);

    int received = 0;
    // Waits for either blocked signal; which one arrived is not used.
    sigwait(&signals, &received);
    // Stopped in the reverse of their start order: viewer, player, then simulator.
    if (viewer) viewer->stop();
    player.stop();
    sim.stop();

    // Steps that still hold uses after stop are listed on stderr; the exit code stays 0.
    const auto pending = sim.pendingScripts();
    for (const auto& script : pending) {
        std::fprintf(stderr, "robot-sim: script never ran: %s\n", script.describe().c_str());
    }
    return 0;
}
