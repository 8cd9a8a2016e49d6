/* A C program whose own names collide with the records' short ones (Pos, Ori,
 * JOINT1, ARC, RcSuccess): with VV7_NO_SHORT_NAMES it uses the prefixed names
 * only. Called by CRecordNamesTest.cpp. */
#define VV7_NO_SHORT_NAMES
#include <string.h>
#include <verivovarov7/verivovarov7.h>

/* The program's own. */
struct Pos {
    int line;
    int column;
};
typedef const char* Ori;
enum { JOINT1 = 71, ARC = 72, RcSuccess = 73 };

int vv7_c_hidden_names_forward_kin(double* xyz, int* own) {
    const struct Pos mine = {JOINT1, ARC};
    const Ori label = "own";
    own[0] = mine.line + mine.column + RcSuccess + (int)strlen(label); /* 71 + 72 + 73 + 3 */

    RSHD handle = 0;
    int code = rs_create_context(&handle);
    if (code != 0) {
        return code;
    }
    const vv7_JointParam joints = {{0.2, -0.3, 1.4, 0.2, 1.5, 0.1}};
    vv7_wayPoint_S waypoint;
    memset(&waypoint, 0, sizeof waypoint);
    code = rs_forward_kin(handle, &joints, &waypoint);
    const vv7_Pos* position = &waypoint.cartPos;
    xyz[0] = position->x;
    xyz[1] = position->y;
    xyz[2] = position->z;
    own[1] = VV7_JOINT1 + VV7_ARC + VV7_RcSuccess; /* 1 + 11 + 0 */
    rs_destory_context(handle);
    return code == 0 ? VV7_RcSuccess : code;
}
