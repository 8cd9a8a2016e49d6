#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build directory over its committed corpus.
#   run-fuzzers.sh BUILD_DIR SECONDS_PER_TARGET [WORK_DIR]
# New inputs go to WORK_DIR/<target> (default BUILD_DIR/corpus), never into the
# repository; crashes are written to WORK_DIR/<target>/crash-*. Fails when a
# target fails.
set -euo pipefail

build_dir=$1
seconds=$2
work_dir=${3:-$build_dir/corpus}
root=$(cd "$(dirname "$0")/.." && pwd)

status=0
for target in "$build_dir"/*Fuzzer; do
  name=$(basename "$target")
  seeds="$root/fuzz/corpus/$name"
  mkdir -p "$work_dir/$name"
  echo "== $name: ${seconds}s over $seeds"
  # The first corpus directory receives new inputs; the committed seeds are only read.
  if ! "$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$work_dir/$name/" \
      "$work_dir/$name" "$seeds" 2>"$work_dir/$name.log"; then
    tail -n 40 "$work_dir/$name.log"
    status=1
  else
    grep -E "^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)" "$work_dir/$name.log" || true
  fi
done
exit $status
