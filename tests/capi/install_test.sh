#!/bin/bash
# Installs the library into a temporary prefix and builds a small program
# against the installed tree, once through find_package and once through
# pkg-config; checks the shared library's SONAME and dynamic symbols.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CXX [SANITIZER_FLAGS]
set -euo pipefail
build_dir=$1
source_dir=$2
cxx=$3
sanitizer_flags=${4:-}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null
header=$prefix/include/verivovarov7/verivovarov7.h
[ -f "$header" ] || fail "public header not installed"
lib=$(find "$prefix" -name 'libverivovarov7.so.*.*' -type f | head -n1)
[ -n "$lib" ] || fail "shared library not installed"
libdir=$(dirname "$lib")

# The installed headers stand on their own: nothing from the library's source tree.
if grep -rhE '#include "(core|protocol|facade|capi|transport|log)/' "$prefix/include"; then
    fail "installed headers include library internals"
fi

soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libverivovarov7.so.1" ] || fail "SONAME is '$soname'"

# Exported: exactly the functions the public header declares, unmangled.
nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbRrVvi]$/ {print $3}' | sort >"$work/exported"
grep -oE '\b(rs_[a-z0-9_]+|print_[a-z_]+)\(' "$header" | tr -d '(' | sort -u >"$work/declared"
[ -s "$work/declared" ] || fail "no functions found in the header"
if ! diff -u "$work/declared" "$work/exported"; then
    fail "dynamic symbols differ from the header's functions (- declared only, + exported only)"
fi

flags=()
if [ -n "$sanitizer_flags" ]; then
    flags=(-DCMAKE_CXX_FLAGS="$sanitizer_flags" -DCMAKE_EXE_LINKER_FLAGS="$sanitizer_flags")
fi
cmake -S "$source_dir/tests/capi/install_consumer" -B "$work/consumer" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" "${flags[@]}" >/dev/null || fail "find_package(verivovarov7) failed"
cmake --build "$work/consumer" >/dev/null || fail "consumer did not build with find_package"
out=$("$work/consumer/consumer") || fail "consumer (find_package) failed: $out"
echo "find_package: $out"

export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++17 $sanitizer_flags "$source_dir/tests/capi/install_consumer/consumer.cpp" \
    $(pkg-config --cflags --libs verivovarov7) -Wl,-rpath,"$libdir" -o "$work/consumer_pc" ||
    fail "consumer did not build with pkg-config"
out=$("$work/consumer_pc") || fail "consumer (pkg-config) failed: $out"
echo "pkg-config: $out"
