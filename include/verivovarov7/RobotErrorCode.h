#pragma once

#include <stdint.h>

#include "Export.h"

VV7_RECORDS_BEGIN

/* Result of every operation of the library; 0 is success. A motion ended by a
 * robot event returns 20000 plus the event type. The C interface adds 1001-1004.
 * In C++ the fixed underlying type makes every int a valid value (event codes, unknown codes). */
typedef enum RobotErrorCode VV7_ENUM32 {
    RcSuccess = 0,
    RcErrorBase = 10000,  // never returned
    RcFailed = 10001,
    RcBadParameter = 10002,
    RcSocketConnectFailed = 10003,
    RcSocketDisconnected = 10004,
    RcCreateRequestFailed = 10005,
    RcInternalVariableError = 10006,
    RcRequestTimeout = 10007,
    RcSendRequestFailed = 10008,
    RcResponseEmpty = 10009,
    RcResolveResponseFailed = 10010,
    RcForwardKinematicsFailed = 10011,
    RcInverseKinematicsFailed = 10012,
    RcToolCalibrationFailed = 10013,
    RcToolCalibrationParamError = 10014,
    RcFrameCalibrationFailed = 10015,
    RcBaseToUserFailed = 10016,
    RcUserToBaseFailed = 10017,
    RcMotionVariableError = 10018,
    RcMotionRequestFailed = 10019,
    RcMotionCreateRequestFailed = 10020,
    RcMotionInterruptedByEvent = 10021,
    RcWaypointCountError = 10022,
    RcServerReportedError = 10023,
    RcRealRobotAbsent = 10024,
    RcSlowStopFailed = 11025,
    RcFastStopFailed = 11026,
    RcPauseFailed = 11027,
    RcContinueFailed = 11028,
} RobotErrorCode;

VV7_RECORDS_END
