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
# Signed programs, for fleets that run only signed code: given a
# code-signing certificate, both exes are signed with Authenticode
# (osslsigncode, SHA-256), and the signed exes are what SHA256SUMS lists and
# the zip holds, under the same name. Without one the zip is made unsigned.
#   SKOLVANE_SIGN_PFX           the certificate with its private key (PKCS#12)
#   SKOLVANE_SIGN_PASSWORD      its password, or
#   SKOLVANE_SIGN_PASSWORD_FILE a file that holds the password, on one line
#   SKOLVANE_SIGN_TIMESTAMP_URL an RFC 3161 time-stamp server (optional): the
#                               signature then holds after the certificate
#                               expires
# The password never reaches a command line: the signing tool reads it from
# the file, or from a pipe.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/plain-path"

# Everything the signing needs is checked before the build, so that a
# mistake costs no build. The password is taken out of the environment:
# nothing the build starts gets it.
pfx=${SKOLVANE_SIGN_PFX:-}
password_file=${SKOLVANE_SIGN_PASSWORD_FILE:-}
timestamp_url=${SKOLVANE_SIGN_TIMESTAMP_URL:-}
password_given=${SKOLVANE_SIGN_PASSWORD+yes}
password=${SKOLVANE_SIGN_PASSWORD:-}
unset SKOLVANE_SIGN_PASSWORD
if [ -n "$pfx" ]; then
  [ -f "$pfx" ] && [ -r "$pfx" ] || { echo "release: cannot read the certificate file $pfx (SKOLVANE_SIGN_PFX)" >&2; exit 1; }
  if [ -n "$password_given" ] && [ -n "$password_file" ]; then
    echo "release: set SKOLVANE_SIGN_PASSWORD or SKOLVANE_SIGN_PASSWORD_FILE, not both" >&2
    exit 1
  fi
  if [ -z "$password_given" ] && [ -z "$password_file" ]; then
    echo "release: no password for $pfx: set SKOLVANE_SIGN_PASSWORD or SKOLVANE_SIGN_PASSWORD_FILE" >&2
    exit 1
  fi
  if [ -n "$password_file" ] && ! { [ -f "$password_file" ] && [ -r "$password_file" ]; }; then
    echo "release: cannot read the password file $password_file (SKOLVANE_SIGN_PASSWORD_FILE)" >&2
    exit 1
  fi
elif [ -n "$password_given$password_file$timestamp_url" ]; then
  echo "release: a password or time-stamp server is set, but no certificate: set SKOLVANE_SIGN_PFX" >&2
  exit 1
fi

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
# A run that fails from here on leaves no zip of this version behind, not
# even an older one that could pass for its result.
rm -f "$dist/$name.zip" "$dist/$name.zip.sha256"

# sign EXE NAME: EXE of the build, signed, into the stage; the build's own
# file stays unsigned. On failure, says why and ends the release.
sign() {
  exe=$1 log="$build/sign.log"
  set -- -pkcs12 "$pfx" -h sha256 -n "$2"
  if [ -n "$timestamp_url" ]; then
    set -- "$@" -ts "$timestamp_url"
  fi
  set -- "$@" -in "$build/bin/$exe" -out "$stage/$exe"
  status=0
  if [ -n "$password_file" ]; then
    osslsigncode sign -readpass "$password_file" "$@" >"$log" 2>&1 || status=$?
  else
    printf '%s' "$password" | osslsigncode sign -readpass /dev/stdin "$@" >"$log" 2>&1 || status=$?
  fi
  [ "$status" -eq 0 ] && [ -s "$stage/$exe" ] && return 0
  rm -f "$stage/$exe"
  if grep -q -i 'wrong password\|mac verify failure' "$log"; then
    echo "release: the password does not open the certificate file $pfx; nothing is signed, no zip is made" >&2
  elif [ -n "$timestamp_url" ] && grep -q -i 'timestamp' "$log"; then
    echo "release: the time-stamp server $timestamp_url gave $exe no time stamp; no zip is made" >&2
  else
    echo "release: cannot sign $exe with the certificate file $pfx; no zip is made" >&2
  fi
  sed 's/^/  osslsigncode: /' "$log" >&2
  exit 1
}

# The entries, in the zip's order.
stage="$build/release-stage"
rm -rf "$stage"
mkdir -p "$stage"
if [ -n "$pfx" ]; then
  sign Skolvane.exe Skolvane
  sign QXDPLY07.exe QXDPLY07
else
  cp "$build/bin/Skolvane.exe" "$build/bin/QXDPLY07.exe" "$stage/"
fi
cp "$build/bin/unregister-bean.cmd" "$build/bin/inventory-beans.cmd" "$build/bin/restore-bean.cmd" "$stage/"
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
(cd "$stage" && TZ=UTC zip -q -X -D -9 "$dist/$name.zip" $files)
(cd "$dist" && sha256sum "$name.zip" >"$name.zip.sha256")
echo "$dist/$name.zip"
cat "$dist/$name.zip.sha256"
[ -z "$pfx" ] || echo "Skolvane.exe and QXDPLY07.exe are signed with the certificate in $pfx"
