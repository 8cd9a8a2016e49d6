#include "transport/TransportSettings.h"

#include <mutex>

namespace {

std::mutex& defaultsMutex() {
    static std::mutex mutex;
    return mutex;
}

// Inside a function, so that a setting made during static initialisation finds it built.
TransportSettings& defaults() {
    static TransportSettings settings;
    return settings;
}

}  // namespace

TransportSettings defaultTransportSettings() {
    std::lock_guard<std::mutex> lock(defaultsMutex());
    return defaults();
}

void setDefaultTransportSettings(const TransportSettings& settings) {
    std::lock_guard<std::mutex> lock(defaultsMutex());
    defaults() = settings;
}
