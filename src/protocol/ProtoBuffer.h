#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Owning byte buffer for an encoded request payload.
//
// The request builders of ProtoEncodeDecode allocate exactly the encoded size
// into a ProtoBuffer; whoever sends the request takes the buffer over by moving
// it (for example into the request engine, which drops it after the exchange).
// The bytes are released when the last owner goes out of scope, so a payload
// cannot leak on any path, early returns and failed sends included.
//
// Movable, not copyable. A moved-from buffer is empty (null data, size 0),
// which is also the state a failed builder leaves behind.
//
//     ProtoBuffer payload;
//     if (!ProtoEncodeDecode::getRequest_login(payload, user, password)) return RcCreateRequestFailed;
//     engine.send(code, std::move(payload));   // engine owns the bytes now
namespace verivovarov7::detail {

class ProtoBuffer {
public:
    ProtoBuffer() noexcept = default;
    ProtoBuffer(ProtoBuffer&& other) noexcept : m_data(std::move(other.m_data)), m_size(other.m_size) {
        other.m_size = 0;
    }
    ProtoBuffer& operator=(ProtoBuffer&& other) noexcept {
        if (this != &other) {
            m_data = std::move(other.m_data);
            m_size = other.m_size;
            other.m_size = 0;
        }
        return *this;
    }
    ProtoBuffer(const ProtoBuffer&) = delete;
    ProtoBuffer& operator=(const ProtoBuffer&) = delete;
    ~ProtoBuffer() = default;

    // A buffer of exactly `size` uninitialised bytes; size 0 gives an empty buffer.
    // Throws std::bad_alloc like new[]; the codec catches it and reports a failed build.
    static ProtoBuffer allocate(size_t size);
    // A buffer holding a copy of `size` bytes at `bytes` (empty when size is 0).
    static ProtoBuffer copyOf(const void* bytes, size_t size);

    uint8_t* data() noexcept { return m_data.get(); }
    const uint8_t* data() const noexcept { return m_data.get(); }
    size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }

    // Releases the bytes; the buffer becomes empty.
    void reset() noexcept {
        m_data.reset();
        m_size = 0;
    }

    // Hands the bytes to an owner outside this type (size() must be read first);
    // the buffer becomes empty.
    std::unique_ptr<uint8_t[]> release() noexcept {
        m_size = 0;
        return std::move(m_data);
    }

private:
    std::unique_ptr<uint8_t[]> m_data;
    size_t m_size = 0;
};

}  // namespace verivovarov7::detail
