#pragma once

// A robot event the simulated controller sends (frame code 2), and the record
// of one it sent.

#include <chrono>
#include <cstdint>
#include <string>

namespace robot_sim {

struct SimEvent {
    int32_t type = 0;
    int32_t code = 0;
    std::string content;
};

// A robot event as the simulator sent it, numbered from 1 in sending order.
struct SimSentEvent {
    uint64_t number = 0;
    SimEvent event;
    std::chrono::system_clock::time_point sentAt;
};

}  // namespace robot_sim
