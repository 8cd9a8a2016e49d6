// Reading track files: lines, refused files, numbers whatever the locale, and
// the joint-angle and pose line formats.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "facade/FileTrackTestSupport.h"
#include "facade/ServiceInterfaceInternal.h"
#include "facade/filetrack/PoseLineParser.h"
#include "facade/filetrack/TrackFileReader.h"

using namespace verivovarov7::detail;

namespace file_track_test {
namespace {

using Status = TrackFileReader::LineStatus;

// endingLine is lineNumber() once reading stops: the refused line, or the last line read.
struct ReadCase {
    const char* name;
    std::string content;
    std::vector<std::string> lines;  // read before `ending`
    Status ending;
    int endingLine;                  // lineNumber() at the ending (refused line or last line)
};

// The longest allowed line is exactly kMaxLineLength; one more character makes the line TooLong.
std::vector<ReadCase> readCases() {
    const std::string longLine(TrackFileReader::kMaxLineLength + 1, '1');
    const std::string longestLine(TrackFileReader::kMaxLineLength, '1');
    // Far beyond one read of the reader, without any newline.
    const std::string hugeLine(300 * 1024, '7');
    return {
        {"newline at the end", "a\nb\n", {"a", "b"}, Status::EndOfFile, 2},
        {"no newline at the end", "a\nb", {"a", "b"}, Status::EndOfFile, 2},
        {"empty lines count", "\n\nc\n", {"", "", "c"}, Status::EndOfFile, 3},
        {"empty file", "", {}, Status::EndOfFile, 0},
        {"carriage return kept", "1,2\r\n", {"1,2\r"}, Status::EndOfFile, 1},
        {"longest line allowed", longestLine + "\nx\n", {longestLine, "x"}, Status::EndOfFile, 2},
        {"line one byte too long", "ok\n" + longLine + "\nnever\n", {"ok"}, Status::TooLong, 2},
        {"huge line without newline", hugeLine, {}, Status::TooLong, 1},
        {"zero byte", std::string("0.1,0.2\n0.3\0,0.4\n", 16), {"0.1,0.2"}, Status::NotText, 2},
        {"binary header", std::string("\x7f" "ELF\x02\x01\x01", 7), {}, Status::NotText, 1},
        {"escape character", "1 2 3\x1b[0m\n", {}, Status::NotText, 1},
    };
}

// Stops at the first non-Line status; the capacity check shows the line buffer stayed bounded even
// for the 300 KiB line.
TEST(FileTrackReaderTest, ReadsLinesAndRefusesFilesThatAreNotShortText) {
    for (const ReadCase& c : readCases()) {
        SCOPED_TRACE(c.name);
        TrackFiles files;
        TrackFileReader reader(files.write(c.content).c_str());
        ASSERT_TRUE(reader.isOpen());
        std::vector<std::string> lines;
        std::string line;
        Status status;
        while ((status = reader.nextLine(line)) == Status::Line) {
            lines.push_back(line);
            // Guards against a reader that never ends.
            ASSERT_LE(lines.size(), c.lines.size() + 1) << "read past the expected lines";
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(status, c.ending);
        EXPECT_EQ(reader.lineNumber(), c.endingLine);
        EXPECT_LE(line.capacity(), 2 * TrackFileReader::kMaxLineLength + 64) << "memory grew with the line";
    }
}

// After rewind() the first line comes back and the count restarts, so lineNumber() is 1 again.
TEST(FileTrackReaderTest, RewindReadsTheFileAgainFromTheFirstLine) {
    TrackFiles files;
    TrackFileReader reader(files.write("first\nsecond\n").c_str());
    std::string line;
    ASSERT_EQ(reader.nextLine(line), Status::Line);
    ASSERT_EQ(reader.nextLine(line), Status::Line);
    ASSERT_TRUE(reader.rewind());
    ASSERT_EQ(reader.nextLine(line), Status::Line);
    EXPECT_EQ(line, "first");
    EXPECT_EQ(reader.lineNumber(), 1);
}

// A null path neither opens nor fails on reading: nextLine reports EndOfFile.
TEST(FileTrackReaderTest, MissingFileAndNullPathDoNotOpen) {
    TrackFiles files;
    EXPECT_FALSE(TrackFileReader(files.missing().c_str()).isOpen());
    EXPECT_FALSE(TrackFileReader(nullptr).isOpen());
    std::string line;
    EXPECT_EQ(TrackFileReader(nullptr).nextLine(line), Status::EndOfFile);
}

struct NumberCase {
    const char* text;
    bool read;
    double value;     // expected when read and finite
    size_t consumed;  // characters taken when read
};

// The cursor moves past the characters read only on success: "12abc" stops after 2, "3." takes the
// point, "0x10" reads 0 after one character, and a failure leaves the cursor in place.
TEST(FileTrackReaderTest, ReadsDecimalNumbersWithAPointWhateverTheLocale) {
    const NumberCase cases[] = {
        {"1.5", true, 1.5, 3},       {"+2", true, 2.0, 2},         {"-.5e1", true, -5.0, 5},
        {"0.25,0.5", true, 0.25, 4}, {"12abc", true, 12.0, 2},     {"3.", true, 3.0, 2},
        {"abc", false, 0, 0},        {"+-1", false, 0, 0},         {",5", false, 0, 0},
        {"", false, 0, 0},           {"1e-3", true, 0.001, 4},     {"-0", true, 0.0, 2},
        {"0x10", true, 0.0, 1},      {"0X1p4", true, 0.0, 1},  // decimal only: strtod would read 16
    };
    CommaLocale comma;  // a stream-based reader would stop at the point here
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        const char* cursor = text.data();
        double value = -123.0;
        ASSERT_EQ(TrackFileReader::readNumber(cursor, text.data() + text.size(), value), c.read);
        if (c.read) {
            EXPECT_DOUBLE_EQ(value, c.value);
            EXPECT_EQ(static_cast<size_t>(cursor - text.data()), c.consumed);
        } else {
            EXPECT_EQ(cursor, text.data()) << "cursor moved without a number";
        }
    }
}

// Non-finite values and overflowing exponents still count as read, so callers must check isfinite
// themselves.
TEST(FileTrackReaderTest, NumbersBeyondDoubleReadAsNotFinite) {
    for (const char* text : {"nan", "inf", "-inf", "1e400", "-1e999", "NaN"}) {
        SCOPED_TRACE(text);
        const std::string s = text;
        const char* cursor = s.data();
        double value = 0.0;
        ASSERT_TRUE(TrackFileReader::readNumber(cursor, s.data() + s.size(), value));
        EXPECT_FALSE(std::isfinite(value));
    }
}

struct JointLineCase {
    const char* line;
    int count;
    double joints[6];
};

// Commas, blanks, semicolons, tabs and carriage returns separate; reading stops at the first gap
// or non-number ("0.1,,0.3" gives 1), stops after six, and zeroes the rest.
TEST(FileTrackReaderTest, JointLineReadsUpToSixAnglesAndLeavesTheRestZero) {
    const JointLineCase cases[] = {
        {"0.1,0.2,0.3,0.4,0.5,0.6", 6, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6}},
        {"0.1,0.2,0.3", 3, {0.1, 0.2, 0.3, 0, 0, 0}},
        {" 0.1 , -0.2 ,0.3", 3, {0.1, -0.2, 0.3, 0, 0, 0}},
        {"0.1 0.2 -0.3", 3, {0.1, 0.2, -0.3, 0, 0, 0}},
        {"0.1;0.2\t;0.3\r", 3, {0.1, 0.2, 0.3, 0, 0, 0}},
        {"1,2,3,4,5,6,7,8", 6, {1, 2, 3, 4, 5, 6}},
        {"0.1,,0.3", 1, {0.1, 0, 0, 0, 0, 0}},
        {"0.1,x,0.3", 1, {0.1, 0, 0, 0, 0, 0}},
        {"", 0, {0, 0, 0, 0, 0, 0}},
        {"joints", 0, {0, 0, 0, 0, 0, 0}},
        {"0x10,0.5", 3, {0, 10, 0.5, 0, 0, 0}},  // no hexadecimal: the x separates
    };
    CommaLocale comma;
    for (const JointLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The 9s show that every entry is written, either read or zeroed.
        double joints[6] = {9, 9, 9, 9, 9, 9};
        EXPECT_EQ(TrackFileReader::readJointLine(c.line, joints), c.count);
        for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(joints[j], c.joints[j]) << "joint " << j + 1;
    }
}

// trim and removeSurplusSpaces treat only the space character as blank, so tabs survive and runs
// of spaces shrink to one.
TEST(FileTrackReaderTest, PoseLineNormalisationKeepsSingleBlanksBetweenValues) {
    const std::pair<const char*, const char*> cases[] = {
        {"  100   200 300 0 0 90  ", "100 200 300 0 0 90"},
        {"1 2", "1 2"},
        {"     ", ""},
        {"", ""},
        {"\t1  2\t", "\t1 2\t"},  // only space characters are blanks here
    };
    for (const auto& [raw, normalised] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(removeSurplusSpaces(trim(raw)), normalised);
    }
}

// Millimetres become metres (100 gives 0.1) and degrees become radians with pi taken as 3.1415926,
// so 90 gives 1.5707963.
TEST(FileTrackReaderTest, PoseLineGivesMetresAndRadians) {
    CommaLocale comma;
    std::string line = removeSurplusSpaces(trim("   100   200 300 0 0 90   "));
    Pos pos{};
    Rpy rpy{};
    ASSERT_TRUE(StringToPositionAndRpy(line, pos, rpy));
    EXPECT_NEAR(pos.x, 0.1, 1e-15);
    EXPECT_NEAR(pos.y, 0.2, 1e-15);
    EXPECT_NEAR(pos.z, 0.3, 1e-15);
    EXPECT_EQ(rpy.rx, 0.0);
    EXPECT_EQ(rpy.ry, 0.0);
    EXPECT_NEAR(rpy.rz, 90 * 3.1415926 / 180, 1e-15);
}

struct PoseLineCase {
    const char* line;
    bool parsed;
    double values[6];  // x y z in m, angles in rad with the file's pi
};

// Fewer than six values fail and leave the outputs alone; values beyond six are ignored; each
// token keeps its leading number, so "2mm" gives 2, "x" gives 0 and "1,5" gives 1.
TEST(FileTrackReaderTest, PoseLineNeedsSixValuesAndReadsEachTokenFromItsStart) {
    const double d = 3.1415926 / 180;
    CommaLocale comma;
    const PoseLineCase cases[] = {
        {"1 2 3 4 5 6 7 8", true, {0.001, 0.002, 0.003, 4 * d, 5 * d, 6 * d}},
        {"x 2mm 3 -4 +5 6deg", true, {0, 0.002, 0.003, -4 * d, 5 * d, 6 * d}},
        {"1.5e3 0 0 0 0 0", true, {1.5, 0, 0, 0, 0, 0}},
        {"0x10 0x10 0 0 0 0", true, {0, 0, 0, 0, 0, 0}},  // decimal only: strtod would read 16
        {"1,5 0 0 0 0 0", true, {0.001, 0, 0, 0, 0, 0}},  // a comma ends the number in any locale
        {"1 2 3 4 5", false, {}},
        {"", false, {}},
    };
    for (const PoseLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string line = c.line;
        // The 7s show that a failed parse writes nothing.
        Pos pos{7, 7, 7};
        Rpy rpy{7, 7, 7};
        ASSERT_EQ(StringToPositionAndRpy(line, pos, rpy), c.parsed);
        const double got[6] = {pos.x, pos.y, pos.z, rpy.rx, rpy.ry, rpy.rz};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], c.parsed ? c.values[k] : 7.0, 1e-15) << "value " << k;
    }
}

}  // namespace
}  // namespace file_track_test
