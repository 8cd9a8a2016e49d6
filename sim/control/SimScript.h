#pragma once

// Scripted misbehaviour of the simulated controller: answers delayed,
// withheld, refused or garbled, the connection closed, events added or
// replaced, for the next requests of one command code. The control port's
// lines (SimControlProtocol.cpp) and tests add them; the server
// (RobotSimulator) takes one step per request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/SimEvent.h"

namespace robot_sim {

// A scripted misbehaviour for the next `times` requests of one command code.
// Steps of one code are used in the order they were added.
struct SimScript {
    int32_t code = 0;
    int times = 1;
    int delayMs = 0;                     // answer this much later (other codes are not held up)
    bool withhold = false;               // never answer
    std::optional<int32_t> serverCode;   // status carried by the answer (default 0)
    bool closeConnection = false;        // close the connection instead of answering
    std::string junkBefore;              // raw bytes written before the answer
    std::optional<int32_t> badLength;    // write a header with this length field instead of the answer
    std::vector<SimEvent> eventsBefore;  // events written before the answer
    std::optional<std::vector<SimEvent>>
        eventsAfter;  // replaces the events the handler sends after its answer

    std::string describe() const;

    // One-line builders for the usual steps.
    static SimScript delayAnswer(int32_t code, int delayMs, int times = 1);
    static SimScript withholdAnswer(int32_t code, int times = 1);
    static SimScript answerWithCode(int32_t code, int32_t serverCode, int times = 1);
    static SimScript closeOn(int32_t code, int times = 1);
    static SimScript junkBeforeAnswer(int32_t code, std::string junk, int times = 1);
    static SimScript badLengthInstead(int32_t code, int32_t lengthField, int times = 1);
    static SimScript eventsBeforeAnswer(int32_t code, std::vector<SimEvent> events);
    static SimScript replaceEventsAfter(int32_t code, std::vector<SimEvent> events, int times = 1);
};

}  // namespace robot_sim
