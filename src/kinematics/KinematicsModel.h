#pragma once

// The arm's kinematic model (link lengths by robot type, process-wide; safe to
// set while other threads compute with it) and the
// closed-form kinematics in chain angles. Chain angles are the negated joint
// angles of the public interface: theta_i = -q_i. Angles in radians, lengths in
// metres, rotation matrices 9 doubles row-major (columns are the rotated axes).

#include "protocol/RobotSdkTypes.h"

// Robot type whose link lengths are stored (0 until a row is selected).
namespace verivovarov7::detail {

int getRobotType();

// Copies the six link lengths out. With `split` non-null, D2 is reported without
// its split part (D2 - D2Split) and *split receives D2Split; with null, D2 as stored.
void getDhPara(double& A3, double& A4, double& D1, double& D2, double& D5, double& D6, double* split);

// Stores the robot type and the seven lengths as given.
void setDhParaLen(movri_robot_type type, double A3, double A4, double D1, double D2, double D5, double D6,
                  double D2Split);

// Stores the robot type and the seven lengths plus the corrections of
// modifyDhParaLen in one step: a concurrent reader never sees them apart.
void setDhParaLenCorrected(movri_robot_type type, double A3, double A4, double D1, double D2, double D5, double D6,
                           double D2Split, const float* a, const float* d);

// Adds corrections (single precision): A3 += a[2], A4 += a[3], D1 += d[0],
// D2 += d[1] + d[3], D2Split += d[3], D5 += d[4], D6 += d[5]. Other entries are not read.
void modifyDhParaLen(const float* a, const float* d);

// Four-quadrant angle of a sine-like and a cosine-like value (like atan2(s, c)),
// snapped to +-pi/2 when the normalised cosine is below 1.75e-5 in magnitude.
// Returns +pi for s = 0, c < 0; NaN for s = c = 0.
double antiSinCos(double s, double c);

// Forward kinematics of six chain angles: flange position (3) and rotation (9).
// Does nothing when `pos` or `R` is null.
void ComputeFk_Nel(const double* theta, double* pos, double* R);

// Flange position only (3) of six chain angles; the same formula as ComputeFk_Nel.
void computeFkPosition(const double* theta, double* pos);

// Closed-form inverse kinematics in chain angles. `ref` is a reference in chain
// angles (only ref[1] and ref[2] are read, for the singular wrist). `R` and `p`
// are modified in place: pass copies. solutions[k][j] receives joint k+1 of
// solution j. Returns the number of solutions, 0 to 8.
int ComputeIkLib(const double* ref, double* R, double* p, double (*solutions)[8]);

// out = a x b, divided by its length when `normalise` is true (no zero check).
void vectorCrossProduct(movri_robot_namespace::Pos& out, const movri_robot_namespace::Pos& a,
                        const movri_robot_namespace::Pos& b, bool normalise);

// out = (clear ? 0 : out) + op(a) * b, op(a) = a (rows x inner, row-major) when
// `plain`, otherwise a^T with a stored inner x rows. `out` may alias `a` or `b`.
// False when `a` or `b` is null or scratch memory cannot be had.
bool matrixMultiplication(double* out, const double* a, const double* b, unsigned rows, unsigned inner,
                          unsigned columns, bool clear, bool plain);

// Inverts the n x n row-major matrix in place (Gauss-Jordan, no pivoting).
// False when a pivot is negligible (1 + |pivot| == 1) or scratch memory is missing.
bool positiveDefiniteMatrixInverse(double* m, int n);

}  // namespace verivovarov7::detail
