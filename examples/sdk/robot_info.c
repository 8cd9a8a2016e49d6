/* The C interface: forward and inverse kinematics computed locally, then
 * (given HOST PORT) a session with a robot controller that reads where the
 * arm is. Prints what it found; exits with 1 on the first failure.
 *
 *   robot_info_c [HOST PORT]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <verivovarov7/verivovarov7.h>

/* Returns 1 so callers can return failed(...) directly as the exit status. */
static int failed(const char* what, int code) {
    fprintf(stderr, "%s: %d (%s)\n", what, code, rs_str_error(code));
    return 1;
}

static void show_waypoint(const char* label, const wayPoint_S* point) {
    printf("%s: joints (%.3f %.3f %.3f %.3f %.3f %.3f) rad, position (%.4f %.4f %.4f) m\n", label,
           point->jointpos[0], point->jointpos[1], point->jointpos[2], point->jointpos[3], point->jointpos[4],
           point->jointpos[5], point->cartPos.x, point->cartPos.y, point->cartPos.z);
}

/* Logs out whether or not the waypoint read succeeded; a failure is reported only after the
   logout. */
static int session(RSHD handle, const char* host, int port) {
    int code = rs_login(handle, host, port);
    if (code != 0) {
        return failed("login", code);
    }
    wayPoint_S current;
    memset(&current, 0, sizeof current);
    code = rs_get_current_waypoint(handle, &current);
    if (code == 0) {
        show_waypoint("the arm is at", &current);
    }
    rs_logout(handle);
    return code == 0 ? 0 : failed("current waypoint", code);
}

int main(int argc, char** argv) {
    printf("verivovarov7 %s (headers %s)\n", rs_get_library_version(), VV7_VERSION_STRING);
    RSHD handle = 0;
    int code = rs_initialize();
    /* Short-circuit evaluation creates the context only after rs_initialize succeeds, so code
       holds whichever call failed. */
    if (code != 0 || (code = rs_create_context(&handle)) != 0) {
        return failed("context", code);
    }

    const JointParam joints = {{0.2, -0.3, 1.4, 0.2, 1.5, 0.1}};
    wayPoint_S pose;
    memset(&pose, 0, sizeof pose);
    if ((code = rs_forward_kin(handle, &joints, &pose)) != 0) {
        return failed("forward kinematics", code);
    }
    show_waypoint("forward kinematics", &pose);

    IK_SOLUTIONS solutions;
    if ((code = rs_inverse_kin_closed_form(handle, &pose.cartPos, &pose.orientation, &solutions)) != 0) {
        return failed("inverse kinematics", code);
    }
    /* The count comes from the IK_SOLUTIONS struct filled by the closed-form solver. */
    printf("inverse kinematics: %d joint solutions reach that pose\n", solutions.count);

    int status = 0;
    /* The session runs only with exactly two arguments; otherwise the local kinematics alone
       decide the exit status, which is 0. */
    if (argc == 3) {
        status = session(handle, argv[1], atoi(argv[2]));
    }
    /* The context is destroyed and the library uninitialised before main returns the session's
       status. */
    rs_destory_context(handle);
    rs_uninitialize();
    return status;
}
