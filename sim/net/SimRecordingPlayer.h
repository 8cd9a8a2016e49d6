#pragma once

// Plays the controller's side of a session recording into the simulator, so
// that a run recorded at the cell can be watched again in the browser view:
// at `speed` times the recorded pace (on a deadline clock from the first
// record), each joint-status or joint-angle push sets the simulated arm's
// joints (an end-speed push its end speed), each robot event is sent like a
// live one (every client gets it, the view lists it), and every recorded push
// goes to all connected clients as recorded (the simulator's own periodic
// pushes pause meanwhile). Requests, replies and notes are not played. A motion of the simulator itself (a
// client's move) runs beside the replay and fights it: do not move the arm while a recording plays.
//
//     robot_sim::SimRecordingPlayer player(sim);    // destroyed before the simulator
//     player.start(robot_sim::SimRecordingReader::read(path, false), 2.0);
//
// Control lines: `replay SPEED PATH`, `replay-all SPEED PATH` (the rotated
// set), `replay-status`, `replay-stop`.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "net/RobotSimulator.h"
#include "net/SimRecordingReader.h"

namespace robot_sim {

struct SimReplayStatus {
    enum State { Idle, Playing, Finished, Stopped };
    State state = Idle;
    size_t played = 0;      // frames played so far
    size_t frames = 0;      // frames to play
    double position = 0.0;  // s of the recording reached
    double duration = 0.0;  // s from its first record to its last
    std::string file;

    // "idle", or "playing|finished|stopped played=N frames=M position=S duration=S file=PATH".
    std::string describe() const;
};

class SimRecordingPlayer {
public:
    explicit SimRecordingPlayer(RobotSimulator& sim);
    ~SimRecordingPlayer();
    SimRecordingPlayer(const SimRecordingPlayer&) = delete;
    SimRecordingPlayer& operator=(const SimRecordingPlayer&) = delete;

    // Plays `recording` (replacing one that plays) at `speed` > 0 times real
    // time; false, with nothing started, for a recording with an error or a bad speed.
    bool start(SimRecording recording, double speed);
    // Ends the playing recording where it is; nothing when none plays.
    void stop();
    SimReplayStatus status() const;
    // Waits (real time) until the recording has played or was stopped; false on time-out.
    bool waitUntilDone(std::chrono::milliseconds timeout) const;

private:
    // Ends the thread of the replay that plays; the caller holds m_controlMutex.
    void stopThread();
    void run(SimRecording recording, double speed);
    // Plays the frames on their schedule; false when a stop ended it early.
    bool playAll(const SimRecording& recording, double speed);
    void play(const SimRecordedFrame& frame);
    std::optional<std::string> controlLine(const std::string& verb, std::istream& args);

    RobotSimulator& m_sim;
    std::mutex m_controlMutex;  // one start or stop at a time (tests and the control port may race)
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;  // stop asked, progress, done
    bool m_stopAsked = false;
    SimReplayStatus m_status;
    std::thread m_thread;
};

}  // namespace robot_sim
