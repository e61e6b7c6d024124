#pragma once

#include <windows.h>

#include "OutputStream.h"

namespace skolvane {

// How the text of a command line was taken as a bean.
enum class LookupResult {
    Found,      // *clsid is the class the text names
    None,       // no class, or one that is no bean of the listing
    Ambiguous,  // several beans name the text; *clsid is CLSID_NULL
};

// The class that text names: a CLSID in braces as the listing shows it, or
// a ProgID. When no HKEY_CLASSES_ROOT\<text> key names a class (a run
// stopped after it removed the ProgID keys), the beans of the listing are
// asked: the one whose class key names the text as its ProgID or
// version-independent ProgID is taken. Only beans are asked, so that a
// foreign class that names the text is never taken. *clsid is CLSID_NULL
// unless Found, and may then still be no bean.
LookupResult FindClassOfText(const char* text, CLSID* clsid);

// The line that says a text is the ProgID of several beans.
void PrintAmbiguousProgId(OutputStream& out, const char* text);

}  // namespace skolvane
