#!/usr/bin/env bash
# Runs the demo session against the robot simulator on a free loopback port,
# with the simulator's browser view (its address is printed first).
set -euo pipefail
dir=${1:-build/release}

sim_out=$(mktemp)
sim_pid=
cleanup() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$sim_out"
}
trap cleanup EXIT

"$dir"/sim/robot-sim --port 0 --http-port 0 >"$sim_out" &
sim_pid=$!

# The simulator prints "listening 127.0.0.1:<port>", then "viewer http://127.0.0.1:<port>/", once ready.
port=
viewer=
for _ in $(seq 1 100); do
  while read -r line; do
    case "$line" in
      listening\ *:*) port=${line##*:} ;;
      viewer\ http*) viewer=${line#viewer } ;;
    esac
  done <"$sim_out"
  if [ -n "$port" ] && [ -n "$viewer" ]; then
    break
  fi
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run-demo: the simulator exited early" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ] || [ -z "$viewer" ]; then
  echo "run-demo: the simulator did not report its ports" >&2
  exit 1
fi

echo "viewer $viewer  (open it to watch the arm; DEMO_PAUSE=SECONDS waits that long before the session)"
sleep "${DEMO_PAUSE:-0}"
"$dir"/demo 127.0.0.1 "$port" "$(dirname "$0")/../examples/demo_track.txt"

# The same session from Python, through the extension module built next to the library.
module=$(ls "$dir"/verivovarov7*.so 2>/dev/null | head -n 1)
if [ -z "$module" ]; then
  echo "run-demo: no Python module in $dir" >&2
  exit 1
fi
python_env=(PYTHONPATH="$dir")
# A sanitizer build of the module needs the runtimes loaded before the interpreter.
if readelf -d "$module" | grep -q 'libasan'; then
  cxx=${CXX:-g++}
  python_env+=(LD_PRELOAD="$("$cxx" -print-file-name=libasan.so):$("$cxx" -print-file-name=libubsan.so)"
               ASAN_OPTIONS=detect_leaks=0)
fi
echo
echo "== Python demo (examples/demo.py) =="
env "${python_env[@]}" /usr/bin/python3 "$(dirname "$0")/../examples/demo.py" 127.0.0.1 "$port"

# The same again through the vv7 package (staged next to the module by the build).
echo
echo "== Python demo with vv7 (examples/vv7_demo.py) =="
env "${python_env[@]}" /usr/bin/python3 "$(dirname "$0")/../examples/vv7_demo.py" 127.0.0.1 "$port"

# A 250 Hz stream tracing a circle with the flange, recorded to CSV (and plotted
# when matplotlib is installed), from C++ and from Python; files under $dir/demo-output.
out="$dir/demo-output"
mkdir -p "$out"
echo
echo "== Streaming from C++ (examples/servo_circle.cpp) =="
"$dir"/servo_circle 127.0.0.1 "$port" "$out/servo_circle_cpp.csv"
echo
echo "== Streaming from Python (examples/servo_circle.py) =="
env "${python_env[@]}" /usr/bin/python3 "$(dirname "$0")/../examples/servo_circle.py" 127.0.0.1 "$port" "$out"
