#pragma once

// Line reader for track files (joint-angle tracks and pose files) that keeps
// memory bounded whatever the file holds: lines are capped in length and a file
// with control characters other than blanks is refused as not being text.
// Numbers are read with a point as decimal separator whatever the process
// locale is.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace verivovarov7::detail {

class TrackFileReader {
public:
    // No track line comes close: a joint line is six numbers, a pose line a few more.
    static constexpr size_t kMaxLineLength = 4096;

    enum class LineStatus {
        Line,       // `line` holds the next line, without its newline
        EndOfFile,  // no further line
        TooLong,    // the line exceeds kMaxLineLength; reading stops
        NotText,    // the line holds a control character; reading stops
        ReadError,  // the file could not be read; reading stops
    };

    // Opens `path` for reading; a null path is a file that cannot be opened.
    explicit TrackFileReader(const char* path);
    ~TrackFileReader();
    TrackFileReader(const TrackFileReader&) = delete;
    TrackFileReader& operator=(const TrackFileReader&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    // Next line; a file that ends without a newline still gives its last line.
    LineStatus nextLine(std::string& line);
    // Starts again at the first line. False when the file cannot be rewound.
    bool rewind();
    // 1-based number of the line last returned or refused.
    int lineNumber() const { return m_lineNumber; }

    // Reads a decimal number at `cursor` (an optional sign, digits with an
    // optional point and exponent, or nan / inf), advancing `cursor` past it.
    // False, cursor unchanged, when no number starts there. A number beyond the
    // range of double reads as infinity, so that callers refuse it like inf.
    static bool readNumber(const char*& cursor, const char* last, double& value);
    // Value of a token: its leading number, or 0 when it does not start with one.
    static double tokenValue(const char* first, const char* last);
    // Up to six joint angles separated by one character each (blanks around
    // numbers and separators are skipped; blanks alone separate too). Joints
    // not read are set to 0. Returns how many were read.
    static int readJointLine(const std::string& line, double* joints);
    // Text for a refused line status, for the log.
    static const char* describe(LineStatus status);

private:
    bool refill();

    std::FILE* m_file = nullptr;
    std::vector<char> m_buffer;
    size_t m_position = 0;
    size_t m_end = 0;
    bool m_readFailed = false;
    int m_lineNumber = 0;
};

}  // namespace verivovarov7::detail
