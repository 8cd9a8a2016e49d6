#pragma once

// User-frame and tool calibration on plain arrays, and the small 3x3 helpers
// the frame conversions share. Lengths in metres; rotation matrices 9 doubles
// row-major; a user frame as described at Ikfunc::userCoordinateCalib.

#include "protocol/RobotSdkTypes.h"

// User frame of three poses (positions only). `method` (unsigned 8-bit) picks
// the axes: 0-2 take both taught directions as axes (not made perpendicular),
// 3-8 give an orthonormal frame. `cosine` receives the cosine between the two
// taught directions for methods 0-2. False for any other method (only `origin`
// written) and for points that coincide or lie on one line, or that are not
// finite: no frame is reported for them.
namespace verivovarov7::detail {

bool userCoordinateCalibLib(const Pose_S* points, char method, double* baseOrigin, double* axes,
                            double* origin, double& cosine);

// Tool calibration. `rotations` (count x 9) and `positions` (count x 3) are the
// flange poses touching one fixed point; both arrays are overwritten with their
// differences to pose 0. `position` receives the tool centre point in the
// flange frame (least squares). For `method` 0 to 5 (unsigned 8-bit) the tool
// rotation (9 doubles) is also computed from the orientation poses: three tool
// centre points for 0-2, the base's down direction at two poses for 3-5.
// With `checkCondition` the normal matrix must have a determinant above
// `threshold`. False when the normal matrix cannot be inverted, the orientation
// points lie closer than 1 cm or on one line, the down directions are parallel,
// or a result is not finite; outputs are written only on success.
bool toolCoordinateCalibLib(double* rotations, double* positions, int count, char method,
                            double (*orientationRotations)[9], double (*orientationPositions)[3],
                            bool checkCondition, double threshold, double* position, double* rotation);

namespace frame_math {

// Smallest distance between teaching points, and smallest sine between two
// directions, below which they count as coincident or parallel.
constexpr double kMinPointDistance = 1e-6;
constexpr double kMinSine = 1e-6;

// out = R * v (out must not alias v).
void rotate(const double* R, const double* v, double* out);
// out = R^T * v (out must not alias v).
void rotateTransposed(const double* R, const double* v, double* out);
// out = A * B, 3x3 (out must not alias A or B).
void multiply(const double* A, const double* B, double* out);
// out = A^T * B, 3x3 (out must not alias A or B).
void multiplyTransposed(const double* A, const double* B, double* out);
bool allFinite(const double* values, int count);
bool isFinite(const Pose_S& pose);

}  // namespace frame_math

}  // namespace verivovarov7::detail
