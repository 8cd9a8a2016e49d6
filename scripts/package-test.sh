#!/usr/bin/env bash
# Checks the Debian packages built by `make package` as a packager and a user
# of the system would meet them:
#  - lintian at pedantic level (-I --pedantic) reports nothing (the overrides
#    in debian/*.lintian-overrides say why each is there);
#  - the library package carries debian/libverivovarov7-1.symbols, and the
#    packaged library exports exactly those symbols; it refreshes the linker
#    cache by trigger, without maintainer scripts;
#  - on this machine, `apt-get install ./*.deb`: robot-sim (its --help names
#    the installed page, which it serves with its libraries, and its manual
#    page), `python3 -m vv7.sim`, the installed examples built from
#    /usr/share/doc/libverivovarov7-dev/examples with g++ and clang++ (shared
#    and static library, logged in to robot-sim), a C11 program through
#    pkg-config, Debian's python3 without PYTHONPATH; robot-gateway (--help,
#    --check of the installed example configuration, its manual page, its
#    systemd unit present but neither enabled nor started, the fleet page with
#    only the library file it loads, and publishing robot-sim's arm to a
#    Mosquitto of its own); purging leaves none of the packages' files behind;
#  - in a minimal Debian 12 root (debootstrap, recommends off, cached under
#    PACKAGE_BUILD_DIR/root-cache): the packages install with their declared
#    dependencies only, a C program links the static library through
#    `pkg-config --static`, the C++ examples link it through find_package, and
#    both log in to the root's own robot-sim; robot-gateway checks the example
#    configuration there.
# Installs and removes system packages and mounts inside a private mount
# namespace: run it as root on a machine meant for it.
# Usage: scripts/package-test.sh PACKAGE_BUILD_DIR
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: package-test.sh PACKAGE_BUILD_DIR}" && pwd)
consumer=$root/tests/capi/install_consumer
packages=(libverivovarov7-1 libverivovarov7-dev python3-verivovarov7 verivovarov7-sim verivovarov7-gateway)
examples=/usr/share/doc/libverivovarov7-dev/examples
gateway_example=/usr/share/doc/verivovarov7-gateway/examples/robot-gateway.conf
gateway_unit=robot-gateway.service
export DEBIAN_FRONTEND=noninteractive

work=$(mktemp -d)
sim_pid=
broker_pid=
gateway_pid=
cleanup() {
    local pid
    for pid in "$gateway_pid" "$broker_pid" "$sim_pid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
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
    echo "$(basename "$deb"): $(stat -c %s "$deb") bytes, installed size $(dpkg-deb -f "$deb" Installed-Size) KiB"
done
[ ${#debs[@]} -eq ${#packages[@]} ] || finish
version=$(dpkg-deb -f "${debs[0]}" Version)

# ---- The packages as files ----------------------------------------------------------

lint() {
    lintian -I --pedantic --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v 'running with root privileges' |
        tee "$work/lintian"
    [ ! -s "$work/lintian" ]
}
check "lintian -I --pedantic: no tags" lint

# The symbols the packaged library exports are exactly those of the symbols
# file, which the package carries; the linker cache is refreshed by trigger only.
symbols() {
    local unpacked=$work/lib-package
    dpkg-deb -R "${debs[0]}" "$unpacked" || return 1
    [ -s "$unpacked/DEBIAN/symbols" ] || { echo "no DEBIAN/symbols"; return 1; }
    grep -qx 'activate-noawait ldconfig' "$unpacked/DEBIAN/triggers" || { echo "no ldconfig trigger"; return 1; }
    local script
    for script in preinst postinst prerm postrm; do
        [ ! -e "$unpacked/DEBIAN/$script" ] || { echo "maintainer script $script in the library package"; return 1; }
    done
    (cd "$root" && dpkg-gensymbols -c4 -plibverivovarov7-1 -P"$unpacked" -v"$version" \
        -I"$root/debian/libverivovarov7-1.symbols" -O"$work/symbols.now") || return 1
    echo "$(grep -c '@Base' "$work/symbols.now") exported symbols"
}
check "exported symbols = debian/libverivovarov7-1.symbols, shipped; ldconfig by trigger" symbols
sed 's/^/    /' "$work/out" | tail -n 1

# ---- Installed on this machine --------------------------------------------------------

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
    for path in "" viewer.js lib/three/build/three.module.js lib/three/build/three.core.js \
        lib/three/addons/controls/OrbitControls.js lib/uplot/uPlot.esm.js lib/uplot/uPlot.min.css; do
        /usr/bin/python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=10).read()' \
            "$viewer$path" || { echo "cannot fetch $viewer$path"; return 1; }
    done
}
check "robot-sim serves its page and libraries" fetch_page
help_and_manual() {
    robot-sim --help | tee "$work/help" | grep -F '(default: /usr/share/verivovarov7-sim/web)' || return 1
    MANWIDTH=200 man robot-sim | grep -F '/usr/share/verivovarov7-sim/web' || return 1
    MANWIDTH=200 man 3 verivovarov7 | grep -E '^ +int rs_login\(RSHD rshd, const char\* addr, int port\);' || return 1
    (cd "$work" && env -u PYTHONPATH /usr/bin/python3 -m vv7.sim --help) | cmp - "$work/help"
}
check "robot-sim --help and robot-sim(1) name the installed page; verivovarov7(3); python3 -m vv7.sim" help_and_manual

# The examples as installed, built from where they are, with both compilers.
examples_built() {
    local cxx compilers=(g++)
    command -v clang++ >/dev/null && compilers+=(clang++)
    for cxx in "${compilers[@]}"; do
        echo "with $cxx"
        cmake -S "$examples" -B "$work/examples-$cxx" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release &&
            cmake --build "$work/examples-$cxx" || return 1
        local program
        for program in robot_info_c robot_info robot_info_static; do
            "$work/examples-$cxx/$program" 127.0.0.1 "$sim_port" || { echo "$cxx: $program failed"; return 1; }
        done
    done
}
check "examples from $examples (g++, and clang++ where installed; C, C++ shared and static), logged in" examples_built
grep '^with ' "$work/out" | sed 's/^/    /'

pkg_config_program() {
    # shellcheck disable=SC2046
    gcc -std=c11 -Wall -Wextra -pedantic -Werror "$consumer/consumer_c.c" $(pkg-config --cflags --libs verivovarov7) \
        -lm -o "$work/consumer_c" && "$work/consumer_c" 127.0.0.1 "$sim_port"
}
check "C11 program through pkg-config (gcc -std=c11), logged in" pkg_config_program

# Debian's interpreter finds the module without help, and the module uses the
# installed shared library.
python_module() {
    local module
    module=$(cd "$work" && env -u PYTHONPATH /usr/bin/python3 -c \
        "import verivovarov7; print(verivovarov7.__file__)") || return 1
    echo "$module"
    case $module in /usr/lib/python3/dist-packages/*) ;; *) return 1 ;; esac
    ldd "$module" | grep '/libverivovarov7\.so\.1 ' >/dev/null || { ldd "$module"; return 1; }
    (cd "$work" && env -u PYTHONPATH /usr/bin/python3 -c "
import sys, verivovarov7 as v, vv7
assert v.__version__ == vv7.__version__ == sys.argv[2], (v.__version__, vv7.__version__)
v.initialize()
h = v.create_context()
code = v.login(h, '127.0.0.1', int(sys.argv[1]))
assert code == 0, code
assert v.get_login_status(h) == 1
v.logout(h)
v.uninitialize()
" "$sim_port" "${version%-*}")
}
check "/usr/bin/python3: import verivovarov7, vv7 (no PYTHONPATH), versions, logged in" python_module

# The vv7 command as installed: its page, and a status read of robot-sim's arm.
vv7_command() {
    [ "$(head -n 1 /usr/bin/vv7)" = "#!/usr/bin/python3" ] || { echo "/usr/bin/vv7 is not run by Debian's python3"; return 1; }
    (cd "$work" && env -u PYTHONPATH vv7 --help) | grep -F 'status' || return 1
    (cd "$work" && env -u PYTHONPATH vv7 status "127.0.0.1:$sim_port" --json) >"$work/status.json" || return 1
    /usr/bin/python3 -c 'import json, sys; s = json.load(open(sys.argv[1])); assert len(s["joints"]) == 6, s' \
        "$work/status.json" || return 1
    MANWIDTH=200 man vv7 | grep -F 'EXIT STATUS'
}
check "vv7 --help, vv7 status of robot-sim's arm (--json), vv7(1)" vv7_command

# ---- robot-gateway as installed ----

gateway_program() {
    robot-gateway --help | grep -F -- '--check' || return 1
    # The example as installed is a valid configuration: one robot, the local broker.
    robot-gateway --config "$gateway_example" --check | tee "$work/check" || return 1
    grep -Fx "$gateway_example: 1 robots, broker 127.0.0.1:1883" "$work/check" || return 1
    # ... and --check does tell a bad one (exit 2).
    sed 's/^port = 1883$/port = none/' "$gateway_example" >"$work/bad.conf"
    cmp -s "$gateway_example" "$work/bad.conf" && { echo "no 'port = 1883' in $gateway_example"; return 1; }
    robot-gateway --config "$work/bad.conf" --check
    [ $? -eq 2 ] || { echo "--check took a bad port"; return 1; }
    MANWIDTH=200 man robot-gateway | grep -F '/etc/verivovarov7/robot-gateway.conf'
}
check "robot-gateway --help, --check of $gateway_example (and of a broken copy), robot-gateway(1)" gateway_program

# The unit is installed, waits for the configuration, and installing the
# package neither enabled nor started it.
gateway_unit_idle() {
    local unit pid
    unit=$(grep "/systemd/system/$gateway_unit\$" "$work/files-verivovarov7-gateway") || {
        echo "no $gateway_unit in the package"
        return 1
    }
    [ -f "$unit" ] || { echo "$unit missing"; return 1; }
    echo "$unit"
    grep -Fx 'ConditionPathExists=/etc/verivovarov7/robot-gateway.conf' "$unit" || return 1
    local exec
    exec=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
    [ -x "$exec" ] || { echo "ExecStart $exec is not an installed program"; return 1; }
    if find /etc/systemd/system -name "$gateway_unit" | grep .; then
        echo "$gateway_unit enabled (links above)"
        return 1
    fi
    # systemctl reads the unit files even where systemd does not run: "disabled"
    # is a unit it found, with an [Install] section, and not enabled.
    local state
    state=$(systemctl is-enabled "$gateway_unit" 2>&1)
    [ "$state" = disabled ] || { echo "systemctl is-enabled $gateway_unit: $state"; return 1; }
    for pid in /proc/[0-9]*; do
        if [ "$(readlink "$pid/exe" 2>/dev/null)" = /usr/bin/robot-gateway ]; then
            echo "robot-gateway running: ${pid#/proc/}"
            return 1
        fi
    done
    echo "not enabled, not running"
}
check "$gateway_unit installed, neither enabled nor started" gateway_unit_idle

# The fleet page's every local script and style sheet is installed, and of the
# npm libraries only what it loads.
fleet_page() {
    local page=/usr/share/verivovarov7-gateway/web/page ref
    [ -f "$page/index.html" ] || { echo "no $page/index.html"; return 1; }
    for ref in $(sed -n 's/.*\(src\|href\)="\([^":?#]*\)".*/\2/p' "$page/index.html"); do
        [ -f "$page/$ref" ] || { echo "index.html loads $ref: not installed"; return 1; }
        echo "$ref"
    done
    local libraries
    libraries=$(cd /usr/share/verivovarov7-gateway/web && find node_modules -type f)
    [ "$libraries" = node_modules/mqtt/dist/mqtt.min.js ] || { echo "npm files installed: $libraries"; return 1; }
}
check "fleet page: what index.html loads is installed, of node_modules only mqtt.min.js" fleet_page

# The installed gateway publishes robot-sim's arm to a broker of its own (anonymous, loopback).
free_port() {
    /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
gateway_publishes() {
    local broker_port i
    broker_port=$(free_port) || return 1
    printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\n' "$broker_port" >"$work/mosquitto.conf"
    /usr/sbin/mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
    broker_pid=$!
    for i in $(seq 1 100); do
        mosquitto_pub -p "$broker_port" -t probe -n 2>/dev/null && break
        sleep 0.1
    done
    sed -e "s/^port = 1883\$/port = $broker_port/" -e "s/^port = 8899\$/port = $sim_port/" \
        -e 's/^address = 192\.168\.10\.21$/address = 127.0.0.1/' -e 's/^cell = cell1$/cell = pkgtest/' \
        "$gateway_example" >"$work/gateway.conf"
    robot-gateway --config "$work/gateway.conf" >"$work/gateway.log" 2>&1 &
    gateway_pid=$!
    # The retained online flag turns true once the gateway has logged in to the
    # arm and reached the broker (it may say false before): each new
    # subscription gets its current value.
    local status=1
    for i in $(seq 1 40); do
        mosquitto_sub -p "$broker_port" -t vv7/pkgtest/arm1/online -C 1 -W 2 >"$work/online" 2>&1
        [ "$(cat "$work/online")" = true ] && { status=0; break; }
        kill -0 "$gateway_pid" 2>/dev/null || break
        sleep 0.5
    done
    kill "$gateway_pid" && wait "$gateway_pid"
    local gateway_status=$?
    gateway_pid=
    kill "$broker_pid" && wait "$broker_pid"
    broker_pid=
    cat "$work/gateway.log"
    [ $status -eq 0 ] || { echo "online: $(cat "$work/online")"; return 1; }
    [ $gateway_status -eq 0 ] || { echo "robot-gateway ended with $gateway_status on SIGTERM"; return 1; }
}
check "robot-gateway publishes robot-sim's arm online to Mosquitto, stops on SIGTERM" gateway_publishes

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
        # (Folders the packages name, /lib among them, may be the system's links to folders.)
        while read -r path; do
            if [ -f "$path" ] || { [ -L "$path" ] && [ ! -d "$path" ]; }; then
                echo "left: $path"
                status=1
            fi
        done <"$work/files-$package"
    done
    for path in /usr/include/verivovarov7 /usr/lib/*/cmake/verivovarov7 /usr/share/verivovarov7-sim \
        /usr/lib/python3/dist-packages/vv7 /usr/share/doc/libverivovarov7-1 /usr/share/doc/libverivovarov7-dev \
        /usr/share/doc/verivovarov7-sim /usr/share/verivovarov7-gateway /usr/share/doc/verivovarov7-gateway \
        /var/lib/systemd/deb-systemd-helper-enabled/$gateway_unit.dsh-also \
        /var/lib/systemd/deb-systemd-helper-masked/$gateway_unit; do
        if [ -e "$path" ]; then
            echo "left: $path"
            status=1
        fi
    done
    return $status
}
check "nothing of the packages left" left_over

# ---- A minimal Debian 12 root ----------------------------------------------------------

# debootstrap's minimal system with the compilers, CMake and pkg-config (what a
# developer brings), kept as a tar file so that later runs only unpack it.
root_tools=gcc,g++,make,cmake,pkgconf
cache=$build/root-cache
root_tar=$cache/bookworm-minbase-$(echo "$root_tools" | tr ',' '-').tar
chroot_dir=$work/root
mirror() {
    # The machine's own Debian mirror (deb822 or one-line sources).
    sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n1
    sed -n 's/^deb  *\(http[^ ]*\)  *bookworm .*/\1/p' /etc/apt/sources.list 2>/dev/null | head -n1
}
make_root() {
    mkdir -p "$cache/archives/partial"
    if [ ! -s "$root_tar" ]; then
        local url
        url=$(mirror | head -n1)
        [ -n "$url" ] || { echo "no Debian mirror in /etc/apt"; return 1; }
        rm -rf "$work/bootstrap"
        debootstrap --variant=minbase --include="$root_tools" --cache-dir="$cache/archives" bookworm \
            "$work/bootstrap" "$url" || return 1
        in_root_dir "$work/bootstrap" apt-get update -q || return 1
        in_root_dir "$work/bootstrap" apt-get clean
        tar -C "$work/bootstrap" -cf "$root_tar.partial" . && mv "$root_tar.partial" "$root_tar" || return 1
        rm -rf "$work/bootstrap"
    fi
    mkdir -p "$chroot_dir" && tar -C "$chroot_dir" -xf "$root_tar"
}
# in_root_dir DIR COMMAND...: runs the command in the root DIR, with /proc and
# the cached package downloads mounted in a mount namespace of its own (the
# mounts go with it).
in_root_dir() {
    local dir=$1
    shift
    cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null
    unshare --mount --fork sh -c '
        dir=$1; cache=$2; shift 2
        mount -t proc proc "$dir/proc" && mount --bind "$cache" "$dir/var/cache/apt/archives" &&
            exec chroot "$dir" "$@"' in_root "$dir" "$cache/archives" "$@"
}
in_root() { in_root_dir "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
check "minimal Debian 12 root (debootstrap --variant=minbase, $root_tools)" make_root
[ -d "$chroot_dir/usr" ] || finish

root_install() {
    mkdir -p "$chroot_dir/tmp/debs" "$chroot_dir/tmp/consumer" && cp "${debs[@]}" "$chroot_dir/tmp/debs/" &&
        cp "$consumer/consumer_c.c" "$chroot_dir/tmp/consumer/" || return 1
    # A cached root may lag behind the mirror: refresh its lists when a download fails.
    local command="apt-get install -y -q -o APT::Install-Recommends=false /tmp/debs/*.deb"
    in_root sh -c "$command" || { in_root apt-get update -q && in_root sh -c "$command"; }
}
check "apt-get install ./*.deb in the root, recommends off" root_install

# In the root, against its own robot-sim: a C program linked with the static
# library through pkg-config --static (fully static, so the shared library
# cannot stand in), and the examples through find_package.
root_programs() {
    cat >"$chroot_dir/tmp/programs.sh" <<'EOF'
set -eu
cd /tmp
robot-sim --port 0 >sim.out 2>&1 &
sim=$!
trap 'kill $sim' EXIT
for i in $(seq 1 100); do grep -q '^listening ' sim.out && break; sleep 0.1; done
port=$(sed -n 's/^listening 127\.0\.0\.1:\([0-9]*\).*/\1/p' sim.out)
echo "pkg-config --static --libs verivovarov7: $(pkg-config --static --libs verivovarov7)"
gcc -std=c11 -Wall -Wextra -pedantic -Werror -static consumer/consumer_c.c \
    $(pkg-config --static --cflags --libs verivovarov7) -o consumer_c_static
if ldd consumer_c_static >/dev/null 2>&1; then echo "consumer_c_static is not static"; exit 1; fi
./consumer_c_static 127.0.0.1 "$port"
cmake -S /usr/share/doc/libverivovarov7-dev/examples -B examples >/dev/null
cmake --build examples >/dev/null
if ldd examples/robot_info_static | grep libverivovarov7; then exit 1; fi
for program in robot_info_c robot_info robot_info_static; do examples/$program 127.0.0.1 "$port"; done
python3 -m vv7.sim --help | head -n 1
robot-gateway --config /usr/share/doc/verivovarov7-gateway/examples/robot-gateway.conf --check
EOF
    in_root sh /tmp/programs.sh
}
check "in the root: static C via pkg-config --static, C++ via find_package (static and shared), logged in; robot-gateway --check" root_programs
grep -E '^(ok|pkg-config|logged|the arm|/usr/share/doc/verivovarov7-gateway)' "$work/out" | sed 's/^/    /'

finish
