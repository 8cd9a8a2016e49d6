#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

// Which blocking move of one robot owns its move-finish queue.
//
// The controller runs one motion per arm: a move it accepts replaces the one
// running. So when a robot's move is accepted while an older blocking move of
// the same robot still waits, the older wait ends at once, with the event the
// controller already queued for it (its report of the replaced motion), or,
// when the controller reported nothing, as superseded (kSupersededEvent).
// The newer move then owns the queue: every later motion-ending event is its.
//
// Every member is read and changed only under a hold on the robot's
// move-finish queue (MoveFinishQueue::Hold).
namespace verivovarov7::detail {

struct MoveWaitTurns {
    // The event a superseded wait ends with when the controller sent none
    // (the library returns 20000 plus it, 21003).
    static constexpr int kSupersededEvent = 1003;

    uint64_t issued = 0;           // turns handed out so far
    uint64_t owner = 0;            // the accepted move whose wait owns the queue; 0 none
    size_t open = 0;               // waits made and not yet ended
    std::map<uint64_t, int> ended;  // events handed to superseded waits, by turn
};

}  // namespace verivovarov7::detail
