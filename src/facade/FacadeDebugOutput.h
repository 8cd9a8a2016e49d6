#pragma once

#include <string>

// The facade's few debug lines on standard output. Each is written whole, ends
// with a newline and is flushed, so that it never runs into what the program
// prints; a program can switch them off for the whole process (they are on by
// default).
namespace verivovarov7::detail {

class FacadeDebugOutput {
public:
    static void setEnabled(bool enabled);
    static bool enabled();
    // Writes `text` and a newline, flushed, when enabled.
    static void line(const std::string& text);
};

}  // namespace verivovarov7::detail
