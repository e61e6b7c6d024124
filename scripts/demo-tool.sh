# Sourced by demo.sh with WINEPREFIX set and its wineserver up: Skolvane on
# sample classes. SKOLVANE_BIN is the folder of the built exes, as the prefix
# names it (B:).

# Two beans, registered as a bean registrar leaves them (SampleBeans.exe,
# from testing/beans): a complete one with its type library and registry
# script in C:\Beans, and one without a type library; and a control that is
# no bean (no JavaClass subkey). The beans stay registered for what follows.
echo
echo "== The administrator's tool, Skolvane =="
echo "This part shows Skolvane finding the JavaBeans registered as ActiveX controls"
echo "on a machine, printing their registration, and removing one bean and putting"
echo "its registration back."
echo
for sample in clock calendar plain; do
  wine "$SKOLVANE_BIN\\SampleBeans.exe" "$sample"
done
echo "Registered the sample beans Sample.ClockBean.1 and Sample.CalendarBean.1,"
echo "and the plain control Sample.PlainControl.1."

skolvane
skolvane -h
skolvane -i Sample.PlainControl.1
skolvane -d
skolvane -i Sample.ClockBean.1
skolvane -i Sample.CalendarBean
