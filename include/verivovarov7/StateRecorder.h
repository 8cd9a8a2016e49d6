#pragma once

// Records what the controller pushes about one robot into a CSV file: one row
// per joint-angle push, with the flange pose computed from it and the newest
// end speed and joint currents pushed before it. The push callbacks only hand
// rows to a bounded queue; a writer thread of the recorder writes and flushes
// them, so a slow disk never holds up the robot's receive thread (a full queue
// drops rows and counts them). Every row is written whole: a file cut short
// (a crash, an exception while recording) is readable up to its last row.
//
//     StateRecorder recorder(robot);
//     recorder.start("run.csv");
//     ...
//     recorder.stop();
//
// While it records, the recorder holds the facade's joint-angle, end-speed and
// joint-status callback slots (and so their pushes): a callback registered
// there meanwhile takes the slot away from it. stop() clears the slots.
// Columns: time (s since start), j1..j6 (rad), x, y, z (m), qw, qx, qy, qz,
// end_speed (m/s), current1..current6 (the drives' raw current values).
// Numbers have at most nine decimals, trailing zeros dropped (ns, nrad, nm).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RobotSdkRecords.h"
#include "RobotStatusRecords.h"

class ServiceInterface;

struct StateRecorderOptions {
    size_t queueCapacity = 4096;                // rows waiting for the writer
    std::chrono::milliseconds flushEvery{200};  // longest time a row waits before it reaches the file
};

class StateRecorder {
public:
    // `robot` must outlive the recorder.
    explicit StateRecorder(ServiceInterface& robot, StateRecorderOptions options = StateRecorderOptions());
    // stop().
    ~StateRecorder();
    StateRecorder(const StateRecorder&) = delete;
    StateRecorder& operator=(const StateRecorder&) = delete;

    // Creates (or truncates) `path`, writes the header and starts recording.
    // 10001 when it records already, 10002 when the file cannot be created.
    int start(const std::string& path);
    // Stops recording, writes what is queued and closes the file. Always 0.
    int stop();

    bool recording() const;
    uint64_t rows() const;     // rows written to the file
    uint64_t dropped() const;  // rows lost to a full queue

private:
    struct Row {
        double time;
        movri_robot_namespace::wayPoint_S waypoint;
        double endSpeed;
        int32_t currents[6];
    };

    static void onWaypoint(const movri_robot_namespace::wayPoint_S* waypoint, void* self);
    static void onEndSpeed(double speed, void* self);
    static void onJointStatus(const movri_robot_namespace::JointStatus* status, int count, void* self);
    void writerLoop();
    static void appendRow(const Row& row, std::string& text);

    ServiceInterface& m_robot;
    StateRecorderOptions m_options;
    std::chrono::steady_clock::time_point m_start;

    mutable std::mutex m_mutex;  // queue, latest values, stop flag
    std::condition_variable m_cond;
    std::vector<Row> m_queue;  // swapped with the writer's batch
    double m_endSpeed = 0.0;
    int32_t m_currents[6] = {};
    bool m_stopping = false;
    bool m_recording = false;
    std::atomic<uint64_t> m_rows{0};
    std::atomic<uint64_t> m_dropped{0};
    std::FILE* m_file = nullptr;  // the writer thread's while recording
    std::thread m_writer;
};
