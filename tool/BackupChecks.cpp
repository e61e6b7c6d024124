#include "BackupChecks.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "BeanOwnership.h"
#include "ComPtr.h"
#include "RegistryHelpers.h"
#include "RemovalPlan.h"
#include "RegistryViews.h"

namespace skolvane {
namespace {

const char kNotOfTheBean[] = "it is not one of the bean's pieces";
const char kRecordOutside[] = "a key of it lies outside it";
const wchar_t kBeanCategory[] = L"Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}";
const char kBeanCategoryAnsi[] = "Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}";

// True when path is parent or lies below it, without case.
bool IsInside(const wchar_t* path, const wchar_t* parent) {
    const int length = lstrlenW(parent);
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, path, (lstrlenW(path) < length ? lstrlenW(path) : length),
                          parent, length) == CSTR_EQUAL &&
           (path[length] == L'\0' || path[length] == L'\\');
}

// What follows "parent\" in path; null when path does not lie below it.
const wchar_t* Below(const wchar_t* path, const wchar_t* parent) {
    return IsInside(path, parent) && path[lstrlenW(parent)] == L'\\' ? path + lstrlenW(parent) + 1 : nullptr;
}

bool SamePath(const wchar_t* a, const wchar_t* b) {
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a, -1, b, -1) == CSTR_EQUAL;
}

bool IsGuidWide(const wchar_t* text, GUID* guid) {
    char narrow[kGuidTextLength + 2];
    if (lstrlenW(text) != static_cast<int>(kGuidTextLength)) {
        return false;
    }
    for (size_t i = 0; i <= kGuidTextLength; ++i) {
        if (text[i] > 0x7F) {
            return false;
        }
        narrow[i] = static_cast<char>(text[i]);
    }
    return ParseGuidText(narrow, guid);
}

// key path + "\" + name, into path; false when it does not fit.
bool SubkeyPath(wchar_t (&path)[kKeyPathSize], const wchar_t* key, const wchar_t* name) {
    const int keyLength = lstrlenW(key);
    const int nameLength = lstrlenW(name);
    if (static_cast<size_t>(keyLength + 1 + nameLength + 1) > kKeyPathSize) {
        return false;
    }
    std::memcpy(path, key, keyLength * sizeof(wchar_t));
    path[keyLength] = L'\\';
    std::memcpy(path + keyLength + 1, name, (nameLength + 1) * sizeof(wchar_t));
    return true;
}

// The default text of HKCR\keyPath as it will be once the backup is back:
// the backup's record of it, or what is there. False when neither has one.
bool RestoredDefault(const BackupContents& backup, const wchar_t* keyPath, wchar_t* text, DWORD size) {
    if (const wchar_t* recorded = RecordedDefaultText(backup, keyPath)) {
        if (lstrlenW(recorded) + 1 > static_cast<int>(size)) {
            return false;
        }
        lstrcpynW(text, recorded, static_cast<int>(size));
        return true;
    }
    ScopedRegKey key;
    DWORD type = REG_NONE;
    DWORD bytes = (size - 1) * sizeof(wchar_t);
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS ||
        RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    text[bytes / sizeof(wchar_t)] = L'\0';
    return true;
}

// The GUID that the bean's class key names in its subkey, once restored.
bool ClassNames(const BackupContents& backup, const wchar_t* subkey, GUID* guid) {
    wchar_t classKey[kKeyPathSize];
    wchar_t path[kKeyPathSize];
    wchar_t text[kKeyPathSize];
    wchar_t beanText[kGuidTextLength + 1];
    MultiByteToWideChar(CP_ACP, 0, backup.beanText, -1, beanText, kGuidTextLength + 1);
    return SubkeyPath(classKey, L"CLSID", beanText) && SubkeyPath(path, classKey, subkey) &&
           RestoredDefault(backup, path, text, kKeyPathSize) && IsGuidWide(text, guid);
}

bool HasRecord(const BackupContents& backup, const PieceRecord& piece, const wchar_t* path) {
    for (size_t k = piece.firstKey; k < piece.firstKey + piece.keyCount; ++k) {
        if (SamePath(backup.keys[k].path, path)) {
            return true;
        }
    }
    return false;
}

// The records of the piece hold subkey's default value naming expected.
bool RecordNames(const BackupContents& backup, const PieceRecord& piece, const wchar_t* subkey, const GUID& expected) {
    wchar_t path[kKeyPathSize];
    GUID named;
    if (!SubkeyPath(path, piece.path, subkey) || !HasRecord(backup, piece, path)) {
        return false;
    }
    const wchar_t* text = RecordedDefaultText(backup, path);
    return text != nullptr && IsGuidWide(text, &named) && IsEqualGUID(named, expected);
}

enum class PieceKind { Class, ProgId, Library, Interface, Page };

bool KeyThere(const char* path, REGSAM view) {
    ScopedRegKey key;
    return RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ | view, key.Receive()) == ERROR_SUCCESS;
}

// True when HKCR\path\name is not there, or its default text is what the
// backup's record of it says.
bool ServerAsRecorded(const BackupContents& backup, const wchar_t* path, const wchar_t* name) {
    wchar_t subkey[kKeyPathSize];
    ScopedRegKey key;
    if (!SubkeyPath(subkey, path, name) ||
        RegOpenKeyExW(HKEY_CLASSES_ROOT, subkey, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
        return true;
    }
    const wchar_t* recorded = RecordedDefaultText(backup, subkey);
    wchar_t there[kKeyPathSize];
    DWORD type = REG_NONE;
    DWORD bytes = (kKeyPathSize - 1) * sizeof(wchar_t);
    if (recorded == nullptr ||
        RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(there), &bytes) != ERROR_SUCCESS) {
        return false;
    }
    there[bytes / sizeof(wchar_t)] = L'\0';
    return SamePath(recorded, there);
}

// A key of a piece that is there already is completed only when what is
// there makes it the bean's by the proof "-u" takes of it, or when nothing
// is below it (what a stopped removal leaves once the proof has gone).
// path is the key to look at (for a subkey of the class key, the class
// key). Null, or why not.
const char* CheckThere(const BackupContents& backup, const wchar_t* widePath, REGSAM view, PieceKind kind,
                       const GUID& libId) {
    char path[kKeyPathSize];
    if (!ExactAnsi(widePath, -1, path, sizeof path)) {
        return kNotOfTheBean;
    }
    ScopedRegKey key;
    DWORD subkeys = 0;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS) {
        return nullptr;  // not there: it is made
    }
    if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        return "the key that is there does not read";
    }
    bool beans = subkeys == 0;
    char proof[kKeyPathSize];
    switch (kind) {
    case PieceKind::Class:
        beans = beans || (std::snprintf(proof, sizeof proof, "%s\\JavaClass", path) > 0 && KeyThere(proof, view) &&
                          std::snprintf(proof, sizeof proof, "%s\\%s", path, kBeanCategoryAnsi) > 0 &&
                          KeyThere(proof, view));
        break;
    case PieceKind::ProgId:
        beans = beans || SubkeyNamesGuid(HKEY_CLASSES_ROOT, path, "CLSID", backup.bean, view);
        break;
    case PieceKind::Interface:
        beans = beans || SubkeyNamesGuid(HKEY_CLASSES_ROOT, path, "TypeLib", libId, view);
        break;
    case PieceKind::Page:
        beans = beans || (ServerAsRecorded(backup, widePath, L"InprocServer32") &&
                          ServerAsRecorded(backup, widePath, L"LocalServer32"));
        break;
    case PieceKind::Library:
        beans = true;
        break;
    }
    return beans ? nullptr : "the key that is there is not the bean's, and is left as it is";
}

// A ProgID piece: a ProgID name, shaped as a ProgID key (no subkey named
// by a GUID), whose CLSID subkey names the bean.
const char* CheckProgIdPiece(const BackupContents& backup, const PieceRecord& piece) {
    char narrow[kFieldSize];
    if (!ExactAnsi(piece.path, -1, narrow, sizeof narrow) || !IsProgIdName(narrow)) {
        return kNotOfTheBean;
    }
    const int length = lstrlenW(piece.path);
    for (size_t k = piece.firstKey; k < piece.firstKey + piece.keyCount; ++k) {
        const wchar_t* path = backup.keys[k].path;
        GUID guid;
        if (lstrlenW(path) > length && IsGuidWide(path + length + 1, &guid)) {
            return kNotOfTheBean;  // a branch of classes, whatever its name
        }
    }
    if (!RecordNames(backup, piece, L"CLSID", backup.bean)) {
        return "its CLSID subkey does not name the bean";
    }
    return CheckThere(backup, piece.path, piece.view, PieceKind::ProgId, GUID_NULL);
}

bool IsDeviceName(const wchar_t* begin, const wchar_t* end) {
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    // The name before any extension, without trailing blanks.
    const wchar_t* stem = begin;
    while (stem < end && *stem != L'.') {
        ++stem;
    }
    while (stem > begin && stem[-1] == L' ') {
        --stem;
    }
    const int length = static_cast<int>(stem - begin);
    for (const wchar_t* device : kDevices) {
        if (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, begin, length, device, -1) == CSTR_EQUAL) {
            return true;
        }
    }
    return length == 4 &&
           (CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, begin, 3, L"COM", 3) == CSTR_EQUAL ||
            CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, begin, 3, L"LPT", 3) == CSTR_EQUAL) &&
           ((begin[3] >= L'0' && begin[3] <= L'9') || begin[3] == 0xB9 || begin[3] == 0xB2 || begin[3] == 0xB3);
}

// Null for a full path on a drive, "X:\" and names, none of them "." or
// "..", a device, a stream or a name the system would shorten, outside
// the Windows folder; else why not.
const char* CheckPlainPath(const wchar_t* path) {
    const wchar_t letter = static_cast<wchar_t>(path[0] | 0x20);
    if (letter < L'a' || letter > L'z' || path[1] != L':' || path[2] != L'\\') {
        return "its path is not a full path on a drive";
    }
    for (const wchar_t* name = path + 3; *name != L'\0';) {
        const wchar_t* end = name;
        while (*end != L'\0' && *end != L'\\') {
            if (*end == L':' || *end == L'/' || *end < 0x20 || std::wcschr(L"<>\"|?*", *end) != nullptr) {
                return "its path names a stream or holds characters no file name holds";
            }
            ++end;
        }
        if (end == name || end[-1] == L'.' || end[-1] == L' ') {
            return "its path climbs with \"..\" or holds a name the system would shorten";
        }
        if (IsDeviceName(name, end)) {
            return "its path names a device";
        }
        name = *end == L'\0' ? end : end + 1;
    }
    wchar_t windows[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH || IsInside(path, windows)) {
        return "it lies in the Windows folder";
    }
    return nullptr;
}

// True when the text, read as ANSI or as UTF-16 after its mark, holds
// text, ignoring the case of ASCII letters.
bool HoldsAsciiText(const BYTE* data, size_t size, const char* text) {
    const bool utf16 = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    const size_t unit = utf16 ? 2 : 1;
    const size_t length = std::strlen(text);
    for (size_t at = 0; (at + length) * unit <= size; ++at) {
        size_t i = 0;
        while (i < length && (unit == 1 || data[(at + i) * 2 + 1] == 0) &&
               FoldAsciiCase(static_cast<char>(data[(at + i) * unit])) == FoldAsciiCase(text[i])) {
            ++i;
        }
        if (i == length) {
            return true;
        }
    }
    return false;
}

}  // namespace

const char* CheckPiece(const BackupContents& backup, const PieceRecord& piece) {
    for (size_t k = piece.firstKey; k < piece.firstKey + piece.keyCount; ++k) {
        if (!IsInside(backup.keys[k].path, piece.path)) {
            return kRecordOutside;
        }
    }
    if (piece.keyCount == 0 || !SamePath(backup.keys[piece.firstKey].path, piece.path)) {
        return "its records do not start with its own key";
    }
    wchar_t beanText[kGuidTextLength + 1];
    wchar_t classKey[kKeyPathSize];
    MultiByteToWideChar(CP_ACP, 0, backup.beanText, -1, beanText, kGuidTextLength + 1);
    SubkeyPath(classKey, L"CLSID", beanText);

    // The 64-bit view holds only the copies of the library's interfaces.
    const wchar_t* interfaceName = Below(piece.path, L"Interface");
    const bool interfacePath = interfaceName != nullptr && std::wcschr(interfaceName, L'\\') == nullptr;
    if (piece.view != 0 && (!interfacePath || !RunsUnderWow64())) {
        return kNotOfTheBean;
    }
    if (SamePath(piece.path, classKey)) {
        wchar_t javaClass[kKeyPathSize];
        wchar_t category[kKeyPathSize];
        return SubkeyPath(javaClass, classKey, L"JavaClass") && SubkeyPath(category, classKey, kBeanCategory) &&
                       HasRecord(backup, piece, javaClass) && HasRecord(backup, piece, category)
                   ? CheckThere(backup, piece.path, piece.view, PieceKind::Class, GUID_NULL)
                   : "the class it holds is no bean";
    }
    if (const wchar_t* name = Below(piece.path, classKey)) {
        // The class key's subkeys that name the ProgIDs and the page go
        // with those pieces when the class key itself stays.
        return SamePath(name, L"ProgID") || SamePath(name, L"VersionIndependentProgID") || SamePath(name, L"PropPage")
                   ? CheckThere(backup, classKey, piece.view, PieceKind::Class, GUID_NULL)
                   : kNotOfTheBean;
    }
    GUID guid;
    GUID named;
    if (Below(piece.path, L"TypeLib") != nullptr && IsGuidWide(Below(piece.path, L"TypeLib"), &guid)) {
        if (!ClassNames(backup, L"TypeLib", &named) || !IsEqualGUID(guid, named)) {
            return "it is not the library the bean's class key names";
        }
        return IsSystemLibrary(guid) ? "it is a library of the system"
                                     : CheckThere(backup, piece.path, piece.view, PieceKind::Library, guid);
    }
    if (interfacePath && IsGuidWide(interfaceName, &guid)) {
        if (!ClassNames(backup, L"TypeLib", &named) || !RecordNames(backup, piece, L"TypeLib", named)) {
            return "it is no interface of the bean's library";
        }
        return IsSystemLibrary(named) ? "it is an interface of a library of the system"
                                      : CheckThere(backup, piece.path, piece.view, PieceKind::Interface, named);
    }
    if (Below(piece.path, L"CLSID") != nullptr && IsGuidWide(Below(piece.path, L"CLSID"), &guid)) {
        return ClassNames(backup, L"PropPage", &named) && IsEqualGUID(guid, named) && !IsEqualGUID(guid, backup.bean)
                   ? CheckThere(backup, piece.path, piece.view, PieceKind::Page, GUID_NULL)
                   : "it is not the property page the bean's class key names";
    }
    if (std::wcschr(piece.path, L'\\') == nullptr) {
        return CheckProgIdPiece(backup, piece);
    }
    return kNotOfTheBean;
}

const char* CheckFileTarget(const BackupContents& backup, const wchar_t* target, CopyKind* kind) {
    GUID libId;
    wchar_t libIdText[kGuidTextLength + 1];
    wchar_t key[kKeyPathSize];
    wchar_t library[kKeyPathSize];
    if (!ClassNames(backup, L"TypeLib", &libId) || StringFromGUID2(libId, libIdText, kGuidTextLength + 1) == 0 ||
        !SubkeyPath(key, L"TypeLib", libIdText) || !SubkeyPath(key, key, L"1.0\\0\\win32") ||
        !RestoredDefault(backup, key, library, kKeyPathSize)) {
        return "the bean's library names no file";
    }
    if (IsSystemLibrary(libId)) {
        return "the bean's class key names a library of the system";
    }
    // The script's path is the library's with the extension of its file
    // name made ".reg", as the registration wrote it.
    wchar_t script[kKeyPathSize];
    lstrcpynW(script, library, kKeyPathSize);
    wchar_t* fileName = script;
    for (wchar_t* p = script; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/') {
            fileName = p + 1;
        }
    }
    wchar_t* dot = std::wcsrchr(fileName, L'.');
    wchar_t* extension = dot != nullptr ? dot : fileName + lstrlenW(fileName);
    const bool scriptFits = static_cast<size_t>(extension - script) + 5 <= kKeyPathSize;
    if (scriptFits) {
        lstrcpynW(extension, L".reg", 5);
    }
    if (SamePath(target, library)) {
        *kind = CopyKind::Library;
    } else if (scriptFits && SamePath(target, script)) {
        *kind = CopyKind::Script;
    } else {
        return "it is not where the bean's library or its script goes back";
    }
    return CheckPlainPath(target);
}

const char* CheckCopy(const BackupContents& backup, CopyKind kind, const wchar_t* path) {
    if (kind == CopyKind::Library) {
        GUID libId;
        ComPtr<ITypeLib> library;
        TLIBATTR* attributes = nullptr;
        bool same = false;
        if (ClassNames(backup, L"TypeLib", &libId) && SUCCEEDED(LoadTypeLibEx(path, REGKIND_NONE, library.Receive())) &&
            library && SUCCEEDED(library->GetLibAttr(&attributes)) && attributes != nullptr) {
            same = IsEqualGUID(attributes->guid, libId) != FALSE;
            library->ReleaseTLibAttr(attributes);
        }
        return same ? nullptr : "the copy is no type library of the bean's library";
    }
    constexpr DWORD kLargestScript = 16 * 1024 * 1024;
    ScopedHandle file(
        CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD high = 0;
    const DWORD size = file ? GetFileSize(file.Get(), &high) : INVALID_FILE_SIZE;
    LocalMemory content(size != INVALID_FILE_SIZE && high == 0 && size <= kLargestScript
                            ? LocalAlloc(LMEM_FIXED, size + 1)
                            : nullptr);
    DWORD read = 0;
    return content && ReadFile(file.Get(), content.Get(), size, &read, nullptr) && read == size &&
                   HoldsAsciiText(static_cast<const BYTE*>(content.Get()), size, backup.beanText)
               ? nullptr
               : "the copy is no registry script naming the bean's class";
}

}  // namespace skolvane
