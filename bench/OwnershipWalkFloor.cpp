// The floor of the walk that "-u" makes to prove that no other class names
// the bean's type library or property page: one enumeration step over
// HKEY_CLASSES_ROOT\CLSID per class key and, per class key other than the
// bean's, the default values of its TypeLib and PropPage subkeys, each read
// as the tool reads one (open the subkey by its path below the CLSID key,
// read the default value, close it) and compared as a GUID; a subkey is no
// longer looked up once some class has named that GUID, and the walk ends
// when both are named.
//
// Under WOW64 (a 32-bit process on 64-bit Windows) the tool also proves
// that 64-bit programs do not use what it removes from the keys both views
// share, and so does this floor, with the same calls, flags and order:
// before the pass above, one open of CLSID\{bean} in the 64-bit view for
// each of the two ProgID keys; after it, the platforms the library is
// registered for (TypeLib\{LIBID}\<version>\<locale>\<platform>, up to
// the first that is not win32), then a second pass, over the 64-bit view of
// HKEY_CLASSES_ROOT\CLSID, reading every class key's TypeLib subkey (the
// bean's own key is not passed over there) until one names the library.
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
// other class named, and whether the walk went to the end of the classes;
// under WOW64 also what the 64-bit view and the library's platforms
// answered. Exit status 0, or 1 with a message.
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
bool SubkeyNamesGuid(HKEY classes, const char* name, const char* subkey, const GUID& expected, REGSAM view) {
    char path[kTextSize];
    const int length = std::snprintf(path, sizeof path, "%s\\%s", name, subkey);
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        return false;
    }
    HKEY key;
    if (RegOpenKeyExA(classes, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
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
bool SubkeyNamesGuid(HKEY classes, const wchar_t* name, const wchar_t* subkey, const GUID& expected, REGSAM view) {
    wchar_t path[kTextSize];
    const size_t nameLength = std::wcslen(name), subkeyLength = std::wcslen(subkey);
    if (nameLength + 1 + subkeyLength >= kTextSize) {
        return false;
    }
    std::wmemcpy(path, name, nameLength);
    path[nameLength] = L'\\';
    std::wmemcpy(path + nameLength + 1, subkey, subkeyLength + 1);
    HKEY key;
    if (RegOpenKeyExW(classes, path, 0, KEY_READ | view, &key) != ERROR_SUCCESS) {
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
    // Under WOW64.
    bool sixtyFourBitClass = false;  // the bean's CLSID in the 64-bit view
    bool otherPlatform = false;      // the library registered for a platform other than win32
    unsigned long sixtyFourBitKeys = 0;
    bool sixtyFourBitLibrary = false;  // a 64-bit class names the library
    bool sixtyFourBitToTheEnd = false;
};

bool RunsUnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) != FALSE && wow64 != FALSE;
}

// The registry's functions and the two subkeys' names for each kind of text.
struct Ansi {
    using Char = char;
    static LONG Open(HKEY key, const char* path, HKEY* result, REGSAM access = KEY_READ) {
        return RegOpenKeyExA(key, path, 0, access, result);
    }
    static LONG Enum(HKEY key, DWORD index, char* name, DWORD* length) {
        return RegEnumKeyExA(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    // prefix and name into path; false when that does not fit.
    static bool Join(char (&path)[kTextSize], const char* prefix, const char* name) {
        const int length = std::snprintf(path, kTextSize, "%s%s", prefix, name);
        return length >= 0 && static_cast<size_t>(length) < kTextSize;
    }
    static bool Same(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }
    static constexpr const char* kClasses = "CLSID";
    static constexpr const char* kClassPrefix = "CLSID\\";
    static constexpr const char* kLibraryPrefix = "TypeLib\\";
    static constexpr const char* kTypeLib = "TypeLib";
    static constexpr const char* kPropPage = "PropPage";
    static constexpr const char* kFlags = "FLAGS";
    static constexpr const char* kHelpDir = "HELPDIR";
    static constexpr const char* kWin32 = "win32";
};

struct Wide {
    using Char = wchar_t;
    static LONG Open(HKEY key, const wchar_t* path, HKEY* result, REGSAM access = KEY_READ) {
        return RegOpenKeyExW(key, path, 0, access, result);
    }
    static LONG Enum(HKEY key, DWORD index, wchar_t* name, DWORD* length) {
        return RegEnumKeyExW(key, index, name, length, nullptr, nullptr, nullptr, nullptr);
    }
    static bool Join(wchar_t (&path)[kTextSize], const wchar_t* prefix, const wchar_t* name) {
        const size_t prefixLength = std::wcslen(prefix), nameLength = std::wcslen(name);
        if (prefixLength + nameLength >= kTextSize) {
            return false;
        }
        std::wmemcpy(path, prefix, prefixLength);
        std::wmemcpy(path + prefixLength, name, nameLength + 1);
        return true;
    }
    static bool Same(const wchar_t* a, const wchar_t* b) { return lstrcmpiW(a, b) == 0; }
    static constexpr const wchar_t* kClasses = L"CLSID";
    static constexpr const wchar_t* kClassPrefix = L"CLSID\\";
    static constexpr const wchar_t* kLibraryPrefix = L"TypeLib\\";
    static constexpr const wchar_t* kTypeLib = L"TypeLib";
    static constexpr const wchar_t* kPropPage = L"PropPage";
    static constexpr const wchar_t* kFlags = L"FLAGS";
    static constexpr const wchar_t* kHelpDir = L"HELPDIR";
    static constexpr const wchar_t* kWin32 = L"win32";
};

// A command-line argument (plain ASCII, a GUID text) in the walk's kind of text.
void ToText(const char* from, char (&to)[kTextSize]) { std::snprintf(to, kTextSize, "%s", from); }

void ToText(const char* from, wchar_t (&to)[kTextSize]) {
    size_t i = 0;
    for (; from[i] != '\0' && i + 1 < kTextSize; ++i) {
        to[i] = static_cast<wchar_t>(from[i]);
    }
    to[i] = L'\0';
}

// Calls visit(name) for each subkey of key until it answers false, passing
// over names too long for the buffer; false when the names cannot be read
// to the end. sawEnd tells whether the enumeration reached its end.
template <typename Text, class Visit>
bool ForEachSubkey(HKEY key, Visit visit, unsigned long* steps = nullptr, bool* sawEnd = nullptr) {
    for (DWORD index = 0;; ++index) {
        typename Text::Char name[kTextSize];
        DWORD length = kTextSize;
        const LONG status = Text::Enum(key, index, name, &length);
        if (status == ERROR_NO_MORE_ITEMS) {
            if (sawEnd != nullptr) {
                *sawEnd = true;
            }
            return true;
        }
        if (steps != nullptr) {
            ++*steps;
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

// Each ProgID key's check: the bean's CLSID opened in the 64-bit view.
template <typename Text>
bool FindSixtyFourBitClass(const char* beanText, Walk* walk) {
    typename Text::Char bean[kTextSize], path[kTextSize];
    ToText(beanText, bean);
    if (!Text::Join(path, Text::kClassPrefix, bean)) {
        return false;
    }
    HKEY key;
    const LONG status = Text::Open(HKEY_CLASSES_ROOT, path, &key, KEY_QUERY_VALUE | KEY_WOW64_64KEY);
    if (status == ERROR_SUCCESS) {
        RegCloseKey(key);
        walk->sixtyFourBitClass = true;
    }
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

// The library's platforms, TypeLib\{LIBID}\<version>\<locale>\<platform>,
// up to the first that is not win32; a version's FLAGS and HELPDIR are no
// locales. The keys are closed as the tool closes them: each when the
// enumeration below it has ended.
template <typename Text>
bool ReadLibraryPlatforms(const char* libIdText, Walk* walk) {
    typename Text::Char libId[kTextSize], path[kTextSize];
    ToText(libIdText, libId);
    if (!Text::Join(path, Text::kLibraryPrefix, libId)) {
        return false;
    }
    HKEY library;
    if (Text::Open(HKEY_CLASSES_ROOT, path, &library) != ERROR_SUCCESS) {
        return false;
    }
    bool found = false;
    const bool read = ForEachSubkey<Text>(library, [&](const typename Text::Char* version) {
        HKEY versionKey;
        if (Text::Open(library, version, &versionKey) != ERROR_SUCCESS) {
            found = true;
            return false;
        }
        const bool versionRead = ForEachSubkey<Text>(versionKey, [&](const typename Text::Char* locale) {
            if (Text::Same(locale, Text::kFlags) || Text::Same(locale, Text::kHelpDir)) {
                return true;
            }
            HKEY localeKey;
            if (Text::Open(versionKey, locale, &localeKey) != ERROR_SUCCESS) {
                found = true;
                return false;
            }
            const bool localeRead = ForEachSubkey<Text>(localeKey, [&](const typename Text::Char* platform) {
                found = !Text::Same(platform, Text::kWin32);
                return !found;
            });
            RegCloseKey(localeKey);
            found = found || !localeRead;
            return !found;
        });
        RegCloseKey(versionKey);
        found = found || !versionRead;
        return !found;
    });
    RegCloseKey(library);
    walk->otherPlatform = found;
    return read;
}

// The second pass: every class key of the 64-bit view, its TypeLib subkey
// read, until one names the library.
template <typename Text>
bool WalkSixtyFourBitClasses(const GUID& libId, Walk* walk) {
    HKEY classes;
    if (Text::Open(HKEY_CLASSES_ROOT, Text::kClasses, &classes, KEY_READ | KEY_WOW64_64KEY) != ERROR_SUCCESS) {
        return false;
    }
    const bool read = ForEachSubkey<Text>(
        classes,
        [&](const typename Text::Char* name) {
            walk->sixtyFourBitLibrary = SubkeyNamesGuid(classes, name, Text::kTypeLib, libId, KEY_WOW64_64KEY);
            return !walk->sixtyFourBitLibrary;
        },
        &walk->sixtyFourBitKeys, &walk->sixtyFourBitToTheEnd);
    RegCloseKey(classes);
    return read;
}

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
        if (!walk->library && SubkeyNamesGuid(classes, name, Text::kTypeLib, libId, 0)) {
            walk->library = true;
        }
        if (!walk->page && SubkeyNamesGuid(classes, name, Text::kPropPage, page, 0)) {
            walk->page = true;
        }
        if (walk->library && walk->page) {
            break;
        }
    }
    RegCloseKey(classes);
    return read;
}

// The whole walk of "-u", in its order: under WOW64 the two ProgID keys'
// checks first, then the pass over the classes, then (the library still
// the bean's) its platforms and the pass over the 64-bit view.
template <typename Text>
bool WalkAll(char** argv, const GUID& bean, const GUID& libId, const GUID& page, bool wow64, Walk* walk) {
    if (wow64 && (!FindSixtyFourBitClass<Text>(argv[2], walk) || !FindSixtyFourBitClass<Text>(argv[2], walk))) {
        return false;
    }
    if (!WalkClasses<Text>(bean, libId, page, walk)) {
        return false;
    }
    if (!wow64 || walk->library) {
        return true;
    }
    return ReadLibraryPlatforms<Text>(argv[3], walk) && (walk->otherPlatform || WalkSixtyFourBitClasses<Text>(libId, walk));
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
    const bool wow64 = RunsUnderWow64();
    const bool read = mode == "walk" ? WalkAll<Ansi>(argv, bean, libId, page, wow64, &walk)
                                     : WalkAll<Wide>(argv, bean, libId, page, wow64, &walk);
    if (!read) {
        std::fputs("OwnershipWalkFloor: the classes or the library's registration cannot be read to their end\n",
                   stderr);
        return 1;
    }
    std::printf("%lu class keys; library named by another class: %s; page named by another class: %s; %s\n",
                walk.classKeys, walk.library ? "yes" : "no", walk.page ? "yes" : "no",
                walk.toTheEnd ? "walked to the end" : "stopped early");
    if (wow64) {
        std::printf("64-bit view: the bean's class: %s; library registered for another platform: %s; "
                    "%lu class keys; library named by a 64-bit class: %s; %s\n",
                    walk.sixtyFourBitClass ? "yes" : "no", walk.otherPlatform ? "yes" : "no", walk.sixtyFourBitKeys,
                    walk.sixtyFourBitLibrary ? "yes" : "no",
                    walk.sixtyFourBitToTheEnd ? "walked to the end" : "stopped early");
    }
    return 0;
}
