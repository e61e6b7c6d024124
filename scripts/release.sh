#!/bin/sh
# Builds the Windows release: both programs in release mode in a build
# folder of its own (stripped when linked), then
#   dist/Skolvane-<version>-win32.zip         Skolvane.exe, QXDPLY07.exe,
#                                             unregister-bean.cmd,
#                                             inventory-beans.cmd,
#                                             restore-bean.cmd, README.txt
#                                             and QXDPLY07.txt (the manuals of
#                                             docs/, CR LF) and SHA256SUMS
#   dist/Skolvane-<version>-win32.zip.sha256  the zip's SHA-256
# The version is the CMake project's. Two runs from two clones of one
# commit, at any paths and times, give the same bytes: the exes carry no
# time stamp or build path, and every zip entry has the commit's time, the
# same attributes and the same place.
#   SKOLVANE_RELEASE_BUILD_DIR  build folder (default build-release in the checkout)
#   SKOLVANE_DIST_DIR           output folder (default dist in the checkout)
#   SKOLVANE_RELEASE_JOBS       parallel compile jobs (default: the processors)
#   SOURCE_DATE_EPOCH           the entries' time (default: the commit's time)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/plain-path"
"$here/scripts/setup.sh"

build=${SKOLVANE_RELEASE_BUILD_DIR:-$here/build-release}
dist=${SKOLVANE_DIST_DIR:-$here/dist}
jobs=${SKOLVANE_RELEASE_JOBS:-$(nproc)}
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$here" log -1 --format=%ct) || {
    echo "release: not a git checkout; set SOURCE_DATE_EPOCH to the commit's time" >&2
    exit 1
  }
  if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
    echo "release: the checkout has changes that are not committed; the zip is not the commit's" >&2
  fi
fi

mkdir -p "$build" "$dist"
build=$(cd "$build" && pwd)
dist=$(cd "$dist" && pwd)

# CMake sees plain paths only (scripts/plain-path).
source=$(plain_path "$here")
cmake_build=$(plain_path "$build")
cmake -S "$source" -B "$cmake_build" -DCMAKE_TOOLCHAIN_FILE="$source/cmake/i686-w64-mingw32.cmake" \
      -DCMAKE_BUILD_TYPE=Release -DWARNINGS_AS_ERRORS=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$cmake_build" -j"$jobs" --target Skolvane QXDPLY07 unregister_bean_script inventory_beans_script \
  restore_bean_script >/dev/null
version=$(cat "$build/version.txt")
name="Skolvane-$version-win32"

# The entries, in the zip's order.
stage="$build/release-stage"
rm -rf "$stage"
mkdir -p "$stage"
cp "$build/bin/Skolvane.exe" "$build/bin/QXDPLY07.exe" "$build/bin/unregister-bean.cmd" "$build/bin/inventory-beans.cmd" \
   "$build/bin/restore-bean.cmd" "$stage/"
# The manuals, with CR LF line ends: the administrator's as README.txt.
tr -d '\r' <"$here/docs/Skolvane.txt" | sed 's/$/\r/' >"$stage/README.txt"
tr -d '\r' <"$here/docs/QXDPLY07.txt" | sed 's/$/\r/' >"$stage/QXDPLY07.txt"
files="Skolvane.exe QXDPLY07.exe unregister-bean.cmd inventory-beans.cmd restore-bean.cmd README.txt QXDPLY07.txt"
(cd "$stage" && sha256sum $files) >"$stage/SHA256SUMS"
files="$files SHA256SUMS"

# Fixed attributes and the commit's time on every entry; DOS times are in
# local time, hence UTC. -X leaves out the owner and the extra time
# fields, -D the folder entry.
(cd "$stage" && chmod 644 $files && touch -d "@$SOURCE_DATE_EPOCH" $files)
rm -f "$dist/$name.zip" "$dist/$name.zip.sha256"
(cd "$stage" && TZ=UTC zip -q -X -D -9 "$dist/$name.zip" $files)
(cd "$dist" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "$dist/$name.zip"
cat "$dist/$name.zip.sha256"
