// The pose file's lines: blanks trimmed and squeezed, then six numbers in
// millimetres and degrees.

#include "facade/filetrack/PoseLineParser.h"

#include "facade/filetrack/TrackFileReader.h"

using namespace verivovarov7::detail;
using namespace movri_robot_namespace;

namespace {

// The pose file's degrees are converted with this value of pi.
constexpr double kPoseFilePi = 3.1415926;

// Only the space character counts as a blank here; tabs stay in the line as ordinary bytes.
bool isBlankByte(char c) { return c == ' '; }

}  // namespace

std::string verivovarov7::detail::trim(std::string text) {
    const size_t first = text.find_first_not_of(' ');
    // An empty line, or one holding only spaces, gives an empty string.
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string verivovarov7::detail::removeSurplusSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t k = 0; k < text.size(); ++k) {
        // A space that follows a space is dropped, so "a   b" becomes "a b"; a single leading or
        // trailing space is kept.
        if (isBlankByte(text[k]) && k > 0 && isBlankByte(text[k - 1])) continue;
        out.push_back(text[k]);
    }
    return out;
}

bool verivovarov7::detail::StringToPositionAndRpy(std::string& line, Pos& pos, Rpy& rpy) {
    double values[6];
    int count = 0;
    const char* cursor = line.data();
    const char* const end = cursor + line.size();
    // Splits at each single space. An empty token (two spaces in a row, or a trailing space) or a
    // token that is not a number reads as 0 through tokenValue and still counts toward the six
    // values.
    while (count < 6 && cursor <= end) {
        const char* blank = cursor;
        while (blank != end && *blank != ' ') ++blank;
        values[count++] = TrackFileReader::tokenValue(cursor, blank);
        if (blank == end) break;
        cursor = blank + 1;
    }
    // Nothing is written before this check, so a short line leaves pos and rpy as they were.
    if (count < 6) return false;
    // Millimetres become metres and degrees become radians; for example, 90 degrees gives 90 / 180
    // * 3.1415926 = 1.5707963.
    pos.x = values[0] / 1000.0;
    pos.y = values[1] / 1000.0;
    pos.z = values[2] / 1000.0;
    rpy.rx = values[3] / 180.0 * kPoseFilePi;
    rpy.ry = values[4] / 180.0 * kPoseFilePi;
    rpy.rz = values[5] / 180.0 * kPoseFilePi;
    return true;
}
