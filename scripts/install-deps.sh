#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if missing, and
# the viewer page's npm libraries (sim/web). With --package also the tools that
# build and check the Debian packages (make package).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(cmake g++ make pkg-config libprotobuf-dev protobuf-compiler libgtest-dev libgmock-dev
          libbenchmark-dev python3-dev python3-pytest python3-setuptools python3-venv python3-numpy mypy
          libcpp-httplib-dev clang-14 libclang-rt-14-dev)
# Node may come from elsewhere (with its own npm); Debian's is used only when there is none.
if ! command -v npm >/dev/null 2>&1; then
  packages+=(nodejs npm)
fi
if [ "${1:-}" = "--package" ]; then
  packages+=(dpkg-dev fakeroot lintian file)
fi
# Headless browser for the viewer page test; the test skips, saying so, where it cannot be had.
optional=(chromium)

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

# The viewer's libraries, exactly as locked; again only when the lock file changed.
web="$root/sim/web"
stamp="$web/node_modules/.installed-lock.json"
if ! cmp -s "$web/package-lock.json" "$stamp"; then
  echo "installing the viewer's npm packages (sim/web)"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$web/package-lock.json" "$stamp"
fi
