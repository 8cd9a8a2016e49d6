#!/bin/bash
# Installs the library into a temporary prefix and builds small programs
# against the installed tree: a C++ program through find_package (shared and
# static library) and pkg-config, and a C11 program; checks the shared
# library's SONAME and that its dynamic symbols are exactly the public ones.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR CXX [SANITIZER_FLAGS]
set -euo pipefail
build_dir=$1
source_dir=$2
cxx=$3
sanitizer_flags=${4:-}
cc=gcc

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

for component in lib dev; do
    cmake --install "$build_dir" --prefix "$prefix" --component "$component" >/dev/null
done
header=$prefix/include/verivovarov7/verivovarov7.h
cxx_header=$prefix/include/verivovarov7/ServiceInterface.h
[ -f "$header" ] || fail "C interface header not installed"
[ -f "$cxx_header" ] || fail "ServiceInterface header not installed"
lib=$(find "$prefix" -name 'libverivovarov7.so.*.*' -type f | head -n1)
[ -n "$lib" ] || fail "shared library not installed"
libdir=$(dirname "$lib")
[ -f "$libdir/libverivovarov7.a" ] || fail "static library not installed"

# The installed headers stand on their own: nothing from the library's source
# tree, no protocol buffers.
if grep -rhE '#include [<"](core|protocol|facade|capi|transport|log|google)/' "$prefix/include"; then
    fail "installed headers include library internals"
fi

soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libverivovarov7.so.1" ] || fail "SONAME is '$soname'"

# Exported C functions: exactly those the public headers declare, unmangled.
nm -D --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbRrVvi]$/ && $3 !~ /^_Z/ {print $3}' | sort >"$work/exported"
cat "$header" "$cxx_header" | grep -oE '\b(rs_[a-z0-9_]+|print_[a-z_]+|get_robot_service)\(' | tr -d '(' |
    sort -u >"$work/declared"
[ -s "$work/declared" ] || fail "no functions found in the headers"
if ! diff -u "$work/declared" "$work/exported"; then
    fail "C symbols differ from the headers' functions (- declared only, + exported only)"
fi

# Exported C++ symbols: the members of ServiceInterface the header declares
# (test seams excepted), and nothing else of C++.
nm -DC --defined-only "$lib" | awk '$2 ~ /^[TtWwDdBbRrVvi]$/' | cut -d' ' -f3- | grep -v '^[a-z_0-9]*$' >"$work/cxx" || true
if grep -v '^ServiceInterface::' "$work/cxx"; then
    fail "C++ symbols other than ServiceInterface's are exported"
fi
sed -E 's/^ServiceInterface::(~?[A-Za-z_0-9]+).*/\1/' "$work/cxx" | sort -u >"$work/cxx_exported"
sed -n '/^class VV7_API ServiceInterface/,/^private:/p' "$cxx_header" | grep -v VV7_LOCAL |
    grep -oE '^    (static )?(const )?([A-Za-z_][A-Za-z0-9_:<>]*[*&]? +)?~?[A-Za-z_][A-Za-z0-9_]*(\(|;$)' |
    grep -oE '~?[A-Za-z_][A-Za-z0-9_]*(\(|;)$' | tr -d '(;' | sort -u >"$work/cxx_declared"
[ "$(wc -l <"$work/cxx_declared")" -gt 200 ] || fail "ServiceInterface's methods not found in its header"
if ! diff -u "$work/cxx_declared" "$work/cxx_exported"; then
    fail "ServiceInterface's exported members differ from its header (- declared only, + exported only)"
fi

# The C interface header as C11 (strictly) and as C++.
for std_flags in "-x c -std=c11" "-x c -std=c11 -DVV7_NO_SHORT_NAMES" "-x c++ -std=c++17"; do
    # shellcheck disable=SC2086
    echo '#include <verivovarov7/verivovarov7.h>' | gcc $std_flags -Wall -Wextra -pedantic -Werror \
        -I"$prefix/include" -fsyntax-only - || fail "header does not compile with $std_flags"
done

flags=()
if [ -n "$sanitizer_flags" ]; then
    flags=(-DCMAKE_CXX_FLAGS="$sanitizer_flags" -DCMAKE_EXE_LINKER_FLAGS="$sanitizer_flags")
fi
cmake -S "$source_dir/tests/capi/install_consumer" -B "$work/consumer" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" "${flags[@]}" >/dev/null || fail "find_package(verivovarov7) failed"
cmake --build "$work/consumer" >/dev/null || fail "consumer did not build with find_package"
for program in consumer consumer_static; do
    out=$("$work/consumer/$program") || fail "$program (find_package) failed: $out"
    echo "find_package $program: $out"
done

# The .pc file names the configured prefix; this copy lives in another.
export PKG_CONFIG_PATH=$libdir/pkgconfig
pkg_config() { pkg-config --define-variable=prefix="$prefix" "$@"; }
grep -qx "prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build_dir/CMakeCache.txt")" "$libdir/pkgconfig/verivovarov7.pc" ||
    fail "the .pc file does not name the configured prefix"
# shellcheck disable=SC2046,SC2086
"$cxx" -std=c++17 $sanitizer_flags "$source_dir/tests/capi/install_consumer/consumer.cpp" \
    $(pkg_config --cflags --libs verivovarov7) -Wl,-rpath,"$libdir" -o "$work/consumer_pc" ||
    fail "consumer did not build with pkg-config"
out=$("$work/consumer_pc") || fail "consumer (pkg-config) failed: $out"
echo "pkg-config: $out"

# shellcheck disable=SC2046,SC2086
"$cc" -std=c11 -Wall -Wextra -pedantic -Werror $sanitizer_flags \
    "$source_dir/tests/capi/install_consumer/consumer_c.c" $(pkg_config --cflags --libs verivovarov7) -lm \
    -Wl,-rpath,"$libdir" -o "$work/consumer_c" || fail "C program did not build"
out=$("$work/consumer_c") || fail "C program failed: $out"
echo "C: $out"
