#!/usr/bin/env bash
# Runs the demo session against the robot simulator on a free loopback port.
set -euo pipefail
dir=${1:-build}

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

"$dir"/sim/robot-sim --port 0 >"$sim_out" &
sim_pid=$!

# The simulator's first line is "listening 127.0.0.1:<port>" once it accepts connections.
port=
for _ in $(seq 1 100); do
  line=
  if [ "$(wc -l <"$sim_out")" -ge 1 ]; then
    line=$(head -n 1 "$sim_out")
  fi
  if [[ "$line" == listening\ *:* ]]; then
    port=${line##*:}
    break
  fi
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run-demo: the simulator exited early" >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "run-demo: the simulator did not report its port" >&2
  exit 1
fi

"$dir"/demo 127.0.0.1 "$port" "$(dirname "$0")/../examples/demo_track.txt"
