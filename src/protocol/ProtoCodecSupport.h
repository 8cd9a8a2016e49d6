#pragma once

// Private helpers of the payload codec's sources: failure reporting, arenas for
// building and reading messages, serialising and parsing. Not for other layers.

#include <google/protobuf/arena.h>
#include <google/protobuf/message_lite.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>
#include <string>

#include "protocol/ProtoBuffer.h"
#include "protocol/RobotSdkTypes.h"

namespace movri::robot::common {
class Pos;
class Ori;
}  // namespace movri::robot::common

namespace verivovarov7::detail {

namespace proto_codec {

// The schema's position and quaternion filled from the SDK's (or from three coordinates).
void setPos(movri::robot::common::Pos& to, double x, double y, double z);
void setPos(movri::robot::common::Pos& to, const movri_robot_namespace::Pos& from);
void setOri(movri::robot::common::Ori& to, const movri_robot_namespace::Ori& from);
void readOri(const movri::robot::common::Ori& from, movri_robot_namespace::Ori& to);

// Copies at most `maxChars` bytes of `text` into a zero-filled member, so it stays NUL-terminated.
template <size_t N>
void copyText(char (&member)[N], const std::string& text, size_t maxChars) {
    static_assert(N > 0, "text member");
    const size_t count = std::min({text.size(), maxChars, N - 1});
    std::memcpy(member, text.data(), count);
}

// Where a failure line goes: a flushed line on stderr or stdout, or the SDK log at level 3.
enum class Sink { Stderr, Stdout, Log };

struct Failure {
    Sink sink;
    const char* text;
};

// Lines on stderr or stdout are limited per text: the first, then at most one
// a second, which tells how many were left out.
void report(const Failure& failure);
// Lets every next stream line be written as a first one (tests).
void forgetStreamReportsForTesting();

// Arena for the messages of one build or decode. Its first block is reused memory:
// a per-thread scratch region that grows to the largest message the thread has
// handled (up to kMaxScratchBytes), so long waypoint lists do not fault in fresh
// pages on every call. A nested arena on the same thread (a log callback that
// calls the codec) falls back to a small inline block.
class MessageArena {
public:
    static constexpr size_t kMaxScratchBytes = 8u << 20;

    MessageArena() : m_lease(), m_arena(m_lease.options(m_inlineBlock, sizeof(m_inlineBlock))) {}
    ~MessageArena() { m_lease.remember(m_arena.SpaceAllocated()); }
    MessageArena(const MessageArena&) = delete;
    MessageArena& operator=(const MessageArena&) = delete;

    template <class Message>
    Message* create() {
        return google::protobuf::Arena::CreateMessage<Message>(&m_arena);
    }

private:
    // Holds the thread's scratch region while this arena lives; declared before the
    // arena so it is released only after the arena is gone.
    class ScratchLease {
    public:
        ScratchLease();
        ~ScratchLease();
        ScratchLease(const ScratchLease&) = delete;
        ScratchLease& operator=(const ScratchLease&) = delete;
        google::protobuf::ArenaOptions options(char* inlineBlock, size_t inlineSize) const;
        // Grows the scratch region for the next arena when this one needed more.
        void remember(size_t bytesUsed);

    private:
        bool m_leased;
    };

    ScratchLease m_lease;
    alignas(16) char m_inlineBlock[1024];
    google::protobuf::Arena m_arena;
};

// Encodes a complete message into a new buffer of exactly its size. False, with
// `out` empty, when a required field is missing, the message is too large or
// memory runs out. Reports nothing.
bool serializeToBuffer(const google::protobuf::MessageLite& msg, ProtoBuffer& out);

// serializeToBuffer, reporting `failure` when it fails.
inline bool serializeOrReport(const google::protobuf::MessageLite& msg, ProtoBuffer& out, const Failure& failure) {
    if (serializeToBuffer(msg, out)) {
        return true;
    }
    report(failure);
    return false;
}

// Decodes `length` bytes with the proto2 rules (every required field present).
// The required-field check is done here because the library's own check also
// writes a line to stderr, where only the codec's reports belong.
inline bool parseFromBytes(const void* data, size_t length, google::protobuf::MessageLite& msg) {
    if (length > static_cast<size_t>(INT_MAX) || (data == nullptr && length != 0)) {
        return false;
    }
    return msg.ParsePartialFromArray(data, static_cast<int>(length)) && msg.IsInitialized();
}

}  // namespace proto_codec

}  // namespace verivovarov7::detail
