#include "BeanLookup.h"

#include <objbase.h>

#include <cstring>
#include <initializer_list>

#include "BeanEnumerator.h"
#include "ComPtr.h"
#include "RegistryHelpers.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

// True when the class key names text in one of its two ProgID subkeys,
// compared as the registry compares key names of ASCII text.
bool ClassNamesProgId(const CLSID& clsid, const char* text) {
    char clsidText[kGuidTextLength + 1];
    char path[kRegistryTextSize];
    if (!FormatGuidText(clsid, clsidText) || !BuildKeyPath(path, "CLSID\\", clsidText, "")) {
        return false;
    }
    for (const char* subkey : {"ProgID", "VersionIndependentProgID"}) {
        char value[kRegistryTextSize];
        if (SUCCEEDED(ReadSubkeyDefault(HKEY_CLASSES_ROOT, path, subkey, value)) &&
            EqualsIgnoringAsciiCase(value, text)) {
            return true;
        }
    }
    return false;
}

}  // namespace

LookupResult FindClassOfText(const char* text, CLSID* clsid) {
    *clsid = CLSID_NULL;
    if (ParseGuidText(text, clsid)) {
        return LookupResult::Found;
    }
    *clsid = CLSID_NULL;
    TaskMemory<wchar_t> wide;
    AnsiToWide(text, wide.Receive());
    if (!wide) {
        return LookupResult::None;
    }
    if (SUCCEEDED(CLSIDFromProgID(wide.Get(), clsid))) {
        return LookupResult::Found;
    }
    *clsid = CLSID_NULL;
    // A class key's ProgID texts are read through the registry's usual
    // 256-byte reads, so a longer text names none of them: no need to ask
    // every bean.
    const size_t length = std::strlen(text);
    if (length == 0 || length >= static_cast<size_t>(kRegistryTextSize)) {
        return LookupResult::None;
    }
    ComPtr<IEnumBeanClsid> beans;
    if (FAILED(CreateBeanEnumerator(&beans)) || !beans) {
        return LookupResult::None;
    }
    int matches = 0;
    CLSID candidate;
    while (beans->Next(1, &candidate, nullptr) == S_OK) {
        if (ClassNamesProgId(candidate, text)) {
            *clsid = candidate;
            if (++matches > 1) {
                *clsid = CLSID_NULL;
                return LookupResult::Ambiguous;
            }
        }
    }
    return matches == 1 ? LookupResult::Found : LookupResult::None;
}

void PrintAmbiguousProgId(OutputStream& out, const char* text) {
    // Written as given, never used as a format.
    out << "More than one bean names '" << text << "' as its ProgID: give the CLSID of the one meant"
        << " (\"Skolvane -d\" lists them).\n";
}

}  // namespace skolvane
