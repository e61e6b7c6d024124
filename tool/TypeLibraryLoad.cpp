#include "TypeLibraryLoad.h"

#include <oleauto.h>

#include <cwchar>

#include "RegistryHelpers.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

// A drive letter and colon is enough, so "C:a.tlb" counts too. The test for an empty name keeps
// name[1] from being read past the terminator.
bool IsAbsolute(const wchar_t* name) {
    return name[0] == L'\\' || name[0] == L'/' || (name[0] != L'\0' && name[1] == L':');
}

}  // namespace

bool IsLoadableLibraryName(const wchar_t* name) {
    if (name == nullptr) {
        return false;
    }
    if (IsAbsolute(name)) {
        return true;
    }
    // With a system folder of 19 characters, a relative name may have up to 239: 19 + 1 + 239 + 1
    // = 260.
    wchar_t system[MAX_PATH];
    const UINT systemLength = GetSystemDirectoryW(system, MAX_PATH);
    if (systemLength == 0 || systemLength >= MAX_PATH) {
        return false;
    }
    // The system folder, a backslash, the name and its terminator.
    return systemLength + 1 + std::wcslen(name) + 1 <= MAX_PATH;
}

HRESULT LoadRegisteredLibrary(const GUID& libId, ComPtr<ITypeLib>* library, wchar_t* registeredPath) {
    library->Reset();
    registeredPath[0] = L'\0';
    // The name the platform's lookup would hand its reader, read the same
    // way (version 1.0 or a later minor version, locale 0 and its fallbacks).
    ScopedBstr path;
    HRESULT hr = QueryPathOfRegTypeLib(libId, 1, 0, 0, path.Receive());
    if (FAILED(hr) || !path) {
        return FAILED(hr) ? hr : TYPE_E_LIBNOTREGISTERED;
    }
    const size_t length = std::wcslen(path.Get());
    // The caller's buffer has MAX_PATH + 1 characters, so a longer path leaves it empty.
    if (length <= MAX_PATH) {
        std::wmemcpy(registeredPath, path.Get(), length + 1);
    }
    if (!IsLoadableLibraryName(path.Get())) {
        return TYPE_E_CANTLOADLIBRARY;
    }
    hr = LoadRegTypeLib(libId, 1, 0, 0, library->Receive());
    if (SUCCEEDED(hr) && !*library) {
        hr = TYPE_E_CANTLOADLIBRARY;
    }
    return hr;
}

HRESULT LoadLibraryFile(const wchar_t* path, ComPtr<ITypeLib>* library) {
    library->Reset();
    if (!IsLoadableLibraryName(path)) {
        return TYPE_E_CANTLOADLIBRARY;
    }
    HRESULT hr = LoadTypeLibEx(path, REGKIND_NONE, library->Receive());
    if (SUCCEEDED(hr) && !*library) {
        hr = TYPE_E_CANTLOADLIBRARY;
    }
    return hr;
}

}  // namespace skolvane
