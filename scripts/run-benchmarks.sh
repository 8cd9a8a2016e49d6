#!/usr/bin/env bash
# Runs every benchmark program of a release build.
set -euo pipefail
dir=${1:-build/release}
for b in "$dir"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
# The Python module's figures, measured against the simulator program.
if compgen -G "$dir/verivovarov7*.so" >/dev/null; then
  echo "== python_bench.py"
  /usr/bin/python3 "$(dirname "$0")/../bench/python_bench.py" "$dir"
  echo "== stream_bench.py"
  /usr/bin/python3 "$(dirname "$0")/../bench/stream_bench.py" "$dir"
fi
