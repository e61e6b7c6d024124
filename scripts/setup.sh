#!/bin/sh
# Installs what the build and the tests need on Debian 12, when it is missing.
# Idempotent; quick when everything is there. Needs root or sudo.
set -eu

need=""
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || need="$need g++-mingw-w64-i686"
command -v i686-w64-mingw32-dlltool >/dev/null 2>&1 || need="$need binutils-mingw-w64-i686"
command -v cmake >/dev/null 2>&1 || need="$need cmake"
[ -f /usr/src/googletest/CMakeLists.txt ] || need="$need googletest"
command -v wine >/dev/null 2>&1 || need="$need wine"
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'ok installed' || need="$need wine32:i386"
command -v clang++ >/dev/null 2>&1 || need="$need clang"
command -v clang-tidy >/dev/null 2>&1 || need="$need clang-tidy"
command -v flock >/dev/null 2>&1 || need="$need util-linux"

[ -z "$need" ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing:$need"
$sudo dpkg --add-architecture i386
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $need
