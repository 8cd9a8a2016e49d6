// Interface-board and tool I/O commands of the simulated controller.

#include "SimIo.h"

#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#include "RobotSimulator.h"
#include "robotcommunication.pb.h"

namespace robot_sim {

namespace {

namespace comm = movri::robot::communication;

// Status the simulated controller answers a request it cannot carry out with.
constexpr int32_t kRefusedStatus = 1;

// One digital point for a reply; type is 0 except for tool lines, where it carries the reported
// direction.
struct DigitalRecord {
    uint32_t addr;
    uint32_t value;
    uint32_t type;
};

// One analog point for a reply; values are held as float here, narrowed from the double state.
struct AnalogRecord {
    uint32_t addr;
    float value;
};

// Board output addresses 0 to 27 and 32 to 47 exist and 28 to 31 do not, so indexing
// m_digitalOutputs by them needs room for 48 entries.
bool boardDigitalOutputExists(int addr) { return (addr >= 0 && addr <= 27) || (addr >= 32 && addr <= 47); }
// Half-open check [0, count); the -1 from a failed query always falls outside.
bool inRange(int value, int count) { return value >= 0 && value < count; }

// The script's status wins; otherwise 0 when the request could be served.
int32_t answerStatus(const SimCommandContext& c, bool served) {
    // Example: serverCode 7 answers 7 whatever served is; serverCode 0 with served false answers
    // kRefusedStatus.
    return c.serverCode() != 0 ? c.serverCode() : (served ? 0 : kRefusedStatus);
}

// Success carries an empty message; every nonzero code, including one from the script, gets the
// same refusal text.
void fillStatus(comm::ProtoRobotCommonResponse* status, int32_t code) {
    status->set_errorcode(code);
    status->set_errormsg(code == 0 ? "" : "io request refused");
}

// The reply always holds exactly one errorinfo entry; the records are attached only when the final
// status is 0, so a refused or scripted failure returns no points.
void replyDigital(SimCommandContext& c, const std::vector<DigitalRecord>& records, bool served) {
    const int32_t status = answerStatus(c, served);
    comm::ProtoCommunicationRobotDiagnosisIOData reply;
    reply.set_type(0);
    fillStatus(reply.add_errorinfo(), status);
    if (status == 0) {
        for (const DigitalRecord& record : records) {
            comm::ProtoRobotDiagnosisIODesc* desc = reply.add_iodesc();
            desc->set_addr(record.addr);
            desc->set_type(record.type);
            desc->set_value(record.value);
        }
    }
    c.reply(reply);
}

// Same shape as replyDigital for analog data; every point is sent with type 0.
void replyAnalog(SimCommandContext& c, const std::vector<AnalogRecord>& records, bool served) {
    const int32_t status = answerStatus(c, served);
    comm::ProtoCommunicationRobotAnalogIOData reply;
    reply.set_type(0);
    fillStatus(reply.add_errorinfo(), status);
    if (status == 0) {
        for (const AnalogRecord& record : records) {
            comm::ProtoRobotAnalogIODesc* desc = reply.add_iodesc();
            desc->set_addr(record.addr);
            desc->set_type(0);
            desc->set_value(record.value);
        }
    }
    c.reply(reply);
}

// Null when the context holds no request or one of another message type, since dynamic_cast then
// yields null.
const comm::ProtoCommunicationRobotDiagnosisIOData* digitalRequest(const SimCommandContext& c) {
    return dynamic_cast<const comm::ProtoCommunicationRobotDiagnosisIOData*>(c.request());
}

const comm::ProtoCommunicationRobotAnalogIOData* analogRequest(const SimCommandContext& c) {
    return dynamic_cast<const comm::ProtoCommunicationRobotAnalogIOData*>(c.request());
}

// Address asked for by a single-point query, or -1 when the request holds none.
int queriedDigitalAddress(const SimCommandContext& c) {
    // Only exactly one descriptor counts; zero or several give -1, which the callers treat as a
    // missing address.
    const auto* request = digitalRequest(c);
    return request != nullptr && request->iodesc_size() == 1 ? static_cast<int>(request->iodesc(0).addr()) : -1;
}

int queriedAnalogAddress(const SimCommandContext& c) {
    const auto* request = analogRequest(c);
    return request != nullptr && request->iodesc_size() == 1 ? static_cast<int>(request->iodesc(0).addr()) : -1;
}

// Carries out a setting unless the script refuses it; answers with a common result.
void answerSetting(SimCommandContext& c, const std::function<bool()>& apply) {
    // A nonzero server code skips apply entirely, so the scripted answer leaves the I/O state
    // untouched.
    if (c.serverCode() != 0) {
        c.replyCommon();
        return;
    }
    const bool applied = apply();
    c.replyCommon(applied ? 0 : kRefusedStatus, applied ? "" : "io setting refused");
}

// Base 0 accepts decimal, 0x hex and leading-0 octal, so "0x1F" gives 31 and "010" gives 8;
// leftover characters make the parse fail.
bool parseInt(const std::string& text, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 0);
    return *end == '\0';
}

// Succeeds only when the whole text is a number; "1.5V" fails because 'V' is left over.
bool parseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return *end == '\0';
}

// Help text listing the control verbs that executeControlLine accepts.
const char kControlHelp[] =
    "io-di ADDR 0|1 | io-ai ADDR VOLTS | tool-di LINE 0|1 | tool-ai INDEX VOLTS | "
    "tool-direction-stuck LINE 0|1|off | tool-power-stuck TYPE|off | io-state";

}  // namespace

// Maps a supply type to its voltage, for example type 2 to 24; any type outside [0,
// kToolPowerTypes) reads as 0.
int SimIo::toolVoltageOf(int powerType) {
    static const int kVolts[kToolPowerTypes] = {0, 12, 24};
    return inRange(powerType, kToolPowerTypes) ? kVolts[powerType] : 0;
}

// A stuck direction, when set, masks the configured one in reports only; commands still act on the
// configured direction.
int SimIo::reportedDirection(const ToolLine& line) const { return line.stuckDirection.value_or(line.direction); }

// Chosen by the configured direction, not the stuck one: an output line reports its driven level,
// any other line the injected input level.
bool SimIo::reportedLevel(const ToolLine& line) const {
    return line.direction == 1 ? line.outputLevel : line.inputLevel;
}

// A stuck power type, when set, replaces the configured one in reports.
int SimIo::reportedPowerType() const { return m_stuckPowerType.value_or(m_toolPowerType); }

// Each handler reads or changes the shared I/O state only while holding m_mutex. Handlers given
// the digital or analog prototype read that request type through c.request(); those given nullptr
// read no request.
void SimIo::registerCommands(RobotSimulator& sim) {
    const google::protobuf::Message* digital = &comm::ProtoCommunicationRobotDiagnosisIOData::default_instance();
    const google::protobuf::Message* analog = &comm::ProtoCommunicationRobotAnalogIOData::default_instance();

    // The full-table reads copy the state under the lock and send the reply after releasing it.
    sim.setCommand(41, {"GetInterfaceBoardAllDIData", nullptr, [this](SimCommandContext& c) {
                            std::vector<DigitalRecord> records;
                            {
                                std::lock_guard<std::mutex> lock(m_mutex);
                                for (int addr = 0; addr < kBoardDigitalInputs; ++addr) {
                                    records.push_back({uint32_t(addr), m_digitalInputs[addr], 0});
                                }
                            }
                            replyDigital(c, records, true);
                        }});
    sim.setCommand(42, {"GetInterfaceBoardAllDOData", nullptr, [this](SimCommandContext& c) {
                            std::vector<DigitalRecord> records;
                            {
                                std::lock_guard<std::mutex> lock(m_mutex);
                                for (int addr = 0; addr < kBoardDigitalOutputs; ++addr) {
                                    records.push_back({uint32_t(addr), m_digitalOutputs[addr], 0});
                                }
                            }
                            replyDigital(c, records, true);
                        }});
    // Analog tables are read the same way, each double narrowed to float.
    sim.setCommand(43, {"GetInterfaceBoardAllAIData", nullptr, [this](SimCommandContext& c) {
                            std::vector<AnalogRecord> records;
                            {
                                std::lock_guard<std::mutex> lock(m_mutex);
                                for (int addr = 0; addr < kBoardAnalogInputs; ++addr) {
                                    records.push_back({uint32_t(addr), float(m_analogInputs[addr])});
                                }
                            }
                            replyAnalog(c, records, true);
                        }});
    sim.setCommand(44, {"GetInterfaceBoardAllAOData", nullptr, [this](SimCommandContext& c) {
                            std::vector<AnalogRecord> records;
                            {
                                std::lock_guard<std::mutex> lock(m_mutex);
                                for (int addr = 0; addr < kBoardAnalogOutputs; ++addr) {
                                    records.push_back({uint32_t(addr), float(m_analogOutputs[addr])});
                                }
                            }
                            replyAnalog(c, records, true);
                        }});

    // The single-point reads keep the lock through the reply; the && guard avoids indexing the
    // array with a missing or out-of-range address, and the placeholder value is never sent
    // because the refusal status drops the records.
    sim.setCommand(46, {"GetInterfaceBoardOneDIStatus", digital, [this](SimCommandContext& c) {
                            const int addr = queriedDigitalAddress(c);
                            const bool exists = inRange(addr, kBoardDigitalInputs);
                            std::lock_guard<std::mutex> lock(m_mutex);
                            replyDigital(c, {{uint32_t(addr), exists && m_digitalInputs[addr], 0}}, exists);
                        }});
    // Uses the board output address map, so addresses 28 to 31 are refused.
    sim.setCommand(47, {"GetInterfaceBoardOneDOStatus", digital, [this](SimCommandContext& c) {
                            const int addr = queriedDigitalAddress(c);
                            const bool exists = boardDigitalOutputExists(addr);
                            std::lock_guard<std::mutex> lock(m_mutex);
                            replyDigital(c, {{uint32_t(addr), exists && m_digitalOutputs[addr], 0}}, exists);
                        }});
    // As with digital reads, the placeholder 0.0 for a missing address never reaches the caller,
    // because the refusal status drops all records.
    sim.setCommand(48, {"GetInterfaceBoardOneAIStatus", analog, [this](SimCommandContext& c) {
                            const int addr = queriedAnalogAddress(c);
                            const bool exists = inRange(addr, kBoardAnalogInputs);
                            std::lock_guard<std::mutex> lock(m_mutex);
                            replyAnalog(c, {{uint32_t(addr), exists ? float(m_analogInputs[addr]) : 0.0f}}, exists);
                        }});
    sim.setCommand(49, {"GetInterfaceBoardOneAOStatus", analog, [this](SimCommandContext& c) {
                            const int addr = queriedAnalogAddress(c);
                            const bool exists = inRange(addr, kBoardAnalogOutputs);
                            std::lock_guard<std::mutex> lock(m_mutex);
                            replyAnalog(c, {{uint32_t(addr), exists ? float(m_analogOutputs[addr]) : 0.0f}}, exists);
                        }});

    // Only an existing board output address with level 0 or 1 is accepted; anything else is
    // refused without change.
    sim.setCommand(50, {"SetInterfaceBoardOneDOStatus", digital, [this](SimCommandContext& c) {
                            answerSetting(c, [&] {
                                const auto* request = digitalRequest(c);
                                if (request == nullptr || request->iodesc_size() != 1) return false;
                                const int addr = static_cast<int>(request->iodesc(0).addr());
                                const uint32_t level = request->iodesc(0).value();
                                // A level above 1 is refused rather than treated as high.
                                if (!boardDigitalOutputExists(addr) || level > 1) return false;
                                std::lock_guard<std::mutex> lock(m_mutex);
                                m_digitalOutputs[addr] = level == 1;
                                return true;
                            });
                        }});
    sim.setCommand(51, {"SetInterfaceBoardOneAOStatus", analog, [this](SimCommandContext& c) {
                            answerSetting(c, [&] {
                                const auto* request = analogRequest(c);
                                if (request == nullptr || request->iodesc_size() != 1) return false;
                                const int addr = static_cast<int>(request->iodesc(0).addr());
                                if (!inRange(addr, kBoardAnalogOutputs)) return false;
                                std::lock_guard<std::mutex> lock(m_mutex);
                                // The float from the request is stored as given, with no voltage
                                // range check.
                                m_analogOutputs[addr] = request->iodesc(0).value();
                                return true;
                            });
                        }});

    // Reports the stuck power type when one is set.
    sim.setCommand(52, {"GetToolPowerVoltageType", digital, [this](SimCommandContext& c) {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            replyDigital(c, {{0, uint32_t(reportedPowerType()), 0}}, true);
                        }});
    // The single descriptor must use address 0 and carry a type in [0, kToolPowerTypes).
    sim.setCommand(53, {"SetToolPowerVoltageType", digital, [this](SimCommandContext& c) {
                            answerSetting(c, [&] {
                                const auto* request = digitalRequest(c);
                                if (request == nullptr || request->iodesc_size() != 1) return false;
                                const int powerType = static_cast<int>(request->iodesc(0).value());
                                if (request->iodesc(0).addr() != 0 || !inRange(powerType, kToolPowerTypes)) {
                                    return false;
                                }
                                std::lock_guard<std::mutex> lock(m_mutex);
                                m_toolPowerType = powerType;
                                return true;
                            });
                        }});
    sim.setCommand(54, {"SetToolPowerTypeAndDigitalIOType", digital, [this](SimCommandContext& c) {
                            answerSetting(c, [&] {
                                // Supply first, then lines 0 to 3.
                                const auto* request = digitalRequest(c);
                                // Every descriptor is validated before the lock is taken and
                                // anything is stored, so one bad line leaves the supply and all
                                // lines as they were.
                                if (request == nullptr || request->iodesc_size() != 1 + kToolLines) return false;
                                const int powerType = static_cast<int>(request->iodesc(0).value());
                                if (request->iodesc(0).addr() != 0 || !inRange(powerType, kToolPowerTypes)) {
                                    return false;
                                }
                                int directions[kToolLines];
                                for (int line = 0; line < kToolLines; ++line) {
                                    const auto& desc = request->iodesc(line + 1);
                                    directions[line] = static_cast<int>(desc.value());
                                    // Direction values above 1 are refused, and each line address
                                    // must match its position, so lines cannot be given out of
                                    // order.
                                    if (desc.addr() != static_cast<uint32_t>(line) || directions[line] > 1) {
                                        return false;
                                    }
                                }
                                std::lock_guard<std::mutex> lock(m_mutex);
                                m_toolPowerType = powerType;
                                for (int line = 0; line < kToolLines; ++line) {
                                    m_toolLines[line].direction = directions[line];
                                }
                                return true;
                            });
                        }});
    // Changes one line's direction; its stored input and output levels are kept, so switching back
    // to output restores the previously driven level.
    sim.setCommand(55, {"SetToolDigitalIOType", digital, [this](SimCommandContext& c) {
                            answerSetting(c, [&] {
                                const auto* request = digitalRequest(c);
                                if (request == nullptr || request->iodesc_size() != 1) return false;
                                const int line = static_cast<int>(request->iodesc(0).addr());
                                const uint32_t direction = request->iodesc(0).value();
                                if (!inRange(line, kToolLines) || direction > 1) return false;
                                std::lock_guard<std::mutex> lock(m_mutex);
                                m_toolLines[line].direction = static_cast<int>(direction);
                                return true;
                            });
                        }});
    // The voltage follows the configured power type, so a stuck type can report a supply that
    // disagrees with this voltage.
    sim.setCommand(56, {"GetToolPowerVoltage", digital, [this](SimCommandContext& c) {
                            std::lock_guard<std::mutex> lock(m_mutex);
                            replyDigital(c, {{0, uint32_t(toolVoltageOf(m_toolPowerType)), 0}}, true);
                        }});
    sim.setCommand(57, {"GetToolAllDigitalIOStatus", nullptr, [this](SimCommandContext& c) {
                            std::vector<DigitalRecord> records;
                            {
                                std::lock_guard<std::mutex> lock(m_mutex);
                                for (int line = 0; line < kToolLines; ++line) {
                                    const ToolLine& state = m_toolLines[line];
                                    // The type field carries the reported direction, and the value
                                    // the level chosen by the configured direction.
                                    records.push_back({uint32_t(line), reportedLevel(state),
                                                       uint32_t(reportedDirection(state))});
                                }
                            }
                            replyDigital(c, records, true);
                        }});
    sim.setCommand(58, {"GetToolAllAIStatus", nullptr, [this](SimCommandContext& c) {
                            std::vector<AnalogRecord> records;
                            {
                                std::lock_guard<std::mutex> lock(m_mutex);
                                for (int index = 0; index < kToolAnalogInputs; ++index) {
                                    records.push_back({uint32_t(index), float(m_toolAnalogInputs[index])});
                                }
                            }
                            replyAnalog(c, records, true);
                        }});
    sim.setCommand(59, {"SetToolDigitalIOStatus", digital, [this](SimCommandContext& c) {
                            answerSetting(c, [&] {
                                // Only a line configured as an output can be driven.
                                const auto* request = digitalRequest(c);
                                if (request == nullptr || request->iodesc_size() != 1) return false;
                                const int line = static_cast<int>(request->iodesc(0).addr());
                                const uint32_t level = request->iodesc(0).value();
                                if (!inRange(line, kToolLines) || level > 1) return false;
                                std::lock_guard<std::mutex> lock(m_mutex);
                                // Checked under the lock against the configured direction, so a
                                // stuck direction neither blocks nor allows driving.
                                if (m_toolLines[line].direction != 1) return false;
                                m_toolLines[line].outputLevel = level == 1;
                                return true;
                            });
                        }});
    // Unlike the other reads, the data is filled even when the server code is nonzero, and that
    // code goes out as the error status.
    sim.setCommand(81, {"GetToolAllIOStatus", nullptr, [this](SimCommandContext& c) {
                            comm::ProtoCommunicationToolAllIOStatusInfoResponse reply;
                            comm::toolAllIOStatus* status = reply.mutable_tooliostatus();
                            {
                                std::lock_guard<std::mutex> lock(m_mutex);
                                status->set_powertype(static_cast<uint32_t>(reportedPowerType()));
                                // The power type is the reported one, while the voltage comes from
                                // the configured type.
                                status->set_systemvoltage(toolVoltageOf(m_toolPowerType));
                                // Temperature and error status are fixed values.
                                status->set_systemtemperature(31.5);
                                status->set_errorstatus(0);
                                for (const ToolLine& line : m_toolLines) {
                                    comm::ToolDigitalStatus* digital = status->add_digitaliostatus();
                                    digital->set_iotype(static_cast<uint32_t>(reportedDirection(line)));
                                    digital->set_iodata(reportedLevel(line));
                                }
                                for (double volts : m_toolAnalogInputs) {
                                    status->add_aidata(volts);
                                }
                            }
                            // The error status reuses fillStatus, so a nonzero server code also
                            // gets the refusal text.
                            fillStatus(reply.mutable_errorinfo(), c.serverCode());
                            c.reply(reply);
                        }});
}

// The injection setters check the index before locking and return false, changing nothing, when it
// is out of range.
bool SimIo::setBoardDigitalInput(int addr, bool high) {
    if (!inRange(addr, kBoardDigitalInputs)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_digitalInputs[addr] = high;
    return true;
}

bool SimIo::setBoardAnalogInput(int addr, double volts) {
    if (!inRange(addr, kBoardAnalogInputs)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_analogInputs[addr] = volts;
    return true;
}

bool SimIo::setToolDigitalInput(int line, bool high) {
    if (!inRange(line, kToolLines)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toolLines[line].inputLevel = high;
    return true;
}

bool SimIo::setToolAnalogInput(int index, double volts) {
    if (!inRange(index, kToolAnalogInputs)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toolAnalogInputs[index] = volts;
    return true;
}

// Out-of-range addresses read as low, the same as an existing output that is off.
bool SimIo::boardDigitalOutput(int addr) const {
    if (!boardDigitalOutputExists(addr)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_digitalOutputs[addr];
}

// -1 marks an address outside [0, kBoardAnalogOutputs).
double SimIo::boardAnalogOutput(int addr) const {
    if (!inRange(addr, kBoardAnalogOutputs)) return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_analogOutputs[addr];
}

// Returns the configured direction, ignoring any stuck override; -1 marks an invalid line.
int SimIo::toolDirection(int line) const {
    if (!inRange(line, kToolLines)) return -1;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_toolLines[line].direction;
}

bool SimIo::toolOutputLevel(int line) const {
    if (!inRange(line, kToolLines)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_toolLines[line].outputLevel;
}

// Returns the configured type, unaffected by the stuck override.
int SimIo::toolPowerType() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_toolPowerType;
}

// std::nullopt clears the override; an invalid line is ignored silently.
void SimIo::setToolDirectionStuck(int line, std::optional<int> direction) {
    if (!inRange(line, kToolLines)) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toolLines[line].stuckDirection = direction;
}

// No range check: any integer becomes the reported type, and a negative one wraps when converted
// to uint32_t in replies.
void SimIo::setToolPowerTypeStuck(std::optional<int> powerType) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stuckPowerType = powerType;
}

const char* SimIo::controlHelp() { return kControlHelp; }

// Returns the answer text for a known verb and std::nullopt for any other verb.
std::optional<std::string> SimIo::executeControlLine(const std::string& verb, std::istream& args) {
    std::string first;
    std::string second;
    std::string extra;
    // At most three tokens are read and missing ones stay empty; a non-empty third token means too
    // many arguments.
    args >> first >> second >> extra;
    const std::string bad = "error bad arguments for " + verb;
    long long index = 0;
    long long level = 0;
    double volts = 0;
    // Both argument shapes are checked up front for every verb; each verb below uses at most one
    // of them.
    const bool levelArgs =
        extra.empty() && parseInt(first, index) && parseInt(second, level) && (level == 0 || level == 1);
    // Example: "io-ai 3 2.5" gives index 3 and volts 2.5, while "io-di 3 2" fails because the
    // level must be 0 or 1.
    const bool voltsArgs = extra.empty() && parseInt(first, index) && parseDouble(second, volts);

    // A valid shape with an out-of-range index still answers bad, since the setter returns false.
    if (verb == "io-di") {
        return levelArgs && setBoardDigitalInput(static_cast<int>(index), level == 1) ? "ok" : bad;
    }
    if (verb == "io-ai") {
        return voltsArgs && setBoardAnalogInput(static_cast<int>(index), volts) ? "ok" : bad;
    }
    if (verb == "tool-di") {
        return levelArgs && setToolDigitalInput(static_cast<int>(index), level == 1) ? "ok" : bad;
    }
    if (verb == "tool-ai") {
        return voltsArgs && setToolAnalogInput(static_cast<int>(index), volts) ? "ok" : bad;
    }
    if (verb == "tool-direction-stuck") {
        if (!extra.empty() || !parseInt(first, index) || !inRange(static_cast<int>(index), kToolLines)) return bad;
        // "off" is tested before any number, so it clears the override rather than failing to
        // parse.
        if (second == "off") {
            setToolDirectionStuck(static_cast<int>(index), std::nullopt);
            return "ok";
        }
        if (!parseInt(second, level) || (level != 0 && level != 1)) return bad;
        setToolDirectionStuck(static_cast<int>(index), static_cast<int>(level));
        return "ok";
    }
    // Takes exactly one token, a type or "off"; any integer is accepted.
    if (verb == "tool-power-stuck") {
        if (!second.empty()) return bad;
        if (first == "off") {
            setToolPowerTypeStuck(std::nullopt);
            return "ok";
        }
        // Accepts the same number forms as parseInt, such as hex.
        if (!parseInt(first, level)) return bad;
        setToolPowerTypeStuck(static_cast<int>(level));
        return "ok";
    }
    // Example answer: "ok do 3 17 ao 0 0 tool-power 1 tool-lines i0 o1" lists the set board
    // outputs, every analog output, the configured power type and each line's configured direction
    // and level.
    if (verb == "io-state") {
        if (!first.empty()) return bad;
        std::ostringstream out;
        std::lock_guard<std::mutex> lock(m_mutex);
        // The lock covers the whole snapshot, so the listed values come from one consistent state.
        out << "ok do";
        for (int addr = 0; addr < kBoardDigitalOutputs; ++addr) {
            if (m_digitalOutputs[addr]) out << ' ' << addr;
        }
        out << " ao";
        for (double value : m_analogOutputs) out << ' ' << value;
        out << " tool-power " << m_toolPowerType << " tool-lines";
        for (const ToolLine& line : m_toolLines) {
            // The bool level prints as 0 or 1, after i or o taken from the configured direction.
            out << ' ' << (line.direction == 1 ? 'o' : 'i') << reportedLevel(line);
        }
        return out.str();
    }
    return std::nullopt;
}

}  // namespace robot_sim
