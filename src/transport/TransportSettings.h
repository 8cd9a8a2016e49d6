#pragma once

#include <chrono>

// The timings of one controller connection. The defaults suit a controller on
// the cell's network; tests shorten them instead of waiting them out.
namespace verivovarov7::detail {

struct TransportSettings {
    // A request not answered within this time fails with 10007.
    std::chrono::milliseconds responseTimeout{1500};
    // Heartbeats while a wait without deadline runs (a blocking move): one per
    // interval; `heartbeatAttempts` unanswered in a row declare the controller lost.
    std::chrono::milliseconds heartbeatInterval{1000};
    int heartbeatAttempts = 2;
    // A controller that vanishes without closing the connection (power loss,
    // pulled cable) is found by TCP itself: keepalive probes an idle connection
    // and the user time-out aborts one whose data stays unacknowledged.
    std::chrono::seconds keepAliveIdle{2};
    std::chrono::seconds keepAliveInterval{1};
    int keepAliveProbes = 3;
    std::chrono::milliseconds userTimeout{5000};
    // A frame begun but not completed within this time is given up; its bytes
    // are then skipped up to the next start marker.
    std::chrono::milliseconds incompleteFrameGiveUp{2000};
    // Socket receive and send time-outs of the byte-level helpers and of sending.
    std::chrono::milliseconds receiveTimeout{2000};
    std::chrono::milliseconds sendTimeout{3000};
};

// What a connection made from now on starts with, until its own settings are
// set: the defaults above unless the process chose others (a test suite on a
// busy machine, say, gives its controllers longer to answer). The environment
// variable VV7_RESPONSE_TIMEOUT_MS, read once, sets the reply deadline of the
// first defaults for programs that cannot call this (a Python script).
TransportSettings defaultTransportSettings();
void setDefaultTransportSettings(const TransportSettings& settings);

// `base` with the reply deadline `value` gives in milliseconds: a whole number
// from 1 to 600000; anything else (or no value) leaves `base` as it is.
TransportSettings withResponseTimeoutFrom(const char* value, TransportSettings base);

}  // namespace verivovarov7::detail
