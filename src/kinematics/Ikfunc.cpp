#include "kinematics/Ikfunc.h"

// First-version stubs; replaced by the implementation.
std::atomic<bool> Ikfunc::joint1Rot360{false};
std::atomic<bool> Ikfunc::joint6Rot360{false};

bool Ikfunc::SetDhParaLen(movri_robot_type) { return false; }
void Ikfunc::setDhParameters(movri_robot_type, double, double, double, double, double, double) {}
void Ikfunc::waypoint2Pose(Pose_S*, wayPoint_S*, int) {}
void Ikfunc::pose2Waypoint(wayPoint_S*, Pose_S*, int) {}
bool Ikfunc::ArmFk(movri_robot_namespace::Pos&, Ori&, const double*) { return true; }
bool Ikfunc::ArmFk(wayPoint_S&) { return true; }
int Ikfunc::ComputeIk_new(wayPoint_S&, double (*)[8]) { return 0; }
bool Ikfunc::ArmIk(wayPoint_S&, const double*, bool, bool) { return false; }
bool Ikfunc::ArmIkProtect(wayPoint_S&, double*, bool, bool) { return false; }
bool Ikfunc::api_arm_ik(movri_robot_namespace::Pos, Ori, double*) { return false; }
void Ikfunc::QuaternionToOriMatrix(Ori, double*) {}
bool Ikfunc::OriMatrixToQuaternion(const double*, Ori&) { return false; }
void Ikfunc::QuaternionMultply(Ori&, Ori, bool) {}
void Ikfunc::QuaternionInversion(Ori&) {}
double Ikfunc::SIGN(double v) { return v >= 0 ? 1.0 : -1.0; }
double Ikfunc::NORM(double, double, double, double) { return 0.0; }
void Ikfunc::posOri2homoArr(cartesianPos_U, Ori, double*, double*) {}
void Ikfunc::hMatrixMultiply(const double*, const double*, const double*, const double*, Pose_S*, double*) {}
void Ikfunc::hMatrixVectorProduct(bool, const double*, const double*, bool, const double*, double*) {}
void Ikfunc::RPYToQuaternion(Ori&, const float*) {}
void Ikfunc::quaternionToRPY(Ori, float*) {}
