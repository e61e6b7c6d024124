#pragma once

// Every load of a bean's type library goes through here. The platform's
// type library reader copies the system folder and a relative library name
// into a buffer of MAX_PATH characters without a bound, so a registered
// name that cannot be a path is never handed to it: such a library counts
// as not loadable, as the reader itself answers where it is sound.

#include <windows.h>
#include <oaidl.h>

#include "ComPtr.h"

namespace skolvane {

// True when name can reach the platform's reader: an absolute path, or a
// relative name that, after the system folder and a backslash, fits MAX_PATH.
bool IsLoadableLibraryName(const wchar_t* name);

// LoadRegTypeLib(libId, 1, 0, 0) when the name registered for that library
// is loadable. *registeredPath receives that name (MAX_PATH + 1 characters)
// when it could be read, else an empty text.
HRESULT LoadRegisteredLibrary(const GUID& libId, ComPtr<ITypeLib>* library, wchar_t* registeredPath);

// LoadTypeLibEx(path, REGKIND_NONE), when the path is loadable.
HRESULT LoadLibraryFile(const wchar_t* path, ComPtr<ITypeLib>* library);

}  // namespace skolvane
