#pragma once

// Where a session recorder's bytes go: the files of one recording. The
// recorder's writer thread is its only user. Tests put a sink of their own in
// its place (one that blocks, one that fails) to see what the recorder does
// when the disk is slow or full.

#include <cstddef>
#include <cstdint>
#include <string>

namespace verivovarov7::detail {

class SessionRecordSink {
public:
    virtual ~SessionRecordSink() = default;

    // Creates `path`, or empties it, for writing; closes a file still open. False when it cannot.
    virtual bool openFresh(const std::string& path) = 0;
    // Writes the `length` bytes to the open file; the count written, less than
    // `length` when the file refused the rest (a full disk).
    virtual size_t write(const uint8_t* data, size_t length) = 0;
    // Closes the open file, if any.
    virtual void close() = 0;
    // Renames `from` to `to` (replacing it); nothing when `from` does not exist.
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // Removes `path`; nothing when it does not exist.
    virtual void remove(const std::string& path) = 0;
};

}  // namespace verivovarov7::detail
