#pragma once

// A live, read-only view of the simulated arm in the browser: an HTTP server
// on 127.0.0.1 that serves the page (sim/web) and a server-sent-events stream
// of snapshots of the arm. While a page listens, the arm is sampled about 30
// times a second and a snapshot goes out only when it differs from the last
// one, so a standing arm costs no traffic.
//
//     robot_sim::SimViewer viewer(sim, &motion, {/*port*/ 0});
//     if (viewer.start()) std::printf("viewer http://127.0.0.1:%d/\n", viewer.port());
//
// Routes: `/` the page, `/lib/...` its libraries, `/snapshot.json` the arm
// now, `/events` the stream (each message `data: <snapshot>`). Nothing served
// changes the simulator. Destroy it before the motion and the simulator.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace robot_sim {

class RobotSimulator;
class SimArmMotion;
class SimArmStream;
class SimRecordingPlayer;

struct SimViewerOptions {
    int port = 0;             // 0 picks a free port
    std::string webRoot;      // folder with page/ and node_modules/; empty: the source tree's sim/web
    double updateHz = 30.0;   // samples per second while a page listens
    int maxStreams = 4;       // pages listening at once; more get 503
    std::chrono::seconds keepAlive{10};  // comment line on a quiet stream, to notice closed pages
    const SimArmStream* stream = nullptr;  // streamed motion (follow, CAN bus), shown as a move
    const SimRecordingPlayer* replay = nullptr;  // a recording played back, shown as a move "replay"
};

// The arm as the page shows it, as a JSON object (no sequence number or time).
// `motion` may be null (no move kind, never paused); with `stream`, streamed
// motion shows as a move of kind "follow" or "CAN bus"; with `replay`, a
// recording that plays as a move of kind "replay".
std::string simViewerSnapshot(const RobotSimulator& sim, const SimArmMotion* motion,
                              const SimArmStream* stream = nullptr,
                              const SimRecordingPlayer* replay = nullptr);

class SimViewer {
public:
    SimViewer(const RobotSimulator& sim, const SimArmMotion* motion, SimViewerOptions options = SimViewerOptions());
    ~SimViewer();
    SimViewer(const SimViewer&) = delete;
    SimViewer& operator=(const SimViewer&) = delete;

    // Binds 127.0.0.1 and starts serving. False (see error()) when the port
    // cannot be bound or the page's files are missing.
    bool start();
    // Ends every stream and joins every thread; safe to call twice.
    void stop();
    int port() const { return m_port; }
    const std::string& error() const { return m_error; }

    // Snapshots sent since start (each to every listening page).
    uint64_t updatesPublished() const;
    int listeningPages() const;

private:
    bool admitStream();
    void leaveStream();
    // Blocks until there is something for this stream to write; false ends it.
    bool writeNext(uint64_t& lastSent, const std::function<bool(const std::string&)>& write);
    void sampleLoop();

    const RobotSimulator& m_sim;
    const SimArmMotion* m_motion;
    SimViewerOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = -1;
    std::string m_error;
    std::chrono::steady_clock::time_point m_startedAt;

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;  // new snapshot, streams changed, stopping
    bool m_stopping = false;
    int m_streams = 0;
    uint64_t m_version = 0;  // numbers the snapshots; 0 before the first
    std::string m_content;   // the last snapshot, to compare the next with
    std::string m_message;   // the last snapshot as a stream message

    std::thread m_listenThread;
    std::thread m_sampleThread;
};

}  // namespace robot_sim
