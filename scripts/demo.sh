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
"$here/tests/harness/wine-template" "$prefix"
wineserver -p

# A bean: a class of category Control with a JavaClass subkey.
bean='HKCR\CLSID\{5A1B0C11-7E3D-4F21-9C55-0D2E6B7A9001}'
wine reg add "$bean" /ve /d "Sample Clock Bean" /f >/dev/null
wine reg add "$bean\\JavaClass" /ve /d "sample.beans.Clock" /f >/dev/null
wine reg add "$bean\\ProgID" /ve /d "Sample.ClockBean.1" /f >/dev/null
wine reg add "$bean\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}" /f >/dev/null
wine reg add 'HKCR\Sample.ClockBean.1\CLSID' /ve /d "{5A1B0C11-7E3D-4F21-9C55-0D2E6B7A9001}" /f >/dev/null
# A class that is not a bean: no JavaClass subkey.
plain='HKCR\CLSID\{5A1B0C11-7E3D-4F21-9C55-0D2E6B7A9002}'
wine reg add "$plain\\ProgID" /ve /d "Sample.PlainControl.1" /f >/dev/null
wine reg add "$plain\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}" /f >/dev/null
wine reg add 'HKCR\Sample.PlainControl.1\CLSID' /ve /d "{5A1B0C11-7E3D-4F21-9C55-0D2E6B7A9002}" /f >/dev/null

skolvane="$build/bin/Skolvane.exe"
show() {
  echo
  echo "> Skolvane $*"
  status=0
  wine "$skolvane" "$@" || status=$?
  echo "(exit status $status)"
}
show
show -h
show -i Sample.PlainControl.1
show -i Sample.ClockBean.1
