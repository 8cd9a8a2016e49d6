// The simulator's replay: its reader on whole, cut, damaged and rotated session
// recordings, and its player driving the arm, the events and the pushes clients get.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/RobotSimulator.h"
#include "net/SimRecordingPlayer.h"
#include "net/SimRecordingReader.h"
#include "viewer/SimViewer.h"
#include "sim/SimRecordingTestSupport.h"
#include "sim/SimTestClient.h"
#include "support/PollUntil.h"

namespace {

using namespace std::chrono_literals;
using robot_sim::SimRecordedFrame;
using robot_sim::SimRecording;
using robot_sim::SimRecordingPlayer;
using robot_sim::SimRecordingReader;
using robot_sim::SimReplayStatus;

using namespace recording_test;

// Turns each frame's microsecond time back into milliseconds after kStartUs, so cases can list the
// times passed to record(): a record made at 30 ms has timeUs kStartUs + 30000 and maps to 30.
std::vector<uint64_t> timesOf(const SimRecording& recording) {
    std::vector<uint64_t> times;
    for (const auto& frame : recording.records) times.push_back((frame.timeUs - kStartUs) / 1000);
    return times;
}

// Overwrites the record's leading 4-byte little-endian size field and keeps the body and CRC. This
// makes a record whose declared size is wrong while its contents are intact.
std::string withSize(const std::string& item, uint32_t size) {
    return le(size, 4) + item.substr(4);
}

// ---- The reader ----

TEST(SimRecordingReaderTest, ComputesTheStandardCrc32) {
    // 0xCBF43926 is the published CRC-32 check value for "123456789". Empty input yields 0.
    EXPECT_EQ(SimRecordingReader::crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(SimRecordingReader::crc32("", 0), 0u);
}

TEST(SimRecordingReaderTest, ReadsUpToTheFirstBadRecordAndReportsTheCut) {
    // There is one record of each code used here; only records[0] is sent, the rest are received.
    const std::vector<std::string> records = {
        record(0, kSent, 22, "\x0a\x01", 0),
        record(10, kReceived, 7, jointAngles({0.1, 0.2, 0.3, 0.4, 0.5, 0.6})),
        record(20, kReceived, 2, event(1001, 7, "collision")), record(30, kReceived, 11, endSpeed(125))};
    std::string all;
    for (const auto& item : records) all += item;
    std::string damaged = records[2];
    damaged[damaged.size() - 5] ^= 0x40;  // last payload byte: the CRC no longer matches
    // Its payload is exactly kMaxPayloadBytes long, so the limit itself must still be accepted.
    const std::string largest =
        record(40, kReceived, 99, std::string(SimRecordingReader::kMaxPayloadBytes, 'x'));

    // unread is the byte count after the last good record; error is the expected message without
    // the "path: " prefix the reader adds.
    struct Case {
        const char* name;
        std::string content;
        std::vector<uint64_t> times;  // ms of the records read
        uint64_t unread;
        std::string error;
    };
    // Reading stops at the first bad record and counts it and everything after it as unread. With
    // the bad CRC, the intact records[3] is lost too. A 9-byte stub after four whole records
    // leaves 9 unread. Two of the four size bytes leave 2. In the largest-record case the times
    // {40, 0} are in file order and are not sorted. The short header is 12 of the header's 16
    // bytes.
    const Case cases[] = {
        {"clean", header() + all, {0, 10, 20, 30}, 0, ""},
        {"header only", header(), {}, 0, ""},
        {"truncated mid-record", header() + all + records[0].substr(0, 9), {0, 10, 20, 30}, 9, ""},
        {"truncated in the size field", header() + records[0] + records[1].substr(0, 2), {0}, 2, ""},
        {"bad CRC in the middle",
         header() + records[0] + records[1] + damaged + records[3],
         {0, 10},
         damaged.size() + records[3].size(),
         ""},
        {"size below a record's least",
         header() + records[0] + withSize(records[1], 17),
         {0},
         records[1].size(),
         ""},
        {"size beyond the largest",
         header() + records[0] + withSize(records[1], 0xFFFFFFF0u),
         {0},
         records[1].size(),
         ""},
        {"largest record whole", header() + largest + records[0], {40, 0}, 0, ""},
        {"wrong magic",
         std::string("VV7REC\0\2", 8) + header().substr(8) + all,
         {},
         0,
         "not a session recording"},
        {"wrong version", header(2) + all, {}, 0, "not a session recording"},
        {"short header", header().substr(0, 12), {}, 0, "not a session recording"},
    };
    // A single folder serves every case; each case rewrites the same file name.
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.write("case.vv7rec", c.content);
        // false reads just this file, not its rotated siblings (see the rotation test).
        const SimRecording recording = SimRecordingReader::read(file, false);
        EXPECT_EQ(timesOf(recording), c.times);
        EXPECT_EQ(recording.unreadBytes, c.unread);
        // Only one file is read here, so a cut file exists exactly when bytes are left unread.
        EXPECT_EQ(recording.cutFiles, c.unread > 0 ? 1 : 0);
        if (c.error.empty()) {
            EXPECT_EQ(recording.error, "");
        } else {
            EXPECT_EQ(recording.error, file + ": " + c.error);
        }
    }
    // The file is re-read to check direction, code and payload, which the case table does not
    // compare.
    const SimRecording clean = SimRecordingReader::read(dir.write("clean", header() + all), false);
    ASSERT_EQ(clean.records.size(), 4u);
    EXPECT_EQ(clean.records[2].direction, kReceived);
    EXPECT_EQ(clean.records[2].code, 2);
    EXPECT_EQ(clean.records[2].payload, event(1001, 7, "collision"));
    // A missing file gets its own error, different from the wrong-format one.
    EXPECT_EQ(SimRecordingReader::read(dir.path + "/missing", false).error,
              dir.path + "/missing: cannot be read");
}

// Rotated copies carry .2 (oldest) and .1 after the base name, which holds the newest records.
TEST(SimRecordingReaderTest, ReadsARotatedSetOldestFirst) {
    TempDir dir;
    const std::string path = dir.path + "/cell.vv7rec";
    dir.write("cell.vv7rec.2", header() + record(1, kSent, 22, ""));
    // Only 20 bytes of record 3 are kept, so .1 is cut: record 3 is dropped, 20 bytes count as
    // unread, and reading still goes on into the base file.
    dir.write("cell.vv7rec.1", header() + record(2, kSent, 22, "") + record(3, kSent, 22, "").substr(0, 20));
    dir.write("cell.vv7rec", header() + record(4, kSent, 22, ""));

    // true reads the whole set, and files lists it oldest first.
    const SimRecording whole = SimRecordingReader::read(path, true);
    EXPECT_EQ(whole.files, (std::vector<std::string>{path + ".2", path + ".1", path}));
    EXPECT_EQ(timesOf(whole), (std::vector<uint64_t>{1, 2, 4}));
    EXPECT_EQ(whole.cutFiles, 1);
    EXPECT_EQ(whole.unreadBytes, 20u);
    // With false only the base file is read, so only the record at 4 ms remains.
    EXPECT_EQ(timesOf(SimRecordingReader::read(path, false)), (std::vector<uint64_t>{4}));
}

// ---- The player ----

class SimRecordingPlayerTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp skips the test body when the simulator cannot start.
    void SetUp() override { ASSERT_TRUE(sim.start()); }
    void TearDown() override {
        // The player was built on sim and drives it, so it is stopped first.
        player.stop();
        sim.stop();
    }
    // Prepends a valid header, and fails the test if the reader still reports an error, so every
    // player test starts from a good recording.
    SimRecording recordingOf(const std::string& content) {
        SimRecording recording =
            SimRecordingReader::read(dir.write("play.vv7rec", header() + content), false);
        EXPECT_EQ(recording.error, "");
        return recording;
    }
    // Copies the simulator's current angles into an array, so a whole pose can be compared with
    // one EXPECT_EQ.
    std::array<double, 6> joints() const {
        const auto state = sim.state();
        std::array<double, 6> q;
        std::copy(state.jointAngles, state.jointAngles + 6, q.begin());
        return q;
    }

    TempDir dir;
    robot_sim::RobotSimulator sim;
    // Members are built in declaration order, so sim exists before the player that takes it by
    // reference.
    SimRecordingPlayer player{sim};
};

TEST_F(SimRecordingPlayerTest, DrivesTheArmSendsEventsAndForwardsThePushes) {
    const std::array<double, 6> first{0.1, -0.2, 1.2, 0.3, 1.5, 0.0};
    const std::array<float, 6> middle{0.25f, -0.5f, 1.0f, 0.5f, 1.25f, 0.5f};
    const std::array<double, 6> last{0.4, -0.35, 1.05, 0.2, 1.3, -0.25};
    const std::string statusPayload = jointStatus(middle);
    // Of the eight records, five are played: the received pushes with codes 7, 3, 11, 7 and the
    // event with code 2. The sent record at 0 ms, the request and reply at 5 ms, and the kind-2
    // note at 160 ms are not.
    const std::string content =
        record(0, kSent, 22, "\x0a\x01") +
        record(5, kReceived, 22, "\x08\x00\x12\x00") +  // a request, its reply
        record(50, kReceived, 7, jointAngles(first)) + record(100, kReceived, 3, statusPayload) +
        record(120, kReceived, 11, endSpeed(250)) +
        record(150, kReceived, 2, event(1001, 7, "collision on joint 3")) +
        record(160, 2, 0, "connection lost", 2) + record(200, kReceived, 7, jointAngles(last));

    // A client with the simulator's own joint-angle pushes on (10 a second): while the
    // recording plays it gets the recorded ones only.
    sim_test::RawClient client(sim.port());
    ASSERT_TRUE(client.connected());
    // The push switch is turned on and its reply awaited before playing, so the simulator's own
    // pushes are active and the test can show that replay holds them back.
    ASSERT_TRUE(client.send(8));
    ASSERT_TRUE(client.nextWithCode(8));
    ASSERT_TRUE(player.start(recordingOf(content), 1.0));
    // The recording spans 200 ms at speed 1.0, so 5 s leaves wide room.
    ASSERT_TRUE(player.waitUntilDone(5s));

    const SimReplayStatus status = player.status();
    EXPECT_EQ(status.state, SimReplayStatus::Finished);
    EXPECT_EQ(status.played, 5u);  // the pushes and the event; not the request, the reply or the note
    EXPECT_EQ(status.frames, 5u);
    // 0.2 s is the span from the first record at 0 ms to the last at 200 ms. The span between the
    // first and last played records would be 0.15 s.
    EXPECT_DOUBLE_EQ(status.duration, 0.2);
    EXPECT_EQ(joints(), last);
    // The recorded 250 in the end-speed push is shown by the simulator as 0.25.
    EXPECT_DOUBLE_EQ(sim.state().endSpeed, 0.25);
    const auto events = sim.recentEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event.type, 1001);
    EXPECT_EQ(events[0].event.code, 7);
    EXPECT_EQ(events[0].event.content, "collision on joint 3");

    // The client got the controller's side in the recorded order, the pushes as recorded.
    std::vector<std::pair<int32_t, std::string>> received;
    // Each read waits at most 500 ms, and a missing frame breaks the loop, so the comparison below
    // fails instead of the test hanging.
    while (received.size() < 5) {
        auto frame = client.next(500);
        if (!frame) break;
        received.emplace_back(frame->code, frame->payload);
    }
    const std::vector<std::pair<int32_t, std::string>> expected = {
        {7, jointAngles(first)},
        {3, statusPayload},
        {11, endSpeed(250)},
        {2, event(1001, 7, "collision on joint 3")},
        {7, jointAngles(last)}};
    EXPECT_EQ(received, expected);
    // Once playback ends, the rate set through the client before the replay applies again.
    EXPECT_DOUBLE_EQ(sim.pushRate(), 10.0);  // the simulator's own pushes again
}

TEST_F(SimRecordingPlayerTest, KeepsTheRecordedPaceAndStopsWhereItIs) {
    const std::array<double, 6> first{0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    // The second push is due 30 s after the first: it must not play before then.
    ASSERT_TRUE(
        player.start(recordingOf(record(0, kReceived, 7, jointAngles(first)) +
                                 record(30000, kReceived, 7, jointAngles({0.9, 0.9, 0.9, 0.9, 0.9, 0.9}))),
                     1.0));
    // The test waits until the first push has played, so the snapshot below is taken mid-replay.
    test_support::pollUntil([&] { return player.status().played >= 1; });
    // 200 ms is far short of the 30 s gap, so the player must still be running.
    EXPECT_FALSE(player.waitUntilDone(200ms));
    const std::string kind = R"("move":{"kind":)";
    // Passing the player to the snapshot lets the view report the replay as the current move.
    // After stop the kind becomes empty.
    EXPECT_NE(robot_sim::simViewerSnapshot(sim, nullptr, nullptr, &player).find(kind + R"("replay")"),
              std::string::npos);  // the view shows the arm as moving
    player.stop();
    EXPECT_NE(robot_sim::simViewerSnapshot(sim, nullptr, nullptr, &player).find(kind + R"("")"),
              std::string::npos);
    const SimReplayStatus status = player.status();
    EXPECT_EQ(status.state, SimReplayStatus::Stopped);
    EXPECT_EQ(status.played, 1u);
    // Stopping keeps the pose of the last push played and does not jump to the unplayed one.
    EXPECT_EQ(joints(), first);
    // rfind at position 0 tests for a prefix. frames=2 counts both records, while played=1 counts
    // only the one reached.
    EXPECT_EQ(sim.executeControlLine("replay-status").rfind("ok stopped played=1 frames=2", 0), 0u);
}

TEST_F(SimRecordingPlayerTest, RefusesBadRecordingsAndSpeeds) {
    SimRecording bad;
    bad.error = "x: not a session recording";
    // A recording carrying a reader error is refused, and so are zero and negative speeds. None of
    // these leaves the Idle state.
    EXPECT_FALSE(player.start(bad, 1.0));
    EXPECT_FALSE(player.start(recordingOf(""), 0.0));
    EXPECT_FALSE(player.start(recordingOf(""), -1.0));
    EXPECT_EQ(player.status().state, SimReplayStatus::Idle);
    const std::string other = dir.write("other.txt", "hello\n");
    // The control line takes a speed and a path, and passes the reader's own error message
    // through.
    EXPECT_EQ(sim.executeControlLine("replay 1 " + other), "error " + other + ": not a session recording");
    // A speed of nan is rejected as a bad argument before the file is looked at.
    EXPECT_EQ(sim.executeControlLine("replay nan " + other), "error bad arguments for replay");
    EXPECT_EQ(sim.executeControlLine("replay-status"), "ok idle");
}

}  // namespace
