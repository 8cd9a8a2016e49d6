#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Buffered reader of one socket's byte stream. Each receive takes whatever the
// kernel holds (one system call for many small frames), and bytes are looked at
// (peek) or consumed (read) from the buffer. A peek of n bytes never depends on
// the kernel's receive window holding n bytes at once.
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

    // Makes at least n bytes available, receiving for at most `timeoutMs` in all.
    // Returns n, 0 when the peer closed the stream (or it was shut down) before n
    // bytes came, or -1 on a receive error, a time-out or n larger than the capacity.
    // n of 0 or less returns 0 at once.
    int64_t fill(int64_t n, int timeoutMs);

    // One receive without waiting into the free space: the count, 0 when the
    // peer closed the stream, or -1 when nothing is there now or on an error
    // (then broken()).
    int64_t receiveAvailable();

    // Unconsumed bytes; valid until the next fill or reset.
    const uint8_t* data() const { return m_buffer.get() + m_begin; }
    // Drops n buffered bytes (n <= buffered()).
    void consume(size_t n);
    // Drops the buffered bytes in front of the first occurrence of `marker`
    // after the first byte, keeping a tail that may be the start of one; at
    // least one byte goes. Returns the number of bytes dropped.
    size_t skipToMarker(const uint8_t* marker, size_t markerLength);

    // fill(n) and copy the first n bytes to `out`; peek leaves them buffered, read
    // consumes them. Results as fill.
    int64_t peek(void* out, int64_t n, int timeoutMs);
    int64_t read(void* out, int64_t n, int timeoutMs);

private:
    // One receive into the free space; returns its result (count, 0, or -1 with errno).
    int64_t receiveOnce(int timeoutMs);

    std::unique_ptr<uint8_t[]> m_buffer;
    size_t m_capacity;
    size_t m_begin = 0;
    size_t m_end = 0;
    int m_fd = -1;
    bool m_broken = false;
};
