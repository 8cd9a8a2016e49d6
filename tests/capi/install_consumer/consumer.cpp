// Built against an installed copy of the library: uses only the public header.
#include <verivovarov7/verivovarov7.h>

#include <cmath>
#include <cstdio>
#include <cstring>

int main() {
    RSHD handle = 0;
    if (rs_initialize() != 0 || rs_create_context(&handle) != 0) {
        std::puts("context creation failed");
        return 1;
    }
    movri_robot_namespace::JointParam joints{{0.2, -0.3, 1.4, 0.2, 1.5, 0.1}};
    movri_robot_namespace::wayPoint_S waypoint{};
    const int fk = rs_forward_kin(handle, &joints, &waypoint);
    const double norm = std::sqrt(
        waypoint.orientation.w * waypoint.orientation.w + waypoint.orientation.x * waypoint.orientation.x +
        waypoint.orientation.y * waypoint.orientation.y + waypoint.orientation.z * waypoint.orientation.z);
    if (fk != 0 || std::fabs(norm - 1.0) > 1e-9 || waypoint.jointpos[2] != 1.4) {
        std::printf("forward kinematics failed: %d (%s)\n", fk, rs_str_error(fk));
        return 1;
    }
    if (rs_destory_context(handle) != 0 || rs_destory_context(handle) != RS_ERR_NO_CONTEXT ||
        std::strcmp(rs_str_error(RS_ERR_NO_CONTEXT), rs_str_error(0)) == 0) {
        std::puts("context removal failed");
        return 1;
    }
    rs_uninitialize();
    std::printf("ok %.6f %.6f %.6f\n", waypoint.cartPos.x, waypoint.cartPos.y, waypoint.cartPos.z);
    return 0;
}
