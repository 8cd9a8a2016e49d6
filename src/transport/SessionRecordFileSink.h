#pragma once

#include "transport/SessionRecordSink.h"

// The files of a recording on the local file system. Each write() hands whole
// records to the kernel with write(2): a process killed afterwards still
// leaves them in the file.
namespace verivovarov7::detail {

class SessionRecordFileSink : public SessionRecordSink {
public:
    SessionRecordFileSink() = default;
    ~SessionRecordFileSink() override;
    SessionRecordFileSink(const SessionRecordFileSink&) = delete;
    SessionRecordFileSink& operator=(const SessionRecordFileSink&) = delete;

    bool openFresh(const std::string& path) override;
    size_t write(const uint8_t* data, size_t length) override;
    void close() override;
    void rename(const std::string& from, const std::string& to) override;
    void remove(const std::string& path) override;

private:
    int m_fd = -1;
};

}  // namespace verivovarov7::detail
