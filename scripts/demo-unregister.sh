# Sourced by demo.sh after demo-tool.sh, in the same prefix with its
# wineserver up: "-e" saves one sample bean's registration as a registry
# script, "-u" removes the bean, keys and files, and the listing afterwards
# shows it gone and the other bean kept; importing the script brings the
# registration back, but not the files.
# SKOLVANE_BIN is the folder of the built exes, as the prefix names it (B:).

beans_files() {
  echo
  echo "Files in C:\\Beans $1:"
  files=$(ls "$WINEPREFIX/drive_c/Beans" 2>/dev/null || true)
  if [ -n "$files" ]; then
    echo "$files" | sed 's/^/  /'
  else
    echo "  (none)"
  fi
}

echo
echo "-- Removing a bean, and putting its registration back --"
echo "Skolvane saves what it would remove, removes the bean, and the saved script"
echo "brings the registration back."
# What "-u" is about to remove, saved first.
script="$WINEPREFIX/drive_c/ClockBean.reg"
echo
echo "> Skolvane -e Sample.ClockBean.1 > C:\\ClockBean.reg"
status=0
wine "$SKOLVANE_BIN\\Skolvane.exe" -e Sample.ClockBean.1 > "$script" || status=$?
echo "(exit status $status)"
echo
echo "C:\\ClockBean.reg:"
tr -d '\r' < "$script" | sed 's/^/  /'

beans_files "before unregistering"
skolvane -u Sample.ClockBean.1
beans_files "after unregistering"
skolvane -d
# A second time there is no bean left to remove under that ProgID.
skolvane -u Sample.ClockBean.1

# The undo: the registration comes back as it was; the files "-u" deleted
# were never in the script. The prefix is 64-bit, as Windows mostly is, and
# an ordinary command prompt there runs the 64-bit reg.exe: the script's
# class keys, written below Wow6432Node, still go back to the 32-bit view.
echo
echo "> reg import C:\\ClockBean.reg    (the 64-bit reg.exe)"
status=0
/usr/lib/wine/wine64 reg import 'C:\ClockBean.reg' || status=$?
echo "(exit status $status)"
skolvane -d
beans_files "after the import (the script holds no files)"
