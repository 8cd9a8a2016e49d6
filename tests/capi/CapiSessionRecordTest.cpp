// rs_session_record_*: result codes for what cannot be recorded, and a
// recording of a context's calls that reads back with the counters it reported.

#include <sys/stat.h>

#include <string>

#include "capi/CapiTestSupport.h"
#include "transport/SessionRecordTestSupport.h"

namespace {

using namespace capi_test;
using namespace session_record_test;

using CapiSessionRecordTest = CapiSimTest;

TEST_F(CapiSessionRecordTest, RecordsTheContextsCallsAndRefusesWhatItCannotRecord) {
    TempDir dir;
    const std::string path = dir.file("capi.vv7rec");
    // A file inside a subdirectory that was never created, so opening it fails with RS_ERR_FILE.
    const std::string missing = dir.file("missing/capi.vv7rec");
    // Argument errors (empty path, a size below 4096, a negative file count) give
    // RS_ERR_INVALID_PARAM. A size and count of 0 pass the argument check, so the two unopenable
    // paths reach RS_ERR_FILE.
    const struct {
        const char* name;
        const char* path;
        uint64_t maxFileBytes;
        int maxFiles;
        int expected;
    } cases[] = {
        {"empty path", "", 0, 0, RS_ERR_INVALID_PARAM},
        {"files below 4096 bytes", path.c_str(), 100, 0, RS_ERR_INVALID_PARAM},
        {"negative file count", path.c_str(), 0, -2, RS_ERR_INVALID_PARAM},
        {"a directory that does not exist", missing.c_str(), 0, 0, RS_ERR_FILE},
        {"the directory itself", dir.path().c_str(), 0, 0, RS_ERR_FILE},
    };
    // Each row must be refused, and SCOPED_TRACE names the row that fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rs_session_record_start(rshd, c.path, c.maxFileBytes, c.maxFiles), c.expected);
    }
    // After only refused starts, nothing is recording and no frames were taken.
    RS_SESSION_RECORD_STATS stats{};
    ASSERT_EQ(rs_session_record_get_stats(rshd, &stats), 0);
    EXPECT_EQ(stats.recording, 0);
    EXPECT_EQ(stats.frames, 0u);

    // The smallest file size the start accepts, with two files, so 200 state reads must rotate.
    ASSERT_EQ(rs_session_record_start(rshd, path.c_str(), 4096, 2), 0);
    // A second start while recording is refused with 10001.
    EXPECT_EQ(rs_session_record_start(rshd, path.c_str(), 4096, 2), 10001);
    movri_robot_namespace::RobotState state{};
    // Each state read is a call whose request and reply the recording captures.
    for (int i = 0; i < 200; ++i) ASSERT_EQ(rs_get_robot_state(rshd, &state), 0);
    ASSERT_EQ(rs_session_record_get_stats(rshd, &stats), 0);
    EXPECT_EQ(stats.recording, 1);
    ASSERT_EQ(rs_session_record_stop(rshd), 0);
    // A second stop is accepted and also returns 0.
    ASSERT_EQ(rs_session_record_stop(rshd), 0);
    ASSERT_EQ(rs_session_record_get_stats(rshd, &stats), 0);
    EXPECT_EQ(stats.recording, 0);
    EXPECT_EQ(stats.dropped, 0u);
    EXPECT_EQ(stats.write_failures, 0u);
    EXPECT_GT(stats.files_rotated, 0u);  // 400 frames and more do not fit 4096 bytes

    // Reads the two-file set back. After rotation only the newest frames remain, so the checks
    // look at the end of the set.
    const SessionRecording recording = SessionRecordReader::readSet(path, 2);
    ASSERT_EQ(recording.status, SessionRecording::Status::Ok);
    EXPECT_EQ(recording.files, 2);
    // The newest calls' requests and replies are in the set's newest frames.
    const std::vector<Frame> sent = framesOf(recording, 0);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().code, CommunicationMateType::CommunicationType_GetRobotCurrentState);
    // Stopping writes a closing note as the last one.
    EXPECT_EQ(notesOf(recording).back(), "recording stopped");
    struct stat st {};
    EXPECT_NE(::stat("unknown-handle.vv7rec", &st), 0);  // the unknown-handle table's call created nothing
}

}  // namespace
