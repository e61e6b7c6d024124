# Sourced by demo.sh with WINEPREFIX set and its wineserver up: the demo
# player, with the engine stand-in of testing/engine beside it. First the
# player on its own (a tiny demo played to its end, an engine that cannot
# start, one that fails); then the simulated host of testing/host playing a
# demo as a host does, and aborting or escaping it part way.
# SKOLVANE_BIN is the folder of the built exes, as the prefix names it (B:).
# Everything said about a run is read from what the run left: the player's
# exit status, the stand-in's journal and the host simulator's lines.

echo
echo "== The demo player, QXDPLY07 =="
echo "This part shows the player preparing and playing a demo through the script"
echo "engine, and handing a host application back to its user."
echo "The engine library QXENGN07 comes from outside and is not on this machine:"
echo "beside the player lies a stand-in of ours, which plays tiny demos and records"
echo "each call the player makes to it in a journal. Below, the journal's calls are"
echo "named by what they do; the player gives the engine a turn on every pass of"
echo "its loop, and a run of such turns is shown as one line."

# The folder of the stand-in's script and journal, of the demos, and the
# host's install folder. The prefix is new, so the name is free.
player_work="$WINEPREFIX/drive_c/Arvelle"
player_win_work='C:\Arvelle'
mkdir -p "$player_work"
printf 'Welcome to the demo\r\nOpen the File menu\r\nChoose New\r\nThat is all\r\n' >"$player_work/demo.txt"

# describe_journal PACED: the journal (host lines among it) on standard
# input, told one event a line. In a paced demo the number of turns between
# two lines depends on the machine's speed, so a run of them is told without
# its count; host lines amid a run of turns come before it.
describe_journal() {
  tr -d '\r' | awk -v paced="$1" '
    function say(who, what) { print "    " who ": " what }
    function module_kind(name) {
      if (name == "QXDLIB07") return "the demo library module"
      if (name ~ /^QXHST/) return "the host'"'"'s module " name
      return "the show-me module " name
    }
    # Quoted text number n of a line (from 0), its quotes taken off.
    function quoted(line, n,   rest, i) {
      rest = line
      for (i = 1; i <= n; i++) {
        sub(/^[^"]*"[^"]*"/, "", rest)
      }
      if (rest !~ /"/) return ""
      sub(/^[^"]*"/, "", rest); sub(/".*/, "", rest)
      return rest
    }
    function flush_turns() {
      if (turns == 0) return
      if (paced) say("engine", "give the engine one turn or more")
      else if (turns == 1) say("engine", "give the engine a turn")
      else say("engine", "give the engine " turns " turns")
      turns = 0
    }
    /^Resume\(\)$/ { turns++; next }
    /^host: / {
      line = substr($0, 7)
      if (line ~ /^saw "demo: /) { text = line; sub(/^saw "demo: /, "", text); sub(/" in the journal$/, "", text)
        line = "waited until the demo had played \"" text "\"" }
      say("host", line)
      next
    }
    {
      flush_turns()
      line = $0
      if (line ~ /^demo: closes the player window$/) { say("demo", "ends after its last line, and closes the player window"); next }
      if (line ~ /^demo: /) { say("demo", "plays \"" substr(line, 7) "\""); next }
      if (line ~ /^cursor: /) { say("cursor", substr(line, 9)); next }
      what = ""
      if (line == "LoadAllLibraries()") what = "load the engine'"'"'s libraries"
      else if (line == "UnLoadAllLibraries()") what = "unload the engine'"'"'s libraries"
      else if (line == "GetVXIhInstance()") what = "get the engine instance"
      else if (line == "Initialized_xlTXTsrv()") what = "start the engine'"'"'s text services"
      else if (line ~ /^SetExehInstance\(/) what = "tell the engine the player'"'"'s module handle"
      else if (line ~ /^SetShowMeFile\(/) what = "name the demo to play: " quoted(line, 0)
      else if (line ~ /^SetClientModName\(/) what = "name the host'"'"'s module: " quoted(line, 0)
      else if (line ~ /^ReadRegistry\(/) {
        value = quoted(line, 1)
        what = "read the host'"'"'s " (value == "Path" ? "folder" : value == "Name" ? "name" : value) \
               " (" value " under HKLM\\" quoted(line, 0) ")"
      }
      else if (line ~ /^SetClientDirectory\(/) {
        folder = quoted(line, 0)
        what = "tell the engine the host'"'"'s folder: " (folder == "" ? "none" : folder)
      }
      else if (line ~ /^GetLibraryPath\(/) what = "ask the engine where its animations folder is"
      else if (line ~ /^atoi_xlTXT\(/) what = "read the mode as a number: " quoted(line, 0)
      else if (line ~ /^(LoadFile|CompileFile)\(/) {
        path = quoted(line, 0); name = path; sub(/.*\\/, "", name)
        what = (line ~ /^LoadFile/ ? "load " : "compile ") module_kind(name) \
               (line ~ /^LoadFile/ ? " from its saved file " : " from its source ") path
      }
      else if (line ~ /^CompileMem\(/) {
        text = line; sub(/^CompileMem\("[^"]*", "/, "", text)
        lines = gsub(/\\n/, "", text)
        what = "compile the demo " quoted(line, 0) " from the host'"'"'s shared script block (" lines " lines)"
      }
      else if (line ~ /^SetIncludePath\(/) what = "tell the engine its include path: " quoted(line, 0)
      else if (line ~ /^SaveModule\(/) what = "save a module as " quoted(line, 0)
      else if (line ~ /^ConvertPlatformStrToUnicode\(/) what = "turn the name " quoted(line, 0) " into UTF-16"
      else if (line ~ /^FindModule\(/) { name = quoted(line, 0); what = "find " module_kind(name) }
      else if (line ~ /^FindSub\(/) { sub_name = quoted(line, 0); what = "find the script sub " sub_name }
      else if (line ~ /^StartSub\(/) what = "start the script sub " sub_name
      else if (line ~ /^EndUserMessage\(/) {
        n = line; gsub(/[^0-9]/, "", n)
        what = "show the user the engine'"'"'s message " n
        if (n == 9) what = what " (the engine'"'"'s files are missing)"
        else if (n == 7) what = what " (the engine cannot load its libraries)"
        else if (n == 10) what = what " (another player runs)"
      }
      else if (line == "EnableKeyboard()") { what = "give the keyboard back to the user    (hand-back)"; handing = 1 }
      else if (line == "EnableMouseButtons()") what = "give the mouse buttons back to the user    (hand-back)"
      else if (line ~ /^CloseSampleFile\(/) {
        what = "close the host'"'"'s sample file (" (line ~ /null\)$/ ? "no host window" : "the host window") ")" \
               (handing ? "    (hand-back)" : "    (shutdown)")
      }
      else if (line == "ServiceTerm()") { what = "end the engine'"'"'s service"; handing = 0 }
      else if (line == "ShutDown_xlTXTsrv()") what = "shut down the engine'"'"'s text services"
      else what = "a call this demo does not know: " line
      say("engine", what)
    }
    END { flush_turns() }'
}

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
  echo "  The player ended with exit status $status; the engine's journal:"
  describe_journal 0 <"$player_work/journal.txt"
}

echo
echo "-- The player on its own --"
echo "No host here: the player is started by hand, with module code KA_MOD, the"
echo "show-me name demo and mode 1 (load every module from its saved file)."
player "a demo played to its end" "Demo $player_win_work\\demo.txt" KA_MOD demo 1
player "the engine's files are missing" "LoadAllLibraries -1" KA_MOD demo 1
player "the engine fails on its third turn" "$(printf 'Demo %s\\demo.txt\nResume 0 2 6' "$player_win_work")" KA_MOD demo 1

# The host's demo: a script that the host publishes as a shared block under
# the show-me name, and that the engine compiles and plays, a line every
# 300 ms, as a real demo takes its time. The stand-in holds the cursor while
# it plays, as a demo does, and sees whether it is free again.
show_me=FileTour
printf '%s\r\n' "Welcome to the tour of the File menu" "Open the File menu" "Point at New" \
  "Choose New: a blank page opens" "Point at Save" "Choose Save" "Type a name and press Enter" \
  "That is the File menu" >"$player_work/$show_me.txt"

# shown ARGS...: the arguments as a command line, those with blanks quoted.
shown() {
  for argument in "$@"; do
    case $argument in
      *' '*) printf '"%s"\n' "$argument" ;;
      *) printf '%s\n' "$argument" ;;
    esac
  done | paste -sd' '
}

# host TITLE ACTIONS...: the simulated host of row A (the module code
# KA_MOD) plays the demo and does ACTIONS once the player window exists.
# The account is one list in the order things happened: what the host did
# ("host:"), each engine call the player made ("engine:"), each line the
# demo played ("demo:") and where the cursor was ("cursor:"). It ends with
# the hand-back as the journal and the host observed it.
host() {
  title=$1
  shift
  set -- A -path "$player_win_work" -script "$player_win_work\\$show_me.txt" -showme "$show_me" -mode 2 "$@"
  echo
  echo "> HostSimulator $(shown "$@")    ($title)"
  printf 'Pace 300\nHoldCursor\n' >"$player_work/script.txt"
  : >"$player_work/journal.txt"
  status=0
  QXENGN07_SCRIPT="$player_win_work\\script.txt" QXENGN07_JOURNAL="$player_win_work\\journal.txt" \
    wine "$SKOLVANE_BIN\\HostSimulator.exe" "$@" -journal "$player_win_work\\journal.txt" >/dev/null || status=$?
  journal=$(tr -d '\r' <"$player_work/journal.txt")
  if [ "$status" -ne 0 ]; then
    echo "  The host simulator could not carry out its run (exit status $status); what it and the journal recorded:"
  else
    echo "  What the host did, the player's calls to the engine, and the demo, in turn:"
  fi
  printf '%s\n' "$journal" | describe_journal 1
  hand_back "$journal"
}

# hand_back JOURNAL: the hand-back, told from what was observed: the
# player's calls giving keyboard and mouse back, the stand-in seeing the
# cursor free at the engine's end, the host seeing its window shown again.
hand_back() {
  seen= missing=
  keyboard=no mouse=no
  printf '%s\n' "$1" | grep -qx 'EnableKeyboard()' && keyboard=yes
  printf '%s\n' "$1" | grep -qx 'EnableMouseButtons()' && mouse=yes
  case $keyboard$mouse in
    yesyes) seen="$seen|the player gave the keyboard and the mouse buttons back" ;;
    yesno) seen="$seen|the player gave the keyboard back"
           missing="$missing|no call gave the mouse buttons back" ;;
    noyes) seen="$seen|the player gave the mouse buttons back"
           missing="$missing|no call gave the keyboard back" ;;
    nono) missing="$missing|no call gave the keyboard or the mouse buttons back" ;;
  esac
  if printf '%s\n' "$1" | grep -qx 'cursor: free'; then
    seen="$seen|the stand-in found the cursor free again"
  elif printf '%s\n' "$1" | grep -qx 'cursor: still held'; then
    missing="$missing|the stand-in found the cursor still held"
  else
    missing="$missing|the stand-in did not see the cursor"
  fi
  window=$(printf '%s\n' "$1" | sed -n 's/^host: the player ended with exit status [0-9]*; host window //p')
  case $window in
    'shown again') seen="$seen|the host saw its window shown again" ;;
    '') missing="$missing|the host did not report its window" ;;
    none) missing="$missing|the host had no window to show" ;;
    *) missing="$missing|the host found its window $window" ;;
  esac
  joined() { printf '%s' "$1" | sed 's/^|//; s/|\([^|]*\)$/ and \1/; s/|/, /g'; }
  if [ -z "$missing" ]; then
    echo "  Hand-back observed: $(joined "$seen")."
  elif [ -z "$seen" ]; then
    echo "  No hand-back observed: $(joined "$missing")."
  else
    echo "  Hand-back only in part: $(joined "$seen"); but $(joined "$missing")."
  fi
  if [ -z "$seen" ] && printf '%s\n' "$1" | grep -qx 'demo: closes the player window'; then
    echo "  The demo ended by itself, and then the player leaves the hand-back to the host."
  fi
}

echo
echo "-- A host plays its demo --"
echo "The simulated host of row A (module code KA_MOD) opens its window, writes its"
echo "folder in the registry, publishes the demo FileTour as a shared script block,"
echo "hides its window and starts the player with \"KA_MOD FileTour 2\" (mode 2:"
echo "compile the demo). It lets the demo end, aborts it, or lets its user escape."
host "a host's demo played to its end"
host "the host aborts its demo part way" -await "demo: Point at New" -post abort
host "the host's user escapes from the demo part way" -await "demo: Point at New" -post escape
rm -rf "$player_work"
