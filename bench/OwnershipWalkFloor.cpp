// The floor of the walk that "-u" makes to prove that no other class names
// the bean's type library or property page: one enumeration step over
// HKEY_CLASSES_ROOT\CLSID per class key and, per class key other than the
// bean's, the default values of its TypeLib and PropPage subkeys, each read
// as the tool reads one (open the subkey by its path below the CLSID key,
// read the default value, close it) and compared as a GUID; a subkey is no
// longer looked up once some class has named that GUID, and the walk ends
// when both are named.
//
//   OwnershipWalkFloor MODE BEAN LIBID PAGE
//     MODE  walk    the walk as "-u" makes it, with the registry's ANSI
//                   functions (RegEnumKeyExA, RegOpenKeyExA,
//                   RegQueryValueExA)
//           wide    the same walk, the same requests to the registry, with
//                   the wide functions: no conversion of each name and path
//                   to UTF-16 and back
//           start   nothing: the same program's start and exit, whose time
//                   is taken off the walk's (see bench/README.md)
//     BEAN, LIBID, PAGE  the bean's CLSID, its type library's LIBID and its
//                   property page's CLSID, in registry text form
//
// Prints the number of class keys enumerated, which of the two GUIDs some
// other class named, and whether the walk went to the end of the classes.
// Exit status 0, or 1 with a message.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

constexpr DWORD kTextSize = 256;  // a key name or a value: 255 characters and a NUL
constexpr size_t kGuidTextLength = 38;

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

// "{8-4-4-4-12}" hexadecimal digits and nothing else.
template <typename Char>
bool IsGuidText(const Char* text) {
    static const char kPattern[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    for (size_t i = 0; i < kGuidTextLength; ++i) {
        if (kPattern[i] == 'x' ? !IsHexDigit(text[i]) : text[i] != static_cast<Char>(kPattern[i])) {
            return false;
        }
    }
    return text[kGuidTextLength] == 0;
}

// A GUID in registry text form and nothing else.
bool ParseGuidText(const char* text, GUID* guid) {
    if (!IsGuidText(text)) {
        return false;
    }
    wchar_t wide[kGuidTextLength + 1];
    for (size_t i = 0; i <= kGuidTextLength; ++i) {
        wide[i] = static_cast<wchar_t>(text[i]);
    }
    return SUCCEEDED(IIDFromString(wide, guid));
}

bool ParseGuidText(const wchar_t* text, GUID* guid) {
    return IsGuidText(text) && SUCCEEDED(IIDFromString(text, guid));
}

// True when the default value of classes\name\subkey is the text of expected.
bool SubkeyNamesGuid(HKEY classes, const char* name, const char* subkey, const GUID& expected) {
    char path[kTextSize];
    const int length = std::snprintf(path, sizeof path, "%s\\%s", name, subkey);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        return false;
    }
    HKEY key;
    if (RegOpenKeyExA(classes, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    char value[kTextSize];
    DWORD type = 0;
    DWORD size = kTextSize;
    const LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return false;
    }
    if (size >= kTextSize) {
        if (value[kTextSize - 1] != '\0') {
            return false;
        }
    } else {
        value[size] = '\0';
    }
    GUID named;
    return ParseGuidText(value, &named) && IsEqualGUID(named, expected);
}

// The same with the wide functions.
bool SubkeyNamesGuid(HKEY classes, const wchar_t* name, const wchar_t* subkey, const GUID& expected) {
    wchar_t path[kTextSize];
    const size_t nameLength = std::wcslen(name), subkeyLength = std::wcslen(subkey);
    if (nameLength + 1 + subkeyLength >= kTextSize) {
        return false;
    }
    std::wmemcpy(path, name, nameLength);
    path[nameLength] = L'\\';
    std::wmemcpy(path + nameLength + 1, subkey, subkeyLength + 1);
    HKEY key;
    if (RegOpenKeyExW(classes, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    wchar_t value[kTextSize];
    DWORD type = 0;
    DWORD size = sizeof value;
    const LONG status = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return false;
    }
    const DWORD units = size / sizeof(wchar_t);
    if (units >= kTextSize) {
        if (value[kTextSize - 1] != L'\0') {
            return false;
        }
    } else {
        value[units] = L'\0';
    }
    GUID named;
    return ParseGuidText(value, &named) && IsEqualGUID(named, expected);
}

struct Walk {
    unsigned long classKeys = 0;
    bool library = false;
    bool page = false;
    bool toTheEnd = false;
};

// The registry's functions and the two subkeys' names for each kind of text.
struct Ansi {
    using Char = char;
    static LONG Open(HKEY key, const char* path, HKEY* result) {
        return RegOpenKeyExA(key, path, 0, KEY_READ, result);
    }
    static LONG Enum(HKEY key, DWORD index, char* name, DWORD* length) {
        return RegEnumKeyExA(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    static constexpr const char* kClasses = "CLSID";
    static constexpr const char* kTypeLib = "TypeLib";
    static constexpr const char* kPropPage = "PropPage";
};

struct Wide {
    using Char = wchar_t;
    static LONG Open(HKEY key, const wchar_t* path, HKEY* result) {
        return RegOpenKeyExW(key, path, 0, KEY_READ, result);
    }
    static LONG Enum(HKEY key, DWORD index, wchar_t* name, DWORD* length) {
        return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    static constexpr const wchar_t* kClasses = L"CLSID";
    static constexpr const wchar_t* kTypeLib = L"TypeLib";
    static constexpr const wchar_t* kPropPage = L"PropPage";
};

template <typename Text>
bool WalkClasses(const GUID& bean, const GUID& libId, const GUID& page, Walk* walk) {
    HKEY classes;
    if (Text::Open(HKEY_CLASSES_ROOT, Text::kClasses, &classes) != ERROR_SUCCESS) {
        return false;
    }
    bool read = true;
    for (DWORD index = 0;; ++index) {
        typename Text::Char name[kTextSize];
        DWORD length = kTextSize;
        const LONG status = Text::Enum(classes, index, name, &length);
        if (status == ERROR_NO_MORE_ITEMS) {
            walk->toTheEnd = true;
            break;
        }
        ++walk->classKeys;
        if (status == ERROR_MORE_DATA) {
            continue;
        }
        if (status != ERROR_SUCCESS) {
            read = false;
            break;
        }
        GUID clsid;
        if (ParseGuidText(name, &clsid) && IsEqualGUID(clsid, bean)) {
            continue;
        }
        if (!walk->library && SubkeyNamesGuid(classes, name, Text::kTypeLib, libId)) {
            walk->library = true;
        }
        if (!walk->page && SubkeyNamesGuid(classes, name, Text::kPropPage, page)) {
            walk->page = true;
        }
        if (walk->library && walk->page) {
            break;
        }
    }
    RegCloseKey(classes);
    return read;
}

}  // namespace

int main(int argc, char** argv) {
    GUID bean, libId, page;
    if (argc != 5 || !ParseGuidText(argv[2], &bean) || !ParseGuidText(argv[3], &libId) ||
        !ParseGuidText(argv[4], &page)) {
        std::fputs("Usage: OwnershipWalkFloor walk|wide|start BEAN LIBID PAGE\n", stderr);
        return 1;
    }
    const std::string mode = argv[1];
    if (mode == "start") {
        std::puts("start only");
        return 0;
    }
    if (mode != "walk" && mode != "wide") {
        std::fprintf(stderr, "OwnershipWalkFloor: unknown mode %s\n", argv[1]);
        return 1;
    }
    Walk walk;
    const bool read = mode == "walk" ? WalkClasses<Ansi>(bean, libId, page, &walk)
                                     : WalkClasses<Wide>(bean, libId, page, &walk);
    if (!read) {
        std::fputs("OwnershipWalkFloor: HKCR\\CLSID cannot be read to its end\n", stderr);
        return 1;
    }
    std::printf("%lu class keys; library named by another class: %s; page named by another class: %s; %s\n",
                walk.classKeys, walk.library ? "yes" : "no", walk.page ? "yes" : "no",
                walk.toTheEnd ? "walked to the end" : "stopped early");
    return 0;
}
