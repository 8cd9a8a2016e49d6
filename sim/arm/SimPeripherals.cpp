// Conveyor, seam-tracking, recognition and force-control commands of the
// simulated controller.

#include "arm/SimPeripherals.h"

#include <cstdlib>
#include <functional>
#include <sstream>

#include "net/RobotSimulator.h"
#include "control/SimTextParse.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "sensor.pb.h"

namespace robot_sim {

namespace {

namespace comm = movri::robot::communication;
namespace common = movri::robot::common;

// Status the simulated controller answers a request it cannot carry out with.
constexpr int32_t kRefusedStatus = 1;
// Force-control attributes come in kinds 1 to 5 with six values each. A tool and sensor
// calibration needs three joint-angle entries and three wrenches.
constexpr int kForceAttributeKinds = 5;
constexpr int kForceAttributeValues = 6;
constexpr int kCalibrationPoses = 3;

// Casts the decoded request to the expected message type. A missing request or one of another type
// gives nullptr, which the handlers below treat as a refusal.
template <typename Message>
const Message* requestAs(const SimCommandContext& c) {
    return dynamic_cast<const Message*>(c.request());
}

// Carries out a setting unless the script refuses it; answers with a common result.
void answerSetting(SimCommandContext& c, const std::function<bool()>& apply) {
    // A nonzero server code refuses the request before apply runs, so no state changes and the
    // reply carries no refusal reason of its own.
    if (c.serverCode() != 0) {
        c.replyCommon();
        return;
    }
    const bool applied = apply();
    // apply returns false for a malformed payload. The reply then carries status 1 and a fixed
    // reason, while an accepted setting gets status 0 and an empty reason.
    c.replyCommon(applied ? 0 : kRefusedStatus, applied ? "" : "setting refused");
}

template <typename Status>
void fillStatus(Status* status, int32_t code) {
    // Status 0 gets an empty message and any other code gets the same generic text. A server code
    // is passed through unchanged as the error code.
    status->set_errorcode(code);
    status->set_errormsg(code == 0 ? "" : "request refused");
}

std::array<double, 7> toolDescValues(const common::ProtoToolInEndDesc& desc) {
    const auto& p = desc.toolinendposition();
    const auto& o = desc.toolinendorientation();
    // Seven values in the order position x, y, z, then quaternion w, x, y, z. This is the layout
    // SimConveyorState keeps for the camera calibration and the robot tool.
    return {p.x(), p.y(), p.z(), o.w(), o.x(), o.y(), o.z()};
}

void fillWrench(peripheral::ProtoWrench* wrench, const std::array<double, 6>& values) {
    // Values 0-2 go into the force list and 3-5 into the torque list, matching SimForceState's
    // wrench layout.
    for (int i = 0; i < 3; ++i) {
        wrench->add_force(values[i]);
        wrench->add_torque(values[i + 3]);
    }
}

// Seam-tracking parameters reported before any were set: tracking off, both
// road points at the origin with the identity orientation.
std::string defaultSeamTracking() {
    common::ProtoSeamTrack_t seam;
    seam.set_trackenable(0);
    // Touching cartpos creates the position submessage, so it is present with every coordinate at
    // 0 instead of absent. The orientation is set to the identity quaternion.
    for (common::ProtoRoadPoint* point : {seam.mutable_currentroadpoint(), seam.mutable_nextroadpoint()}) {
        point->mutable_cartpos();
        common::Ori* ori = point->mutable_orientation();
        ori->set_w(1);
        ori->set_x(0);
        ori->set_y(0);
        ori->set_z(0);
    }
    seam.set_timeinterval(0);
    seam.set_maxvel(0);
    seam.set_maxacc(0);
    seam.set_parachanged(0);
    // The defaults are returned encoded, so the getter parses them the same way as parameters that
    // were actually stored.
    return seam.SerializeAsString();
}

const char kControlHelp[] =
    "conveyor-encoder N|none | force-wrench FX FY FZ TX TY TZ | recognition KIND [V...] | peripheral-state";

}  // namespace

void SimPeripherals::registerCommands(RobotSimulator& sim) {
    // These prototype messages name the payload type each command is read as. nullptr marks a
    // command without payload.
    const google::protobuf::Message* ints = &comm::ProtoCommunicationIntVector::default_instance();
    const google::protobuf::Message* doubles = &comm::ProtoCommunicationDoubleVector::default_instance();
    const google::protobuf::Message* toolDesc = &common::ProtoToolInEndDesc::default_instance();

    // Commands without payload.
    auto conveyorAction = [this](std::function<void(SimConveyorState&)> change) {
        return [this, change](SimCommandContext& c) {
            answerSetting(c, [&] {
                std::lock_guard<std::mutex> lock(m_mutex);
                change(m_conveyor);
                return true;
            });
        };
    };
    sim.setCommand(93, {"setConveyorEncoderReset", nullptr, conveyorAction([](SimConveyorState& s) {
                            // A reset zeroes an encoder value that is present but leaves a missing
                            // one (nullopt) missing. An encoder switched to none from the control
                            // port therefore stays empty.
                            if (s.encoderValue) s.encoderValue = 0;
                        })});
    sim.setCommand(94, {"setConveyorStartup", nullptr, conveyorAction([](SimConveyorState& s) { s.running = true; })});
    sim.setCommand(95, {"setConveyorStop", nullptr, conveyorAction([](SimConveyorState& s) { s.running = false; })});
    sim.setCommand(103, {"enableConveyorTrack", nullptr,
                         conveyorAction([](SimConveyorState& s) { s.trackingEnabled = true; })});

    // Commands carrying one number in an int or double list.
    auto storeInt = [this](int32_t SimConveyorState::*member) {
        return [this, member](SimCommandContext& c) {
            answerSetting(c, [&] {
                const auto* request = requestAs<comm::ProtoCommunicationIntVector>(c);
                if (request == nullptr || request->value_size() != 1) return false;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_conveyor.*member = request->value(0);
                return true;
            });
        };
    };
    auto storeDouble = [this](double SimConveyorState::*member) {
        return [this, member](SimCommandContext& c) {
            answerSetting(c, [&] {
                const auto* request = requestAs<comm::ProtoCommunicationDoubleVector>(c);
                if (request == nullptr || request->value_size() != 1) return false;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_conveyor.*member = request->value(0);
                return true;
            });
        };
    };
    sim.setCommand(96, {"setConveyorDir", ints, storeInt(&SimConveyorState::direction)});
    sim.setCommand(98, {"setConveyorVelc", doubles, storeDouble(&SimConveyorState::velocity)});
    sim.setCommand(99, {"setEncoderValPerMeter", ints, storeInt(&SimConveyorState::encoderValPerMeter)});
    sim.setCommand(100, {"setStartWindowUpstream", doubles, storeDouble(&SimConveyorState::startWindowUpstream)});
    sim.setCommand(101, {"setStartWindowDownstream", doubles, storeDouble(&SimConveyorState::startWindowDownstream)});
    sim.setCommand(102, {"setConveyorTrackDownstream", doubles, storeDouble(&SimConveyorState::trackDownstream)});
    sim.setCommand(106, {"setRobotConveyorTrackMaxVelc", doubles, storeDouble(&SimConveyorState::trackMaxVelc)});
    sim.setCommand(107, {"setRobotConveyorTrackMaxAcc", doubles, storeDouble(&SimConveyorState::trackMaxAcc)});
    sim.setCommand(108, {"setRobotConveyorSystemDelay", doubles, storeDouble(&SimConveyorState::systemDelay)});

    // A tool description has no count to check. Any ProtoToolInEndDesc is accepted and stored as
    // its seven values.
    auto storeToolDesc = [this](std::array<double, 7> SimConveyorState::*member) {
        return [this, member](SimCommandContext& c) {
            answerSetting(c, [&] {
                const auto* request = requestAs<common::ProtoToolInEndDesc>(c);
                if (request == nullptr) return false;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_conveyor.*member = toolDescValues(*request);
                return true;
            });
        };
    };
    sim.setCommand(97, {"setRobotCameraCalib", toolDesc, storeToolDesc(&SimConveyorState::cameraCalib)});
    sim.setCommand(109, {"setRobotTool", toolDesc, storeToolDesc(&SimConveyorState::robotTool)});

    sim.setCommand(104, {"getConveyorEncoderVal", nullptr, [this](SimCommandContext& c) {
                             comm::ProtoCommunicationIntVectorResponse reply;
                             {
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 // The value is left out when the encoder is set to none or the
                                 // server code is nonzero. In both cases num is 0 and the list is
                                 // empty; otherwise num is 1.
                                 if (m_conveyor.encoderValue && c.serverCode() == 0) {
                                     reply.add_value(*m_conveyor.encoderValue);
                                 }
                             }
                             reply.set_num(reply.value_size());
                             fillStatus(reply.mutable_errorinfo(), c.serverCode());
                             c.reply(reply);
                         }});
    sim.setCommand(105, {"appendObject2ConveyorTrackQueue", &common::ProtoConveyorTrackValuePoint::default_instance(),
                         [this](SimCommandContext& c) {
                             answerSetting(c, [&] {
                                 const auto* request = requestAs<common::ProtoConveyorTrackValuePoint>(c);
                                 if (request == nullptr) return false;
                                 SimConveyorObject object;
                                 object.position = {request->position().x(), request->position().y(),
                                                    request->position().z()};
                                 object.orientation = {request->ori().w(), request->ori().x(), request->ori().y(),
                                                       request->ori().z()};
                                 // The object's timestamp is kept as its number. Objects queue in
                                 // arrival order, and only their count shows in peripheral-state.
                                 object.number = request->timestamp();
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 m_conveyor.queue.push_back(object);
                                 return true;
                             });
                         }});

    sim.setCommand(112, {"setRobotRecognitionParam", ints, [this](SimCommandContext& c) {
                             answerSetting(c, [&] {
                                 // [kind, count, data...]: stored under its kind and answered as sent.
                                 const auto* request = requestAs<comm::ProtoCommunicationIntVector>(c);
                                 // The whole list, kind and count included, is stored under
                                 // value(0) and replaces any earlier list of that kind. For
                                 // example, [4, 2, 10, 20] is kept under 4 and read back as [4, 2,
                                 // 10, 20]. Fewer than two values is refused.
                                 if (request == nullptr || request->value_size() < 2) return false;
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 m_recognition[request->value(0)].assign(request->value().begin(),
                                                                         request->value().end());
                                 return true;
                             });
                         }});
    sim.setCommand(113, {"getRobotRecognitionParam", ints, [this](SimCommandContext& c) {
                             const auto* request = requestAs<comm::ProtoCommunicationIntVector>(c);
                             // A query names exactly one kind. A server code takes precedence over
                             // the payload check, and an unknown kind still answers status 0 with
                             // an empty list.
                             const bool served = request != nullptr && request->value_size() == 1;
                             const int32_t status = c.serverCode() != 0 ? c.serverCode() : (served ? 0 : kRefusedStatus);
                             comm::ProtoCommunicationIntVectorResponse reply;
                             if (status == 0) {
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 // Status 0 implies served, so request is non-null here and holds
                                 // exactly one value.
                                 auto found = m_recognition.find(request->value(0));
                                 if (found != m_recognition.end()) {
                                     reply.mutable_value()->Add(found->second.begin(), found->second.end());
                                 }
                             }
                             reply.set_num(reply.value_size());
                             fillStatus(reply.mutable_errorinfo(), status);
                             c.reply(reply);
                         }});

    sim.setCommand(116, {"setSeamTrackingParameters", &common::ProtoSeamTrack_t::default_instance(),
                         [this](SimCommandContext& c) {
                             answerSetting(c, [&] {
                                 const auto* request = requestAs<common::ProtoSeamTrack_t>(c);
                                 if (request == nullptr) return false;
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 // The parameters are kept as their encoding, so every field
                                 // round-trips without copying members one by one.
                                 m_seamTracking = request->SerializeAsString();
                                 return true;
                             });
                         }});
    sim.setCommand(117, {"getSeamTrackingParameters", nullptr, [this](SimCommandContext& c) {
                             common::ProtoSeamTrackResponse_t reply;
                             {
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 // Before any set, the defaults are built on each query.
                                 // Afterwards the last stored encoding is parsed back, so the
                                 // reply echoes exactly what was set.
                                 reply.mutable_seamtrack()->ParseFromString(m_seamTracking.empty() ? defaultSeamTracking()
                                                                                                   : m_seamTracking);
                             }
                             fillStatus(reply.mutable_errorinfo(), c.serverCode());
                             c.reply(reply);
                         }});

    sim.setCommand(128, {"getForceSensorData", nullptr, [this](SimCommandContext& c) {
                             peripheral::ProtoResponseWrench reply;
                             {
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 // The reply always holds one wrench entry: the values last set
                                 // through setForceSensorWrench, zeros at start. It is filled even
                                 // when the server code is nonzero.
                                 fillWrench(reply.add_wrench(), m_force.wrench);
                             }
                             fillStatus(reply.mutable_errorinfo(), c.serverCode());
                             c.reply(reply);
                         }});
    sim.setCommand(129, {"calibToolAndSensor", &peripheral::ProtoFtSensorCalibParam::default_instance(),
                         [this](SimCommandContext& c) {
                             const auto* request = requestAs<peripheral::ProtoFtSensorCalibParam>(c);
                             // The calibration inputs are only counted, not used. Exactly three
                             // joint angles and three wrenches are required, and the reply carries
                             // the result preset by setCalibrationResult.
                             const bool served = request != nullptr && request->jointangle_size() == kCalibrationPoses &&
                                                 request->wrenchlist_size() == kCalibrationPoses;
                             const int32_t status = c.serverCode() != 0 ? c.serverCode() : (served ? 0 : kRefusedStatus);
                             peripheral::ProtoResponseFtSensorCalibResult reply;
                             if (status == 0) {
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 // The counter rises only for accepted requests, never for refused
                                 // ones.
                                 ++m_force.toolCalibrations;
                                 peripheral::ProtoFtSensorCalibResult* result = reply.add_ftsensorcalibresult();
                                 fillWrench(result->mutable_wrench(), m_force.calibratedWrench);
                                 result->set_mass(m_force.calibratedMass);
                                 for (double v : m_force.calibratedCentroid) result->add_centroid(v);
                                 for (double v : m_force.calibratedAngle) result->add_angle(v);
                             }
                             fillStatus(reply.mutable_errorinfo(), status);
                             c.reply(reply);
                         }});
    sim.setCommand(130, {"enableForceControlPlan", ints, [this](SimCommandContext& c) {
                             answerSetting(c, [&] {
                                 const auto* request = requestAs<comm::ProtoCommunicationIntVector>(c);
                                 if (request == nullptr || request->value_size() != 1) return false;
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 // Any nonzero value enables the plan; for example, 5 counts as
                                 // on.
                                 m_force.planEnabled = request->value(0) != 0;
                                 return true;
                             });
                         }});
    sim.setCommand(131, {"setForceControlAttributes", doubles, [this](SimCommandContext& c) {
                             answerSetting(c, [&] {
                                 // [kind, six values]
                                 const auto* request = requestAs<comm::ProtoCommunicationDoubleVector>(c);
                                 // Exactly seven values are required: the kind, then six attribute
                                 // values.
                                 if (request == nullptr || request->value_size() != 1 + kForceAttributeValues) {
                                     return false;
                                 }
                                 const double kind = request->value(0);
                                 // The kind must be a whole number from 1 to 5. 3.0 is stored
                                 // under kind 3, while 3.5, 0 or 6 are refused. The negated
                                 // comparison also refuses NaN.
                                 if (!(kind >= 1 && kind <= kForceAttributeKinds) || kind != static_cast<int>(kind)) {
                                     return false;
                                 }
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 // Stores the six values after the kind, replacing any earlier set
                                 // of that kind.
                                 m_force.attributes[static_cast<int>(kind)].assign(request->value().begin() + 1,
                                                                                   request->value().end());
                                 return true;
                             });
                         }});
    sim.setCommand(132, {"forceControlCalibrationZero", nullptr, [this](SimCommandContext& c) {
                             answerSetting(c, [&] {
                                 std::lock_guard<std::mutex> lock(m_mutex);
                                 // Only counts the request; no sensor value or wrench changes.
                                 ++m_force.zeroCalibrations;
                                 return true;
                             });
                         }});
}

SimConveyorState SimPeripherals::conveyor() const {
    // Returns a copy taken under the lock, so callers get a consistent snapshot that later
    // commands do not change.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_conveyor;
}

SimForceState SimPeripherals::force() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_force;
}

std::vector<int32_t> SimPeripherals::recognitionParam(int32_t kind) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_recognition.find(kind);
    // An unknown kind gives an empty list, the same empty answer command 113 sends.
    return found == m_recognition.end() ? std::vector<int32_t>() : found->second;
}

void SimPeripherals::setConveyorEncoder(std::optional<int32_t> value) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_conveyor.encoderValue = value;
}

void SimPeripherals::setForceSensorWrench(const std::array<double, 6>& wrench) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_force.wrench = wrench;
}

void SimPeripherals::setCalibrationResult(const std::array<double, 6>& wrench, double mass,
                                          const std::array<double, 3>& centroid, const std::array<double, 2>& angle) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_force.calibratedWrench = wrench;
    m_force.calibratedMass = mass;
    m_force.calibratedCentroid = centroid;
    m_force.calibratedAngle = angle;
}

void SimPeripherals::setRecognitionParam(int32_t kind, std::vector<int32_t> list) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the list wholesale. Unlike command 112, nothing is checked, so the list need not
    // start with the kind.
    m_recognition[kind] = std::move(list);
}

const char* SimPeripherals::controlHelp() { return kControlHelp; }

std::optional<std::string> SimPeripherals::executeControlLine(const std::string& verb, std::istream& args) {
    std::vector<std::string> words;
    // All remaining words are read before the verb is matched. The stream is therefore drained
    // even when the verb is not recognised.
    for (std::string word; args >> word;) words.push_back(word);
    const std::string bad = "error bad arguments for " + verb;

    if (verb == "conveyor-encoder") {
        long long value = 0;
        if (words.size() != 1) return bad;
        // none makes the encoder query answer with an empty list; a later integer restores a
        // value.
        if (words[0] == "none") {
            setConveyorEncoder(std::nullopt);
        } else if (parseInt(words[0], value)) {
            setConveyorEncoder(static_cast<int32_t>(value));
        } else {
            return bad;
        }
        return "ok";
    }
    if (verb == "force-wrench") {
        std::array<double, 6> wrench{};
        // Exactly six numbers are required: force x, y, z, then torque x, y, z. One unparsable
        // word rejects the whole line and leaves the stored wrench unchanged.
        if (words.size() != wrench.size()) return bad;
        for (size_t i = 0; i < wrench.size(); ++i) {
            if (!parseDouble(words[i], wrench[i])) return bad;
        }
        setForceSensorWrench(wrench);
        return "ok";
    }
    if (verb == "recognition") {
        long long kind = 0;
        if (words.empty() || !parseInt(words[0], kind)) return bad;
        std::vector<int32_t> list;
        // Words after the kind become the stored list as they stand. For example, "recognition 4 4
        // 2 10 20" stores [4, 2, 10, 20] under 4, while "recognition 4" stores an empty list.
        for (size_t i = 1; i < words.size(); ++i) {
            long long value = 0;
            if (!parseInt(words[i], value)) return bad;
            list.push_back(static_cast<int32_t>(value));
        }
        setRecognitionParam(static_cast<int32_t>(kind), list);
        return "ok";
    }
    if (verb == "peripheral-state") {
        if (!words.empty()) return bad;
        std::ostringstream out;
        // One lock covers both the conveyor and the force state, so the line reports them from the
        // same moment. The lock is taken directly because conveyor() and force() would each lock
        // the mutex again.
        std::lock_guard<std::mutex> lock(m_mutex);
        out << "ok conveyor " << (m_conveyor.running ? "running" : "stopped") << " tracking "
            << (m_conveyor.trackingEnabled ? "on" : "off") << " queue " << m_conveyor.queue.size() << " force-plan "
            << (m_force.planEnabled ? "on" : "off") << " force-attributes " << m_force.attributes.size();
        return out.str();
    }
    return std::nullopt;
}

}  // namespace robot_sim
