#pragma once

#include <cstdint>

class RobotControlServices;

// The wait of one blocking motion for the robot event that ends it.
//
// Made before the motion request is sent: it empties the core's move-finish
// queue, notes the connection epoch and opens a heartbeat watch, so that a
// controller that stays connected but falls silent is still found while the
// wait, which has no deadline, runs. It is woken by every motion-ending event
// and by the loss of the connection (event 27, our own logout), never by a poll.
// Leaving the scope closes the heartbeat watch.
class MoveFinishWait {
public:
    explicit MoveFinishWait(RobotControlServices& core);
    ~MoveFinishWait();
    MoveFinishWait(const MoveFinishWait&) = delete;
    MoveFinishWait& operator=(const MoveFinishWait&) = delete;

    // The oldest queued motion-ending event, or 1000 when none is queued.
    int queuedEvent();
    // Waits for a motion-ending event and returns its type (not removed from the
    // queue); 27 when the connection was lost without one.
    int waitForEvent();

private:
    RobotControlServices& m_core;
    uint64_t m_epoch;
};
