#!/bin/sh
# Builds everything and runs every test under Wine; ends with CTest's
# summary and exits non-zero when anything fails.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/plain-path"
"$here/scripts/setup.sh"

build="${SKOLVANE_BUILD_DIR:-$here/build}"
mkdir -p "$build"
# CMake, and every test through it, sees plain paths only (scripts/plain-path).
source=$(plain_path "$here")
build=$(plain_path "$(cd "$build" && pwd)")
cmake -S "$source" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/i686-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

# Fresh template prefixes for this run, a 64-bit one (where every test runs)
# and a 32-bit one (where the tool's core tables run once more); each test
# copies one of them (tests/harness).
wine_root="$build/wine"
cleanup() {
  for p in "$wine_root"/*/prefixes/*/; do
    [ -d "$p" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null || true
  done
  rm -rf "$wine_root"
}
trap cleanup EXIT INT TERM
rm -rf "$wine_root"
mkdir -p "$wine_root"
WINEARCH=win64 "$source/tests/harness/wine-template" "$wine_root/win64/template" &
boot64=$!
WINEARCH=win32 "$source/tests/harness/wine-template" "$wine_root/win32/template"
wait $boot64

cd "$build"
# Twice as many tests as processors: a test under Wine spends much of its
# time waiting on its wineserver and on the processes it starts (measured
# on 2 processors: a quarter less time than one test a processor).
ctest --output-on-failure -j"$(( $(nproc) * 2 ))" --timeout 300 "$@"
