#!/bin/sh
# The main job on a built-in sample: builds, makes a throwaway Wine prefix,
# registers sample classes in it and runs Skolvane on them.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"

build="$here/build"
cmake -S "$here" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$here/cmake/i686-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null

prefix=$(mktemp -d /tmp/skolvane-demo.XXXXXX)
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT INT TERM
echo "Preparing a throwaway Wine prefix in $prefix ..."
WINEARCH=win64 "$here/tests/harness/wine-template" "$prefix"
wineserver -p

# skolvane ARGS...: one run of the tool, shown with its exit status.
skolvane() {
  echo
  echo "> Skolvane $*"
  status=0
  wine "$SKOLVANE_BIN/Skolvane.exe" "$@" || status=$?
  echo "(exit status $status)"
}

# Each part shows one program at work in this prefix; see the scripts named.
export SKOLVANE_BIN="$build/bin"
for part in demo-tool.sh demo-unregister.sh demo-player.sh; do
  if [ -f "$here/scripts/$part" ]; then
    . "$here/scripts/$part"
  fi
done
