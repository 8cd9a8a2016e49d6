"""The library's debug lines never run into a program's own output: each ends
with a newline and is flushed, and vv7 programs do not get them at all."""

import os
import subprocess
import sys
import textwrap

from conftest import BUILD_DIR

PROGRAM = textwrap.dedent("""
    import sys, verivovarov7, vv7
    port, mode = int(sys.argv[1]), sys.argv[2]
    if mode == "module":
        verivovarov7.initialize()
        h = verivovarov7.create_context()
        verivovarov7.login(h, "127.0.0.1", port)
        verivovarov7.set_board_io_status(h, 5, "U_DO_00", 1.0)
        print("next")
        verivovarov7.move_pause(h)
        print("last")
        verivovarov7.logout(h)
    else:
        with vv7.connect(port=port) as robot:
            robot.io.do["U_DO_00"] = True
            print("next")
            robot.pause()
            print("last")
""")


def output_of(sim, mode):
    environment = dict(os.environ, PYTHONPATH=BUILD_DIR)
    done = subprocess.run([sys.executable, "-u", "-c", PROGRAM, str(sim.port), mode], env=environment,
                          capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_module_debug_lines_end_with_a_newline(sim):
    assert output_of(sim, "module") == (
        "robotServiceSetBoardIOStatus type : 5 name : U_DO_00 value : 1\n"
        "next\n"
        "rootServiceRobotMoveControl called.cmd:1\n"
        "last\n")


def test_vv7_programs_print_only_their_own_lines(sim):
    assert output_of(sim, "vv7") == "next\nlast\n"
