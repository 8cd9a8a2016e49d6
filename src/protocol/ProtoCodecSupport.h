#pragma once

// Private helpers of the payload codec's sources: failure reporting, arenas for
// building and reading messages, serialising and parsing. Not for other layers.

#include <google/protobuf/arena.h>
#include <google/protobuf/message_lite.h>

#include <climits>
#include <cstddef>

#include "protocol/ProtoBuffer.h"

namespace proto_codec {

// Where a failure line goes: a flushed line on stderr or stdout, or the SDK log at level 3.
enum class Sink { Stderr, Stdout, Log };

struct Failure {
    Sink sink;
    const char* text;
};

void report(const Failure& failure);

// Arena whose first block lives inside the object, so small messages cost no heap
// allocation; large ones (long waypoint lists) grow in big blocks.
class MessageArena {
public:
    MessageArena() : m_arena(options(m_initialBlock, sizeof(m_initialBlock))) {}
    MessageArena(const MessageArena&) = delete;
    MessageArena& operator=(const MessageArena&) = delete;

    template <class Message>
    Message* create() {
        return google::protobuf::Arena::CreateMessage<Message>(&m_arena);
    }

private:
    static google::protobuf::ArenaOptions options(char* block, size_t size) {
        google::protobuf::ArenaOptions opts;
        opts.initial_block = block;
        opts.initial_block_size = size;
        opts.max_block_size = 256 * 1024;
        return opts;
    }

    alignas(16) char m_initialBlock[2048];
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
