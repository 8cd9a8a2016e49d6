// Linked into every test program: controllers get ten seconds to answer a
// request instead of one and a half, because the tests run side by side under
// sanitizers on a busy machine. A test that is about the reply deadline sets
// its own settings.

#include <chrono>

#include "transport/TransportSettings.h"

using namespace verivovarov7::detail;

namespace {

[[maybe_unused]] const bool kGenerousReplyDeadline = [] {
    TransportSettings settings = defaultTransportSettings();
    settings.responseTimeout = std::chrono::seconds(10);
    setDefaultTransportSettings(settings);
    return true;
}();

}  // namespace
