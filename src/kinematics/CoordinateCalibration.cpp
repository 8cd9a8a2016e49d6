/*
 * Computes calibrated frames from taught robot poses, using 3x3 row-major matrices.
 * userCoordinateCalibLib builds a user frame from three points: the first is the origin, and the
 * unit directions to the other two, their normal and a vector derived from the normal and the
 * first direction are placed as axis rows according to one of nine methods. The base origin is
 * then expressed in that frame. toolCoordinateCalibLib solves for the tool centre that every pose
 * puts on one point; for methods 0 to 5 it then finds the tool's axes, either from that centre at
 * three orientation poses or from the base's down direction at two poses. On failure, axes,
 * baseOrigin, position and rotation are left as they were.
 */
#include "kinematics/CoordinateCalibration.h"

#include <cmath>
#include <cstring>

#include "kinematics/KinematicsModel.h"

namespace verivovarov7::detail {

using movri_robot_namespace::Pos;

namespace frame_math {

// Matrices are row-major, with entry (row, column) at row * 3 + column, and out = R v. Because out
// is written while v is still read, out must not be v.
void rotate(const double* R, const double* v, double* out) {
    for (int row = 0; row < 3; ++row) {
        out[row] = R[row * 3] * v[0] + R[row * 3 + 1] * v[1] + R[row * 3 + 2] * v[2];
    }
}

// out = R transposed times v, reading R's columns. As with rotate, out must not overlap v.
void rotateTransposed(const double* R, const double* v, double* out) {
    for (int column = 0; column < 3; ++column) {
        out[column] = R[column] * v[0] + R[3 + column] * v[1] + R[6 + column] * v[2];
    }
}

// out = A B. out must be a separate array from both A and B.
void multiply(const double* A, const double* B, double* out) {
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            out[row * 3 + column] =
                A[row * 3] * B[column] + A[row * 3 + 1] * B[3 + column] + A[row * 3 + 2] * B[6 + column];
        }
    }
}

// out = A transposed times B: entry (row, column) is the dot product of column row of A with
// column column of B.
void multiplyTransposed(const double* A, const double* B, double* out) {
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            out[row * 3 + column] =
                A[row] * B[column] + A[3 + row] * B[3 + column] + A[6 + row] * B[6 + column];
        }
    }
}

bool allFinite(const double* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) {
            return false;
        }
    }
    return true;
}

bool isFinite(const Pose_S& pose) {
    const double values[7] = {pose.position.x,    pose.position.y,    pose.position.z,   pose.orientation.w,
                              pose.orientation.x, pose.orientation.y, pose.orientation.z};
    return allFinite(values, 7);
}

}  // namespace frame_math

namespace {

Pos positionOf(const Pose_S& pose) {
    return Pos{pose.position.x, pose.position.y, pose.position.z};
}
Pos difference(const Pos& a, const Pos& b) {
    return Pos{a.x - b.x, a.y - b.y, a.z - b.z};
}
Pos scaled(const Pos& v, double factor) {
    return Pos{v.x * factor, v.y * factor, v.z * factor};
}
double length(const Pos& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
double dot(const Pos& a, const Pos& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Pos toPos(const double* v) {
    return Pos{v[0], v[1], v[2]};
}

// setRow fills entries row * 3 to row * 3 + 2; setColumn fills entries column, 3 + column and 6 +
// column.
void setRow(double* matrix, int row, const Pos& v) {
    matrix[row * 3] = v.x;
    matrix[row * 3 + 1] = v.y;
    matrix[row * 3 + 2] = v.z;
}

void setColumn(double* matrix, int column, const Pos& v) {
    matrix[column] = v.x;
    matrix[3 + column] = v.y;
    matrix[6 + column] = v.z;
}

// Rows of the user frame's axes for each method: x, y and z in that order.
enum class Axis { U, V, N, MinusN, M };
// Indexed by method 0 to 8. U is the unit direction to the second point, V to the third, N the
// unit normal, and M the vector computed from N and U.
const Axis kUserFrameRows[9][3] = {
    {Axis::U, Axis::V, Axis::N},      {Axis::N, Axis::U, Axis::V},      {Axis::V, Axis::N, Axis::U},
    {Axis::U, Axis::M, Axis::N},      {Axis::U, Axis::MinusN, Axis::M}, {Axis::N, Axis::U, Axis::M},
    {Axis::M, Axis::U, Axis::MinusN}, {Axis::M, Axis::N, Axis::U},      {Axis::MinusN, Axis::M, Axis::U},
};

// Determinant by cofactor expansion along the first row.
double determinant3(const double* m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

}  // namespace

bool userCoordinateCalibLib(const Pose_S* points, char method, double* baseOrigin, double* axes,
                            double* origin, double& cosine) {
    // points must hold at least three poses. origin is written from the first point even when the
    // call then fails.
    const Pos p0 = positionOf(points[0]);
    const Pos d1 = difference(positionOf(points[1]), p0);
    const Pos d2 = difference(positionOf(points[2]), p0);
    origin[0] = p0.x;
    origin[1] = p0.y;
    origin[2] = p0.z;

    // The method is read as an unsigned byte, so a negative char such as -1 becomes 255 and fails
    // the range check.
    const unsigned methodIndex = static_cast<unsigned char>(method);
    if (methodIndex > 8) {
        return false;
    }
    Pos normal;
    vectorCrossProduct(normal, d1, d2, false);
    const double length1 = length(d1);
    const double length2 = length(d2);
    const double normalLength = length(normal);
    // Written so that NaN fails as well: coincident or collinear points have no frame.
    if (!(length1 > frame_math::kMinPointDistance) || !(length2 > frame_math::kMinPointDistance) ||
        !(normalLength > frame_math::kMinSine * length1 * length2) || !std::isfinite(normalLength)) {
        return false;
    }
    const Pos u = scaled(d1, 1.0 / length1);
    const Pos v = scaled(d2, 1.0 / length2);
    const Pos n = scaled(normal, 1.0 / normalLength);
    Pos m;
    vectorCrossProduct(m, n, u, true);
    // cosine is written only for methods 0 to 2; for the other methods the caller's value stays.
    if (methodIndex <= 2) {
        cosine = dot(u, v);
    }

    double frameAxes[9];
    for (int row = 0; row < 3; ++row) {
        switch (kUserFrameRows[methodIndex][row]) {
            case Axis::U:
                setRow(frameAxes, row, u);
                break;
            case Axis::V:
                setRow(frameAxes, row, v);
                break;
            case Axis::N:
                setRow(frameAxes, row, n);
                break;
            case Axis::MinusN:
                setRow(frameAxes, row, scaled(n, -1.0));
                break;
            case Axis::M:
                setRow(frameAxes, row, m);
                break;
        }
    }
    // baseOrigin = -(axes times origin): since the rows of axes are the user axes in base
    // coordinates, this is the base origin seen in the user frame.
    double frameBaseOrigin[3];
    frame_math::rotate(frameAxes, origin, frameBaseOrigin);
    for (double& value : frameBaseOrigin) {
        value = -value;
    }
    if (!frame_math::allFinite(frameAxes, 9) || !frame_math::allFinite(frameBaseOrigin, 3)) {
        return false;
    }
    // Copied only after every check, so on failure axes and baseOrigin are left as they were.
    std::memcpy(axes, frameAxes, sizeof(frameAxes));
    std::memcpy(baseOrigin, frameBaseOrigin, sizeof(frameBaseOrigin));
    return true;
}

bool toolCoordinateCalibLib(double* rotations, double* positions, int count, char method,
                            double (*orientationRotations)[9], double (*orientationPositions)[3],
                            bool checkCondition, double threshold, double* position, double* rotation) {
    // rotations holds count 3x3 matrices and positions holds count 3-vectors. Both are changed in
    // place: every entry from index 1 on becomes its difference from pose 0.
    if (rotations == nullptr || positions == nullptr || position == nullptr || count < 2) {
        return false;
    }
    // Every pose puts the tool centre t on one point: R_i t + p_i = R_0 t + p_0,
    // so (R_i - R_0) t = -(p_i - p_0), solved in the least-squares sense.
    double normal[9] = {0};
    double rightSide[3] = {0};
    for (int i = 1; i < count; ++i) {
        double* deltaRotation = rotations + 9 * i;
        double* deltaPosition = positions + 3 * i;
        for (int k = 0; k < 9; ++k) {
            deltaRotation[k] -= rotations[k];
        }
        for (int k = 0; k < 3; ++k) {
            deltaPosition[k] -= positions[k];
        }
        if (!matrixMultiplication(normal, deltaRotation, deltaRotation, 3, 3, 3, false, false) ||
            !matrixMultiplication(rightSide, deltaRotation, deltaPosition, 3, 3, 1, false, false)) {
            return false;
        }
    }
    // Negated once after the loop, which gives the minus sign of -(p_i - p_0).
    for (double& value : rightSide) {
        value = -value;
    }
    // With checkCondition set, a system whose determinant is not above threshold is refused; a NaN
    // determinant is refused as well.
    if (checkCondition && !(determinant3(normal) > threshold)) {
        return false;
    }
    if (!positiveDefiniteMatrixInverse(normal, 3)) {
        return false;
    }
    double toolCentre[3];
    if (!matrixMultiplication(toolCentre, normal, rightSide, 3, 3, 1, true, true) ||
        !frame_math::allFinite(toolCentre, 3)) {
        return false;
    }

    // Methods above 5, including negative chars read as 128 and up, want only the tool centre. The
    // orientation inputs are then not read, and rotation is left as it was.
    const unsigned methodIndex = static_cast<unsigned char>(method);
    if (methodIndex > 5) {
        std::memcpy(position, toolCentre, sizeof(toolCentre));
        return true;
    }
    if (orientationRotations == nullptr || orientationPositions == nullptr || rotation == nullptr) {
        return false;
    }

    Pos firstAxis;
    Pos secondAxis;
    if (methodIndex <= 2) {
        // For methods 0 to 2, the tool centre is carried into base coordinates at each of three
        // orientation poses as R_k t + p_k. The axes run from the first of these points to the
        // other two.
        Pos centres[3];
        for (int k = 0; k < 3; ++k) {
            double rotated[3];
            frame_math::rotate(orientationRotations[k], toolCentre, rotated);
            centres[k] = Pos{rotated[0] + orientationPositions[k][0], rotated[1] + orientationPositions[k][1],
                             rotated[2] + orientationPositions[k][2]};
        }
        firstAxis = difference(centres[1], centres[0]);
        secondAxis = difference(centres[2], centres[0]);
        constexpr double kMinSquaredDistance = 0.0001;  // points closer than 1 cm
        if (!(dot(firstAxis, firstAxis) >= kMinSquaredDistance) ||
            !(dot(secondAxis, secondAxis) >= kMinSquaredDistance)) {
            return false;
        }
        firstAxis = scaled(firstAxis, 1.0 / length(firstAxis));
        secondAxis = scaled(secondAxis, 1.0 / length(secondAxis));
    } else {
        // The base's down direction seen from the flange at each pose: minus the third row.
        firstAxis = scaled(toPos(orientationRotations[0] + 6), -1.0);
        secondAxis = scaled(toPos(orientationRotations[1] + 6), -1.0);
    }

    Pos thirdAxis;
    vectorCrossProduct(thirdAxis, firstAxis, secondAxis, false);
    const double sine = length(thirdAxis);
    // Parallel directions (or tool centre points on one line) leave the tool's axes open.
    if (!(sine > frame_math::kMinSine * length(firstAxis) * length(secondAxis))) {
        return false;
    }
    thirdAxis = scaled(thirdAxis, 1.0 / sine);
    // thirdAxis is normalised, then secondAxis is recomputed from thirdAxis and firstAxis, so the
    // three axes become mutually perpendicular.
    vectorCrossProduct(secondAxis, thirdAxis, firstAxis, true);

    double axesInFrame[9];
    const Pos found[3] = {firstAxis, secondAxis, thirdAxis};
    for (unsigned j = 0; j < 3; ++j) {
        // The method chooses which columns the found axes fill: method 0 or 3 puts them in columns
        // 0, 1, 2; method 1 or 4 in columns 1, 2, 0; method 2 or 5 in columns 2, 0, 1.
        setColumn(axesInFrame, static_cast<int>((methodIndex + j) % 3), found[j]);
    }
    double toolRotation[9];
    if (methodIndex <= 2) {
        // The axes were found in base coordinates at orientation pose 0.
        frame_math::multiplyTransposed(orientationRotations[0], axesInFrame, toolRotation);
    } else {
        // Methods 3 to 5 took their directions from rows of the orientation rotations, so the axes
        // are already in flange coordinates and are used as they are.
        std::memcpy(toolRotation, axesInFrame, sizeof(axesInFrame));
    }
    if (!frame_math::allFinite(toolRotation, 9)) {
        return false;
    }
    // position and rotation are written only here, after every check. rotations and positions
    // already hold the differences computed above.
    std::memcpy(position, toolCentre, sizeof(toolCentre));
    std::memcpy(rotation, toolRotation, sizeof(toolRotation));
    return true;
}

}  // namespace verivovarov7::detail
