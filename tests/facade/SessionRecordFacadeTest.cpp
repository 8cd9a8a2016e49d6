// Session recording through the facade: its argument checks, the recording
// that VV7_SESSION_RECORD starts at every log-in, and requests that keep
// their time while the disk holds the recording up.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "facade/FacadeTestSupport.h"
#include "transport/SessionRecordTestSupport.h"
#include "verivovarov7/verivovarov7.h"

namespace {

using namespace facade_test;
using namespace session_record_test;

// Collects the plain file name (no directory part) of every entry directly inside `directory`, in
// directory-iterator order. Callers only count the names or match each one against a pattern, so
// the order does not matter. It throws std::filesystem::filesystem_error if the directory cannot
// be opened.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Sets an environment variable for the scope of a test.
class ScopedEnvironment {
public:
    // Passing 1 as the third argument overwrites any value already set. Only the pointer to the
    // name is kept, so the string must outlive this object; every caller here passes a literal.
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) { ::setenv(name, value.c_str(), 1); }
    // The variable is unset, not restored, so a value that existed before the scope is gone
    // afterwards.
    ~ScopedEnvironment() { ::unsetenv(m_name); }
    // Copying is deleted so that two objects can never both unset the same variable.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
};

using SessionRecordFacadeTest = SimulatedFacadeTest;

// Each bad case must return its code and leave no recording running. After that, a valid start
// succeeds, a second start is refused while the first runs, and the file made by 20 state requests
// is checked.
TEST_F(SessionRecordFacadeTest, StartChecksItsArgumentsAndThePath) {
    TempDir dir;
    const std::string path = dir.file("facade.vv7rec");
    struct Case {
        const char* name;
        const char* path;
        uint64_t maxFileBytes;
        int maxFiles;
        int expected;
    };
    // The subdirectory is never created. The arguments pass every check and only opening the file
    // fails, so the result is RS_ERR_FILE rather than RcBadParameter.
    const std::string missing = dir.file("missing/facade.vv7rec");
    // The valid start below passes 0 for both limits, so 0 is accepted. The edges tested are 4095
    // bytes (one below 4096), -1 files and 1001 files.
    const Case cases[] = {
        {"null path", nullptr, 0, 0, movri_robot_namespace::RcBadParameter},
        {"empty path", "", 0, 0, movri_robot_namespace::RcBadParameter},
        {"files below 4096 bytes", path.c_str(), 4095, 2, movri_robot_namespace::RcBadParameter},
        {"negative file count", path.c_str(), 0, -1, movri_robot_namespace::RcBadParameter},
        {"too many files", path.c_str(), 0, 1001, movri_robot_namespace::RcBadParameter},
        {"a directory that does not exist", missing.c_str(), 0, 0, RS_ERR_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(facade.robotServiceStartSessionRecording(c.path, c.maxFileBytes, c.maxFiles), c.expected);
        // Checking the stats after each refusal shows that a failed start leaves no half-open
        // recorder behind.
        EXPECT_FALSE(facade.robotServiceGetSessionRecordStats().recording);
    }
    ASSERT_EQ(facade.robotServiceStartSessionRecording(path.c_str(), 0, 0), 0);
    // Starting again while a recording runs returns RcFailed; the running recording is not
    // restarted.
    EXPECT_EQ(facade.robotServiceStartSessionRecording(path.c_str(), 0, 0), movri_robot_namespace::RcFailed);
    // Each reply is read by whichever thread gets there first (the caller itself
    // or a receive thread): every one is recorded.
    constexpr int kCalls = 20;
    // Each call sends one request and reads one reply. Stream 0 (sent) and stream 1 (received)
    // therefore each gain one GetRobotCurrentState frame per call, 20 in each.
    for (int i = 0; i < kCalls; ++i) {
        movri_robot_namespace::RobotState state{};
        ASSERT_EQ(facade.robotServiceGetRobotCurrentState(state), 0);
    }
    EXPECT_TRUE(facade.robotServiceGetSessionRecordStats().recording);
    EXPECT_EQ(facade.robotServiceStopSessionRecording(), 0);
    // The second stop also returns 0: stopping when nothing is recording is not an error.
    EXPECT_EQ(facade.robotServiceStopSessionRecording(), 0);
    // The stats are read after the stop, so the frame count is final and comparable with the file.
    const ServiceInterface::SessionRecordStats stats = facade.robotServiceGetSessionRecordStats();
    EXPECT_FALSE(stats.recording);
    const SessionRecording recording = SessionRecordReader::readFile(path);
    ASSERT_EQ(recording.status, SessionRecording::Status::Ok);
    // The frame counter covers both directions, so the frames of streams 0 and 1 together must add
    // up to it.
    EXPECT_EQ(stats.frames, framesOf(recording, 0).size() + framesOf(recording, 1).size());
    EXPECT_EQ(notesOf(recording).front(), "recording started");
    // The facade was connected before recording began, so the second note reports a connection
    // that is already up rather than a new one.
    EXPECT_EQ(notesOf(recording).at(1), "connection 127.0.0.1:" + std::to_string(sim.port()) + " is up");
    const auto countOf = [](const std::vector<Frame>& frames, int32_t code) {
        return std::count_if(frames.begin(), frames.end(), [code](const Frame& f) { return f.code == code; });
    };
    const int32_t kState = CommunicationMateType::CommunicationType_GetRobotCurrentState;
    // The streams may hold frames with other codes, so only frames with the state-request code are
    // counted.
    EXPECT_EQ(countOf(framesOf(recording, 0), kState), kCalls);
    EXPECT_EQ(countOf(framesOf(recording, 1), kState), kCalls);
}

// This test builds its own simulator and facade instead of using the fixture, so the variable is
// already set at the first log-in.
TEST(SessionRecordEnvironmentTest, EveryLogInRecordsIntoTheDirectoryUntilItsLogOut) {
    TempDir dir;
    robot_sim::RobotSimulator sim;
    ASSERT_TRUE(sim.start());
    ServiceInterface facade;
    {
        // The variable stays set for both sessions of the loop and is removed at the closing
        // brace, before the files are read.
        ScopedEnvironment environment("VV7_SESSION_RECORD", dir.path());
        for (int session = 1; session <= 2; ++session) {
            ASSERT_EQ(facade.robotServiceLogin("127.0.0.1", sim.port(), "tester", "secret"), 0);
            EXPECT_TRUE(facade.robotServiceGetSessionRecordStats().recording);
            movri_robot_namespace::RobotState state{};
            ASSERT_EQ(facade.robotServiceGetRobotCurrentState(state), 0);
            ASSERT_EQ(facade.robotServiceLogout(), 0);
            EXPECT_FALSE(facade.robotServiceGetSessionRecordStats().recording);
            // Each log-in adds exactly one file. Log-out closes the recording, and the next log-in
            // opens a new file rather than appending to the old one.
            EXPECT_EQ(filesIn(dir.path()).size(), static_cast<size_t>(session));
        }
    }
    // The expected name is the host, the port, eight digits, 'T', six digits, then a trailing
    // number, all before the .vv7rec suffix.
    const std::regex name("127\\.0\\.0\\.1-" + std::to_string(sim.port()) + "-[0-9]{8}T[0-9]{6}-[0-9]+\\.vv7rec");
    for (const std::string& file : filesIn(dir.path())) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(std::regex_match(file, name));
        const SessionRecording recording = SessionRecordReader::readFile(dir.file(file));
        ASSERT_EQ(recording.status, SessionRecording::Status::Ok);
        const std::vector<Frame> sent = framesOf(recording, 0);
        ASSERT_FALSE(sent.empty());
        // Recording starts before the log-in request is sent, so the log-in is the first frame in
        // each direction.
        EXPECT_EQ(sent.front().code, CommunicationMateType::CommunicationType_Login);
        EXPECT_EQ(framesOf(recording, 1).front().code, CommunicationMateType::CommunicationType_Login);
        // Here recording starts before the connection, so the note reads "connected" instead of
        // "is up", and log-out adds "disconnected" before "recording stopped".
        EXPECT_EQ(notesOf(recording), (std::vector<std::string>{"recording started",
                                                                "connected 127.0.0.1:" + std::to_string(sim.port()),
                                                                "disconnected", "recording stopped"}));
    }

    // Without the variable, or with a directory that cannot take files, a log-in records nothing and still works.
    for (const std::string& value : {std::string(), dir.file("missing")}) {
        SCOPED_TRACE("VV7_SESSION_RECORD=" + value);
        // The empty value and the missing directory are both tried; a recording that cannot start
        // must not make the log-in fail.
        ScopedEnvironment environment("VV7_SESSION_RECORD", value);
        ASSERT_EQ(facade.robotServiceLogin("127.0.0.1", sim.port(), "tester", "secret"), 0);
        EXPECT_FALSE(facade.robotServiceGetSessionRecordStats().recording);
        facade.robotServiceLogout();
    }
    // Only the two files from the recorded sessions exist, so neither of the last two log-ins
    // wrote anything.
    EXPECT_EQ(filesIn(dir.path()).size(), 2u);
}

// The disk holds the writer up while pushes stream in and requests run: every
// request is answered in its usual time, the frames that find no room are
// counted, and the file says how many.
using SessionRecordConcurrencyTest = SimulatedFacadeTest;

// The control-services hook installs a HeldSink, whose writes block while `control` holds them.
TEST_F(SessionRecordConcurrencyTest, HeldDiskNeverDelaysRequests) {
    TempDir dir;
    const std::string path = dir.file("held.vv7rec");
    HeldSink::Control control;
    SessionRecorderSettings settings;
    settings.path = path;
    // A 16 KiB queue fills quickly at 500 pushes a second, so frames are dropped while the write
    // is held.
    settings.queueBytes = 16 * 1024;
    // With a 5 ms flush interval the writer reaches the sink, and blocks there, soon after pushes
    // begin.
    settings.flushInterval = std::chrono::milliseconds(5);
    ASSERT_EQ(facade.controlServicesForTesting().startSessionRecording(settings, std::make_unique<HeldSink>(control)),
              SessionRecorder::StartResult::Started);
    // hold() comes before the pushes, so the very first write the writer makes is the one that
    // blocks.
    control.hold();
    sim.setPushRate(500);
    ASSERT_EQ(facade.robotServiceSetRealTimeJointStatusPush(true), 0);
    // The loop must only start once the writer thread is really blocked in the sink; otherwise the
    // requests are not timed against a stalled disk.
    ASSERT_TRUE(control.waitForHeldWrite(std::chrono::seconds(5)));

    int requests = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop runs at least 20 requests and keeps going until at least 10 frames are dropped,
    // with 20 s as the limit. Every request must still return 0.
    while ((requests < 20 || facade.robotServiceGetSessionRecordStats().dropped < 10) &&
           std::chrono::steady_clock::now() < deadline) {
        movri_robot_namespace::RobotState state{};
        ASSERT_EQ(facade.robotServiceGetRobotCurrentState(state), 0) << "request " << requests;
        ++requests;
    }
    {
        std::lock_guard<std::mutex> lock(control.mutex);
        // A count of exactly one held write shows the writer never came back from the sink during
        // the loop.
        EXPECT_EQ(control.heldWrites, 1);  // all of it while the one write was held
    }
    const uint64_t dropped = facade.robotServiceGetSessionRecordStats().dropped;
    EXPECT_GE(dropped, 10u);
    // The write is released before the stop so the writer can drain and the stop can finish.
    // Setting the push rate to 0 ends new frames.
    control.release();
    sim.setPushRate(0);
    facade.robotServiceStopSessionRecording();
    const ServiceInterface::SessionRecordStats stats = facade.robotServiceGetSessionRecordStats();
    // Frames can still be dropped between the snapshot and the stop, so the snapshot is only a
    // lower bound.
    EXPECT_GE(stats.dropped, dropped);

    const SessionRecording recording = SessionRecordReader::readFile(path);
    ASSERT_EQ(recording.status, SessionRecording::Status::Ok);
    // The recorder writes its drop count into the notes, and that count must equal the final
    // stats.
    EXPECT_EQ(droppedInNotes(recording), stats.dropped);
    // Every frame that was not dropped reached the file.
    EXPECT_EQ(framesOf(recording, 0).size() + framesOf(recording, 1).size(), stats.frames);
}

}  // namespace
