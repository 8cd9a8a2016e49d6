#pragma once

// Reads the joint-status reply (ProtoRobotAllJointStatusResponse) straight off
// the wire. It arrives a hundred times a second per robot, and parsing it with
// the message classes costs several times more than the rest of its handling.
//
// Only the plain encoding is read here: single-byte tags, every field with its
// declared wire type, no unknown fields, every required field present and
// error texts in ASCII. For such bytes the result is exactly what the message
// classes give. Any other bytes, valid or not, are declined and left to the
// message classes, which then decide and report as they always have.

#include <cstddef>

#include "protocol/RobotStatusTypes.h"

namespace verivovarov7::detail {

class JointStatusWireDecoder {
public:
    // Records kept at most; a reply whose caller wants more is declined.
    static constexpr int kMaxKept = 16;

    struct Reply {
        int entries = 0;  // joint-status entries in the reply
        int kept = 0;     // of which the first `kept` are in `status`
        movri_robot_namespace::JointStatus status[kMaxKept];
        bool hasStatus = false;  // the reply carries a status entry...
        int errorCode = 0;       // ...and this is the first one's code
    };

    // Decodes `length` bytes at `data`, keeping the first min(`keep`, entries)
    // records. False when the bytes are not in the plain encoding, are not a
    // complete reply, or more than kMaxKept records would have to be kept.
    static bool decode(const void* data, size_t length, int keep, Reply& reply);
};

}  // namespace verivovarov7::detail
