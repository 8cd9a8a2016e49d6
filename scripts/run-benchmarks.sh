#!/usr/bin/env bash
# Runs every benchmark program of a release build.
set -euo pipefail
dir=${1:-build/release}
for b in "$dir"/bench/*; do
  [ -x "$b" ] && [ -f "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
done
