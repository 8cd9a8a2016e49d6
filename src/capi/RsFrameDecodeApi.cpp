// Frames of a session recording, for its readers: the controller's payloads
// decoded by the library's codec, and the command codes' names.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "capi/RsCall.h"
#include "protocol/ProtoEncodeDecode.h"
#include "transport/CommunicationMateType.h"

using namespace verivovarov7::detail;

namespace {

using Command = CommunicationMateType;

// Copies at most size - 1 bytes and then writes a terminator, so text is a C string after every
// call. For example, "abcdef" with size 4 gives "abc". size must be at least 1, which
// rs_decode_received_frame checks.
void copyText(const std::string& from, char* text, size_t size) {
    const size_t copied = std::min(from.size(), size - 1);
    std::memcpy(text, from.data(), copied);
    text[copied] = '\0';
}

// Fills `frame` (and `text`) from a payload of a code the library decodes; false when it does not decode.
bool decode(int code, const void* payload, size_t length, RS_RECEIVED_FRAME& frame, char* text, size_t size) {
    int status = 0;
    switch (code) {
        // The event's content goes into the caller's text buffer, truncated as copyText does.
        case Command::CommunicationType_Event: {
            movri_robot_namespace::RobotEventInfo event{};
            if (!ProtoEncodeDecode::resolveResponse_robotEvent(payload, length, event)) return false;
            frame.kind = RS_FRAME_EVENT;
            frame.event_type = static_cast<int>(event.eventType);
            frame.event_code = event.eventCode;
            copyText(event.eventContent, text, size);
            return true;
        }
        case Command::CommunicationType_RealTimeJointStatus:
            // Joint status is decoded straight into frame.joint_status for six joints. A failure
            // can leave those entries partly written, and the caller resets them.
            if (!ProtoEncodeDecode::resolveResponse_jointStatus(payload, length, frame.joint_status, 6,
                                                                status)) {
                return false;
            }
            frame.kind = RS_FRAME_JOINT_STATUS;
            // The positions are also copied into joints, so a reader finds them in the same field
            // for both joint-status and joint-angle frames.
            for (int i = 0; i < 6; ++i) frame.joints[i] = frame.joint_status[i].jointPosJ;
            return true;
        case Command::CommunicationType_RealTimeRobotJointAngle: {
            movri_robot_namespace::JointParam joints{};
            if (!ProtoEncodeDecode::resolveResponse_jointAngle(payload, length, joints, status)) return false;
            frame.kind = RS_FRAME_JOINT_ANGLES;
            // Only joints is filled here; joint_status stays zeroed from the caller's reset.
            std::copy(joints.jointPos, joints.jointPos + 6, frame.joints);
            return true;
        }
        case Command::CommunicationType_RealTimeRobotEndSpeed:
            if (!ProtoEncodeDecode::resolveResponse_robotEndSpeed(payload, length, frame.end_speed))
                return false;
            frame.kind = RS_FRAME_END_SPEED;
            return true;
        case Command::CommunicationType_movepProgressNotify:
            if (!ProtoEncodeDecode::resolveResponse_movepProgressNotify(payload, length, frame.progress))
                return false;
            frame.kind = RS_FRAME_PROGRESS;
            return true;
        // Any other code is tried as the common result format, quietly. An unlisted code can
        // therefore still yield a status frame with its message in text.
        default: {
            CommunicationCommonResultResponse result{};
            if (!ProtoEncodeDecode::resolveResponse_commonFormatQuietly(payload, length, result))
                return false;
            frame.kind = RS_FRAME_STATUS;
            frame.status = result.errorCode;
            copyText(result.errorMsg, text, size);
            return true;
        }
    }
}

}  // namespace

extern "C" {

int rs_decode_received_frame(int code, const void* payload, size_t length, RS_RECEIVED_FRAME* frame,
                             char* text, size_t text_size) {
    // A null payload is accepted only with length 0. A zero text_size is refused because copyText
    // needs room for the terminator.
    if (frame == nullptr || text == nullptr || text_size == 0 || (payload == nullptr && length > 0)) {
        return RS_ERR_INVALID_PARAM;
    }
    *frame = RS_RECEIVED_FRAME{};
    text[0] = '\0';
    // A failed decode resets frame and text again, since decoders write into frame before they can
    // fail. The call still returns 0, and a reader recognises an undecoded frame by its
    // value-initialised kind.
    if (!decode(code, payload, length, *frame, text, text_size)) {
        *frame = RS_RECEIVED_FRAME{};
        text[0] = '\0';
    }
    return 0;
}

const char* rs_get_command_name(int code) {
    // Built once: the returned pointers stay valid for the life of the process.
    static const std::array<std::string, Command::kCommandTypeCount> names = [] {
        std::array<std::string, Command::kCommandTypeCount> table;
        for (int i = 0; i < Command::kCommandTypeCount; ++i) {
            std::string name =
                Command::instance()->getCommandDescByType(static_cast<Command::CommunicationCommandType>(i));
            // If the name is all blanks, find_last_not_of gives npos and npos + 1 wraps to 0, so
            // the whole string is erased. For example, "Event  " becomes "Event".
            name.erase(name.find_last_not_of(' ') + 1);  // some entries carry trailing blanks
            // The placeholder "unknow" is stored as an empty string, so such codes read the same
            // as out-of-range ones.
            table[static_cast<size_t>(i)] = name == "unknow" ? std::string() : name;
        }
        return table;
    }();
    // A negative or too-large code gets an empty string literal instead of a table entry.
    return code >= 0 && code < Command::kCommandTypeCount ? names[static_cast<size_t>(code)].c_str() : "";
}

}  // extern "C"
