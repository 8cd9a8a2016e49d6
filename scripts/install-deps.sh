#!/usr/bin/env bash
# Installs the Debian packages a task needs, if missing, and the npm libraries
# of the viewer page (sim/web) and the fleet page (gateway/web).
#   install-deps.sh [--demo|--test|--fuzz|--bench|--package|--all]   (default --all)
#     --demo   library, simulator with its viewer, C++ example, Python module
#     --test   --demo plus GoogleTest, pytest, Chromium and the page test's npm tools, Mosquitto
#     --fuzz   --demo plus clang-14 and libFuzzer
#     --bench  --demo plus Google Benchmark
#     --package  --demo plus the tools that build and check the Debian packages (make package),
#              libmosquitto-dev for robot-gateway and Mosquitto for its package test
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

mode=${1:---all}
case "$mode" in
  --demo | --test | --fuzz | --bench | --package | --all) ;;
  *)
    echo "usage: $0 [--demo|--test|--fuzz|--bench|--package|--all]" >&2
    exit 2
    ;;
esac
wants() {  # wants MODE...: the chosen mode is one of them, or --all
  local m
  for m in "$@" --all; do
    [ "$mode" = "$m" ] && return 0
  done
  return 1
}

# mold links the test programs several times faster than ld; the build falls back to ld without it.
packages=(cmake g++ make pkg-config libprotobuf-dev protobuf-compiler python3-dev libcpp-httplib-dev mold)
optional=()
if wants --test; then
  packages+=(libgtest-dev libgmock-dev python3-pytest python3-pytest-timeout python3-setuptools python3-venv
             python3-numpy mypy)
  # The gateway's tests start a broker of their own.
  packages+=(mosquitto mosquitto-clients libmosquitto-dev)
  # Headless browser for the viewer page test; without it the test skips, which fails a CI run.
  optional+=(chromium)
fi
if wants --fuzz; then
  packages+=(clang-14 libclang-rt-14-dev)
fi
if wants --bench; then
  # gateway_scale starts a broker of its own.
  packages+=(libbenchmark-dev mosquitto)
fi
if wants --package; then
  packages+=(dpkg-dev debhelper dh-python lintian file debootstrap)
fi
# These build every target, robot-gateway (MQTT through libmosquitto) too.
if wants --bench --package; then
  packages+=(libmosquitto-dev)
fi
# The package test runs the installed gateway against a broker of its own.
if wants --package; then
  packages+=(mosquitto mosquitto-clients)
fi
# Node may come from elsewhere (with its own npm); Debian's is used only when there is none.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi

missing_of() {
  local pkg
  for pkg in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      echo "$pkg"
    fi
  done
}

mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_optional < <(missing_of "${optional[@]}")
if [ ${#missing[@]} -gt 0 ] || [ ${#missing_optional[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sudo_cmd=()
  else
    sudo_cmd=(sudo -n)
  fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  if [ ${#missing_optional[@]} -gt 0 ]; then
    echo "installing: ${missing_optional[*]}"
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing_optional[@]}" ||
      echo "install-deps: could not install ${missing_optional[*]}; the viewer page test will be skipped" >&2
  fi
fi

# The viewer's libraries, exactly as locked; again only when the lock file
# changed. The page itself needs only the runtime libraries; the page test's
# browser driver (a development dependency) comes with --test.
web="$root/sim/web"
full_stamp="$web/node_modules/.installed-lock.json"
runtime_stamp="$web/node_modules/.installed-lock-runtime.json"
if wants --test; then
  if ! cmp -s "$web/package-lock.json" "$full_stamp"; then
    echo "installing the viewer's npm packages (sim/web)"
    (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$web/package-lock.json" "$full_stamp"
  fi
elif ! cmp -s "$web/package-lock.json" "$full_stamp" && ! cmp -s "$web/package-lock.json" "$runtime_stamp"; then
  echo "installing the viewer's npm runtime packages (sim/web)"
  (cd "$web" && npm ci --omit=dev --no-audit --no-fund --loglevel=error)
  cp "$web/package-lock.json" "$runtime_stamp"
fi

# The fleet page's MQTT library (gateway/web), exactly as locked, when the lock file changed.
fleet="$root/gateway/web"
fleet_stamp="$fleet/node_modules/.installed-lock.json"
if [ -f "$fleet/package-lock.json" ] && ! cmp -s "$fleet/package-lock.json" "$fleet_stamp"; then
  echo "installing the fleet page's npm packages (gateway/web)"
  (cd "$fleet" && npm ci --omit=dev --no-audit --no-fund --loglevel=error)
  cp "$fleet/package-lock.json" "$fleet_stamp"
fi
