#!/usr/bin/env bash
# Checks the Debian packages built by `make package` as a user of the system
# would meet them: lintian finds no errors; `apt-get install ./*.deb` installs
# them; a C11 program, a C++ program through find_package(verivovarov7) that
# logs in through ServiceInterface against the installed robot-sim, a
# pkg-config build and Debian's python3 without PYTHONPATH all work; robot-sim
# serves its page; purging the packages leaves none of their files behind.
# Installs and removes system packages: run it as root on a machine meant for it.
# Usage: scripts/package-test.sh PACKAGE_BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: package-test.sh PACKAGE_BUILD_DIR}" && pwd)
consumer=$root/tests/capi/install_consumer
packages=(libverivovarov7-1 libverivovarov7-dev python3-verivovarov7 verivovarov7-sim)
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
sim_pid=
cleanup() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
# check NAME COMMAND...: runs the command quietly; on failure shows its output.
check() {
    local name=$1
    shift
    if "$@" >"$work/out" 2>&1; then
        passed=$((passed + 1))
        echo "PASS $name"
    else
        failed=$((failed + 1))
        echo "FAIL $name"
        sed 's/^/    /' "$work/out" | tail -n 40
    fi
}
finish() {
    echo "package test: $((SECONDS)) s"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}

debs=()
for package in "${packages[@]}"; do
    deb=$(find "$build" -maxdepth 1 -name "${package}_*.deb" | sort | tail -n1)
    if [ -z "$deb" ]; then
        check "package $package built" false
        continue
    fi
    debs+=("$deb")
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"
done
[ ${#debs[@]} -eq ${#packages[@]} ] || finish

# No errors; the warnings left are listed.
lint() {
    lintian --fail-on error --tag-display-limit 0 "$1" 2>&1 | grep -v 'running with root privileges' |
        tee "$work/lintian"
    grep -q '^E:' "$work/lintian" && return 1
    return 0
}
for deb in "${debs[@]}"; do
    check "lintian $(basename "$deb")" lint "$deb"
    sed 's/^/    /' "$work/out"
done

# Dependencies exactly as declared; apt fetches whatever is missing.
install_packages() {
    apt-get purge -y -q "${packages[@]}" >/dev/null 2>&1
    apt-get install -y -q --no-install-recommends "${debs[@]}"
}
check "apt-get install ./*.deb" install_packages
for package in "${packages[@]}"; do
    check "$package installed" sh -c "dpkg-query -W -f='\${Status}' $package | grep -q 'install ok installed'"
    dpkg-query -L "$package" >"$work/files-$package" 2>/dev/null
done

# The installed simulator, page and all.
start_sim() {
    robot-sim --port 0 --http-port 0 >"$work/sim.out" 2>&1 &
    sim_pid=$!
    local i
    for i in $(seq 1 100); do
        grep -q '^viewer ' "$work/sim.out" && return 0
        kill -0 "$sim_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/sim.out"
    return 1
}
check "robot-sim starts" start_sim
sim_port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.out")
viewer=$(sed -n 's/^viewer \(http[^ ]*\).*/\1/p' "$work/sim.out")
fetch_page() {
    local path
    for path in "" lib/three/build/three.module.js lib/three/addons/controls/OrbitControls.js \
        lib/uplot/uPlot.esm.js; do
        /usr/bin/python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=10).read()' \
            "$viewer$path" || { echo "cannot fetch $viewer$path"; return 1; }
    done
}
check "robot-sim serves its page and libraries" fetch_page

c_program() {
    gcc -std=c11 -Wall -Wextra -pedantic -Werror "$consumer/consumer_c.c" -lverivovarov7 -lm -o "$work/consumer_c" &&
        "$work/consumer_c" 127.0.0.1 "$sim_port"
}
check "C11 program (gcc -std=c11), logged in" c_program
sed 's/^/    /' "$work/out"

cmake_program() {
    cmake -S "$consumer" -B "$work/consumer" -DCMAKE_BUILD_TYPE=Release &&
        cmake --build "$work/consumer" &&
        "$work/consumer/consumer" 127.0.0.1 "$sim_port" &&
        "$work/consumer/consumer_static"
}
check "C++ program through find_package(verivovarov7), ServiceInterface login" cmake_program
grep -E '^(ok|logged in)' "$work/out" | sed 's/^/    /'

pkg_config_program() {
    # shellcheck disable=SC2046
    g++ -std=c++17 "$consumer/consumer.cpp" $(pkg-config --cflags --libs verivovarov7) -o "$work/consumer_pc" &&
        "$work/consumer_pc"
}
check "pkg-config build" pkg_config_program

# Debian's interpreter finds the module without help, and the module uses the
# installed shared library.
python_module() {
    (cd "$work" && env -u PYTHONPATH /usr/bin/python3 -c "import verivovarov7") || return 1
    local module
    module=$(cd "$work" && env -u PYTHONPATH /usr/bin/python3 -c \
        "import verivovarov7; print(verivovarov7.__file__)") || return 1
    echo "$module"
    case $module in /usr/lib/python3/dist-packages/*) ;; *) return 1 ;; esac
    ldd "$module" | grep -q '/libverivovarov7\.so\.1 ' || { ldd "$module"; return 1; }
    (cd "$work" && env -u PYTHONPATH /usr/bin/python3 -c "
import sys, verivovarov7 as v
v.initialize()
h = v.create_context()
code = v.login(h, '127.0.0.1', int(sys.argv[1]))
assert code == 0, code
assert v.get_login_status(h) == 1
v.logout(h)
v.uninitialize()
" "$sim_port")
}
check "/usr/bin/python3 -c \"import verivovarov7\" (no PYTHONPATH), logged in" python_module
if [ -d "$root/src/python/vv7" ]; then
    check "/usr/bin/python3 -c \"import vv7\"" sh -c "cd '$work' && env -u PYTHONPATH /usr/bin/python3 -c 'import vv7'"
fi

stop_sim() {
    kill "$sim_pid" && wait "$sim_pid"
    local status=$?
    sim_pid=
    # SIGTERM ends it cleanly (0) or by the signal (143).
    [ "$status" -eq 0 ] || [ "$status" -eq 143 ]
}
check "robot-sim stops on SIGTERM" stop_sim

# Purged, nothing of the packages is left: no file they installed, no folder of their own.
purge_packages() { apt-get purge -y -q "${packages[@]}"; }
check "apt-get purge" purge_packages
left_over() {
    local package path status=0
    for package in "${packages[@]}"; do
        if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'installed'; then
            echo "$package still installed"
            status=1
        fi
        while read -r path; do
            if [ -f "$path" ] || [ -L "$path" ]; then
                echo "left: $path"
                status=1
            fi
        done <"$work/files-$package"
    done
    for path in /usr/include/verivovarov7 /usr/lib/*/cmake/verivovarov7 /usr/share/verivovarov7-sim \
        /usr/lib/python3/dist-packages/vv7 /usr/share/doc/libverivovarov7-1 /usr/share/doc/verivovarov7-sim; do
        if [ -e "$path" ]; then
            echo "left: $path"
            status=1
        fi
    done
    return $status
}
check "nothing of the packages left" left_over

finish
