# Sourced by demo.sh with WINEPREFIX set and its wineserver up: Skolvane on
# sample classes. SKOLVANE_BIN is the folder of the built exes.

# A bean: a class of category Control with a JavaClass subkey.
bean='HKCR\CLSID\{5A1B0C11-7E3D-4F21-9C55-0D2E6B7A9001}'
wine reg add "$bean" /ve /d "Sample Clock Bean" /f >/dev/null
wine reg add "$bean\\JavaClass" /ve /d "sample.beans.Clock" /f >/dev/null
wine reg add "$bean\\ProgID" /ve /d "Sample.ClockBean.1" /f >/dev/null
wine reg add "$bean\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}" /f >/dev/null
wine reg add 'HKCR\Sample.ClockBean.1\CLSID' /ve /d "{5A1B0C11-7E3D-4F21-9C55-0D2E6B7A9001}" /f >/dev/null
# A class that is not a bean: no JavaClass subkey.
plain='HKCR\CLSID\{5A1B0C11-7E3D-4F21-9C55-0D2E6B7A9002}'
wine reg add "$plain\\ProgID" /ve /d "Sample.PlainControl.1" /f >/dev/null
wine reg add "$plain\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}" /f >/dev/null
wine reg add 'HKCR\Sample.PlainControl.1\CLSID' /ve /d "{5A1B0C11-7E3D-4F21-9C55-0D2E6B7A9002}" /f >/dev/null

skolvane() {
  echo
  echo "> Skolvane $*"
  status=0
  wine "$SKOLVANE_BIN/Skolvane.exe" "$@" || status=$?
  echo "(exit status $status)"
}
skolvane
skolvane -h
skolvane -i Sample.PlainControl.1
skolvane -i Sample.ClockBean.1
