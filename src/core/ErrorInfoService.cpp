/*
 * Maps robot error codes to short English descriptions through one static map that all instances
 * share, guarded by a static mutex. Each constructor rebuilds the map from the fixed table under
 * that lock. The lookup fills the map itself if no fill has happened yet, then returns the
 * description, or an empty string for a code the table lacks.
 */
#include "core/ErrorInfoService.h"

#include <utility>

namespace verivovarov7::detail {

using movri_robot_namespace::RobotErrorCode;

std::map<RobotErrorCode, std::string> ErrorInfoService::S_errInfoDescMaping;
bool ErrorInfoService::S_isInitInfoDescMaping = false;
std::mutex ErrorInfoService::s_mutex;

namespace {

using namespace movri_robot_namespace;

// emplace keeps the first pair if a code ever appears twice here.
const std::pair<RobotErrorCode, const char*> kDescriptions[] = {
    {RcSuccess, "Success."},
    {RcErrorBase, "Error number base value."},
    {RcFailed, "Failed."},
    {RcBadParameter, "Parameter error."},
    {RcSocketConnectFailed, "Socket connect failed."},
    {RcSocketDisconnected, "Socket disconnect."},
    {RcCreateRequestFailed, "Create request failed."},
    {RcInternalVariableError, "Internal variable error."},
    {RcRequestTimeout, "Request timeout."},
    {RcSendRequestFailed, "Send request error."},
    {RcResponseEmpty, "Response is NULL."},
    {RcResolveResponseFailed, "Resolve response failed."},
    {RcForwardKinematicsFailed, "forward kin failed."},
    {RcInverseKinematicsFailed, "inverse kin failed."},
    {RcToolCalibrationFailed, "Tool calibration error."},
    {RcToolCalibrationParamError, "Tool calibration parameter error."},
    {RcFrameCalibrationFailed, "Coordinate system calibration error."},
    {RcBaseToUserFailed, "Base coordinate to user coordinate error."},
    {RcUserToBaseFailed, "User coordinate to base coordinate error."},
    {RcMotionVariableError, "Motion-related variable error."},
    {RcMotionRequestFailed, "Motion-related request error."},
    {RcMotionCreateRequestFailed, "Motion-related create request error."},
    {RcMotionInterruptedByEvent, "The movement was interrupted by the event."},
    {RcWaypointCountError, "Waypoint vector length issue."},
    {RcServerReportedError, "There is an error message in the response."},
    {RcRealRobotAbsent, "Real robotic arm does not exist."},
    {RcSlowStopFailed, "call slowStop return error."},
    {RcFastStopFailed, "call fastStop return error."},
    {RcPauseFailed, "call pause return error."},
    {RcContinueFailed, "call continue return error."},
};

}  // namespace

ErrorInfoService::ErrorInfoService() {
    initErrInfoDescMaping();
}

void ErrorInfoService::fillLocked() {
    // Clearing first makes each refill match the table exactly, since emplace would not overwrite
    // an existing key.
    S_errInfoDescMaping.clear();
    for (const auto& entry : kDescriptions) {
        S_errInfoDescMaping.emplace(entry.first, entry.second);
    }
    S_isInitInfoDescMaping = true;
}

// Takes the lock that fillLocked expects its caller to hold.
void ErrorInfoService::initErrInfoDescMaping() {
    std::lock_guard<std::mutex> lock(s_mutex);
    fillLocked();
}

std::string ErrorInfoService::getErrDescByCode(RobotErrorCode code) {
    std::lock_guard<std::mutex> lock(s_mutex);
    // Covers a lookup that comes before any fill, under the same lock as the read.
    if (!S_isInitInfoDescMaping) {
        fillLocked();
    }
    const auto found = S_errInfoDescMaping.find(code);
    // An unknown code gives an empty string, not an error.
    return found == S_errInfoDescMaping.end() ? std::string() : found->second;
}

}  // namespace verivovarov7::detail
