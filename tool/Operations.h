#pragma once

#include <windows.h>

#include "BeanRegistration.h"
#include "OutputStream.h"

namespace skolvane {

// The fields of "-i", in its order, by the names it shows them under; "-c"
// has a column of each.
struct BeanField {
    const char* name;
    HRESULT (BeanRegistration::*get)(char*) const;
};
constexpr size_t kBeanFieldCount = 7;
extern const BeanField kBeanFields[kBeanFieldCount];

// "-d": the listing of every bean on the machine.
void PrintAllBeans(OutputStream& out);
// "-i": the registration details of one bean.
void PrintBeanInfo(OutputStream& out, const CLSID* clsid);
// "-u": removes one bean's registration, one line per piece.
void UnregisterBean(OutputStream& out, const CLSID* clsid);
// The same for a record already loaded (and perhaps planned); true when
// every line said "OK.". With ownLeft, each "Failed." line is followed by
// an indented one that says why, and *ownLeft is set when a piece that may
// be the bean's own is still there (a piece kept for another user, or one
// already gone, is not).
bool CarryOutUnregistration(OutputStream& out, BeanRegistration& bean, bool* ownLeft = nullptr);
// "-c": every bean "-d" lists, as CSV rows with what of its files is there,
// in UTF-8 with a byte order mark (on a console, as Unicode text).
void PrintInventory(OutputStream& out);
// "-c <file>": the same table written to a new file beside file and moved
// onto it only when whole; otherwise file stays as it was, nothing of the
// run is left, and a line says why.
enum InventoryStatus { kInventoryWritten = 0, kInventoryUnwritten = 3 };
int WriteInventory(OutputStream& out, const char* file);
// "-e": what "-u" would remove of one bean, as a registry script; removes nothing.
void ExportBean(OutputStream& out, const CLSID* clsid);
// The same script for a record already loaded, from its plan.
void WriteExport(OutputStream& out, BeanRegistration& bean);
// What ends the output of "-e": the driver's closing line, as a comment,
// so that the whole output still imports.
constexpr char kScriptClosingLine[] = "; Operation completed.\n";

}  // namespace skolvane
