/*
 * Keeps one process-wide TransportSettings, guarded by a mutex and built on first use. It is built
 * from the environment variable's reply deadline, and withResponseTimeoutFrom turns a millisecond
 * string into a copy of a given base.
 */
#include "transport/TransportSettings.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace verivovarov7::detail {

namespace {

std::mutex& defaultsMutex() {
    static std::mutex mutex;
    return mutex;
}

constexpr long kLongestResponseTimeoutMs = 600000;

// Inside a function, so that a setting made during static initialisation finds it built.
TransportSettings& defaults() {
    static TransportSettings settings = withResponseTimeoutFrom(std::getenv("VV7_RESPONSE_TIMEOUT_MS"), {});
    return settings;
}

}  // namespace

TransportSettings withResponseTimeoutFrom(const char* value, TransportSettings base) {
    // A leading digit is required, so strtol never gets to skip spaces or read a sign: " 5", "+5"
    // and "-5" all leave `base` unchanged.
    if (value == nullptr || *value < '0' || *value > '9') {
        return base;
    }
    errno = 0;
    char* end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    // errno rejects an overflowing number and `*end` rejects trailing text such as "500ms". The
    // range check rejects values like "0" and "600001".
    if (errno == 0 && *end == '\0' && ms >= 1 && ms <= kLongestResponseTimeoutMs) {
        base.responseTimeout = std::chrono::milliseconds(ms);
    }
    return base;
}

TransportSettings defaultTransportSettings() {
    std::lock_guard<std::mutex> lock(defaultsMutex());
    return defaults();
}

void setDefaultTransportSettings(const TransportSettings& settings) {
    std::lock_guard<std::mutex> lock(defaultsMutex());
    defaults() = settings;
}

}  // namespace verivovarov7::detail
