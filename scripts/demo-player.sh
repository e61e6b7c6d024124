# Sourced by demo.sh with WINEPREFIX set and its wineserver up: the demo
# player, with the engine stand-in of testing/engine beside it, playing a
# tiny demo and meeting an engine that cannot start and one that fails.
# SKOLVANE_BIN is the folder of the built exes.

player_work=$(mktemp -d "$WINEPREFIX/drive_c/player-demo.XXXXXX")
player_win_work="C:\\$(basename "$player_work")"
printf 'Welcome to the demo\r\nOpen the File menu\r\nChoose New\r\nThat is all\r\n' >"$player_work/demo.txt"

# player TITLE SCRIPT ARGS...: runs the player with the engine scripted as
# SCRIPT says, then shows its exit status and the engine's journal.
player() {
  title=$1 script=$2
  shift 2
  echo
  echo "> QXDPLY07 $*    ($title)"
  printf '%s\n' "$script" >"$player_work/script.txt"
  : >"$player_work/journal.txt"
  status=0
  QXENGN07_SCRIPT="$player_win_work\\script.txt" QXENGN07_JOURNAL="$player_win_work\\journal.txt" \
    wine "$SKOLVANE_BIN/QXDPLY07.exe" "$@" || status=$?
  echo "(exit status $status; the engine's journal follows)"
  sed 's/^/    /' "$player_work/journal.txt"
}

player "a demo played to its end" "Demo $player_win_work\\demo.txt" KA_MOD demo 1
player "the engine's files are missing" "LoadAllLibraries -1" KA_MOD demo 1
player "the engine fails on its third turn" "$(printf 'Demo %s\\demo.txt\nResume 0 2 6' "$player_win_work")" KA_MOD demo 1

# A simulated host: its own window, the player started with its command
# tail, and the demo aborted while it plays.
echo
echo "> HostSimulator KaMainWnd: starts QXDPLY07 KA_MOD demo 1, aborts it after 300 ms"
: >"$player_work/script.txt"
: >"$player_work/journal.txt"
QXENGN07_SCRIPT="$player_win_work\\script.txt" QXENGN07_JOURNAL="$player_win_work\\journal.txt" \
  wine "$SKOLVANE_BIN/HostSimulator.exe" KaMainWnd 300 KA_MOD demo 1 | tr -d '\r' | sed 's/^/    /'
echo "    (the engine's journal, engine turns counted)"
uniq -c "$player_work/journal.txt" | sed 's/^ *\([0-9]*\) \(.*\)/    \2  x\1/; s/  x1$//'
rm -rf "$player_work"
