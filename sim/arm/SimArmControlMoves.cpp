// Stop, pause and continue: the controller's answer and the done events that follow it.

#include <functional>

#include "arm/SimArmControlSupport.h"

namespace robot_sim::arm_control {

namespace {

// Command codes of pause and continue; the two stop codes, 89 and 90, fall through to the
// move-stopped event.
constexpr int32_t kPause = 91;
constexpr int32_t kContinue = 92;

// Event types the arm sends on its own.
enum : int32_t {
    kEventMoveStopped = 6,
    kEventPauseDone = 45,
    kEventContinueDone = 46,
};

void moveControl(SimCommandContext& c) {
    SimArmControlState a;
    // The command code is recorded only when the command is not refused, and the snapshot is taken
    // inside the same change.
    changeArm(c, [&](SimArmControlState& s) {
        if (!refused(c)) s.lastMoveControl = c.code();
        a = s;
    });
    // A refused command answers 0 whatever moveControlAnswer holds, and so sends no event.
    const int32_t answer = refused(c) ? 0 : a.moveControlAnswer;
    common::ProtoRobotMoveFuncResult reply;
    reply.set_ret(answer);
    fillStatus(reply.mutable_errorinfo(), c.serverCode());
    c.reply(reply);
    // Only answers 1 and 3 are followed by events; 2, 0 and any other value stop here.
    if (answer != 1 && answer != 3) {
        return;
    }
    const int32_t natural = c.code() == kPause      ? kEventPauseDone
                            : c.code() == kContinue ? kEventContinueDone
                                                    : kEventMoveStopped;
    // An empty scripted list sends nothing; unset sends the one natural event, e.g. 45 for code
    // 91.
    for (int32_t type : a.moveControlDoneEvents.value_or(std::vector<int32_t>{natural})) {
        // Each event goes out after moveControlDoneDelayMs; the default 0 sends it right behind
        // the answer.
        sendDone(c, type, 0, a.moveControlDoneDelayMs);
    }
}

}  // namespace

CommandTable moveControlCommands() {
    return {
        {89, "RobotMoveControlType_SlowStop", nullptr, moveControl},
        {90, "RobotMoveControlType_FastStop", nullptr, moveControl},
        {91, "RobotMoveControlType_Pause", nullptr, moveControl},
        {92, "RobotMoveControlType_Continue", nullptr, moveControl},
    };
}

}  // namespace robot_sim::arm_control
