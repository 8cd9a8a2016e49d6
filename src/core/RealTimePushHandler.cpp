/*
 * Decodes each periodic push from the controller and hands the value to the callback registered
 * for its kind. kindOfCode turns a command code into a Kind, dispatch picks the row type for that
 * kind, and handleAs runs it in three steps: it decodes into a zeroed Value, logs a failure under
 * the kind's own limiter key, or copies the kind's Target under m_targetsMutex and calls it after
 * unlocking. receive decodes straight from the receive buffer, and handle decodes from a held
 * response and then empties it. The setters replace a whole Target, callback and user data
 * together, under the same mutex.
 */
#include "core/RealTimePushHandler.h"

#include "verivovarov7/RobotErrorCode.h"
#include "kinematics/RobotUtilService.h"
#include "log/RobotLogPrint.h"
#include "protocol/ProtoEncodeDecode.h"
#include "transport/CommunicationMateType.h"

namespace verivovarov7::detail {

using namespace movri_robot_namespace;

namespace {

// What a push's decoding gives: nothing to say, or the line to log (under its
// own key, so one kind's flood does not thin out another's lines).
struct DecodeFailure {
    // The RepeatedLogLimiter key: 0 in kDecoded, and one key from 1 to 5 for each failure line
    // below, so each line is thinned on its own.
    int key;
    // Null means the decode succeeded; handleAs tests only this field, not the key.
    const char* line;
};
constexpr DecodeFailure kDecoded{0, nullptr};

// The command code of each push kind, in the order of RealTimePushHandler::Kind.
constexpr CommunicationMateType::CommunicationCommandType kCodeOfKind[RealTimePushHandler::kKindCount] = {
    CommunicationMateType::CommunicationType_RealTimeJointStatus,
    CommunicationMateType::CommunicationType_RealTimeRobotJointAngle,
    CommunicationMateType::CommunicationType_RealTimeRobotEndSpeed,
    CommunicationMateType::CommunicationType_movepProgressNotify};

// A push's payload, decoded where it lies: no copy per push.
struct Payload {
    // Points into the receive buffer or into a held response, so it is valid only during dispatch.
    const void* data;
    size_t length;
};

// One row per push kind: what it decodes into, how, and which callback gets it.
struct JointStatusPush {
    using Targets = RealTimePushHandler::Targets;
    // Six statuses, the same fixed count that is passed to the decoder and to the callback.
    struct Value {
        JointStatus status[6];
    };
    static DecodeFailure decode(Payload payload, Value& value) {
        // Filled by the decoder but ignored, because success is taken from the return value alone.
        int serverCode = 0;  // pushes carry no status worth looking at
        if (ProtoEncodeDecode::resolveResponse_jointStatus(payload.data, payload.length, value.status, 6, serverCode)) {
            return kDecoded;
        }
        // Key 1; the JointStatus callback is skipped for this push.
        return {1, "sdk log: Resolve realtime joint status info failed."};
    }
    static const auto& target(const Targets& targets) { return targets.jointStatus; }
    template <typename Target>
    static void deliver(const Target& to, const Value& value) {
        to.callback(value.status, 6, to.userData);
    }
};

// Decoding can fail at two points: parsing the angles (key 2) or computing the pose from them (key
// 3).
struct JointAnglePush {
    using Targets = RealTimePushHandler::Targets;
    using Value = movri_robot_namespace::wayPoint_S;
    static DecodeFailure decode(Payload payload, Value& waypoint) {
        JointParam joints{};
        int serverCode = 0;
        if (!ProtoEncodeDecode::resolveResponse_jointAngle(payload.data, payload.length, joints, serverCode)) {
            return {2, "sdk log: Resolve realtime joint angle info failed."};
        }
        // The waypoint callback gets the pose of the angles, not the angles.
        if (RobotUtilService::robotFk(joints.jointPos, 6, waypoint) != RcSuccess) {
            return {3, "sdk log: Realtime joint angle forward kinematics failed."};
        }
        return kDecoded;
    }
    static const auto& target(const Targets& targets) { return targets.roadPoint; }
    template <typename Target>
    static void deliver(const Target& to, const Value& waypoint) {
        to.callback(&waypoint, to.userData);
    }
};

// A push that carries one number: the speed (code 11) or the MOVEP progress (133).
template <typename Number, bool (*Resolve)(const void*, size_t, Number&), typename Callback,
          RealTimePushHandler::Target<Callback> RealTimePushHandler::Targets::*Member, int Key>
struct NumberPush {
    using Targets = RealTimePushHandler::Targets;
    using Value = Number;
    // Declared here and defined once for each instance below, so each kind logs its own text.
    static const char* const kDecodeFailed;
    static DecodeFailure decode(Payload payload, Value& value) {
        return Resolve(payload.data, payload.length, value) ? kDecoded : DecodeFailure{Key, kDecodeFailed};
    }
    static const auto& target(const Targets& targets) { return targets.*Member; }
    template <typename Target>
    static void deliver(const Target& to, Value value) {
        // The number is passed by value, because the callback takes a double or an int rather than
        // a pointer.
        to.callback(value, to.userData);
    }
};

using EndSpeedPush = NumberPush<double, &ProtoEncodeDecode::resolveResponse_robotEndSpeed,
                                RealTimePushHandler::EndSpeedCallback, &RealTimePushHandler::Targets::endSpeed, 4>;
// Explicit specialisation of the static member for the end-speed instance, with key 4.
template <>
const char* const EndSpeedPush::kDecodeFailed = "sdk log: Resolve realtime end speed info failed.";

using MovepProgressPush =
    NumberPush<int, &ProtoEncodeDecode::resolveResponse_movepProgressNotify, RealTimePushHandler::MovepProgressCallback,
               &RealTimePushHandler::Targets::movepProgress, 5>;
// The MOVEP progress instance, with key 5.
template <>
const char* const MovepProgressPush::kDecodeFailed = "sdk log: Resolve realtime movep step num info failed.";

}  // namespace

// Linear scan over the four codes. For example, the code at kCodeOfKind[2] yields Kind::EndSpeed.
// On false, `kind` is left as it was.
bool RealTimePushHandler::kindOfCode(int code, Kind& kind) {
    for (size_t index = 0; index < kKindCount; ++index) {
        if (kCodeOfKind[index] == code) {
            kind = static_cast<Kind>(index);
            return true;
        }
    }
    return false;
}

// Each setter names its member of Targets, and store replaces that Target under m_targetsMutex.
void RealTimePushHandler::setJointStatusCallback(JointStatusCallback callback, void* userData) {
    store(&Targets::jointStatus, callback, userData);
}

void RealTimePushHandler::setRoadPointCallback(RoadPointCallback callback, void* userData) {
    store(&Targets::roadPoint, callback, userData);
}

void RealTimePushHandler::setEndSpeedCallback(EndSpeedCallback callback, void* userData) {
    store(&Targets::endSpeed, callback, userData);
}

void RealTimePushHandler::setMovepProgressCallback(MovepProgressCallback callback, void* userData) {
    store(&Targets::movepProgress, callback, userData);
}

// A negative length is treated as zero, so the decoder sees an empty payload. socketFd is not
// used.
void RealTimePushHandler::receive(Kind kind, int /*socketFd*/, const char* payload, int payloadLength) {
    // Decoded from the receive buffer, which stays put until this returns.
    dispatch(kind, payload, payloadLength > 0 ? static_cast<size_t>(payloadLength) : 0);
}

void RealTimePushHandler::handle(Kind kind, CommunicationResponse& slot) {
    // A null text gives length 0 whatever textLength says.
    dispatch(kind, slot.text.get(), slot.text ? static_cast<size_t>(slot.textLength) : 0);
    // The slot is emptied only after dispatch returns, because the payload pointer points into its
    // text.
    slot.clear();
}

void RealTimePushHandler::dispatch(Kind kind, const void* payload, size_t length) {
    // Every Kind has a case, so there is no default.
    switch (kind) {
        case Kind::JointStatus:
            handleAs<JointStatusPush>(payload, length);
            break;
        case Kind::JointAngle:
            handleAs<JointAnglePush>(payload, length);
            break;
        case Kind::EndSpeed:
            handleAs<EndSpeedPush>(payload, length);
            break;
        case Kind::MovepProgress:
            handleAs<MovepProgressPush>(payload, length);
            break;
    }
}

template <typename Push>
void RealTimePushHandler::handleAs(const void* payload, size_t length) {
    // Zeroed first, so the callback never gets indeterminate fields.
    typename Push::Value value{};
    const DecodeFailure failure = Push::decode(Payload{payload, length}, value);
    if (failure.line != nullptr) {
        m_log.log(failure.key, RobotLogError, "%s", failure.line);
    } else {
        std::unique_lock<std::mutex> lock(m_targetsMutex);
        // Copying the Target under the lock reads the callback and its user data as one pair. A
        // concurrent setter therefore yields either the old pair or the new one.
        const auto to = Push::target(m_targets);
        lock.unlock();  // the callback runs outside the lock: it may register another
        // With no callback registered, the decoded value is dropped without a log line.
        if (to.callback != nullptr) {
            Push::deliver(to, value);
        }
    }
}

}  // namespace verivovarov7::detail
