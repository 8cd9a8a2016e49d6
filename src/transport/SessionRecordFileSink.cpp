/*
 * Writes a recording's bytes to one local file at a time and passes rename and unlink straight to
 * the system; m_fd is -1 whenever no file is open, which write() and close() check.
 */
#include "transport/SessionRecordFileSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace verivovarov7::detail {

SessionRecordFileSink::~SessionRecordFileSink() { close(); }

bool SessionRecordFileSink::openFresh(const std::string& path) {
    close();
    // O_TRUNC empties an existing file; the 0644 mode applies only when the file is created, less
    // the process umask.
    m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return m_fd >= 0;
}

size_t SessionRecordFileSink::write(const uint8_t* data, size_t length) {
    if (m_fd < 0) {
        return 0;
    }
    size_t written = 0;
    // Partial writes are resumed and EINTR retried; a zero or failed write ends the loop, so the
    // return is the prefix actually handed to the kernel.
    while (written < length) {
        const ssize_t r = ::write(m_fd, data + written, length - written);
        if (r > 0) {
            written += static_cast<size_t>(r);
        } else if (r < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // disk full, I/O error
        }
    }
    return written;
}

void SessionRecordFileSink::close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void SessionRecordFileSink::rename(const std::string& from, const std::string& to) {
    ::rename(from.c_str(), to.c_str());
}

void SessionRecordFileSink::remove(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace verivovarov7::detail
