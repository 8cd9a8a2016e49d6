// Session recording of the facade: on request, or for every log-in when
// VV7_SESSION_RECORD names a directory.

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <string>

#include "facade/ServiceInterfaceImpl.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

namespace {

// Bounds of the recordings the environment variable starts.
constexpr uint64_t kEnvironmentMaxFileBytes = 16ull * 1024 * 1024;
// The file size limit above is 16 × 1024 × 1024 = 16777216 bytes per file, with at most this many
// files.
constexpr int kEnvironmentMaxFiles = 4;

// DIR/<host>-<port>-<UTC yyyymmddThhmmss>-<n>.vv7rec, n counting the process's recordings from 1.
std::string environmentRecordingPath(const std::string& directory, const std::string& host, int port) {
    // One counter serves the whole process. It is atomic so that log-ins running at the same time
    // get distinct numbers, and the pre-increment makes the first one 1.
    static std::atomic<unsigned> s_counter{0};
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y%m%dT%H%M%S", &utc);
    std::string path = directory;
    // A slash is added only when missing. For example, directory "rec", host "arm" and port 8899
    // give "rec/arm-8899-<stamp>-1.vv7rec"; an empty directory gives a name relative to the
    // working directory.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    return path + host + "-" + std::to_string(port) + "-" + stamp + "-" + std::to_string(++s_counter) + ".vv7rec";
}

}  // namespace

int ServiceInterface::robotServiceStartSessionRecording(const char* path, uint64_t maxFileBytes, int maxFiles) {
    if (path == nullptr) {
        return RcBadParameter;
    }
    SessionRecorderSettings settings;
    settings.path = path;
    // Zero selects the default for either bound; any other value goes to the recorder as given.
    settings.maxFileBytes = maxFileBytes == 0 ? SessionRecorderSettings::kDefaultMaxFileBytes : maxFileBytes;
    settings.maxFiles = maxFiles == 0 ? SessionRecorderSettings::kDefaultMaxFiles : maxFiles;
    // CannotOpen leaves the switch and falls through to the log line and RS_ERR_FILE; a recording
    // already running gives RcFailed.
    switch (m_impl->m_robotControlServices->startSessionRecording(settings)) {
        case SessionRecorder::StartResult::Started:
            return RcSuccess;
        case SessionRecorder::StartResult::BadSettings:
            return RcBadParameter;
        case SessionRecorder::StartResult::AlreadyStarted:
            return RcFailed;
        case SessionRecorder::StartResult::CannotOpen:
            break;
    }
    robotLog(RobotLogError, "sdk log: The session recording %s cannot be created.", path);
    return RS_ERR_FILE;
}

int ServiceInterface::robotServiceStopSessionRecording() {
    // Clears the environment flag first, so a later stopEnvironmentRecording does not stop a
    // recording started by request after this one.
    m_impl->m_environmentRecording.store(false);
    m_impl->m_robotControlServices->stopSessionRecording();
    return RcSuccess;
}

ServiceInterface::SessionRecordStats ServiceInterface::robotServiceGetSessionRecordStats() const {
    const SessionRecorderStats stats = m_impl->m_robotControlServices->sessionRecordingStats();
    SessionRecordStats out;
    out.recording = stats.recording;
    out.frames = stats.frames;
    out.bytes = stats.bytes;
    out.dropped = stats.dropped;
    out.filesRotated = stats.filesRotated;
    out.writeFailures = stats.writeFailures;
    return out;
}

void ServiceInterface::Impl::startEnvironmentRecording(const char* host, int port) {
    const char* directory = std::getenv("VV7_SESSION_RECORD");
    // No variable, an empty value, or a recording already running, including one started by
    // request, leaves things as they are.
    if (directory == nullptr || *directory == '\0' || m_robotControlServices->sessionRecording()) {
        return;
    }
    SessionRecorderSettings settings;
    settings.path = environmentRecordingPath(directory, host, port);
    settings.maxFileBytes = kEnvironmentMaxFileBytes;
    settings.maxFiles = kEnvironmentMaxFiles;
    if (m_robotControlServices->startSessionRecording(settings) == SessionRecorder::StartResult::Started) {
        m_environmentRecording.store(true);
        robotLog(RobotLogInfo, "sdk log: Recording the session to %s.", settings.path.c_str());
    } else {
        // The robot is driven all the same; only the recording is missing.
        robotLog(RobotLogWarning, "sdk log: The session recording %s cannot be created.", settings.path.c_str());
    }
}

void ServiceInterface::Impl::stopEnvironmentRecording() {
    // The exchange stops only a recording this path started, and only once.
    if (m_environmentRecording.exchange(false)) {
        m_robotControlServices->stopSessionRecording();
    }
}
