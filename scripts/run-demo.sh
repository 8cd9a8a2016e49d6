#!/usr/bin/env bash
# Runs the demo session.
set -euo pipefail
dir=${1:-build}
"$dir"/demo
