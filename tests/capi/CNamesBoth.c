/* A C program that uses the records' short and prefixed names side by side
 * (the default): they name the same types and values. Called by
 * CRecordNamesTest.cpp. */
#include <string.h>
#include <verivovarov7/verivovarov7.h>

_Static_assert(VV7_JOINT1 == JOINT1 && VV7_ARC == ARC && VV7_RcRequestTimeout == RcRequestTimeout &&
                   VV7_BoardUserDI == BoardUserDI,
               "prefixed enumerators are the short ones");
_Static_assert(sizeof(vv7_wayPoint_S) == sizeof(wayPoint_S) && sizeof(vv7_IK_SOLUTIONS) == sizeof(IK_SOLUTIONS),
               "prefixed types are the short ones");

int vv7_c_both_names_forward_kin(double* xyz, int* own) {
    RSHD handle = 0;
    int code = rs_create_context(&handle);
    if (code != 0) {
        return code;
    }
    const JointParam joints = {{0.2, -0.3, 1.4, 0.2, 1.5, 0.1}};
    vv7_wayPoint_S waypoint;
    memset(&waypoint, 0, sizeof waypoint);
    code = rs_forward_kin(handle, &joints, &waypoint);
    const wayPoint_S* same = &waypoint; /* no cast: one type under two names */
    const vv7_Pos* position = &same->cartPos;
    xyz[0] = position->x;
    xyz[1] = position->y;
    xyz[2] = position->z;
    const vv7_teach_mode mode = JOINT1;
    own[0] = 0;
    own[1] = (mode == VV7_JOINT1) + VV7_ARC + RcSuccess; /* 1 + 11 + 0 */
    rs_destory_context(handle);
    return code;
}
