/* Built as C11 against an installed copy of the library: the C view of the
 * public header. Without arguments it computes locally; with HOST PORT it also
 * logs in to that robot server. Prints "ok c ..." or what failed. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <verivovarov7/verivovarov7.h>

static int g_logLines;
static int g_lastLevel = -1;
static char g_lastText[256];

static void onLogLine(int level, const char* text, void* arg) {
    (void)arg;
    ++g_logLines;
    g_lastLevel = level;
    snprintf(g_lastText, sizeof g_lastText, "%s", text);
}

static void onRobotEvent(const RS_ROBOT_EVENT_INFO* event, void* arg) {
    (void)event;
    (void)arg;
}

static int fail(const char* what, int code) {
    printf("%s: %d (%s)\n", what, code, rs_str_error(code));
    return 1;
}

int main(int argc, char** argv) {
    RSHD handle = 0;
    int code = rs_register_log_callback(onLogLine, NULL);
    if (code != 0 || rs_initialize() != 0 || (code = rs_create_context(&handle)) != 0) {
        return fail("context creation failed", code);
    }

    const JointParam joints = {{0.2, -0.3, 1.4, 0.2, 1.5, 0.1}};
    wayPoint_S waypoint;
    memset(&waypoint, 0, sizeof waypoint);
    if ((code = rs_forward_kin(handle, &joints, &waypoint)) != 0) {
        return fail("forward kinematics failed", code);
    }
    IK_SOLUTIONS solutions;
    if ((code = rs_inverse_kin_closed_form(handle, &waypoint.cartPos, &waypoint.orientation, &solutions)) !=
        0) {
        return fail("inverse kinematics failed", code);
    }
    int found = 0;
    for (int i = 0; i < solutions.count; ++i) {
        double distance = 0;
        for (int j = 0; j < 6; ++j) {
            distance += fabs(solutions.solutions[i].jointpos[j] - joints.jointPos[j]);
        }
        found |= distance < 1e-6;
    }
    if (!found) {
        return fail("inverse kinematics misses the joint angles of the pose", solutions.count);
    }

    /* A list result into the caller's buffer: too small first, then large enough. */
    RobotIoDesc entries[64];
    int count = -1;
    code = rs_get_board_io_config_array(handle, BoardUserDI, entries, 0, &count);
    if (code != RS_ERR_INVALID_PARAM || count <= 0 || count > 64) {
        return fail("I/O catalogue size query", code);
    }
    const int expected = count;
    if ((code = rs_get_board_io_config_array(handle, BoardUserDI, entries, 64, &count)) != 0 ||
        count != expected || entries[0].ioType != BoardUserDI || entries[0].ioName[0] == '\0') {
        return fail("I/O catalogue", code);
    }

    /* The library's log lines reach the C callback. */
    const RSHD unknown = (RSHD)(handle + 100);
    char unknownText[32];
    snprintf(unknownText, sizeof unknownText, "%u", (unsigned)unknown);
    if (rs_destory_context(unknown) != RS_ERR_NO_CONTEXT || g_logLines == 0 ||
        g_lastLevel != RS_LOG_WARNING || strstr(g_lastText, unknownText) == NULL) {
        return fail("unknown handle not logged", g_lastLevel);
    }

    if (argc == 3) {
        bool connected = false;
        if ((code = rs_login(handle, argv[1], atoi(argv[2]))) != 0) {
            return fail("login failed", code);
        }
        if ((code = rs_setcallback_robot_event_info(handle, onRobotEvent, NULL)) != 0 ||
            (code = rs_get_login_status(handle, &connected)) != 0 || !connected) {
            return fail("not connected after login", code);
        }
        if ((code = rs_logout(handle)) != 0) {
            return fail("logout failed", code);
        }
    }
    if ((code = rs_destory_context(handle)) != 0) {
        return fail("context removal failed", code);
    }
    rs_uninitialize();
    rs_register_log_callback(NULL, NULL);
    printf("ok c %.6f %.6f %.6f, %d solutions, %d inputs%s\n", waypoint.cartPos.x, waypoint.cartPos.y,
           waypoint.cartPos.z, solutions.count, count, argc == 3 ? ", logged in" : "");
    return 0;
}
