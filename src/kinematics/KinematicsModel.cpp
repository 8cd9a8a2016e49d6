#include "kinematics/KinematicsModel.h"

// First-version stubs; replaced by the implementation.
int getRobotType() { return 0; }
void getDhPara(double&, double&, double&, double&, double&, double&, double*) {}
void setDhParaLen(movri_robot_type, double, double, double, double, double, double, double) {}
void modifyDhParaLen(const float*, const float*) {}
double antiSinCos(double, double) { return 0.0; }
void ComputeFk_Nel(const double*, double*, double*) {}
int ComputeIkLib(const double*, double*, double*, double (*)[8]) { return 0; }
void vectorCrossProduct(movri_robot_namespace::Pos&, const movri_robot_namespace::Pos&,
                        const movri_robot_namespace::Pos&, bool) {}
bool matrixMultiplication(double*, const double*, const double*, unsigned, unsigned, unsigned, bool, bool) {
    return false;
}
bool positiveDefiniteMatrixInverse(double*, int) { return false; }
