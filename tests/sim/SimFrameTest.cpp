/*
 * Tests the frame codec in three parts: the exact bytes encodeFrame produces, the incremental
 * parser rebuilding frames from a stream fed in small pieces after leading junk, and the parser
 * rejecting length fields that cannot describe a frame.
 */
#include "net/SimFrame.h"

#include <gtest/gtest.h>

namespace {

using robot_sim::SimFrame;
using robot_sim::SimFrameParser;

TEST(SimFrameTest, EncodesTheWireLayout) {
    const std::string wire = robot_sim::encodeFrame(115, "ab");
    // The expected frame is a 12-byte header, the payload, then an 8-byte trailer, so an empty
    // payload gives the 20 bytes checked below.
    const std::string expected = std::string("\xEE\xCC\xFF\xFF\x0E\x00\x00\x00\x73\x00\x00\x00", 12) + "ab" +
                                 std::string("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8);
    EXPECT_EQ(wire, expected);
    EXPECT_EQ(robot_sim::encodeFrame(2, "").size(), 20u);
}

TEST(SimFrameTest, ParsesFramesFedInPiecesAndSkipsJunk) {
    // Three junk bytes come first, and the last of them repeats the header's first byte, so the
    // parser must not lock onto a false start.
    const std::string stream = std::string("\x01\x02\xEE", 3) + robot_sim::encodeFrame(0, "login") +
                               robot_sim::encodeFrame(115, "") + robot_sim::encodeFrame(22, std::string(5000, 'm'));
    SimFrameParser parser;
    std::vector<SimFrame> frames;
    // Fixed 7-byte pieces split headers, payloads and trailers across appends, and the inner loop
    // drains every complete frame after each append.
    for (size_t at = 0; at < stream.size(); at += 7) {
        parser.append(stream.data() + at, std::min<size_t>(7, stream.size() - at));
        SimFrame frame;
        while (parser.next(frame) == SimFrameParser::Status::Frame) frames.push_back(frame);
    }
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].code, 0);
    EXPECT_EQ(frames[0].payload, "login");
    EXPECT_EQ(frames[1].code, 115);
    EXPECT_EQ(frames[1].payload, "");
    EXPECT_EQ(frames[2].payload, std::string(5000, 'm'));
    // Only the three junk bytes are skipped.
    EXPECT_EQ(parser.skippedBytes(), 3u);
}

TEST(SimFrameTest, FlagsLengthFieldsThatCannotHoldAFrame) {
    for (int32_t length : {0, -5, 11, robot_sim::kSimMaxLengthField + 1}) {
        SimFrameParser parser;
        // Sixteen zero bytes follow the header, so the length check is reached instead of the
        // parser waiting for more data.
        const std::string header = robot_sim::encodeHeader(length) + std::string(16, '\0');
        parser.append(header.data(), header.size());
        SimFrame frame;
        EXPECT_EQ(parser.next(frame), SimFrameParser::Status::BadLength) << length;
        EXPECT_EQ(parser.lastBadLength(), length);
    }
}

}  // namespace
