#pragma once

// Shared pieces of the kinematics tests: a fixture that restores the
// process-wide model and captures log lines, seeded random joints, and an
// independent forward kinematics built from elementary rotations.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "verivovarov7/RobotErrorCode.h"
#include "kinematics/FastTrig.h"
#include "kinematics/Ikfunc.h"
#include "kinematics/KinematicsModel.h"
#include "kinematics/RobotUtilService.h"
#include "log/RobotLogPrint.h"

using namespace verivovarov7::detail;

namespace kintest {

constexpr double kPi = 3.14159265358979323846;

using SdkPos = movri_robot_namespace::Pos;
using SdkOri = movri_robot_namespace::Ori;
using SdkWaypoint = movri_robot_namespace::wayPoint_S;
using SdkRpy = movri_robot_namespace::Rpy;

struct LogLine {
    int level;
    std::string text;
};

class KinematicsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetModel();
        RobotLogPrint::createInstance()->registerRobotLogPrintCallback(&KinematicsFixture::capture, this);
    }
    void TearDown() override {
        RobotLogPrint::createInstance()->registerRobotLogPrintCallback(nullptr, nullptr);
        resetModel();
    }

    static void resetModel() {
        Ikfunc::SetDhParaLen(movri_robot_type_0);
        Ikfunc::joint1Rot360 = false;
        Ikfunc::joint6Rot360 = false;
    }

    bool logged(int level, const std::string& text) const {
        for (const LogLine& line : logs) {
            if (line.level == level && line.text == text) return true;
        }
        return false;
    }

    std::vector<LogLine> logs;

private:
    static void capture(int level, const char* text, void* user) {
        static_cast<KinematicsFixture*>(user)->logs.push_back({level, text});
    }
};

// Row-major 3x3 helpers.
struct Mat3 {
    double m[9];
};

inline Mat3 multiply(const Mat3& a, const Mat3& b) {
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i * 3 + j] += a.m[i * 3 + k] * b.m[k * 3 + j];
    return r;
}

// Rotation by `angle` about the unit axis (Rodrigues).
inline Mat3 axisRotation(const double* axis, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double x = axis[0], y = axis[1], z = axis[2];
    return Mat3{{t * x * x + c, t * x * y - s * z, t * x * z + s * y, t * x * y + s * z, t * y * y + c,
                 t * y * z - s * x, t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
}

struct Pose {
    Mat3 R;
    double p[3];
};

// Forward kinematics as a product of joint rotations about the joint axes of
// the zero configuration. Joint 1 turns about the base z axis; joints 2, 3, 4
// and 6 are horizontal, joint 5 vertical when all joints are 0; the flange then
// sits at (0, -(D2 + D6), D1 + A3 + A4 + D5) with its z axis along base -y.
inline Pose referenceForward(const double* q) {
    double A3, A4, D1, D2, D5, D6;
    getDhPara(A3, A4, D1, D2, D5, D6, nullptr);
    const double axes[6][3] = {{0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, -1, 0}};
    const double points[6][3] = {{0, 0, 0},           {0, 0, D1}, {0, 0, D1 + A3}, {0, 0, D1 + A3 + A4},
                                 {0, -D2, 0},         {0, 0, D1 + A3 + A4 + D5}};
    Pose pose{Mat3{{1, 0, 0, 0, 0, -1, 0, 1, 0}}, {0.0, -(D2 + D6), D1 + A3 + A4 + D5}};
    // Apply joint 6 first, joint 1 last: T = e1 e2 ... e6 M.
    for (int j = 5; j >= 0; --j) {
        const Mat3 rot = axisRotation(axes[j], q[j]);
        double rel[3] = {pose.p[0] - points[j][0], pose.p[1] - points[j][1], pose.p[2] - points[j][2]};
        for (int i = 0; i < 3; ++i) {
            pose.p[i] = points[j][i] + rot.m[i * 3] * rel[0] + rot.m[i * 3 + 1] * rel[1] + rot.m[i * 3 + 2] * rel[2];
        }
        pose.R = multiply(rot, pose.R);
    }
    return pose;
}

inline std::vector<std::vector<double>> randomJointVectors(unsigned seed, int count, double limit) {
    std::mt19937_64 generator(seed);
    std::uniform_real_distribution<double> angle(-limit, limit);
    std::vector<std::vector<double>> vectors(count, std::vector<double>(6));
    for (auto& q : vectors)
        for (double& v : q) v = angle(generator);
    return vectors;
}

inline double distance(const SdkPos& a, const SdkPos& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Angle of the rotation between two unit quaternions, radians.
inline double rotationAngle(const SdkOri& a, const SdkOri& b) {
    const double dot = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0 * std::acos(dot > 1.0 ? 1.0 : dot);
}

// A wrist within this angle of straight counts as straight, so solutions there
// may miss the target orientation by as much.
constexpr double kSingularWristBand = 3.5e-4;

}  // namespace kintest
