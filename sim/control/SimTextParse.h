#pragma once

// Whole-word number parsing for the simulator's line-based control commands.

#include <cstdlib>
#include <string>

namespace robot_sim {

// True when all of `text` is one integer (decimal, 0x hex or 0 octal).
inline bool parseInt(const std::string& text, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 0);
    return *end == '\0';
}

// True when all of `text` is one floating-point number.
inline bool parseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

}  // namespace robot_sim
