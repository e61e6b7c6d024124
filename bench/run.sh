#!/bin/sh
# The bench: builds Skolvane and QXDPLY07 in release mode in a build folder
# of its own, with the bench's own programs beside them, makes throwaway
# Wine prefixes, measures, and prints a table. Every figure is a ratio of
# the program to a baseline measured in the same run, the runs interleaved
# (A B A B ...), as minimum, median and maximum over the pairs.
#
# Usage: bench/run.sh
#   BENCH_PAIRS      pairs of runs per figure (default 7, at least 5)
#   BENCH_BUILD_DIR  build folder (default build-bench in the checkout)
#   BENCH_TURNS      engine turns of the loop-rate runs (default 20000)
#   BENCH_CPU        the one processor that every Wine process and server of
#                    the bench is pinned to (default the last one): the
#                    programs talk to their wineserver at every step, and a
#                    hand-over between processors costs more, and varies
#                    more, than the step itself
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
pairs=${BENCH_PAIRS:-7}
turns=${BENCH_TURNS:-20000}
cpu=${BENCH_CPU:-$(($(nproc) - 1))}
pin="taskset -c $cpu"
[ "$pairs" -ge 5 ] || { echo "BENCH_PAIRS must be at least 5" >&2; exit 1; }
build=${BENCH_BUILD_DIR:-$here/build-bench}
mkdir -p "$build"
build=$(cd "$build" && pwd)

"$here/scripts/setup.sh"

echo "Building (release) in $build ..."
toolchain="$here/cmake/i686-w64-mingw32.cmake"
cmake -S "$here" -B "$build/product" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build/product" -j"$(nproc)" >/dev/null
cmake -S "$here/bench" -B "$build/bench" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build/bench" -j"$(nproc)" >/dev/null
# The player beside the bench's engine library, away from the test stand-in.
cp "$build/product/bin/QXDPLY07.exe" "$build/bench/player/QXDPLY07.exe"

winpath() { printf 'Z:%s' "$1" | tr / '\\'; }
tool=$(winpath "$build/product/bin/Skolvane.exe")
bin=$(winpath "$build/bench/bin")
player=$(winpath "$build/bench/player")

# Prefixes: one per registry size, each a copy of a booted template.
wine_root="$build/wine"
prefixes=""
cleanup() {
  for p in $prefixes; do
    WINEPREFIX="$p" wineserver -k 2>/dev/null || true
    WINEPREFIX="$p" wineserver -w 2>/dev/null || true
  done
  rm -rf "$wine_root"
}
trap cleanup EXIT INT TERM
rm -rf "$wine_root"
mkdir -p "$wine_root"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "Booting a Wine prefix ..."
"$here/tests/harness/wine-template" "$wine_root/template"

# copy_prefix FROM TO: hard links, but real copies of what gets rewritten
# (the registry files) or replaced (the beans' files).
copy_prefix() {
  cp -al "$1" "$2"
  for f in system.reg user.reg userdef.reg; do
    cp --remove-destination "$1/$f" "$2/$f"
  done
  if [ -d "$1/drive_c/BenchBeans" ]; then
    rm -rf "$2/drive_c/BenchBeans"
    cp -a "$1/drive_c/BenchBeans" "$2/drive_c/BenchBeans"
  fi
}
start_server() { prefixes="$prefixes $1"; WINEPREFIX="$1" $pin wineserver -p; }
stop_server() { WINEPREFIX="$1" wineserver -k 2>/dev/null || true; WINEPREFIX="$1" wineserver -w 2>/dev/null || true; }

# The registry grows in one prefix: 100 classes, then 1,000, then 5,000;
# a snapshot is kept at each size (the server stopped first, so that the
# registry is on disk).
echo "Registering 5,000 classes of category Control (500 beans) ..."
grow="$wine_root/p5000"
copy_prefix "$wine_root/template" "$grow"
start_server "$grow"
last=0
for n in 100 1000 5000; do
  WINEPREFIX="$grow" $pin wine "$bin\\BenchRegistry.exe" classes "$last" "$n"
  last=$n
  if [ "$n" -ne 5000 ]; then
    stop_server "$grow"
    copy_prefix "$grow" "$wine_root/p$n"
    start_server "$wine_root/p$n"
    start_server "$grow"
  fi
done

scratch="$build/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
results="$scratch/results"
: >"$results"

# measure NAME TARGET PREFIX RUNNER-ARGS...: one row of the table.
measure() {
  name=$1 target=$2 prefix=$3
  shift 3
  echo "  $name" >&2
  line=$(cd "$scratch" && WINEPREFIX="$prefix" $pin wine "$bin\\BenchRunner.exe" "$@") || {
    echo "bench: the runner failed for: $name" >&2
    exit 1
  }
  printf '%s|%s|%s\n' "$name" "$target" "$line" >>"$results"
}

echo "Measuring ($pairs pairs per figure) ..."
for n in 100 1000 5000; do
  for out in file nul; do
    measure "-d, N=$n, stdout to $out" "<= 1.15" "$wine_root/p$n" \
      time "$pairs" "$out" same "$tool -d" "$bin\\ListFloor.exe"
  done
done

# Time per class: the slope from 1,000 to 5,000 classes over the slope from
# 100 to 1,000, from the medians above (file output); 1 is flat.
awk -F'|' '
  $1 == "-d, N=100, stdout to file"  { split($3, f, " "); a100 = f[4]; b100 = f[5] }
  $1 == "-d, N=1000, stdout to file" { split($3, f, " "); a1k = f[4]; b1k = f[5] }
  $1 == "-d, N=5000, stdout to file" { split($3, f, " "); a5k = f[4]; b5k = f[5] }
  END {
    ta = ((a5k - a1k) / 4000) / ((a1k - a100) / 900)
    tb = ((b5k - b1k) / 4000) / ((b1k - b100) / 900)
    printf "%s|%s|%.4f\n", "-d time per class, 1,000-5,000 over 100-1,000 (Skolvane)", "~ 1 (flat)", ta
    printf "%s|%s|%.4f\n", "-d time per class, 1,000-5,000 over 100-1,000 (floor)", "~ 1 (flat)", tb
    printf "%s|%s|%.4f\n", "-d time per class 1,000-5,000, Skolvane over floor", "<= 1.15", ((a5k - a1k) / (b5k - b1k))
  }' "$results" >>"$results.slope"

# Peak working set: N=5,000 against N=100, runs alternating between the two
# prefixes.
echo "  -d peak working set, N=5000 over N=100" >&2
peaks=""
i=0
while [ "$i" -lt "$pairs" ]; do
  small=$(cd "$scratch" && WINEPREFIX="$wine_root/p100" $pin wine "$bin\\BenchRunner.exe" peak "$tool -d")
  big=$(cd "$scratch" && WINEPREFIX="$grow" $pin wine "$bin\\BenchRunner.exe" peak "$tool -d")
  peaks="$peaks $big/$small"
  i=$((i + 1))
done
printf '%s\n' $peaks | awk -F/ '
  function median(v, n,   i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  { n++; r[n] = $1 / $2; big[n] = $1; small[n] = $2 }
  END {
    mb = median(big, n); ms = median(small, n); mr = median(r, n)
    printf "%s|%s|%.4f %.4f %.4f %d %d\n", "-d peak working set, N=5000 over N=100", "0.95 to 1.05", r[1], mr, r[n], mb, ms
  }' >>"$results"

bean=4990
measure "-u over -i of one bean, N=5000" "<= 3" "$grow" \
  time "$pairs" file each "$tool -u Bench.Bean$bean.1" "$tool -i Bench.Bean$bean.1" \
  "$bin\\BenchRegistry.exe bean $bean"
grep -q 'Failed\.' "$scratch/bench-a.out" && { echo "bench: -u failed on a piece:" >&2; cat "$scratch/bench-a.out" >&2; exit 1; }
grep -q 'Beans CLSID = ' "$scratch/bench-b.out" || { echo "bench: -i did not find the bean:" >&2; cat "$scratch/bench-b.out" >&2; exit 1; }

measure "player start to exit (1 turn) over a bare window" "<= 1.15" "$wine_root/p100" \
  time "$pairs" nul turns "$player\\QXDPLY07.exe KA_MOD BenchDemo 1" "$player\\BareWindow.exe"
measure "player engine turns/s over a bare loop" ">= 0.9" "$wine_root/p100" \
  rate "$pairs" "$turns" "$player\\QXDPLY07.exe KA_MOD BenchDemo 1" "$player\\BareLoop.exe"

for exe in Skolvane:262144 QXDPLY07:65536; do
  name=${exe%%:*} limit=${exe#*:}
  i686-w64-mingw32-strip -o "$scratch/$name.stripped" "$build/product/bin/$name.exe"
  size=$(stat -c %s "$scratch/$name.stripped")
  awk -v n="$name" -v s="$size" -v l="$limit" \
    'BEGIN { printf "%s stripped size over %d KiB|<= 1|%.4f %.4f %.4f %d %d\n", n, l / 1024, s / l, s / l, s / l, s, l }' >>"$results"
done

echo
echo "Bench of $(git -C "$here" rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC'), $pairs pairs, pinned to processor $cpu of $(nproc)"
echo
printf '| %-58s | %-12s | %7s | %7s | %7s | %s |\n' "Figure (A over B)" "Target" "min" "median" "max" "medians A, B"
printf '|%s|%s|%s|%s|%s|%s|\n' "------------------------------------------------------------" "--------------" "---------" "---------" "---------" "------------------"
awk -F'|' '{
  split($3, f, " ")
  printf "| %-58s | %-12s | %7.3f | %7.3f | %7.3f | %s, %s |\n", $1, $2, f[1], f[2], f[3], f[4], f[5]
}' "$results"
awk -F'|' '{ printf "| %-58s | %-12s | %7s | %7.3f | %7s | |\n", $1, $2, "", $3, "" }' "$results.slope"
echo
echo "Times in seconds, rates in turns per second, sizes in bytes."
