// Junk on the stream is skipped up to the next start marker and reported once
// per run of skipped bytes, with their count, however long the run.

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <thread>

#include "TransportTestSupport.h"
#include "support/PollUntil.h"

namespace {

using namespace transport_test;

std::string junkBytes(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char>(i % 0xEE);  // never the marker's first byte
    }
    return out;
}

// Waits until the receive loop has taken every byte waiting on `fd` out of the
// kernel, so that what is written next comes in a read of its own. The kernel
// tells no one when that happens, so this looks every millisecond.
bool waitUntilTakenIn(int fd, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    int waiting = 0;
    return test_support::pollUntil([&] { return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0; },
                                   timeout, std::chrono::milliseconds(1));
}

// The frame after `junk`, its start marker cut after `split` bytes: two pieces.
std::vector<std::string> junkThenSplitMarker(const std::string& junk, size_t split) {
    const std::string f = frame(3, "after a split marker");
    return {junk + f.substr(0, split), f.substr(split)};
}

TEST(ResyncLoggingTest, EachRunOfJunkIsReportedOnceWithItsLength) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;  // written one after the other, a little apart
        size_t frames;
        std::vector<std::string> skipLines;
    };
    const std::string big = junkBytes(64 * 1024);
    std::vector<std::string> bigInPieces;
    for (size_t at = 0; at < big.size(); at += 4096) {
        bigInPieces.push_back(big.substr(at, 4096));
    }
    bigInPieces.push_back(frame(3, "after the junk"));
    const Case cases[] = {
        {"one byte", {"\x01" + frame(3, "a")}, 1, {"sdk communication log: Skipped 1 bytes before a frame start."}},
        {"marker prefixes", {std::string("\xEE\xEE\xCC\xEE\xCC\xFF", 6) + frame(3, "a")}, 1,
         {"sdk communication log: Skipped 6 bytes before a frame start."}},
        {"64 KiB in pieces", bigInPieces, 1, {"sdk communication log: Skipped 65536 bytes before a frame start."}},
        {"two runs between frames", {frame(3, "a") + junkBytes(10) + frame(3, "b") + junkBytes(20) + frame(3, "c")}, 3,
         {"sdk communication log: Skipped 10 bytes before a frame start.",
          "sdk communication log: Skipped 20 bytes before a frame start."}},
        {"junk, marker split 1+3", junkThenSplitMarker(junkBytes(5), 1), 1,
         {"sdk communication log: Skipped 5 bytes before a frame start."}},
        {"junk, marker split 2+2", junkThenSplitMarker(junkBytes(7), 2), 1,
         {"sdk communication log: Skipped 7 bytes before a frame start."}},
        {"junk, marker split 3+1", junkThenSplitMarker(junkBytes(9), 3), 1,
         {"sdk communication log: Skipped 9 bytes before a frame start."}},
        {"marker prefix as junk, marker split 2+2",
         junkThenSplitMarker(std::string("\x01\xEE\xCC\xFF", 4), 2), 1,
         {"sdk communication log: Skipped 4 bytes before a frame start."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScriptedServer server;
        RecordingClient client;
        ASSERT_TRUE(connectToServer(client, server));
        for (const std::string& piece : c.pieces) {
            ASSERT_TRUE(server.write(piece));
            ASSERT_TRUE(waitUntilTakenIn(client.socket()));
        }
        ASSERT_TRUE(client.waitForFrames(c.frames));
        const auto frames = client.frames();
        EXPECT_EQ(frames.size(), c.frames);
        for (const ReceivedFrame& f : frames) {
            EXPECT_EQ(f.code, 3);
        }
        EXPECT_EQ(log.count("sdk communication log: Recv Header error."), static_cast<int>(c.skipLines.size()));
        EXPECT_EQ(log.count("sdk communication log:  Recv text block error."), static_cast<int>(c.skipLines.size()));
        for (const std::string& line : c.skipLines) {
            EXPECT_EQ(log.count(line), 1) << line;
        }
        EXPECT_TRUE(client.getCurrentConnectStatus());
    }
}

// A controller that keeps sending junk between frames costs a few reports a
// second, then one a second with the count of those left out; no frame is lost.
TEST(ResyncLoggingTest, ManyRunsInASecondAreCoalesced) {
    LogCapture log;
    ScriptedServer server;
    RecordingClient client;
    ASSERT_TRUE(connectToServer(client, server));
    constexpr int kRuns = 200;
    std::string stream;
    for (int i = 0; i < kRuns; ++i) {
        stream += junkBytes(5) + frame(3, "f");
    }
    ASSERT_TRUE(server.write(stream));
    ASSERT_TRUE(client.waitForFrames(kRuns));
    const int reports = log.countPrefix("sdk communication log: Skipped 5 bytes before a frame start.");
    EXPECT_GE(reports, 1);
    EXPECT_LE(reports, 12);  // ten in full, then at most one a second (a slow run may span two windows)
    EXPECT_EQ(log.count("sdk communication log: Recv Header error."), reports);
    EXPECT_TRUE(client.getCurrentConnectStatus());
}

}  // namespace
