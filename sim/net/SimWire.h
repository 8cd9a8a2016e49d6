#pragma once

// What the simulator's server, its pushes and its control port share: the
// loopback listener, writing a whole buffer to a socket, and the codes of the
// frames the server sends on its own.

#include <cstdint>
#include <string>

namespace robot_sim {

constexpr int32_t kEventCode = 2;
constexpr int32_t kJointStatusCode = 3;
constexpr int32_t kJointAngleCode = 7;
constexpr int32_t kEndSpeedCode = 11;

// A listening socket on 127.0.0.1:`port` (0: any free port, written to
// `boundPort`); -1 when it cannot be bound.
int listenLoopback(int port, int& boundPort);
// Writes all of `bytes`; false when the connection is gone.
bool writeAll(int fd, const std::string& bytes);

}  // namespace robot_sim
