#pragma once

#include <windows.h>

#include "OutputStream.h"

namespace skolvane {

// "-d": the listing of every bean on the machine.
void PrintAllBeans(OutputStream& out);
// "-i": the registration details of one bean.
void PrintBeanInfo(OutputStream& out, const CLSID* clsid);
// "-u": removes one bean's registration, one line per piece.
void UnregisterBean(OutputStream& out, const CLSID* clsid);
// "-c": every bean "-d" lists, as CSV rows with what of its files is there.
void PrintInventory(OutputStream& out);
// "-e": what "-u" would remove of one bean, as a registry script; removes nothing.
void ExportBean(OutputStream& out, const CLSID* clsid);

}  // namespace skolvane
