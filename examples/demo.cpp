// Local kinematics of the arm: forward poses of a few joint vectors and every
// inverse solution of one pose, with the one nearest to a reference.

#include <cstdio>
#include <vector>

#include "kinematics/RobotUtilService.h"

namespace {

using SdkWaypoint = movri_robot_namespace::wayPoint_S;

void printJoints(const char* label, const double* q) {
    std::printf("%-10s [% .4f % .4f % .4f % .4f % .4f % .4f] rad\n", label, q[0], q[1], q[2], q[3], q[4], q[5]);
}

void printPose(const SdkWaypoint& wp) {
    movri_robot_namespace::Rpy rpy{};
    RobotUtilService::quaternionToRPY(wp.orientation, rpy);
    std::printf("           position (% .4f, % .4f, % .4f) m\n", wp.cartPos.x, wp.cartPos.y, wp.cartPos.z);
    std::printf("           orientation (w % .4f, x % .4f, y % .4f, z % .4f), rpy (% .4f, % .4f, % .4f) rad\n",
                wp.orientation.w, wp.orientation.x, wp.orientation.y, wp.orientation.z, rpy.rx, rpy.ry, rpy.rz);
}

}  // namespace

int main() {
    std::printf("Forward kinematics (robot type 0)\n");
    const double vectors[][6] = {
        {0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
        {0.3, -0.4, 1.2, 0.5, 1.0, -0.6},
        {-1.2, 0.6, -1.5, 0.2, -0.8, 2.0},
    };
    for (const auto& q : vectors) {
        SdkWaypoint wp;
        if (RobotUtilService::robotFk(q, 6, wp) != 0) {
            std::printf("forward kinematics failed\n");
            return 1;
        }
        printJoints("joints", q);
        printPose(wp);
    }

    SdkWaypoint target;
    RobotUtilService::robotFk(vectors[1], 6, target);
    std::printf("\nInverse kinematics of the pose of joints [%.1f %.1f %.1f %.1f %.1f %.1f]\n", vectors[1][0],
                vectors[1][1], vectors[1][2], vectors[1][3], vectors[1][4], vectors[1][5]);
    std::vector<SdkWaypoint> all;
    RobotUtilService::robotIk(target.cartPos, target.orientation, all);
    std::printf("%zu valid solutions:\n", all.size());
    for (size_t i = 0; i < all.size(); ++i) {
        char label[32];
        std::snprintf(label, sizeof(label), "  #%zu", i);
        printJoints(label, all[i].jointpos);
    }

    const double reference[6] = {0.25, -0.35, 1.1, 0.45, 0.9, -0.5};
    SdkWaypoint nearest;
    const int rc = RobotUtilService::robotIk(reference, target.cartPos, target.orientation, nearest);
    printJoints("reference", reference);
    if (rc != 0) {
        std::printf("no solution (%d)\n", rc);
        return 1;
    }
    printJoints("nearest", nearest.jointpos);

    const movri_robot_namespace::Pos far{2.0, 0.0, 0.3};
    std::printf("a target 2 m from the base gives %d (no solution)\n",
                RobotUtilService::robotIk(reference, far, target.orientation, nearest));
    return 0;
}
