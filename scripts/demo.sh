#!/bin/sh
# The main job on a built-in sample: builds, makes a throwaway Wine prefix,
# registers sample classes in it and runs Skolvane on them.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/plain-path"
. "$here/tests/harness/wine-drives"
. "$here/tests/harness/wine-locale"
"$here/scripts/setup.sh"

echo "Building both programs and their test helpers (the first run builds for about a minute) ..."
build="$here/build"
mkdir -p "$build"
# CMake sees plain paths only (scripts/plain-path).
source=$(plain_path "$here")
cmake_build=$(plain_path "$build")
cmake -S "$source" -B "$cmake_build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/i686-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$cmake_build" -j"$(nproc)" >/dev/null

prefix=$(mktemp -d /tmp/skolvane-demo.XXXXXX)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT INT TERM
echo "Preparing a throwaway Wine prefix, a Windows of its own for this demo, removed at the end ..."
WINEARCH=win64 "$here/tests/harness/wine-template" "$prefix"
# The built exes as the prefix's drive B:, and C:\ as the working folder,
# wherever the checkout lies (tests/harness/wine-drives).
wine_drive b "$build/bin"
cd "$prefix/drive_c"
wineserver -p

# skolvane ARGS...: one run of the tool, shown with its exit status.
skolvane() {
  echo
  echo "> Skolvane $*"
  status=0
  wine "$SKOLVANE_BIN\\Skolvane.exe" "$@" || status=$?
  echo "(exit status $status)"
}

# Each part shows one program at work in this prefix; see the scripts named.
export SKOLVANE_BIN='B:'
for part in demo-tool.sh demo-unregister.sh demo-player.sh; do
  if [ -f "$here/scripts/$part" ]; then
    . "$here/scripts/$part"
  fi
done
