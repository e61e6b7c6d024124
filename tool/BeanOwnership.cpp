#include "BeanOwnership.h"

#include <objbase.h>
#include <oleauto.h>
#include <comcat.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "BeanDetection.h"
#include "ComPtr.h"
#include "RegistryHelpers.h"
#include "RegistryViews.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

// The branches at the top of HKEY_CLASSES_ROOT that are no ProgIDs: COM's
// own (classes, interfaces, libraries, applications, categories, records,
// licences) and the shell's (file types of every kind, folders, drives,
// protocols, media), and the 32-bit view's root.
const char* const kTopLevelBranches[] = {
    "*",
    "AllFilesystemObjects",
    "AppID",
    "Applications",
    "CLSID",
    "Component Categories",
    "DirectShow",
    "Directory",
    "Drive",
    "Folder",
    "Interface",
    "Licenses",
    "Local Settings",
    "Media Type",
    "MediaFoundation",
    "MIME",
    "PROTOCOLS",
    "Record",
    "SystemFileAssociations",
    "TypeLib",
    "Unknown",
    "Wow6432Node",
};

// Room for a server value with its environment variables expanded.
constexpr DWORD kExpandedSize = 1024;

// The Windows folder, without a trailing backslash.
bool GetWindowsFolder(char (&folder)[MAX_PATH]) {
    UINT length = GetSystemWindowsDirectoryA(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    if (folder[length - 1] == '\\') {
        folder[--length] = '\0';
    }
    return true;
}

// The path part of a server value: inside the quotes when it is quoted,
// otherwise the whole text without its outer blanks (a command line's
// arguments after an unquoted path do not change which folder it starts in).
void TakePath(const char* text, char (&path)[kExpandedSize]) {
    while (IsBlank(*text)) {
        ++text;
    }
    size_t length = 0;
    if (*text == '"') {
        ++text;
        while (text[length] != '\0' && text[length] != '"') {
            ++length;
        }
    } else {
        length = std::strlen(text);
        while (length > 0 && IsBlank(text[length - 1])) {
            --length;
        }
    }
    std::memcpy(path, text, length);  // text came from a buffer of kExpandedSize
    path[length] = '\0';
}

// Calls visit(name) for each subkey of key, in the platform's order, until
// it answers false. A name too long for the buffer is passed over: longer
// than any GUID text, and its subkeys' paths would not fit. False when the
// names cannot be read to the end.
template <class Visit>
bool ForEachSubkeyName(HKEY key, Visit visit) {
    for (DWORD index = 0;; ++index) {
        char name[kRegistryTextSize];
        DWORD length = kRegistryTextSize;
        const LONG status = RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            return true;
        }
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        if (status != ERROR_SUCCESS) {
            return false;
        }
        if (!visit(name)) {
            return true;
        }
    }
}

// The default value of an open key as a text, NUL-terminated inside value.
// ERROR_FILE_NOT_FOUND when the key has no default value.
LONG ReadDefaultText(HKEY key, char (&value)[kExpandedSize]) {
    DWORD type = REG_NONE;
    DWORD size = kExpandedSize - 1;
    const LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
        return ERROR_INVALID_DATA;
    }
    value[size] = '\0';
    return ERROR_SUCCESS;
}

}  // namespace

bool SubkeyNamesGuid(HKEY root, const char* keyPath, const char* subkeyName, const GUID& expected, REGSAM view) {
    char value[kRegistryTextSize];
    GUID named;
    return SUCCEEDED(ReadSubkeyDefault(root, keyPath, subkeyName, value, view)) && ParseGuidText(value, &named) &&
           IsEqualGUID(named, expected);
}

bool IsProgIdName(const char* text) {
    if (text[0] == '\0' || text[0] == '.' || std::strchr(text, '\\') != nullptr) {
        return false;
    }
    for (const char* branch : kTopLevelBranches) {
        if (EqualsIgnoringAsciiCase(text, branch)) {
            return false;
        }
    }
    return true;
}

bool HasProgIdKeyShape(const char* progId) {
    ScopedRegKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, progId, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    bool guidChild = false;
    const bool read = ForEachSubkeyName(key.Get(), [&guidChild](const char* name) {
        guidChild = IsGuidText(name);
        return !guidChild;
    });
    return read && !guidChild;
}

namespace {

// What a server value or library path names.
enum class Resolution {
    Unreadable,    // it cannot be made out
    Empty,         // it names nothing
    BareNotFound,  // a bare name, found nowhere the loader looks for system libraries
    Resolved,      // the full, long path of the file
};

// A name without a folder, found as the loader finds a system library: in
// the system folder or the Windows folder, ".dll" added when it has no
// extension. A command line's arguments end at the first blank.
Resolution FindInSystemFolders(char* name, const char* windows, char (&found)[MAX_PATH]) {
    for (char* p = name; *p != '\0'; ++p) {
        if (IsBlank(*p)) {
            *p = '\0';
            break;
        }
    }
    char system[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return Resolution::Unreadable;
    }
    char searchPath[2 * MAX_PATH + 2];
    if (!BuildKeyPath(searchPath, system, ";", windows)) {
        return Resolution::Unreadable;
    }
    const DWORD foundLength = SearchPathA(searchPath, name, ".dll", MAX_PATH, found, nullptr);
    if (foundLength == 0) {
        return Resolution::BareNotFound;
    }
    return foundLength < MAX_PATH ? Resolution::Resolved : Resolution::Unreadable;
}

Resolution ResolveFilePathAsWritten(const char* value, char (&resolved)[MAX_PATH]) {
    char windows[MAX_PATH];
    char expanded[kExpandedSize];
    if (!GetWindowsFolder(windows)) {
        return Resolution::Unreadable;
    }
    const DWORD expandedLength = ExpandEnvironmentStringsA(value, expanded, kExpandedSize);
    if (expandedLength == 0 || expandedLength > kExpandedSize) {
        return Resolution::Unreadable;
    }
    char path[kExpandedSize];
    TakePath(expanded, path);
    if (path[0] == '\0') {
        return Resolution::Empty;
    }
    if (std::strpbrk(path, "\\/:") == nullptr) {
        return FindInSystemFolders(path, windows, resolved);
    }
    // The full path, so that "..", short names and relative paths cannot
    // lead into the Windows folder unseen.
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(path, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        return Resolution::Unreadable;
    }
    length = GetLongPathNameA(full, resolved, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        std::memcpy(resolved, full, std::strlen(full) + 1);
    }
    return Resolution::Resolved;
}

// The subfolders of the system folder that WOW64 does not redirect: a
// 32-bit program reaches the 64-bit system's own files there.
const char* const kUnredirectedSystemFolders[] = {
    "catroot", "catroot2", "driverstore", "drivers\\etc", "logfiles", "spool",
};

// Under WOW64 a 32-bit program that opens a file in the system folder opens
// the one of the same name in the 32-bit system folder: both spellings name
// one file for it, and the 32-bit folder's is the one kept. "Sysnative",
// which names the 64-bit system folder from a 32-bit program, is left as it
// is: a file there is another file. On 32-bit Windows nothing changes.
void FoldRedirectedSystemFolder(char (&path)[MAX_PATH]) {
    if (!RunsUnderWow64()) {
        return;
    }
    char system[MAX_PATH];
    char wow64[MAX_PATH];
    const UINT systemLength = GetSystemDirectoryA(system, MAX_PATH);
    const UINT wow64Length = GetSystemWow64DirectoryA(wow64, MAX_PATH);
    if (systemLength == 0 || systemLength >= MAX_PATH || wow64Length == 0 || wow64Length >= MAX_PATH ||
        !StartsWithPath(path, system, "\\/")) {
        return;
    }
    const char* rest = path + systemLength;
    for (const char* exempt : kUnredirectedSystemFolders) {
        char exemptPath[MAX_PATH];
        if (BuildKeyPath(exemptPath, system, "\\", exempt) && StartsWithPath(path, exemptPath, "\\/")) {
            return;
        }
    }
    char folded[MAX_PATH];
    if (BuildKeyPath(folded, wow64, rest, "")) {
        std::memcpy(path, folded, std::strlen(folded) + 1);
    }
}

Resolution ResolveFilePath(const char* value, char (&resolved)[MAX_PATH]) {
    const Resolution resolution = ResolveFilePathAsWritten(value, resolved);
    if (resolution == Resolution::Resolved) {
        FoldRedirectedSystemFolder(resolved);
    }
    return resolution;
}

// The default value of root\keyPath\server: ERROR_SUCCESS with the text,
// ERROR_FILE_NOT_FOUND when the class has no such server, another code when
// it cannot be read as a text.
LONG ReadServer(const char* keyPath, const char* server, char (&value)[kExpandedSize]) {
    char path[kRegistryTextSize];
    if (!BuildKeyPath(path, keyPath, "\\", server)) {
        return ERROR_INVALID_DATA;
    }
    ScopedRegKey key;
    const LONG status = RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, key.Receive());
    if (status == ERROR_FILE_NOT_FOUND) {
        return status;
    }
    return status == ERROR_SUCCESS ? ReadDefaultText(key.Get(), value) : status;
}

}  // namespace

bool IsPlatformGuid(const GUID& guid) {
    static const unsigned char kTail[8] = {0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    return guid.Data2 == 0 && guid.Data3 == 0 && std::memcmp(guid.Data4, kTail, sizeof kTail) == 0;
}

bool IsSystemLibrary(const GUID& libId) {
    // The scripting runtime's library.
    static const GUID kScriptingRuntime = {
        0x420B2830, 0xE718, 0x11CF, {0x89, 0x3D, 0x00, 0xA0, 0xC9, 0x05, 0x42, 0x28}};
    return IsPlatformGuid(libId) || IsEqualGUID(libId, kScriptingRuntime) != FALSE;
}

bool LiesInWindowsFolder(const char* value) {
    char windows[MAX_PATH];
    char resolved[MAX_PATH];
    if (!GetWindowsFolder(windows)) {
        return true;
    }
    switch (ResolveFilePath(value, resolved)) {
        case Resolution::Empty:
        case Resolution::BareNotFound:
            return false;
        case Resolution::Resolved:
            return StartsWithPath(resolved, windows, "\\/");
        case Resolution::Unreadable:
            break;
    }
    return true;
}

bool LiesInWindowsFolder(const wchar_t* value) {
    wchar_t windows[MAX_PATH];
    UINT windowsLength = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (windowsLength == 0 || windowsLength >= MAX_PATH) {
        return true;
    }
    if (windows[windowsLength - 1] == L'\\') {
        windows[--windowsLength] = L'\0';
    }
    wchar_t expanded[kExpandedSize];
    const DWORD expandedLength = ExpandEnvironmentStringsW(value, expanded, kExpandedSize);
    if (expandedLength == 0 || expandedLength > kExpandedSize || std::wcschr(expanded, L'"') != nullptr ||
        std::wcspbrk(expanded, L"\\/:") == nullptr) {
        return true;
    }
    // The full path, so that "..", short names and relative paths cannot
    // lead into the Windows folder unseen.
    wchar_t full[MAX_PATH];
    wchar_t resolved[MAX_PATH];
    DWORD length = GetFullPathNameW(expanded, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        return true;
    }
    length = GetLongPathNameW(full, resolved, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        std::wmemcpy(resolved, full, std::wcslen(full) + 1);
    }
    return std::wcslen(resolved) >= windowsLength &&
           CompareStringW(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, resolved, static_cast<int>(windowsLength), windows,
                          static_cast<int>(windowsLength)) == CSTR_EQUAL &&
           (resolved[windowsLength] == L'\0' || resolved[windowsLength] == L'\\' ||
            resolved[windowsLength] == L'/');
}

namespace {

// True when value names the file at resolved (a path ResolveFilePath made).
bool NamesResolvedFile(const char* value, const char* resolved) {
    char path[MAX_PATH];
    return ResolveFilePath(value, path) == Resolution::Resolved &&
           CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, -1, resolved, -1) == CSTR_EQUAL;
}

}  // namespace

bool IsSameServer(const char* a, const char* b) {
    char first[MAX_PATH];
    return ResolveFilePath(a, first) == Resolution::Resolved && NamesResolvedFile(b, first);
}

bool ServesPlatformClasses(const char* server) {
    char target[MAX_PATH];
    if (ResolveFilePath(server, target) != Resolution::Resolved) {
        return true;
    }
    ScopedRegKey classes;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, classes.Receive()) != ERROR_SUCCESS) {
        return true;
    }
    bool serves = false;
    const bool read = ForEachSubkeyName(classes.Get(), [&serves, &target](const char* name) {
        GUID clsid;
        char keyPath[kRegistryTextSize];
        if (!ParseGuidText(name, &clsid) || !IsPlatformGuid(clsid) || !BuildKeyPath(keyPath, "CLSID\\", name, "")) {
            return true;
        }
        for (const char* kind : {"InprocServer32", "LocalServer32"}) {
            char value[kExpandedSize];
            if (ReadServer(keyPath, kind, value) == ERROR_SUCCESS && NamesResolvedFile(value, target)) {
                serves = true;
            }
        }
        return !serves;
    });
    return serves || !read;
}

bool IsServedLikeBean(const char* pageKeyPath, const char* beanKeyPath) {
    static const char* const kServers[] = {"InprocServer32", "LocalServer32"};
    for (const char* server : kServers) {
        char value[kExpandedSize];
        const LONG status = ReadServer(pageKeyPath, server, value);
        if (status == ERROR_FILE_NOT_FOUND) {
            continue;
        }
        if (status != ERROR_SUCCESS) {
            return false;
        }
        if (!LiesInWindowsFolder(value)) {
            continue;
        }
        // A system file serves the page: only the bean's own server may,
        // and only when it is no server of the platform's own classes (a
        // bean can name a system DLL as its server as easily as a page).
        char beanValue[kExpandedSize];
        if (ReadServer(beanKeyPath, server, beanValue) != ERROR_SUCCESS || !IsSameServer(value, beanValue) ||
            ServesPlatformClasses(value)) {
            return false;
        }
    }
    return true;
}

bool IsPlainlyNoControl(const GUID& clsid) {
    ComPtr<ICatInformation> info;
    if (FAILED(OpenCategoryInformation(&info))) {
        return false;
    }
    CATID categories[1] = {CATID_Control};
    return info->IsClassOfCategories(clsid, 1, categories, 0, categories) == S_FALSE;
}

CoclassVerdict MatchLibraryCoclasses(ITypeLib* library, const GUID& bean) {
    if (library == nullptr) {
        return CoclassVerdict::Unknown;
    }
    bool anyCoclass = false;
    const UINT count = library->GetTypeInfoCount();
    for (UINT index = 0; index < count; ++index) {
        TYPEKIND kind = TKIND_MAX;
        if (FAILED(library->GetTypeInfoType(index, &kind)) || kind != TKIND_COCLASS) {
            continue;
        }
        // A coclass whose GUID cannot be read still counts as someone's.
        anyCoclass = true;
        ComPtr<ITypeInfo> info;
        TYPEATTR* attributes = nullptr;
        if (FAILED(library->GetTypeInfo(index, info.Receive())) || !info || FAILED(info->GetTypeAttr(&attributes)) ||
            attributes == nullptr) {
            continue;
        }
        const bool isBean = IsEqualGUID(attributes->guid, bean) != FALSE;
        info->ReleaseTypeAttr(attributes);
        if (isBean) {
            return CoclassVerdict::Bean;
        }
    }
    return anyCoclass ? CoclassVerdict::Other : CoclassVerdict::Unknown;
}

bool FindInterfacesOfLibrary(const GUID& libId, TaskArray<GUID>* interfaces, REGSAM view) {
    ScopedRegKey all;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Interface", 0, KEY_READ | view, all.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    bool stored = true;
    const bool read = ForEachSubkeyName(all.Get(), [&](const char* name) {
        GUID iid;
        if (ParseGuidText(name, &iid) && SubkeyNamesGuid(all.Get(), name, "TypeLib", libId, view)) {
            stored = interfaces->Append(iid);
        }
        return stored;
    });
    return read && stored;
}

bool FindOtherClaims(const GUID& bean, const GUID* libId, const GUID* page, OtherClaims* claims) {
    *claims = OtherClaims();
    if (libId == nullptr && page == nullptr) {
        return true;
    }
    ScopedRegKey classes;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, classes.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    return ForEachSubkeyName(classes.Get(), [&](const char* name) {
        GUID clsid;
        if (ParseGuidText(name, &clsid) && IsEqualGUID(clsid, bean)) {
            return true;
        }
        // Only the subkeys still needed are opened.
        if (libId != nullptr && !claims->library && SubkeyNamesGuid(classes.Get(), name, "TypeLib", *libId)) {
            claims->library = true;
        }
        if (page != nullptr && !claims->page && SubkeyNamesGuid(classes.Get(), name, "PropPage", *page)) {
            claims->page = true;
        }
        return !((libId == nullptr || claims->library) && (page == nullptr || claims->page));
    });
}

namespace {

// prefix, a backslash and name into where; left empty when that does not fit.
void JoinKeyName(char* where, size_t size, const char* prefix, const char* name) {
    if (!BuildKeyPath(where, size, prefix, "\\", name)) {
        where[0] = '\0';
    }
}

}  // namespace

bool FindSixtyFourBitClass(const char* clsidText, char* where, size_t size) {
    where[0] = '\0';
    char path[kRegistryTextSize];
    if (!BuildKeyPath(path, "CLSID\\", clsidText, "")) {
        return true;
    }
    ScopedRegKey key;
    const LONG status = RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE | kSixtyFourBitView, key.Receive());
    if (status == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (status == ERROR_SUCCESS && !BuildKeyPath(where, size, path, "", "")) {
        where[0] = '\0';
    }
    return true;
}

bool FindOtherPlatformRegistration(const char* libIdText, char* where, size_t size) {
    where[0] = '\0';
    char path[kRegistryTextSize];
    if (!BuildKeyPath(path, "TypeLib\\", libIdText, "")) {
        return true;
    }
    ScopedRegKey library;
    const LONG status = RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, library.Receive());
    if (status == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (status != ERROR_SUCCESS) {
        return true;
    }
    // TypeLib\{LIBID}\<version>\<locale>\<platform>; a version also holds
    // FLAGS and HELPDIR, which are no locales.
    bool found = false;
    const bool read = ForEachSubkeyName(library.Get(), [&](const char* version) {
        ScopedRegKey versionKey;
        char versionPath[kRegistryTextSize];
        if (RegOpenKeyExA(library.Get(), version, 0, KEY_READ, versionKey.Receive()) != ERROR_SUCCESS ||
            !BuildKeyPath(versionPath, path, "\\", version)) {
            found = true;
            return false;
        }
        const bool versionRead = ForEachSubkeyName(versionKey.Get(), [&](const char* locale) {
            if (EqualsIgnoringAsciiCase(locale, "FLAGS") || EqualsIgnoringAsciiCase(locale, "HELPDIR")) {
                return true;
            }
            ScopedRegKey localeKey;
            char localePath[kRegistryTextSize];
            if (RegOpenKeyExA(versionKey.Get(), locale, 0, KEY_READ, localeKey.Receive()) != ERROR_SUCCESS ||
                !BuildKeyPath(localePath, versionPath, "\\", locale)) {
                found = true;
                return false;
            }
            const bool localeRead = ForEachSubkeyName(localeKey.Get(), [&](const char* platform) {
                if (EqualsIgnoringAsciiCase(platform, "win32")) {
                    return true;
                }
                found = true;
                JoinKeyName(where, size, localePath, platform);
                return false;
            });
            found = found || !localeRead;
            return !found;
        });
        found = found || !versionRead;
        return !found;
    });
    return found || !read;
}

bool FindSixtyFourBitClaim(const GUID& libId, char* where, size_t size) {
    where[0] = '\0';
    ScopedRegKey classes;
    const LONG status = RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ | kSixtyFourBitView, classes.Receive());
    if (status == ERROR_FILE_NOT_FOUND) {
        return false;
    }
    if (status != ERROR_SUCCESS) {
        return true;
    }
    bool found = false;
    const bool read = ForEachSubkeyName(classes.Get(), [&](const char* name) {
        if (!SubkeyNamesGuid(classes.Get(), name, "TypeLib", libId, kSixtyFourBitView)) {
            return true;
        }
        found = true;
        char classPath[kRegistryTextSize];
        if (BuildKeyPath(classPath, "CLSID\\", name, "")) {
            JoinKeyName(where, size, classPath, "TypeLib");
        }
        return false;
    });
    return found || !read;
}

}  // namespace skolvane
