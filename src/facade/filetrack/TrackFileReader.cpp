/*
 * Reads a file in 64 KiB chunks and hands out lines one at a time: nextLine searches each chunk
 * for a newline, joins the pieces of a line that spans chunks, and refuses the line when it grows
 * past kMaxLineLength or holds a byte that isTextByte rejects. The buffer is allocated only when
 * the file opens, and m_position and m_end mark its unread part. refill replaces that part and
 * latches read errors, which only rewind clears. The static helpers parse text that nextLine
 * returned and touch no reader state: readNumber wraps std::from_chars, and tokenValue and
 * readJointLine build on it.
 */
#include "facade/filetrack/TrackFileReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace verivovarov7::detail {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

// Blanks and line ends pass; any other control character marks a binary file.
bool isTextByte(unsigned char c) {
    // Tab, carriage return, vertical tab and form feed are the only control bytes accepted, and
    // DEL is refused. Bytes 0x80 and above pass, so UTF-8 text is accepted. A newline never
    // reaches this test because lines are split before it.
    return c >= 0x20 ? c != 0x7f : (c == '\t' || c == '\r' || c == '\v' || c == '\f');
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

bool startsNumber(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

const char* skipBlanks(const char* cursor, const char* last) {
    while (cursor != last && isBlank(*cursor)) ++cursor;
    return cursor;
}

}  // namespace

TrackFileReader::TrackFileReader(const char* path) {
    if (path != nullptr) {
        m_file = std::fopen(path, "rb");
    }
    if (m_file != nullptr) {
        m_buffer.resize(kReadChunk);
    }
}

TrackFileReader::~TrackFileReader() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

bool TrackFileReader::refill() {
    // Once a read has failed, refill keeps reporting no data until rewind clears the flag.
    if (m_file == nullptr || m_readFailed) return false;
    m_position = 0;
    m_end = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
    // A read of zero bytes is an error only when ferror says so; otherwise it is the end of the
    // file.
    if (m_end == 0 && std::ferror(m_file)) {
        m_readFailed = true;
    }
    return m_end > 0;
}

TrackFileReader::LineStatus TrackFileReader::nextLine(std::string& line) {
    line.clear();
    bool anyByte = false;
    for (;;) {
        // At end of file, the bytes gathered since the last newline are still returned as a line.
        // After a read error, a partly built line is dropped and ReadError is returned.
        if (m_position == m_end && !refill()) {
            if (m_readFailed) return LineStatus::ReadError;
            if (!anyByte) return LineStatus::EndOfFile;
            ++m_lineNumber;
            return LineStatus::Line;
        }
        anyByte = true;
        const char* begin = m_buffer.data() + m_position;
        const size_t available = m_end - m_position;
        const char* newline = static_cast<const char*>(std::memchr(begin, '\n', available));
        const size_t length = newline != nullptr ? static_cast<size_t>(newline - begin) : available;
        // The position moves past the newline when one is found. Otherwise the rest of the chunk
        // is taken, and the loop refills to continue the same line.
        m_position += newline != nullptr ? length + 1 : length;
        // The cap counts the part already built plus this piece, so a line split across chunks is
        // measured whole. The position has already moved past the piece, and the line number still
        // advances for the refused line.
        if (line.size() + length > kMaxLineLength) {
            ++m_lineNumber;
            return LineStatus::TooLong;
        }
        // Checked before appending, so a refused piece does not reach `line`; pieces appended from
        // earlier chunks stay in it.
        for (size_t k = 0; k < length; ++k) {
            if (!isTextByte(static_cast<unsigned char>(begin[k]))) {
                ++m_lineNumber;
                return LineStatus::NotText;
            }
        }
        line.append(begin, length);
        if (newline != nullptr) {
            ++m_lineNumber;
            return LineStatus::Line;
        }
    }
}

bool TrackFileReader::rewind() {
    if (m_file == nullptr) return false;
    // clearerr drops the end-of-file and error flags so that the next fread can succeed after the
    // seek.
    std::clearerr(m_file);
    if (std::fseek(m_file, 0, SEEK_SET) != 0) return false;
    // Emptying the buffer window makes the next nextLine refill from the start of the file.
    m_position = m_end = 0;
    m_readFailed = false;
    m_lineNumber = 0;
    return true;
}

bool TrackFileReader::readNumber(const char*& cursor, const char* last, double& value) {
    const char* first = cursor;
    // std::from_chars takes no plus sign; a second sign after it is no number.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '-' || *first == '+')) return false;
    }
    // from_chars ignores the global locale: the point is always the separator.
    const std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
    // A partial match succeeds: "1.5abc" reads 1.5 and leaves the cursor at 'a'.
    if (result.ec == std::errc::invalid_argument) return false;
    if (result.ec == std::errc::result_out_of_range) {
        // The value is set here explicitly. A negative overflow such as -1e400 also becomes
        // positive infinity.
        value = std::numeric_limits<double>::infinity();
    }
    cursor = result.ptr;
    return true;
}

double TrackFileReader::tokenValue(const char* first, const char* last) {
    double value = 0.0;
    // A token that starts with a number gives that leading part, for example "12mm" gives 12; an
    // empty token gives 0.
    return readNumber(first, last, value) ? value : 0.0;
}

int TrackFileReader::readJointLine(const std::string& line, double* joints) {
    // Cleared first, so the joints past the returned count read 0.
    for (int k = 0; k < 6; ++k) joints[k] = 0.0;
    const char* cursor = line.data();
    const char* last = cursor + line.size();
    int count = 0;
    while (count < 6) {
        // Traced cases: in "1,2" the cursor sits on ',', no blanks precede it, so one character is
        // skipped; in "1 2" the blank run alone separates because '2' starts a number; in "1 ,2"
        // the blanks and then the comma are skipped. In "1-2" the '-' is taken as the separator,
        // so the second value is 2.
        if (count > 0) {
            // One separator; blanks before a number also separate on their own.
            const char* afterBlanks = skipBlanks(cursor, last);
            // Only blanks remain: the line ends with fewer than six numbers, and that is not an
            // error.
            if (afterBlanks == last) break;
            if (afterBlanks != cursor && startsNumber(*afterBlanks)) {
                cursor = afterBlanks;
            } else {
                cursor = afterBlanks + 1;
            }
        }
        cursor = skipBlanks(cursor, last);
        double value = 0.0;
        if (!readNumber(cursor, last, value)) break;
        joints[count++] = value;
    }
    return count;
}

const char* TrackFileReader::describe(LineStatus status) {
    switch (status) {
        case LineStatus::TooLong:
            return "is too long";
        case LineStatus::NotText:
            return "is not text";
        case LineStatus::ReadError:
            return "cannot be read";
        case LineStatus::Line:
        case LineStatus::EndOfFile:
            break;
    }
    // Line and EndOfFile are not refusals; they fall through to this text.
    return "is fine";
}

}  // namespace verivovarov7::detail
