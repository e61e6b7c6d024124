#pragma once

// The two views of the registry on 64-bit Windows. This 32-bit tool runs
// there under WOW64: HKCR\CLSID and HKCR\Interface then show it the keys
// registered for 32-bit programs, while a 64-bit view of the same names
// holds the 64-bit programs' own. ProgID keys, TypeLib, Component Categories
// and AppID are one key that both views share, so removing one of those
// can take a 64-bit program's registration with it.

#include <windows.h>

namespace skolvane {

// True when this process runs under WOW64 (a 32-bit process on 64-bit
// Windows), as the system answers; false on 32-bit Windows, and when the
// system cannot say.
bool RunsUnderWow64();

// The access flag that opens the 64-bit view of a redirected key.
constexpr REGSAM kSixtyFourBitView = KEY_WOW64_64KEY;

// True when keyPath (below HKEY_CLASSES_ROOT) lies in a key that has a view
// of its own for each kind of program: CLSID or Interface.
bool IsRedirectedKeyPath(const char* keyPath);

}  // namespace skolvane
