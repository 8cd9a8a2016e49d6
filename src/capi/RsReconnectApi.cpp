// Reconnecting calls of the C interface.

#include <algorithm>
#include <chrono>

#include "capi/RsCall.h"

using namespace verivovarov7::detail;

extern "C" {

// Any nonzero value of enable turns reconnecting on, and both delays are taken as milliseconds.
// Any nonzero result from the facade becomes RS_ERR_INVALID_PARAM, so a caller cannot tell other
// failures apart.
int rs_set_reconnect(RSHD rshd, int enable, int first_delay_ms, double growth, int max_delay_ms) {
    return rs_call::withService(rshd, [&](ServiceInterface& s) {
        ServiceInterface::ReconnectSettings settings;
        settings.enabled = enable != 0;
        settings.firstDelay = std::chrono::milliseconds(first_delay_ms);
        settings.growth = growth;
        settings.maxDelay = std::chrono::milliseconds(max_delay_ms);
        return s.robotServiceSetReconnect(settings) == 0 ? 0 : RS_ERR_INVALID_PARAM;
    });
}

int rs_get_connection_state(RSHD rshd, int* state) {
    return rs_call::withService(rshd, {state}, [&](ServiceInterface& s) {
        *state = s.robotServiceGetConnectionState();
        return 0;
    });
}

int rs_get_reconnect_attempts(RSHD rshd, RS_RECONNECT_ATTEMPT* attempts, int capacity, int* count) {
    if (capacity < 0) {
        // The call still goes through withService rather than returning at once, so the handle is
        // resolved the same way as in the other calls before the parameter error comes back.
        return rs_call::withService(rshd, [](ServiceInterface&) { return RS_ERR_INVALID_PARAM; });
    }
    return rs_call::withService(rshd, {attempts, count}, [&](ServiceInterface& s) {
        const std::vector<ServiceInterface::ReconnectAttempt> log = s.robotServiceGetReconnectAttempts();
        // Only the newest entries are kept: with 5 logged attempts and capacity 3, copied is 3 and
        // first is 2, so entries 2, 3 and 4 land in order. With capacity 0, count is 0 and
        // attempts is not written.
        const size_t copied = std::min(log.size(), static_cast<size_t>(capacity));
        const size_t first = log.size() - copied;  // the latest ones
        for (size_t i = 0; i < copied; ++i) {
            const ServiceInterface::ReconnectAttempt& entry = log[first + i];
            // The delay's tick count is narrowed to int.
            attempts[i] = RS_RECONNECT_ATTEMPT{entry.number, static_cast<int>(entry.delay.count()), entry.result};
        }
        *count = static_cast<int>(copied);
        return 0;
    });
}

int rs_wait_connected(RSHD rshd, int timeout_ms) {
    return rs_call::withService(rshd, [&](ServiceInterface& s) {
        const int result = s.robotServiceWaitConnected(std::chrono::milliseconds(timeout_ms));
        // Only RcBadParameter is mapped to the C error code; any other result passes through
        // unchanged.
        return result == movri_robot_namespace::RcBadParameter ? RS_ERR_INVALID_PARAM : result;
    });
}

}  // extern "C"
