#pragma once

#include <cstdint>

#include "core/MoveFinishQueue.h"

namespace verivovarov7::detail {

class RobotControlServices;
struct MoveWaitTurns;

// The wait of one blocking motion for the robot event that ends it.
//
// Made before the motion request is sent: it takes a turn of the robot's
// MoveWaitTurns, empties the core's move-finish queue when no other blocking
// move of the robot waits, notes the connection epoch and opens a heartbeat
// watch, so that a controller that stays connected but falls silent is still
// found while the wait, which has no deadline, runs. It is woken by every
// motion-ending event, by a newer move of the same robot and by the loss of
// the connection (event 27, our own logout), never by a poll. Leaving the
// scope gives the turn back and closes the heartbeat watch.
class MoveFinishWait {
public:
    MoveFinishWait(RobotControlServices& core, MoveWaitTurns& turns);
    ~MoveFinishWait();
    MoveFinishWait(const MoveFinishWait&) = delete;
    MoveFinishWait& operator=(const MoveFinishWait&) = delete;

    // The controller accepted this motion: it takes the queue over (an older
    // wait of the robot ends, see MoveWaitTurns). Returns 22 when the arrival
    // is already queued (and takes it), else 1000.
    int accepted();
    // Waits for the event that ends this motion and returns its type (taken
    // from the queue); 27 when the connection was lost without one.
    int waitForEvent();

    // A move sent without waiting was accepted: an older blocking move of the
    // robot ends as accepted() says, and nobody owns the queue any more.
    static void supersedeWaiting(RobotControlServices& core, MoveWaitTurns& turns);

private:
    // Hands the owner's end to it, under the caller's hold on the queue.
    static void endOwnerLocked(MoveFinishQueue::Hold& queue, MoveWaitTurns& turns);

    RobotControlServices& m_core;
    MoveWaitTurns& m_turns;
    uint64_t m_turn;
    uint64_t m_epoch;
};

}  // namespace verivovarov7::detail
