# Sourced by demo.sh with WINEPREFIX set and its wineserver up: the demo
# player, with the engine stand-in of testing/engine beside it. First the
# player on its own (a tiny demo played to its end, an engine that cannot
# start, one that fails); then the simulated host of testing/host playing a
# demo as a host does, and aborting or escaping it part way.
# SKOLVANE_BIN is the folder of the built exes, as the prefix names it (B:).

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
    wine "$SKOLVANE_BIN\\QXDPLY07.exe" "$@" || status=$?
  echo "(exit status $status; the engine's journal follows)"
  sed 's/^/    /' "$player_work/journal.txt"
}

player "a demo played to its end" "Demo $player_win_work\\demo.txt" KA_MOD demo 1
player "the engine's files are missing" "LoadAllLibraries -1" KA_MOD demo 1
player "the engine fails on its third turn" "$(printf 'Demo %s\\demo.txt\nResume 0 2 6' "$player_win_work")" KA_MOD demo 1

# The host's demo: a script that the host publishes as a shared block under
# the show-me name, and that the engine compiles and plays, a line every
# 150 ms, as a real demo takes its time.
show_me=FileTour
printf '%s\r\n' "Welcome to the tour of the File menu" "Open the File menu" "Point at New" \
  "Choose New: a blank page opens" "Point at Save" "Choose Save" "Type a name and press Enter" \
  "That is the File menu" >"$player_work/$show_me.txt"

# host TITLE ACTIONS...: the simulated host of row A (the module code
# KA_MOD) plays the demo and does ACTIONS once the player window exists.
# The account is one list in the order things happened: what the host did
# ("host:"), each engine call the player made ("engine:", repeated turns
# counted) and each line the demo played ("demo:").
host() {
  title=$1
  shift
  set -- A -path "$player_win_work" -script "$player_win_work\\$show_me.txt" -showme "$show_me" -mode 2 "$@"
  echo
  echo "> HostSimulator $*    ($title)"
  printf 'Pace 150\n' >"$player_work/script.txt"
  : >"$player_work/journal.txt"
  QXENGN07_SCRIPT="$player_win_work\\script.txt" QXENGN07_JOURNAL="$player_win_work\\journal.txt" \
    wine "$SKOLVANE_BIN\\HostSimulator.exe" "$@" -journal "$player_win_work\\journal.txt" >/dev/null
  tr -d '\r' <"$player_work/journal.txt" | uniq -c | awk '{
      count = $1; sub(/^ *[0-9]+ /, "")
      line = $0; note = ""
      if (line ~ /^FindSub\(/) { sub_name = line; sub(/^[^"]*"/, "", sub_name); sub(/".*/, "", sub_name) }
      if (line ~ /^StartSub\(/) note = "the demo script'"'"'s sub " sub_name " starts"
      if (line ~ /^EnableKeyboard/) { note = "hand-back: the keyboard works again"; handing = 1 }
      if (line ~ /^EnableMouseButtons/) note = "hand-back: the mouse buttons work again"
      if (line ~ /^CloseSampleFile/) note = handing ? "hand-back: the host'"'"'s sample file closed" : "shutdown"
      if (line ~ /^ServiceTerm/) handing = 0
      if (line !~ /^(host|demo): /) line = "engine: " line
      if (count > 1) line = line "  x" count
      print "    " line (note != "" ? "    (" note ")" : "")
    }'
  if grep -q '^EnableKeyboard()' "$player_work/journal.txt"; then
    echo "    (the host was handed back: its window shown again, keyboard and mouse given back, the cursor freed)"
  else
    echo "    (no hand-back: the demo ended by itself, so the host shows its window when it likes)"
  fi
}

host "a host's demo played to its end"
host "the host aborts its demo part way" -wait 500 -post abort
host "the host's user escapes from the demo part way" -wait 500 -post escape
rm -rf "$player_work"
