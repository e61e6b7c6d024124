# Sourced by demo.sh after demo-tool.sh, in the same prefix with its
# wineserver up: "-u" removes one sample bean, keys and files, and the
# listing afterwards shows it gone and the other bean kept.
# SKOLVANE_BIN is the folder of the built exes.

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

beans_files "before unregistering"
skolvane -u Sample.ClockBean.1
beans_files "after unregistering"
skolvane -d
# A second time there is no bean left to remove under that ProgID.
skolvane -u Sample.ClockBean.1
