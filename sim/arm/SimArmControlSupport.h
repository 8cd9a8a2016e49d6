#pragma once

// Shared by the simulated arm's command tables (SimArmControl*.cpp): the row
// type of a table, reading and changing the arm's control state from a
// handler, and the replies and setters most commands are built from.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "net/RobotSimulator.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"

namespace robot_sim::arm_control {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;

// One command of a table: adding a command to the simulated arm is one row.
struct CommandRow {
    int32_t code;
    const char* name;
    const google::protobuf::Message* requestType;  // null: the command takes no payload
    SimCommandHandler handler;
};
using CommandTable = std::vector<CommandRow>;

// The tables of the four areas.
CommandTable stateCommands();            // power, start-up, modes, parameters
CommandTable ioCommands();               // interface board and tool I/O
CommandTable safetyAndDeviceCommands();  // safety, device data, firmware, maintenance
CommandTable moveControlCommands();      // stop, pause, continue

// A command is refused (and changes nothing) whenever a script asks for a status.
inline bool refused(SimCommandContext& c) { return c.serverCode() != 0; }

inline SimArmControlState arm(SimCommandContext& c) { return c.simulator().state().arm; }

inline void changeArm(SimCommandContext& c, const std::function<void(SimArmControlState&)>& change) {
    c.simulator().updateState([&](SimRobotState& s) { change(s.arm); });
}

// Applies `change` unless the command is refused, then answers with a common result.
inline void applyAndAcknowledge(SimCommandContext& c, const std::function<void(SimArmControlState&)>& change) {
    if (!refused(c)) {
        changeArm(c, change);
    }
    c.replyCommon();
}

template <typename Message>
const Message* requestAs(SimCommandContext& c) {
    return dynamic_cast<const Message*>(c.request());
}

// Sets a request and, unless refused, hands its decoded message to `apply`; an
// undecodable payload is refused with status 1.
template <typename Message>
SimCommandHandler setter(std::function<void(const Message&, SimArmControlState&)> apply) {
    return [apply](SimCommandContext& c) {
        const Message* request = requestAs<Message>(c);
        if (request == nullptr) {
            c.replyCommon(1, "request not decodable");
            return;
        }
        applyAndAcknowledge(c, [&](SimArmControlState& a) { apply(*request, a); });
    };
}

// Answers with what `answer` makes of the arm's state.
template <typename Answer>
SimCommandHandler readArm(Answer answer) {
    return [answer](SimCommandContext& c) { answer(c, arm(c)); };
}

// An event of the arm's own, right behind the answer or `delayMs` later.
inline void sendDone(SimCommandContext& c, int32_t type, int32_t code, int delayMs) {
    const SimEvent event{type, code, ""};
    if (delayMs <= 0) {
        c.followUp(event);
    } else {
        c.simulator().sendEventAfter(std::chrono::milliseconds(delayMs), event, c.followUpTarget());
    }
}

template <typename Status>
void fillStatus(Status* status, int32_t code) {
    status->set_errorcode(code);
    status->set_errormsg(code == 0 ? "" : "refused by the simulated arm");
}

// General-purpose replies: one int, one flag, one text.
void replyInt(SimCommandContext& c, int32_t value);
void replyFlag(SimCommandContext& c, bool value);
void replyText(SimCommandContext& c, const std::string& text);

// Setters of the first int (property1) of a general-data request and of an int-vector request.
SimCommandHandler generalIntSetter(std::function<void(int32_t, SimArmControlState&)> apply);
SimCommandHandler intVectorSetter(std::function<void(const std::vector<int32_t>&, SimArmControlState&)> apply);

}  // namespace robot_sim::arm_control
