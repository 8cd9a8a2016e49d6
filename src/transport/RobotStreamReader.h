#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Buffered reader of one socket's byte stream. Each receive takes whatever the
// kernel holds (one system call for many small frames), and bytes are looked at
// or consumed from the buffer.
namespace verivovarov7::detail {

class RobotStreamReader {
public:
    // `capacity` bounds the largest span that can be peeked at once.
    explicit RobotStreamReader(size_t capacity);

    // Binds the reader to a new descriptor and forgets buffered bytes.
    void reset(int fd);
    int fd() const { return m_fd; }
    size_t capacity() const { return m_capacity; }
    // Bytes received but not consumed yet.
    size_t buffered() const { return m_end - m_begin; }
    // True once a receive failed for another reason than a time-out (reset, a
    // dead peer): the stream cannot deliver anything more.
    bool broken() const { return m_broken; }

    // One receive without waiting into the free space, of at most `maxBytes`:
    // the count, 0 when the peer closed the stream, or -1 when nothing is there
    // now or on an error (then broken()).
    int64_t receiveAvailable(size_t maxBytes);
    // True when the last receive may have left bytes in the socket: it filled
    // all the room it had, or there was no room. A receive that took less than
    // its room emptied the socket at that moment.
    bool mayHaveMore() const { return m_mayHaveMore; }

    // Unconsumed bytes; valid until the next fill or reset.
    const uint8_t* data() const { return m_buffer.get() + m_begin; }
    // Drops n buffered bytes (n <= buffered()).
    void consume(size_t n);
    // Drops the buffered bytes in front of the first occurrence of `marker`
    // after the first byte, keeping a tail that may be the start of one; at
    // least one byte goes. Returns the number of bytes dropped.
    size_t skipToMarker(const uint8_t* marker, size_t markerLength);

private:
    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity;
    size_t m_begin = 0;
    size_t m_end = 0;
    int m_fd = -1;
    bool m_broken = false;
    bool m_mayHaveMore = false;
};

}  // namespace verivovarov7::detail
