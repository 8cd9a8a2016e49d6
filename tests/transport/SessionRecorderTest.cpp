// The session recorder and its reader: the file decodes back to exactly the
// frames a connection exchanged, survives a killed process up to its last
// complete record, keeps its size bound while rotating, and never makes the
// connection wait for the disk.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "net/RobotSimulator.h"
#include "TransportTestSupport.h"
#include "support/PollUntil.h"
#include "support/SkipPolicy.h"
#include "transport/SessionRecordFormat.h"
#include "transport/SessionRecordReader.h"
#include "transport/SessionRecordTestSupport.h"
#include "transport/SessionRecorder.h"

using namespace verivovarov7::detail;

// Declared here for the child's environment: KilledProcessLeavesAReadablePrefix copies every entry
// of it after its own path variable.
extern char** environ;

namespace {

using namespace transport_test;
using namespace session_record_test;
using robot_sim::RobotSimulator;
using Clock = std::chrono::steady_clock;
using test_support::pollUntil;

// Set only in the spawned child's environment. It both marks RecordsUntilKilled as the child run
// and gives it the file to record to; without it that test skips.
constexpr const char* kChildPathVariable = "VV7_RECORDER_CHILD_PATH";

// A payload that carries its frame's number, then filler that depends on it.
std::string numbered(uint64_t index, size_t size) {
    // The payload is never shorter than 8 bytes, so the index always fits. The index goes into
    // bytes 0 to 7, lowest byte first, and byte i after that holds (index + i) & 0xFF. For index 1
    // and size 10 that gives 01 00 00 00 00 00 00 00 09 0A, so a byte changed or moved anywhere
    // breaks the comparison with a freshly built payload.
    std::string payload(std::max<size_t>(size, 8), '\0');
    for (int i = 0; i < 8; ++i) payload[static_cast<size_t>(i)] = static_cast<char>(index >> (8 * i));
    for (size_t i = 8; i < payload.size(); ++i) payload[i] = static_cast<char>((index + i) & 0xFF);
    return payload;
}

// Reads the first eight bytes back, lowest first, which reverses numbered(). It expects a payload
// of at least 8 bytes, as numbered() always makes.
uint64_t numberOf(const std::string& payload) {
    uint64_t index = 0;
    for (int i = 0; i < 8; ++i) index |= static_cast<uint64_t>(static_cast<uint8_t>(payload[static_cast<size_t>(i)])) << (8 * i);
    return index;
}

// The tests read these frames back with framesOf(recording, 1).
void recordNumbered(SessionRecorder& recorder, uint64_t index, size_t size) {
    const std::string payload = numbered(index, size);
    recorder.recordFrame(1, 3, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
}

// A 5 ms flush interval keeps the writer close behind the recording calls. Every other setting
// keeps its default.
SessionRecorderSettings quickSettings(const std::string& path) {
    SessionRecorderSettings settings;
    settings.path = path;
    settings.flushInterval = std::chrono::milliseconds(5);
    return settings;
}

// Gives an empty string when the file cannot be opened.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncates, so a shorter case never keeps the tail of a longer one written before it.
void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Only checks that the name exists; the rotation tests use it on the numbered file names.
bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Each table entry pairs a text with its expected CRC; the empty input must give 0.
TEST(SessionRecordFormatTest, Crc32GivesTheIeeeCheckValues) {
    const struct {
        const char* text;
        uint32_t crc;
    } cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(session_record::crc32(reinterpret_cast<const uint8_t*>(c.text), std::strlen(c.text)), c.crc)
            << c.text;
    }
    // Continued over two pieces, as over one.
    const uint32_t first = session_record::crc32(reinterpret_cast<const uint8_t*>("1234"), 4);
    // The third argument carries a running CRC, so the CRC of "1234" continued over "56789" must
    // equal the CRC of "123456789" taken at once.
    EXPECT_EQ(session_record::crc32(reinterpret_cast<const uint8_t*>("56789"), 5, first), 0xCBF43926u);
}

TEST(SessionRecordReaderTest, StopsAtTheFirstIncompleteOrDamagedRecord) {
    TempDir dir;
    const std::string path = dir.file("session.vv7rec");
    {
        SessionRecorder recorder(quickSettings(path));
        ASSERT_EQ(recorder.start(), SessionRecorder::StartResult::Started);
        for (uint64_t i = 0; i < 3; ++i) recordNumbered(recorder, i, 40);
        recorder.stop();
    }
    const std::string good = readBytes(path);
    const SessionRecording whole = SessionRecordReader::readFile(path);
    ASSERT_EQ(whole.status, SessionRecording::Status::Ok);
    // Two notes around three frames give five records in all.
    ASSERT_EQ(whole.records.size(), 5u);  // started, three frames, stopped
    EXPECT_FALSE(whole.tailCut);
    EXPECT_EQ(notesOf(whole), (std::vector<std::string>{"recording started", "recording stopped"}));
    EXPECT_EQ(whole.records[0].direction, 2);
    EXPECT_EQ(whole.records[0].code, 0);

    // Where the third record (the second frame) begins.
    size_t third = session_record::kFileHeaderSize;
    // Each record is a 4-byte size field followed by that many bytes, so the walk skips the start
    // note and frame 0. For example, with a first size field of 30, the second record begins 34
    // bytes after the header.
    for (int i = 0; i < 2; ++i) third += 4 + session_record::getU32(reinterpret_cast<const uint8_t*>(good.data()) + third);
    // Includes the size field itself, so third + thirdSize is where the fourth record begins.
    const size_t thirdSize = 4 + session_record::getU32(reinterpret_cast<const uint8_t*>(good.data()) + third);

    // Each copy differs from the good file only in the third record's size field.
    const auto withSize = [&](uint32_t sizeField) {
        std::string bytes = good;
        session_record::putU32(reinterpret_cast<uint8_t*>(&bytes[third]), sizeField);
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::string flippedData = good;
    // Flips one bit 30 bytes into the third record, so the stored CRC no longer matches.
    flippedData[third + 30] ^= 0x01;
    std::string flippedCrc = good;
    // Flips the top bit of the record's last byte, which the case name places in the CRC.
    flippedCrc[third + thirdSize - 1] ^= 0x80;
    // In every case the start note and frame 0 stay readable, and reading stops where the third
    // record begins.
    const Case cases[] = {
        {"cut inside the record", good.substr(0, third + thirdSize - 3)},
        {"cut inside its size field", good.substr(0, third + 2)},
        {"a data byte changed", flippedData},
        {"its CRC changed", flippedCrc},
        {"size field below 18", withSize(17)},
        {"size field above the largest record", withSize(session_record::kMaxSizeField + 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        const SessionRecording read = SessionRecordReader::readFile(path);
        ASSERT_EQ(read.status, SessionRecording::Status::Ok);
        ASSERT_EQ(read.records.size(), 2u);
        EXPECT_EQ(numberOf(read.records[1].data), 0u);
        EXPECT_TRUE(read.tailCut);
        // Counts from the third record to the end of the bytes. In the first case that is
        // thirdSize - 3.
        EXPECT_EQ(read.bytesLeftUnread, c.bytes.size() - third);
    }

    // The three inputs are the file cut to 10 bytes, the file with its first eight bytes replaced,
    // and the file with bytes 8 to 11 replaced. The reader must reject each of them outright
    // instead of reporting a cut tail.
    for (const std::string& header : {good.substr(0, 10), std::string("VV7REC\0\2", 8) + good.substr(8),
                                      good.substr(0, 8) + std::string("\2\0\0\0", 4) + good.substr(12)}) {
        writeBytes(path, header);
        EXPECT_EQ(SessionRecordReader::readFile(path).status, SessionRecording::Status::NotARecording);
    }
    // A missing file is told apart from one that is not a recording.
    EXPECT_EQ(SessionRecordReader::readFile(dir.file("missing")).status, SessionRecording::Status::CannotOpen);
}

TEST(SessionRecorderTest, RefusesSettingsItCannotRecordWith) {
    TempDir dir;
    struct Case {
        const char* name;
        SessionRecorderSettings settings;
        SessionRecorder::StartResult expected;
    };
    const auto with = [&](const std::string& path, uint64_t maxFileBytes, int maxFiles) {
        SessionRecorderSettings settings;
        settings.path = path;
        settings.maxFileBytes = maxFileBytes;
        settings.maxFiles = maxFiles;
        return settings;
    };
    const std::string path = dir.file("a.vv7rec");
    // The first four cases break the limits that start() checks: an empty path, files below 4096
    // bytes, and a file count outside 1 to 1000. The last two are valid settings whose file cannot
    // be opened.
    const Case cases[] = {
        {"empty path", with("", 1 << 20, 2), SessionRecorder::StartResult::BadSettings},
        {"files below 4096 bytes", with(path, 4095, 2), SessionRecorder::StartResult::BadSettings},
        {"no files", with(path, 1 << 20, 0), SessionRecorder::StartResult::BadSettings},
        {"too many files", with(path, 1 << 20, 1001), SessionRecorder::StartResult::BadSettings},
        {"a directory that does not exist", with(dir.file("missing/a.vv7rec"), 1 << 20, 2),
         SessionRecorder::StartResult::CannotOpen},
        {"a directory as the file", with(dir.path(), 1 << 20, 2), SessionRecorder::StartResult::CannotOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRecorder recorder(c.settings);
        EXPECT_EQ(recorder.start(), c.expected);
        // A refused start leaves the recorder not recording. stop() still follows, as it would
        // after a normal start.
        EXPECT_FALSE(recorder.stats().recording);
        recorder.stop();
    }
    SessionRecorder recorder(with(path, 1 << 20, 2));
    ASSERT_EQ(recorder.start(), SessionRecorder::StartResult::Started);
    // A second start on a running recorder is answered without touching the running recording.
    EXPECT_EQ(recorder.start(), SessionRecorder::StartResult::AlreadyStarted);
    EXPECT_TRUE(recorder.stats().recording);
}

// A session with the simulator: what the client sent and what its handler
// received, and nothing else, comes back out of the file, in order.
TEST(SessionRecorderTest, ScriptedSessionDecodesBackToTheFramesExchanged) {
    TempDir dir;
    const std::string path = dir.file("session.vv7rec");
    RobotSimulator sim;
    ASSERT_TRUE(sim.start());
    sim.setPushRate(200);
    RecordingClient client;
    // The records' timestamps are compared against this wall-clock reading in microseconds, as is
    // the reading taken after the session.
    const uint64_t before = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count());
    // Recording starts before the connection, so the connect note and every frame fall inside it.
    ASSERT_EQ(client.startSessionRecording(quickSettings(path)), SessionRecorder::StartResult::Started);
    EXPECT_EQ(client.startSessionRecording(quickSettings(path)), SessionRecorder::StartResult::AlreadyStarted);
    client.setServerPort(sim.port());
    ASSERT_EQ(client.connectRobotServer(), 0);

    std::vector<Frame> sent;
    // The payload is taken by value, so &payload[0] points at live bytes for the whole call. An
    // empty payload is sent as null data with length 0. A frame joins sent only after its send
    // succeeded.
    const auto send = [&](CommunicationMateType::CommunicationCommandType code, std::string payload) {
        CommunicationRequest request;
        request.commandType = code;
        request.data = payload.empty() ? nullptr : &payload[0];
        request.dataLength = static_cast<int32_t>(payload.size());
        ASSERT_TRUE(client.encodeAndSendCommunicationPackage(request));
        sent.push_back({code, payload});
    };
    send(CommunicationMateType::CommunicationType_communicationHeart, "");
    // Each send waits for its reply before the next step, which fixes the order of the received
    // frames.
    ASSERT_TRUE(client.waitForCode(115));
    send(CommunicationMateType::CommunicationType_EnableRealTimeJointStatusPush, std::string("\x08\x01", 2));
    ASSERT_TRUE(client.waitForCode(3));
    sim.sendEvent({1001, 7, "collision"});
    ASSERT_TRUE(client.waitForCode(2));
    send(CommunicationMateType::CommunicationType_communicationHeart, std::string(3000, '\x5A'));
    // Waits for five more frames than have arrived so far, so the session does not end right after
    // the last reply.
    ASSERT_TRUE(client.waitForFrames(client.frames().size() + 5));
    // The disconnect waits for the handler, so frames() is complete once it returns.
    client.disconnectRobotServer();  // waits for the handler: frames() is complete afterwards
    const SessionRecorderStats stats = client.stopSessionRecording();
    const uint64_t after = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count());

    std::vector<Frame> received;
    for (const ReceivedFrame& f : client.frames()) received.push_back({f.code, f.payload});
    const SessionRecording recording = SessionRecordReader::readFile(path);
    ASSERT_EQ(recording.status, SessionRecording::Status::Ok);
    EXPECT_FALSE(recording.tailCut);
    // Per these checks, direction 0 holds exactly what was sent and direction 1 exactly what the
    // handler received.
    EXPECT_EQ(framesOf(recording, 0), sent);
    EXPECT_EQ(framesOf(recording, 1), received);
    EXPECT_EQ(notesOf(recording), (std::vector<std::string>{"recording started",
                                                            "connected 127.0.0.1:" + std::to_string(sim.port()),
                                                            "disconnected", "recording stopped"}));
    // Timestamps must never go backwards, and every one must lie between the readings taken before
    // and after the session.
    uint64_t previous = before;
    for (const SessionRecord& record : recording.records) {
        EXPECT_GE(record.timeMicros, previous);
        previous = record.timeMicros;
    }
    EXPECT_LE(previous, after);
    EXPECT_FALSE(stats.recording);
    EXPECT_EQ(stats.frames, sent.size() + received.size());
    // The byte count in the stats must match the file's size on disk.
    EXPECT_EQ(stats.bytes, readBytes(path).size());
    EXPECT_EQ(stats.dropped, 0u);
    // Stopped: nothing more is recorded.
    ASSERT_EQ(client.connectRobotServer(), 0);
    client.disconnectRobotServer();
    EXPECT_EQ(SessionRecordReader::readFile(path).records.size(), recording.records.size());
}

TEST(SessionRecorderTest, AConnectionTheControllerClosesIsNotedAsLost) {
    TempDir dir;
    const std::string path = dir.file("lost.vv7rec");
    RobotSimulator sim;
    ASSERT_TRUE(sim.start());
    RecordingClient client;
    client.setServerPort(sim.port());
    ASSERT_EQ(client.connectRobotServer(), 0);
    ASSERT_TRUE(sim.waitForClients(1));
    // Recording starts on a connection that is already up, so the note reads "is up" instead of
    // "connected".
    ASSERT_EQ(client.startSessionRecording(quickSettings(path)), SessionRecorder::StartResult::Started);
    sim.closeClients();
    // The library reports the closed connection as an event. The test waits for it, so the loss
    // note is written before recording stops.
    ASSERT_TRUE(client.waitForCode(CommunicationMateType::CommunicationType_Event));
    client.stopSessionRecording();
    const SessionRecording recording = SessionRecordReader::readFile(path);
    EXPECT_EQ(notesOf(recording),
              (std::vector<std::string>{"recording started", "connection 127.0.0.1:" + std::to_string(sim.port()) + " is up",
                                        "connection lost", "recording stopped"}));
    EXPECT_TRUE(framesOf(recording, 1).empty());  // the library's own event 27 is no frame of the controller's
}

TEST(SessionRecorderTest, RotationKeepsEveryFileWithinItsBoundAndTheNewestFrames) {
    struct Case {
        const char* name;
        uint64_t maxFileBytes;
        int maxFiles;
        size_t frameBytes;
        int frames;
    };
    // In "frames larger than a file", a single 6000-byte frame exceeds the 4096-byte bound, so
    // each file must hold only that one oversize record.
    const Case cases[] = {
        {"three files", 4096, 3, 300, 200},
        {"one file", 4096, 1, 300, 200},
        {"frames larger than a file", 4096, 2, 6000, 5},
        {"many small files", 8192, 10, 50, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("rot.vv7rec");
        SessionRecorderSettings settings = quickSettings(path);
        settings.maxFileBytes = c.maxFileBytes;
        settings.maxFiles = c.maxFiles;
        SessionRecorder recorder(settings);
        ASSERT_EQ(recorder.start(), SessionRecorder::StartResult::Started);
        for (int i = 0; i < c.frames; ++i) {
            recordNumbered(recorder, static_cast<uint64_t>(i), c.frameBytes);
            // A pause every 50 frames lets the writer take several batches instead of one, so
            // rotation happens between writes.
            if (i % 50 == 49) std::this_thread::sleep_for(std::chrono::milliseconds(2));  // several batches
        }
        recorder.stop();
        const SessionRecorderStats stats = recorder.stats();
        EXPECT_EQ(stats.dropped, 0u);
        EXPECT_EQ(stats.frames, static_cast<uint64_t>(c.frames));
        EXPECT_GT(stats.filesRotated, 0u);

        // Files are named path, path.1 up to path.(maxFiles - 1), and no name past the last may
        // exist.
        EXPECT_FALSE(fileExists(path + "." + std::to_string(c.maxFiles)));
        int present = 0;
        for (int k = 0; k < c.maxFiles; ++k) {
            const std::string name = k == 0 ? path : path + "." + std::to_string(k);
            if (!fileExists(name)) continue;
            ++present;
            const SessionRecording alone = SessionRecordReader::readFile(name);
            ASSERT_EQ(alone.status, SessionRecording::Status::Ok) << name;
            EXPECT_FALSE(alone.tailCut) << name;
            const size_t size = readBytes(name).size();
            if (size > c.maxFileBytes) {
                // A file may exceed its bound only when it holds a single record.
                EXPECT_EQ(alone.records.size(), 1u) << name << " exceeds its bound with more than one record";
            }
        }
        // Every slot is filled, so rotation ran at least maxFiles - 1 times in each case.
        EXPECT_EQ(present, c.maxFiles);

        // The set, oldest first, ends with the newest frames, none missing in between.
        const SessionRecording set = SessionRecordReader::readSet(path, c.maxFiles);
        ASSERT_EQ(set.status, SessionRecording::Status::Ok);
        const std::vector<Frame> frames = framesOf(set, 1);
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(numberOf(frames.back().payload), static_cast<uint64_t>(c.frames - 1));
        for (size_t i = 1; i < frames.size(); ++i) {
            ASSERT_EQ(numberOf(frames[i].payload), numberOf(frames[i - 1].payload) + 1);
            ASSERT_EQ(frames[i].payload, numbered(numberOf(frames[i].payload), c.frameBytes));
        }
        EXPECT_EQ(notesOf(set).back(), "recording stopped");
    }
}

TEST(SessionRecorderTest, AStartReplacesTheFilesOfAnEarlierRecording) {
    TempDir dir;
    const std::string path = dir.file("again.vv7rec");
    SessionRecorderSettings settings = quickSettings(path);
    settings.maxFileBytes = 4096;
    settings.maxFiles = 3;
    {
        // This recorder is destroyed without stop(), so its destructor ends the recording.
        SessionRecorder first(settings);
        ASSERT_EQ(first.start(), SessionRecorder::StartResult::Started);
        for (uint64_t i = 0; i < 100; ++i) recordNumbered(first, i, 200);
    }
    // The first recording rotated at least twice, leaving files for the second start to remove.
    ASSERT_TRUE(fileExists(path + ".2"));
    SessionRecorder second(settings);
    ASSERT_EQ(second.start(), SessionRecorder::StartResult::Started);
    recordNumbered(second, 1000, 200);
    second.stop();
    // The second start removes the earlier rotated files, so the set holds only frame 1000.
    EXPECT_FALSE(fileExists(path + ".1"));
    EXPECT_FALSE(fileExists(path + ".2"));
    const std::vector<Frame> frames = framesOf(SessionRecordReader::readSet(path, 3), 1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(numberOf(frames[0].payload), 1000u);
}

// A writer held up by the disk: recording calls return at once, frames that
// do not fit the queue are dropped and counted, and one note with the count
// follows once there is room.
TEST(SessionRecorderConcurrencyTest, HeldWriterDropsAndCountsWithoutHoldingTheRecordingCalls) {
    TempDir dir;
    const std::string path = dir.file("held.vv7rec");
    HeldSink::Control control;
    SessionRecorderSettings settings = quickSettings(path);
    settings.queueBytes = 4096;
    // The sink writes the file as usual, but the test can hold each write back through control.
    SessionRecorder recorder(settings, std::make_unique<HeldSink>(control));
    ASSERT_EQ(recorder.start(), SessionRecorder::StartResult::Started);
    control.hold();
    // Frame 0 is taken by the writer, which then waits inside its write. Waiting for that leaves
    // the queue empty before the 200 frames that follow.
    recordNumbered(recorder, 0, 100);
    ASSERT_TRUE(control.waitForHeldWrite(std::chrono::seconds(5)));
    for (uint64_t i = 1; i <= 200; ++i) recordNumbered(recorder, i, 100);
    {
        std::lock_guard<std::mutex> lock(control.mutex);
        EXPECT_TRUE(control.held);  // the calls above came back while the write still waited
        EXPECT_EQ(control.heldWrites, 1);
    }
    const uint64_t dropped = recorder.stats().dropped;
    constexpr size_t kRecordBytes = session_record::kRecordOverhead + 100;
    // The queue holds queueBytes / kRecordBytes whole records, and the rest of the 200 are
    // dropped. With 128-byte records, for instance, 32 fit and 168 are dropped.
    EXPECT_EQ(dropped, 200 - settings.queueBytes / kRecordBytes);
    control.release();
    // Room returns once the writer has taken the queue and written it.
    pollUntil([&] { return recorder.stats().frames >= 201 - dropped; }, std::chrono::seconds(10));
    ASSERT_EQ(recorder.stats().frames, 201 - dropped);
    // The first frame after room returns is preceded by the single drop note, which the loop below
    // checks.
    recordNumbered(recorder, 201, 100);
    recorder.stop();

    const SessionRecording recording = SessionRecordReader::readFile(path);
    ASSERT_EQ(recording.status, SessionRecording::Status::Ok);
    EXPECT_EQ(droppedInNotes(recording), dropped);
    const std::vector<Frame> frames = framesOf(recording, 1);
    // Frames 0 to 201 are 202 frames, minus the dropped ones.
    EXPECT_EQ(frames.size(), 202 - dropped);
    EXPECT_EQ(recorder.stats().frames, frames.size());
    // The note sits right before the first frame recorded after the drops.
    for (size_t i = 0; i + 1 < recording.records.size(); ++i) {
        // Kind 1 marks the drop note, as droppedInNotes() reads it.
        if (recording.records[i].kind == 1) {
            EXPECT_EQ(numberOf(recording.records[i + 1].data), 201u);
        }
    }
}

// Writes only half of what it is given, once, when told to: a disk that filled up.
class HalfWriteSink : public SessionRecordFileSink {
public:
    explicit HalfWriteSink(std::atomic<bool>& failNext) : m_failNext(failNext) {}
    size_t write(const uint8_t* data, size_t length) override {
        // exchange() clears the flag in the same step, so only one write is halved. The byte count
        // returned is that of the shortened write.
        return SessionRecordFileSink::write(data, m_failNext.exchange(false) ? length / 2 : length);
    }

private:
    std::atomic<bool>& m_failNext;
};

TEST(SessionRecorderTest, AFailedWriteCountsItsFramesAndTheRecordingGoesOnInANewFile) {
    TempDir dir;
    const std::string path = dir.file("full.vv7rec");
    std::atomic<bool> failNext{false};
    SessionRecorderSettings settings = quickSettings(path);
    // The 300 ms interval lets five frames queue up together, so each batch is one write.
    settings.flushInterval = std::chrono::milliseconds(300);  // each batch of five frames is one write
    SessionRecorder recorder(settings, std::make_unique<HalfWriteSink>(failNext));
    ASSERT_EQ(recorder.start(), SessionRecorder::StartResult::Started);
    const auto batch = [&](uint64_t first) {
        for (uint64_t i = first; i < first + 5; ++i) recordNumbered(recorder, i, 64);
    };
    batch(0);
    ASSERT_TRUE(pollUntil([&] { return recorder.stats().frames == 5; }, std::chrono::seconds(10)));
    failNext = true;
    // Frames 5 and 6 land whole; 7, 8 and 9 are lost and counted as the three write failures.
    batch(5);  // half of its bytes reach the file: two records whole, the third cut
    ASSERT_TRUE(pollUntil([&] { return recorder.stats().writeFailures > 0; }, std::chrono::seconds(10)));
    batch(10);
    recorder.stop();
    const SessionRecorderStats stats = recorder.stats();
    // The 12 written frames are 5 from the first batch, 2 whole ones from the halved batch, and 5
    // from the last batch.
    EXPECT_EQ(stats.frames, 12u);
    EXPECT_EQ(stats.writeFailures, 3u);
    // After the failed write, the damaged file becomes path.1 and writing goes on in a new file at
    // path.
    EXPECT_EQ(stats.filesRotated, 1u);

    // The broken file keeps what was written whole; the new one all that came after.
    const SessionRecording broken = SessionRecordReader::readFile(path + ".1");
    // The halved write leaves the cut record's bytes unread at its end.
    EXPECT_TRUE(broken.tailCut);
    EXPECT_GT(broken.bytesLeftUnread, 0u);
    const SessionRecording set = SessionRecordReader::readSet(path, SessionRecorderSettings::kDefaultMaxFiles);
    std::vector<uint64_t> numbers;
    for (const Frame& frame : framesOf(set, 1)) numbers.push_back(numberOf(frame.payload));
    EXPECT_EQ(numbers, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 10, 11, 12, 13, 14}));
}

// Runs only when started by the test below: records numbered frames at a
// steady pace until it is killed.
TEST(SessionRecorderChild, RecordsUntilKilled) {
    const char* path = std::getenv(kChildPathVariable);
    if (path == nullptr) {
        VV7_EXPECTED_SKIP() << "runs only when started by SessionRecorderTest.KilledProcessLeavesAReadablePrefix";
    }
    SessionRecorderSettings settings = quickSettings(path);
    // A 2 ms flush makes the file grow steadily, so the parent's kill usually lands while a write
    // is under way.
    settings.flushInterval = std::chrono::milliseconds(2);
    SessionRecorder recorder(settings);
    ASSERT_EQ(recorder.start(), SessionRecorder::StartResult::Started);
    // Deadlines step on from the previous deadline and not from the time of waking, so sleep
    // overshoots do not pile up. When the loop falls behind, sleep_until returns at once and it
    // catches up.
    auto next = Clock::now();
    // The child ends by itself after 60 s, so a parent that never kills it cannot leave it
    // running.
    const auto giveUp = next + std::chrono::seconds(60);
    for (uint64_t i = 0; Clock::now() < giveUp; ++i) {
        recordNumbered(recorder, i, 500);
        next += std::chrono::microseconds(100);
        std::this_thread::sleep_until(next);
    }
}

TEST(SessionRecorderTest, KilledProcessLeavesAReadablePrefix) {
    TempDir dir;
    const std::string path = dir.file("killed.vv7rec");
    char self[4096] = {};
    // readlink does not append a terminator. The zeroed buffer and the size minus one keep the
    // path terminated.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // The child runs the same test binary, limited to the child test.
    std::string filter = "--gtest_filter=SessionRecorderChild.*";
    std::vector<char*> argv{self, &filter[0], nullptr};
    // The path variable comes first, followed by the parent's environment.
    std::vector<std::string> environment{std::string(kChildPathVariable) + "=" + path};
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    std::vector<char*> envp;
    // The pointers lead into the strings of environment, which must stay unchanged until the
    // spawn.
    for (std::string& e : environment) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, self, nullptr, nullptr, argv.data(), envp.data()), 0);

    // Killed once a good part has been written, while it still writes.
    struct stat st {};
    // st keeps the last stat result, which is checked again after the kill. The result of
    // pollUntil itself goes unchecked.
    pollUntil([&] { return ::stat(path.c_str(), &st) == 0 && st.st_size >= 256 * 1024; },
              std::chrono::seconds(30));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Fails when the child ended on its own, for example at its 60 s limit or through a failed
    // start.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended by itself: " << status;
    ASSERT_GE(st.st_size, 256 * 1024) << "the child wrote too little before the deadline";

    const SessionRecording recording = SessionRecordReader::readFile(path);
    ASSERT_EQ(recording.status, SessionRecording::Status::Ok);
    const std::vector<Frame> frames = framesOf(recording, 1);
    ASSERT_GT(frames.size(), 100u);
    // Every complete record is there and intact; at most one record's bytes are cut off.
    for (size_t i = 0; i < frames.size(); ++i) {
        // Frame i must equal numbered(i, 500), so no frame is missing, reordered or damaged.
        ASSERT_EQ(frames[i].payload, numbered(i, 500)) << "frame " << i;
    }
    // Less than one full record of 500-byte payload may remain unread.
    EXPECT_LT(recording.bytesLeftUnread, session_record::kRecordOverhead + 500);
    // The tail counts as cut exactly when bytes were left unread.
    EXPECT_EQ(recording.tailCut, recording.bytesLeftUnread > 0);
    // The killed child never wrote the stop note.
    EXPECT_EQ(notesOf(recording), std::vector<std::string>{"recording started"});
}

}  // namespace
