// Junk on the stream is skipped up to the next start marker and reported once
// per run of skipped bytes, with their count, however long the run.

#include <gtest/gtest.h>

#include <thread>

#include "TransportTestSupport.h"

namespace {

using namespace transport_test;

std::string junkBytes(size_t n) {
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char>(i % 0xEE);  // never the marker's first byte
    }
    return out;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        ScriptedServer server;
        RecordingClient client;
        ASSERT_TRUE(connectToServer(client, server));
        for (const std::string& piece : c.pieces) {
            ASSERT_TRUE(server.write(piece));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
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
