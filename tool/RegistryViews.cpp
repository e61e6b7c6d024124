#include "RegistryViews.h"

#include "RegistryHelpers.h"

namespace skolvane {

bool RunsUnderWow64() {
    // The answer does not change while the process runs.
    static const bool underWow64 = [] {
        BOOL wow64 = FALSE;
        return IsWow64Process(GetCurrentProcess(), &wow64) != FALSE && wow64 != FALSE;
    }();
    return underWow64;
}

bool IsRedirectedKeyPath(const char* keyPath) {
    return StartsWithPath(keyPath, "CLSID", "\\") || StartsWithPath(keyPath, "Interface", "\\");
}

}  // namespace skolvane
