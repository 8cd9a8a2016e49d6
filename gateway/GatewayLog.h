#pragma once

// One-line log records on standard error, safe from any thread:
//   2026-12-13T15:30:01.123Z info robot=cell1/arm1 logged in to 127.0.0.1:8899
// Line breaks inside a text are written as "\n" so that a record stays one line.

#include <string>

namespace gateway {

enum class LogLevel { Info, Warning, Error };

class GatewayLog {
public:
    static void write(LogLevel level, const std::string& source, const std::string& text);
    static void info(const std::string& source, const std::string& text) { write(LogLevel::Info, source, text); }
    static void warning(const std::string& source, const std::string& text) {
        write(LogLevel::Warning, source, text);
    }
    static void error(const std::string& source, const std::string& text) { write(LogLevel::Error, source, text); }
};

}  // namespace gateway
