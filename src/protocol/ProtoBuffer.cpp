/*
 * Builds owning buffers: an exact-size uninitialised allocation, and a copy of given bytes built
 * on top of it.
 */
#include "protocol/ProtoBuffer.h"

#include <cstring>

namespace verivovarov7::detail {

ProtoBuffer ProtoBuffer::allocate(size_t size) {
    ProtoBuffer buffer;
    if (size > 0) {
        // Not value-initialised: the encoder overwrites every byte.
        buffer.m_data.reset(new uint8_t[size]);
        buffer.m_size = size;
    }
    return buffer;
}

ProtoBuffer ProtoBuffer::copyOf(const void* bytes, size_t size) {
    // Null bytes give an empty buffer whatever the size, so memcpy never reads from null.
    ProtoBuffer buffer = allocate(bytes != nullptr ? size : 0);
    if (buffer.m_size > 0) {
        std::memcpy(buffer.m_data.get(), bytes, size);
    }
    return buffer;
}

}  // namespace verivovarov7::detail
