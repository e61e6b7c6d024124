#!/bin/sh
# Installs what the build, the tests, the demo, the bench and the release
# need on Debian 12, when it is missing. Idempotent; quick when everything is
# there (one lookup a program, no package manager). Needs root or sudo.
#
# Every program the scripts, the harness and CMake call is listed here, also
# the ones a fuller Debian install happens to have: a minimal system (apt and
# git only) has none of the build tools, and apt's --no-install-recommends
# leaves out what a package only recommends (make, for cmake).
set -eu

need=""
# want PACKAGE PROGRAM...: PACKAGE unless every PROGRAM is on PATH.
want() {
  pkg=$1
  shift
  for prog in "$@"; do
    command -v "$prog" >/dev/null 2>&1 || { need="$need $pkg"; return 0; }
  done
}
# want_file PACKAGE FILE: PACKAGE unless FILE exists.
want_file() { [ -e "$2" ] || need="$need $1"; }

want cmake cmake ctest
want make make
want g++-mingw-w64-i686-posix i686-w64-mingw32-g++-posix i686-w64-mingw32-gcc-posix
want binutils-mingw-w64-i686 i686-w64-mingw32-windres i686-w64-mingw32-dlltool \
  i686-w64-mingw32-objdump i686-w64-mingw32-strip
want_file googletest /usr/src/googletest/CMakeLists.txt
want wine wine wineserver wineboot
# 64-bit prefixes, as users' machines are: the programs run there under WOW64.
want wine64 /usr/lib/wine/wine64
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed' || need="$need wine32:i386"
want clang clang++
want clang-tidy clang-tidy
# A Japanese locale is built from these sources for the double-byte tests.
want_file locales /usr/share/i18n/locales/ja_JP
want locales localedef
want util-linux flock taskset
# The backup test's small file systems (tests/harness/small-drives).
want mount mount umount
want coreutils sha256sum stat mktemp nproc
# What a test that runs past its time leaves to read (tests/harness/hang-report).
want procps ps
want mawk awk
want sed sed
want grep grep
want diffutils cmp
want findutils find
want zip zip
want unzip unzip
# Signing the release's exes when given a certificate (scripts/release.sh),
# and the signing test's throwaway certificate.
want osslsigncode osslsigncode
want openssl openssl

[ -z "$need" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing:$need"
$sudo dpkg --add-architecture i386
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $need

# Everything must be there now; a package that brought less than expected
# would otherwise show only as a build error much later.
need=""
want make make
want cmake cmake
want i686 i686-w64-mingw32-g++-posix
want wine wine
want wine64 /usr/lib/wine/wine64
want zip zip
if [ -n "$need" ]; then
  echo "setup: still missing after the install:$need" >&2
  exit 1
fi
