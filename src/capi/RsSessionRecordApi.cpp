// Session recording calls of the C interface.

#include "capi/RsCall.h"

using namespace verivovarov7::detail;

extern "C" {

// RcBadParameter becomes RS_ERR_INVALID_PARAM; every other result of the facade is returned as is.
int rs_session_record_start(RSHD rshd, const char* path, uint64_t max_file_bytes, int max_files) {
    return rs_call::withService(rshd, {path}, [&](ServiceInterface& s) {
        const int result = s.robotServiceStartSessionRecording(path, max_file_bytes, max_files);
        return result == movri_robot_namespace::RcBadParameter ? RS_ERR_INVALID_PARAM : result;
    });
}

int rs_session_record_stop(RSHD rshd) {
    // Forwards the facade's stop result without mapping.
    return rs_call::forward(rshd, &ServiceInterface::robotServiceStopSessionRecording);
}

int rs_session_record_get_stats(RSHD rshd, RS_SESSION_RECORD_STATS* stats) {
    return rs_call::withService(rshd, {stats}, [&](ServiceInterface& s) {
        const ServiceInterface::SessionRecordStats recorded = s.robotServiceGetSessionRecordStats();
        stats->frames = recorded.frames;
        stats->bytes = recorded.bytes;
        stats->dropped = recorded.dropped;
        stats->files_rotated = recorded.filesRotated;
        stats->write_failures = recorded.writeFailures;
        // The flag becomes 1 or 0 so the C struct carries a plain integer.
        stats->recording = recorded.recording ? 1 : 0;
        return 0;
    });
}

}  // extern "C"
