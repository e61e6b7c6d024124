#!/bin/sh
# The bench: builds Skolvane and QXDPLY07 in release mode in a build folder
# of its own, with the bench's own programs beside them, makes throwaway
# Wine prefixes of both kinds (32-bit, and 64-bit where the 32-bit programs
# run under WOW64), measures, and prints a table. Every figure is a ratio of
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
. "$here/scripts/plain-path"
. "$here/tests/harness/wine-drives"
. "$here/tests/harness/wine-locale"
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
# CMake sees plain paths only (scripts/plain-path).
source=$(plain_path "$here")
cmake_build=$(plain_path "$build")
toolchain="$source/cmake/i686-w64-mingw32.cmake"
cmake -S "$source" -B "$cmake_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DBUILD_BENCH=ON >/dev/null
cmake --build "$cmake_build" -j"$(nproc)" >/dev/null
# The player beside the bench's engine library, away from the test stand-in.
cp "$build/bin/QXDPLY07.exe" "$build/bench/player/QXDPLY07.exe"

# The programs run from drives of their prefixes, whatever the checkout's
# path (tests/harness/wine-drives): B: the build's exes, P: the player's
# folder of the bench, W: the scratch folder, the runs' working folder.
tool='B:\Skolvane.exe'
bin='B:'
player='P:'
scratch="$build/scratch"
rm -rf "$scratch"
mkdir -p "$scratch"
results="$scratch/results"
: >"$results"

# Prefixes: one per kind and registry size, each a copy of a booted template
# of its kind: p100, p1000, p5000 32-bit, p64-100, p64-1000, p64-5000 64-bit.
wine_root="$build/wine"
prefixes=""
cleanup() {
  for p in $prefixes; do
    WINEPREFIX="$p" wineserver -k 2>/dev/null || true
    WINEPREFIX="$p" wineserver -w 2>/dev/null || true
  done
  rm -rf "$wine_root"
}
trap cleanup EXIT
trap "exit 1" INT TERM
rm -rf "$wine_root"
mkdir -p "$wine_root"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
echo "Booting a 32-bit and a 64-bit Wine prefix ..."
# The kind set on purpose: with wine64 installed, a prefix made without
# WINEARCH is 64-bit.
WINEARCH=win32 "$here/tests/harness/wine-template" "$wine_root/template"
WINEARCH=win64 "$here/tests/harness/wine-template" "$wine_root/template64"
grep -q '^#arch=win32' "$wine_root/template/system.reg" &&
  grep -q '^#arch=win64' "$wine_root/template64/system.reg" || {
  echo "bench: the prefixes are not of the kinds asked for" >&2
  exit 1
}
# Every prefix is a copy of one of these two, drives and all.
for template in "$wine_root/template" "$wine_root/template64"; do
  (
    WINEPREFIX=$template
    wine_drive b "$build/bin"
    wine_drive p "$build/bench/player"
    wine_drive w "$scratch"
  )
done
cd "$scratch"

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

# The registry grows in one prefix of each kind: 100 classes, then 1,000,
# then 5,000; a snapshot is kept at each size (the server stopped first, so
# that the registry is on disk). In the 64-bit prefix BenchRegistry.exe
# also fills the 64-bit view with as many classes.
# grow_registry TEMPLATE NAME: the prefixes NAME100, NAME1000, NAME5000.
grow_registry() {
  grow="$wine_root/${2}5000"
  copy_prefix "$1" "$grow"
  start_server "$grow"
  last=0
  for n in 100 1000 5000; do
    WINEPREFIX="$grow" $pin wine "$bin\\BenchRegistry.exe" classes "$last" "$n"
    last=$n
    if [ "$n" -ne 5000 ]; then
      stop_server "$grow"
      copy_prefix "$grow" "$wine_root/$2$n"
      start_server "$wine_root/$2$n"
      start_server "$grow"
    fi
  done
}
echo "Registering 5,000 classes of category Control (500 beans), 32-bit prefix ..."
grow_registry "$wine_root/template" p
echo "Registering 5,000 classes (500 beans) and 5,000 classes in the 64-bit view, 64-bit prefix ..."
grow_registry "$wine_root/template64" p64-
grow="$wine_root/p5000"

# runner PREFIX RUNNER-ARGS...: the runner's line, without the CR of its
# text-mode line end. A runner that fails stops the bench (set -e takes the
# status of the assignment the call is made in) with a line that says so,
# rather than leaving a field of a row empty.
runner() {
  prefix=$1
  shift
  out=$(cd "$scratch" && WINEPREFIX="$prefix" $pin wine "$bin\\BenchRunner.exe" "$@") || {
    echo "bench: the runner failed for: $* (prefix $prefix)" >&2
    exit 1
  }
  printf '%s' "$out" | tr -d '\r'
}

# measure NAME TARGET PREFIX RUNNER-ARGS...: one row of the table.
measure() {
  name=$1 target=$2 prefix=$3
  shift 3
  echo "  $name" >&2
  line=$(runner "$prefix" "$@")
  printf '%s|%s|%s\n' "$name" "$target" "$line" >>"$results"
}

# stats NAME TARGET: one row of the table from lines "A B" on standard
# input (one pair each): the ratios' minimum, median and maximum, and the
# median of each side.
stats() {
  awk -v name="$1" -v target="$2" '
    function median(v, n,   i, j, t) {
      for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
      return (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    { n++; r[n] = $1 / $2; a[n] = $1; b[n] = $2 }
    END {
      ma = median(a, n); mb = median(b, n); mr = median(r, n)
      printf "%s|%s|%.4f %.4f %.4f %.6g %.6g\n", name, target, r[1], mr, r[n], ma, mb
    }'
}

echo "Measuring ($pairs pairs per figure) ..."
# "-d": each pair goes through all three sizes and both outputs, so that
# the slopes below come from runs close in time.
# In the 64-bit prefix, file output only (out "file64"): NUL shows nothing
# there that the 32-bit rows do not.
echo "  -d at N=100, 1000, 5000, stdout to a file and to NUL; 64-bit prefix, to a file" >&2
raw="$scratch/listing"
: >"$raw"
i=0
while [ "$i" -lt "$pairs" ]; do
  for n in 100 1000 5000; do
    for out in file nul file64; do
      prefix="$wine_root/p$n" to=$out
      [ "$out" = file64 ] && prefix="$wine_root/p64-$n" to=file
      line=$(runner "$prefix" time 1 "$to" same "$tool -d" "$bin\\ListFloor.exe")
      echo "$i $n $out $line" >>"$raw"
    done
  done
  i=$((i + 1))
done
for n in 100 1000 5000; do
  for out in file nul; do
    awk -v n="$n" -v o="$out" '$2 == n && $3 == o { print $7, $8 }' "$raw" |
      stats "-d, N=$n, stdout to $out" "<= 1.15" >>"$results"
  done
done
# Time per class: per pair, the slope from 1,000 to 5,000 classes over the
# slope from 100 to 1,000 (1 is flat), file output; and Skolvane's slope
# from 1,000 to 5,000 over the floor's.
awk '$3 == "file" { a[$1, $2] = $7; b[$1, $2] = $8; pairs[$1] = 1 }
  END {
    for (p in pairs) {
      sa1 = (a[p, 1000] - a[p, 100]) / 900; sa2 = (a[p, 5000] - a[p, 1000]) / 4000
      sb1 = (b[p, 1000] - b[p, 100]) / 900; sb2 = (b[p, 5000] - b[p, 1000]) / 4000
      print sa2, sa1, sb2, sb1
    }
  }' "$raw" >"$scratch/slopes"
awk '{ print $1, $2 }' "$scratch/slopes" | stats "-d time per class, 1000-5000 over 100-1000, Skolvane" "~ 1 (flat)" >>"$results"
awk '{ print $3, $4 }' "$scratch/slopes" | stats "-d time per class, 1000-5000 over 100-1000, floor" "~ 1 (flat)" >>"$results"
awk '{ print $1, $3 }' "$scratch/slopes" | stats "-d time per class 1000-5000, Skolvane over floor" "<= 1.15" >>"$results"

# Peak working set: N=5,000 against N=100, runs alternating between the two
# prefixes.
echo "  -d peak working set, N=5000 over N=100" >&2
peaks=""
i=0
while [ "$i" -lt "$pairs" ]; do
  small=$(runner "$wine_root/p100" peak "$tool -d")
  big=$(runner "$grow" peak "$tool -d")
  peaks="$peaks $big/$small"
  i=$((i + 1))
done
printf '%s\n' $peaks | tr / ' ' | stats "-d peak working set, N=5000 over N=100" "0.95 to 1.05" >>"$results"

# "-c" against "-d" on the same prefix at N=5,000, in both kinds of prefix:
# one pair per runner call, the two prefixes in turn, as the "-d" pairs go,
# stdout to a file. Their outputs differ, so each program's must stay the
# same from call to call ("-c"'s but for its last column, the time of the
# listing), and "-c" must give a header and one row per bean that "-d"
# lists, the same CLSIDs in the same order.
echo "  -c against -d, N=5000, stdout to a file, both prefixes" >&2
rawc="$scratch/inventory"
: >"$rawc"
i=0
while [ "$i" -lt "$pairs" ]; do
  for kind in p p64-; do
    line=$(runner "$wine_root/${kind}5000" time 1 file each "$tool -c" "$tool -d")
    echo "$i $kind $line" >>"$rawc"
    csv="$scratch/inventory-${kind}5000.csv" listing="$scratch/inventory-${kind}5000.txt"
    tr -d '\r' <"$scratch/bench-a.out" | sed 's/,[0-9][-0-9T:Z]*$//' >"$scratch/bench-a.untimed"
    if [ "$i" -eq 0 ]; then
      cp "$scratch/bench-a.untimed" "$csv"
      cp "$scratch/bench-b.out" "$listing"
      tr -d '\r' <"$listing" | sed -n 's/^Beans CLSID = //p' >"$scratch/inventory-d.clsids"
      awk -F, 'NR > 1 { print $8 }' "$csv" >"$scratch/inventory-c.clsids"
      [ -s "$scratch/inventory-d.clsids" ] && cmp -s "$scratch/inventory-d.clsids" "$scratch/inventory-c.clsids" || {
        echo "bench: -c does not give one row per bean of -d (prefix ${kind}5000): see $csv and $listing" >&2
        exit 1
      }
    elif ! cmp -s "$scratch/bench-a.untimed" "$csv" || ! cmp -s "$scratch/bench-b.out" "$listing"; then
      echo "bench: the output of -c or -d changed between runs (prefix ${kind}5000)" >&2
      exit 1
    fi
  done
  i=$((i + 1))
done
awk '$2 == "p" { print $6, $7 }' "$rawc" | stats "-c over -d, N=5000, stdout to file" "<= 1.15" >>"$results"
awk '$2 == "p64-" { print $6, $7 }' "$rawc" | stats "win64: -c over -d, N=5000, stdout to file" "<= 1.15" >>"$results"

# "-c"'s peak working set, measured as "-d"'s above: against "-d"'s on the
# same prefix at N=5,000 (both kinds), and its own at N=5,000 against
# N=100; the runs of each pair one after the other.
echo "  -c peak working set, over -d's at N=5000 and N=5000 over N=100" >&2
peaksc=""
i=0
while [ "$i" -lt "$pairs" ]; do
  pc=$(runner "$grow" peak "$tool -c")
  pd=$(runner "$grow" peak "$tool -d")
  ps=$(runner "$wine_root/p100" peak "$tool -c")
  pc64=$(runner "$wine_root/p64-5000" peak "$tool -c")
  pd64=$(runner "$wine_root/p64-5000" peak "$tool -d")
  peaksc="$peaksc $pc/$pd/$ps/$pc64/$pd64"
  i=$((i + 1))
done
printf '%s\n' $peaksc | tr / ' ' | awk '{ print $1, $2 }' |
  stats "-c peak working set over -d's, N=5000" "0.95 to 1.05" >>"$results"
printf '%s\n' $peaksc | tr / ' ' | awk '{ print $1, $3 }' |
  stats "-c peak working set, N=5000 over N=100" "0.95 to 1.05" >>"$results"
printf '%s\n' $peaksc | tr / ' ' | awk '{ print $4, $5 }' |
  stats "win64: -c peak working set over -d's, N=5000" "0.95 to 1.05" >>"$results"

# The walk's requests, counted: a copy of the 100-class prefix under a
# server that traces every request (wineserver -d1). The requests of
# "-u"'s walk must be those of the floor's, line for line
# (bench/walk-requests.awk): in the 32-bit prefix the pass over HKCR\CLSID,
# in the 64-bit one both passes, the library's platforms between them and
# the two opens of the bean's class in the 64-bit view before them. The row
# gives their number over the floor's.
# trace_walk NAME WALKS LABEL ROW: the row (its name begun with ROW) for the
# prefix NAME100; WALKS passes over the classes (walk-requests.awk).
trace_walk() {
  traced="$wine_root/${1}100-traced"
  stop_server "$wine_root/${1}100"
  copy_prefix "$wine_root/${1}100" "$traced"
  start_server "$wine_root/${1}100"
  prefixes="$prefixes $traced"
  trace="$scratch/server-$1.trace"
  WINEPREFIX="$traced" $pin wineserver -p -d1 2>"$trace"
  names=$(WINEPREFIX="$traced" $pin wine "$bin\\BenchRegistry.exe" names 90 | tr -d '\r')
  # traced_run WHAT COMMAND...: the requests of the walk of one run.
  traced_run() {
    what=$1
    shift
    before=$(stat -c %s "$trace")
    WINEPREFIX="$traced" $pin wine "$@" >/dev/null
    tail -c +$((before + 1)) "$trace" | awk -v walks="$walks" -f "$here/bench/walk-requests.awk" >"$scratch/walk-$kind$what.requests"
  }
  kind=$1 walks=$2
  traced_run u "$tool" -u Bench.Bean90.1
  WINEPREFIX="$traced" $pin wine "$bin\\BenchRegistry.exe" bean 90
  traced_run floor "$bin\\OwnershipWalkFloor.exe" walk $names
  traced_run wide "$bin\\OwnershipWalkFloor.exe" wide $names
  stop_server "$traced"
  cmp -s "$scratch/walk-${1}u.requests" "$scratch/walk-${1}floor.requests" ||
    echo "bench: note: the requests of the walk of -u are not those of the floor's ($3): diff $scratch/walk-${1}u.requests $scratch/walk-${1}floor.requests" >&2
  wide_same=no
  cmp -s "$scratch/walk-${1}floor.requests" "$scratch/walk-${1}wide.requests" && wide_same=yes
  awk -v note="$scratch/walk-note" -v wide="$wide_same" -v label="$3" -v row="$4" '
    FNR == 1 { file++ }
    /^classkeys / { keys[file] = $2; for (k = 3; k <= NF; k++) keys[file] = keys[file] " + " $k; total[file] = 0; for (k = 2; k <= NF; k++) total[file] += $k; next }
    { n[file]++ }
    END {
      r = n[1] / n[2]
      printf "%sserver requests of the walk, -u over the floor, N=100|= 1|%.4f %.4f %.4f %d %d\n", row, r, r, r, n[1], n[2]
      printf "The walk at N=100, %s (server trace): %s class keys, %d requests, %.2f a class key; the wide walk the same requests: %s.\n",
        label, keys[2], n[2], n[2] / total[2], wide >>note
    }' "$scratch/walk-${1}u.requests" "$scratch/walk-${1}floor.requests" >>"$results"
}
echo "  the requests of -u's walk and of its floor, N=100 (server trace), both prefixes" >&2
: >"$scratch/walk-note"
trace_walk p 1 "32-bit prefix" ""
trace_walk p64- 2 "64-bit prefix" "win64: "

# "-u" against "-i" plus the floor of its ownership walk, at every size.
# Each round runs, every program after the bean is registered again
# (untimed): "-u" (A), "-i" (B), the walk's floor as the tool makes it (F),
# the same walk with the wide functions (W), and the floor program doing
# nothing (S, its start and exit). B + F - S is "-i" and the walk in one
# process: F and S start the same program, so F - S is the walk alone.
# In the 64-bit prefix "-u" also walks the 64-bit view, and so do the floors.
for kind in p p64-; do
  for n in 100 1000 5000; do
    bean=$((n - 10))
    prefix="$wine_root/$kind$n"
    names=$(WINEPREFIX="$prefix" $pin wine "$bin\\BenchRegistry.exe" names "$bean" | tr -d '\r')
    floor="$bin\\OwnershipWalkFloor.exe"
    echo "  -u, -i and the walk's floors, N=$n, prefix $kind$n" >&2
    (cd "$scratch" && WINEPREFIX="$prefix" $pin wine "$bin\\BenchRunner.exe" rounds "$pairs" \
       "$bin\\BenchRegistry.exe bean $bean" "$tool -u Bench.Bean$bean.1" "$tool -i Bench.Bean$bean.1" \
       "$floor walk $names" "$floor wide $names" "$floor start $names") >"$scratch/unregister-$kind$n" || {
      echo "bench: the runner failed for -u at N=$n (prefix $kind$n)" >&2
      exit 1
    }
    if grep -q 'Failed\.' "$scratch/bench-1.out" || ! grep -q 'Operation completed\.' "$scratch/bench-1.out"; then
      echo "bench: -u did not remove every piece (prefix $kind$n):" >&2
      cat "$scratch/bench-1.out" >&2
      exit 1
    fi
    grep -q 'Beans CLSID = ' "$scratch/bench-2.out" || { echo "bench: -i did not find the bean:" >&2; cat "$scratch/bench-2.out" >&2; exit 1; }
    # "-u" walks every class key when no other class names the library or the
    # page (and, under WOW64, no 64-bit class names the library and it is
    # registered for win32 alone); the floors must do the same.
    for out in bench-3.out bench-4.out; do
      grep -q 'library named by another class: no; page named by another class: no; walked to the end' "$scratch/$out" &&
        { [ "$kind" = p ] ||
          grep -q "64-bit view: the bean's class: no; library registered for another platform: no; [0-9]* class keys; library named by a 64-bit class: no; walked to the end" "$scratch/$out"; } || {
        echo "bench: the walk's floor did not walk every class key (prefix $kind$n):" >&2
        cat "$scratch/$out" >&2
        exit 1
      }
    done
  done
done
# The rows: A over B + F - S (the target), A over B; and the two walks.
for kind in p p64-; do
  row=""
  [ "$kind" = p64- ] && row="win64: "
  for n in 100 1000 5000; do
    tr -d '\r' <"$scratch/unregister-$kind$n" | awk '{ print $1, $2 + $3 - $5 }' |
      stats "$row-u over -i plus the walk's floor, N=$n" "<= 1.15" >>"$results"
  done
  for n in 100 1000 5000; do
    tr -d '\r' <"$scratch/unregister-$kind$n" | awk '{ print $1, $2 }' | stats "$row-u over -i of one bean, N=$n" "-" >>"$results"
  done
  tr -d '\r' <"$scratch/unregister-${kind}5000" | awk '{ print $4 - $5, $3 - $5 }' |
    stats "${row}the walk's floor, wide over ANSI functions, N=5000" "-" >>"$results"
done
# The 64-bit prefix's "-d" rows.
for n in 100 1000 5000; do
  awk -v n="$n" '$2 == n && $3 == "file64" { print $7, $8 }' "$raw" |
    stats "win64: -d, N=$n, stdout to file" "<= 1.15" >>"$results"
done

measure "player start to exit (1 turn) over a bare window" "<= 1.15" "$wine_root/p100" \
  time "$pairs" nul turns "$player\\QXDPLY07.exe KA_MOD BenchDemo 1" "$player\\BareWindow.exe"
measure "player engine turns/s over a bare loop" ">= 0.9" "$wine_root/p100" \
  rate "$pairs" "$turns" "$player\\QXDPLY07.exe KA_MOD BenchDemo 1" "$player\\BareLoop.exe"

for exe in Skolvane:327680 QXDPLY07:65536; do
  name=${exe%%:*} limit=${exe#*:}
  i686-w64-mingw32-strip -o "$scratch/$name.stripped" "$build/bin/$name.exe"
  size=$(stat -c %s "$scratch/$name.stripped")
  awk -v n="$name" -v s="$size" -v l="$limit" \
    'BEGIN { printf "%s stripped size over %d KiB|<= 1|%.4f %.4f %.4f %d %d\n", n, l / 1024, s / l, s / l, s / l, s, l }' >>"$results"
done

echo
echo "Bench of $(git -C "$here" rev-parse --short HEAD), $(date -u '+%Y-%m-%d %H:%M UTC'), $pairs pairs, pinned to processor $cpu of $(nproc)"
echo
printf '| %-62s | %-12s | %7s | %7s | %7s | %s |\n' "Figure (A over B)" "Target" "min" "median" "max" "medians A, B"
printf '|%s|%s|%s|%s|%s|%s|\n' "----------------------------------------------------------------" "--------------" "---------" "---------" "---------" "------------------"
awk -F'|' '{
  split($3, f, " ")
  printf "| %-62s | %-12s | %7.3f | %7.3f | %7.3f | %s, %s |\n", $1, $2, f[1], f[2], f[3], f[4], f[5]
}' "$results"
echo
echo "Times in seconds, rates in turns per second, sizes in bytes."
cat "$scratch/walk-note"
