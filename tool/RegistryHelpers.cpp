#include "RegistryHelpers.h"

#include <objbase.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "ComPtr.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

// Folds as HRESULT_FROM_WIN32 does, keeping the low 16 bits: 5 becomes 0x80070005, and 0 stays
// S_OK.
HRESULT FromWin32(DWORD error) {
    return error == 0 ? S_OK : static_cast<HRESULT>(0x80070000u | (error & 0xFFFFu));
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Removes a key that has no subkeys. The system's word that it is gone is
// checked: a key that still opens in this process's view was not removed
// (another copy of it showed through, or the removal did nothing), and
// whatever depends on its being gone must not go on.
// view is KEY_WOW64_64KEY for the 64-bit view's key, 0 for this process's.
LONG DeleteEmptyKey(HKEY parent, const char* name, REGSAM view) {
    // The plain call where no view is asked for: it is there on every
    // version of Windows the tool runs on.
    const LONG status = view == 0 ? RegDeleteKeyA(parent, name) : RegDeleteKeyExA(parent, name, view, 0);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    ScopedRegKey still;
    return RegOpenKeyExA(parent, name, 0, KEY_QUERY_VALUE | view, still.Receive()) == ERROR_SUCCESS
               ? ERROR_CANTWRITE
               : ERROR_SUCCESS;
}

}  // namespace

bool BuildKeyPath(char* path, size_t size, const char* prefix, const char* value, const char* suffix) {
    const int length = std::snprintf(path, size, "%s%s%s", prefix, value, suffix);
    // snprintf returns the length the whole text needs, without its NUL: 255 fits a buffer of 256,
    // 256 does not. The sign is tested first, because the cast would turn a negative error into a
    // huge length.
    return length >= 0 && static_cast<size_t>(length) < size;
}

HRESULT ReadSubkeyDefault(HKEY root, const char* keyPath, const char* subkeyName, char* value, REGSAM view) {
    char path[kRegistryTextSize];
    if (!BuildKeyPath(path, keyPath, "\\", subkeyName)) {
        return E_FAIL;
    }
    ScopedRegKey key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS) {
        return E_FAIL;
    }
    DWORD type = 0;
    // Goes in as the room in value and comes back as the bytes stored. Longer data makes the query
    // fail, so a value is never handed back cut short.
    DWORD size = kRegistryTextSize;
    const LONG status = RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    if (status != ERROR_SUCCESS) {
        return E_FAIL;
    }
    // Callers use the buffer as a text: one stored without its NUL, or not a
    // string at all, still ends inside the buffer.
    if (size >= kRegistryTextSize) {
        // A full buffer has no room for an added NUL, so the data must bring its own: 255
        // characters and a NUL pass, 256 characters without one do not.
        if (value[kRegistryTextSize - 1] != '\0') {
            return E_FAIL;
        }
    } else {
        // "abc" stored as 4 bytes gets a harmless second NUL at index 4; stored as 3 bytes,
        // without its NUL, it gets its only one at index 3.
        value[size] = '\0';
    }
    return S_OK;
}

HRESULT DeleteKeyTree(HKEY root, const char* keyPath) {
    ScopedRegKey key;
    if (RegOpenKeyExA(root, keyPath, 0, KEY_ALL_ACCESS, key.Receive()) != ERROR_SUCCESS) {
        return E_FAIL;
    }
    DWORD subkeys = 0;
    if (RegQueryInfoKeyA(key.Get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
        return E_FAIL;
    }
    // The key stays open while it is deleted and is closed afterwards.
    const LONG status = subkeys == 0 ? DeleteEmptyKey(root, keyPath, 0) : DeleteSubtree(root, keyPath);
    return status == ERROR_SUCCESS ? S_OK : E_FAIL;
}

namespace {

// The first name of path ("A" of "A\\B") into first; the rest, or null.
const char* SplitFirstName(const char* path, char (&first)[kRegistryTextSize]) {
    const char* separator = std::strchr(path, '\\');
    const size_t length = separator != nullptr ? static_cast<size_t>(separator - path) : std::strlen(path);
    // A name this long fits none of the name buffers here. It comes back empty, which the callers
    // take as an entry to pass over.
    if (length >= kRegistryTextSize) {
        first[0] = '\0';
        return nullptr;
    }
    std::memcpy(first, path, length);
    first[length] = '\0';
    // "A\\B\\C" leaves "A" in first and returns "B\\C"; "A" and "A\\" both return null, since
    // nothing follows the name.
    return separator != nullptr && separator[1] != '\0' ? separator + 1 : nullptr;
}

// Only the first name of each entry counts here: "A\\B" holds back the whole child A, so that the
// second pass can take A apart in the right order.
bool IsProofChild(const char* child, const char* const* last, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        char first[kRegistryTextSize];
        SplitFirstName(last[i], first);
        if (first[0] != '\0' && EqualsIgnoringAsciiCase(child, first)) {
            return true;
        }
    }
    return false;
}

// parent\name with all under it; the children that last names go after
// every other child, in the order of last.
LONG DeleteSubtreeProofLast(HKEY parent, const char* name, const char* const* last, size_t count, REGSAM view) {
    // This also ends the recursion: once the paths are used up, what is left has no order to keep.
    if (count == 0) {
        return DeleteSubtree(parent, name, view);
    }
    ScopedRegKey key;
    LONG status = RegOpenKeyExA(parent, name, 0, DELETE | KEY_ENUMERATE_SUB_KEYS | view, key.Receive());
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // The index moves only past children that are kept, because a deletion shifts the later ones
    // down. With A, P and Z and P kept: A goes at 0, P is now at 0 and is passed, Z goes at 1, and
    // the next look at 1 finds the end.
    for (DWORD index = 0;;) {
        char child[kRegistryTextSize];
        DWORD childLength = kRegistryTextSize;
        status = RegEnumKeyExA(key.Get(), index, child, &childLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            return status;
        }
        if (IsProofChild(child, last, count)) {
            ++index;  // kept for the end
            continue;
        }
        status = DeleteSubtree(key.Get(), child, view);
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
    for (size_t i = 0; i < count; ++i) {
        char first[kRegistryTextSize];
        SplitFirstName(last[i], first);
        // An earlier entry with the same first name has already dealt with this child and all the
        // entries under it.
        bool seen = first[0] == '\0';
        for (size_t j = 0; j < i && !seen; ++j) {
            char earlier[kRegistryTextSize];
            SplitFirstName(last[j], earlier);
            seen = EqualsIgnoringAsciiCase(first, earlier);
        }
        if (seen) {
            continue;
        }
        // Every entry under this child, relative to it.
        const char* inner[kMaxProofSubkeys];
        // For the entries "A\\X", "B", "A\\Y", the first round collects X and Y for A, the second
        // removes B, and the third is skipped as seen. The list cannot overflow: it takes at most
        // count entries, and DeleteKeyTree limits count to kMaxProofSubkeys.
        size_t innerCount = 0;
        for (size_t j = i; j < count; ++j) {
            char other[kRegistryTextSize];
            const char* rest = SplitFirstName(last[j], other);
            if (rest != nullptr && EqualsIgnoringAsciiCase(first, other)) {
                inner[innerCount++] = rest;
            }
        }
        // Each level takes one name off the paths, so the recursion goes no deeper than the
        // longest entry.
        status = DeleteSubtreeProofLast(key.Get(), first, inner, innerCount, view);
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
            return status;
        }
    }
    return DeleteEmptyKey(parent, name, view);
}

}  // namespace

HRESULT DeleteKeyTree(HKEY root, const char* keyPath, const char* const* proofLast, REGSAM view) {
    // Entries beyond kMaxProofSubkeys are not looked at; that limit is what the fixed array in
    // DeleteSubtreeProofLast relies on.
    size_t count = 0;
    while (proofLast != nullptr && proofLast[count] != nullptr && count < kMaxProofSubkeys) {
        ++count;
    }
    // Asks for full access before anything is touched, so a missing or refused key is reported
    // with its own code while the tree is still whole. The deletion itself works from root and
    // keyPath.
    ScopedRegKey key;
    const LONG opened = RegOpenKeyExA(root, keyPath, 0, KEY_ALL_ACCESS | view, key.Receive());
    if (opened != ERROR_SUCCESS) {
        return FromWin32(static_cast<DWORD>(opened));
    }
    const LONG status = DeleteSubtreeProofLast(root, keyPath, proofLast, count, view);
    return status == ERROR_SUCCESS ? S_OK : FromWin32(static_cast<DWORD>(status));
}

// Children go first because the system refuses to delete a key that still has subkeys.
LONG DeleteSubtree(HKEY parent, const char* subkeyName, REGSAM view) {
    ScopedRegKey key;
    LONG status = RegOpenKeyExA(parent, subkeyName, 0, DELETE | KEY_ENUMERATE_SUB_KEYS | view, key.Receive());
    if (status != ERROR_SUCCESS) {
        return status;
    }
    // The loop ends because each pass removes a child or returns. A deletion that claimed success
    // but left the child there comes back from DeleteEmptyKey as ERROR_CANTWRITE; without that
    // check, index 0 would show the same child forever.
    for (;;) {
        char child[kRegistryTextSize];
        // Set anew for each call, which overwrites it with the length of the name found.
        DWORD childLength = kRegistryTextSize;
        status = RegEnumKeyExA(key.Get(), 0, child, &childLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            return DeleteEmptyKey(parent, subkeyName, view);
        }
        if (status != ERROR_SUCCESS) {
            return status;
        }
        // The child at index 0 is gone before the next pass looks there again.
        status = DeleteSubtree(key.Get(), child, view);
        if (status != ERROR_SUCCESS) {
            return status;
        }
    }
}

HRESULT AnsiToWide(const char* text, wchar_t** result) {
    *result = nullptr;
    if (text == nullptr) {
        return S_OK;
    }
    // Counts the NUL, so the conversion writes the terminator too. As many UTF-16 units as bytes
    // are enough, since no ANSI character becomes more units than it has bytes: "abc" gives n = 4
    // and a block of 8 bytes.
    const int n = static_cast<int>(std::strlen(text)) + 1;
    TaskMemory<wchar_t> wide(static_cast<wchar_t*>(CoTaskMemAlloc(2 * static_cast<SIZE_T>(n))));
    if (!wide) {
        return E_OUTOFMEMORY;
    }
    if (MultiByteToWideChar(CP_ACP, 0, text, n, wide.Get(), n) == 0) {
        return FromWin32(GetLastError());
    }
    *result = wide.Release();
    return S_OK;
}

HRESULT WideToAnsi(const wchar_t* text, char** result) {
    *result = nullptr;
    if (text == nullptr) {
        return S_OK;
    }
    const int n = static_cast<int>(std::wcslen(text)) + 1;
    // Two bytes a character: room for a double-byte code page.
    TaskMemory<char> ansi(static_cast<char*>(CoTaskMemAlloc(2 * static_cast<SIZE_T>(n))));
    if (!ansi) {
        return E_OUTOFMEMORY;
    }
    // With no default character named, one that the code page lacks is replaced by the system's
    // default, and the call still succeeds: the result need not convert back to the same text.
    if (WideCharToMultiByte(CP_ACP, 0, text, n, ansi.Get(), 2 * n, nullptr, nullptr) == 0) {
        return FromWin32(GetLastError());
    }
    *result = ansi.Release();
    return S_OK;
}

bool ExactAnsi(const wchar_t* text, int length, char* ansi, int size) {
    BOOL lossy = FALSE;
    return WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, ansi, ansi != nullptr ? size : 0, nullptr,
                               &lossy) > 0 &&
           !lossy;
}

char FoldAsciiCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (FoldAsciiCase(*a) != FoldAsciiCase(*b)) {
            return false;
        }
    }
    // At least one text has ended here, so this holds only when both have: "ab" against "abc"
    // compares the NUL with 'c'.
    return *a == *b;
}

bool StartsWithPath(const char* path, const char* parent, const char* separators) {
    const size_t length = std::strlen(parent);
    // The length test comes first, so that neither the comparison nor path[length] below reads
    // past the end of path.
    if (std::strlen(path) < length ||
        CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, static_cast<int>(length), parent,
                       static_cast<int>(length)) != CSTR_EQUAL) {
        return false;
    }
    // With the parent "C:\\App", "C:\\App\\x.dll" passes because a separator stands at index 6,
    // while "C:\\Apple" has an 'l' there and fails. The parent must therefore come without a
    // trailing separator.
    return path[length] == '\0' || std::strchr(separators, path[length]) != nullptr;
}

bool IsTerminatedInTaskBlock(const wchar_t* text) {
    if (text == nullptr) {
        return false;
    }
    ComPtr<IMalloc> allocator;
    if (FAILED(CoGetMalloc(MEMCTX_TASK, allocator.Receive())) || !allocator) {
        return false;
    }
    const SIZE_T size = allocator->GetSize(const_cast<wchar_t*>(text));
    if (size == static_cast<SIZE_T>(-1)) {
        return false;  // not a block the allocator knows: its end is unknown
    }
    // The division drops an odd last byte, so half a character is never read: 5 bytes give 2
    // units.
    const SIZE_T units = size / sizeof(wchar_t);
    for (SIZE_T i = 0; i < units; ++i) {
        if (text[i] == L'\0') {
            return true;
        }
    }
    return false;
}

bool DefaultValueIsText(HKEY root, const char* keyPath) {
    ScopedRegKey key;
    if (RegOpenKeyExA(root, keyPath, 0, KEY_QUERY_VALUE, key.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = REG_NONE;
    // Asks for the type alone, so the length of the data does not matter. A key without a default
    // value fails here and gives false.
    if (RegQueryValueExA(key.Get(), nullptr, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

bool IsGuidText(const char* text) {
    static const char kPattern[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    static_assert(sizeof kPattern == kGuidTextLength + 1, "GUID text pattern");
    for (size_t i = 0; i < kGuidTextLength; ++i) {
        const char c = text[i];
        if (kPattern[i] == 'x' ? !IsHexDigit(c) : c != kPattern[i]) {
            return false;  // also stops at a NUL before the end
        }
    }
    // Turns away a GUID with more text behind it, such as a backslash and a subkey name.
    return text[kGuidTextLength] == '\0';
}

bool FormatGuidText(const GUID& guid, char* text) {
    wchar_t wide[kGuidTextLength + 1];
    // The count returned includes the NUL, so a complete text gives 39.
    if (StringFromGUID2(guid, wide, static_cast<int>(kGuidTextLength + 1)) != static_cast<int>(kGuidTextLength + 1)) {
        return false;
    }
    for (size_t i = 0; i <= kGuidTextLength; ++i) {
        text[i] = static_cast<char>(wide[i]);  // braces, hyphens and hexadecimal digits
    }
    return true;
}

bool ParseGuidText(const char* text, GUID* guid) {
    // Must come before the copy below, which reads exactly 39 characters and relies on the text
    // having that length.
    if (!IsGuidText(text)) {
        return false;
    }
    wchar_t wide[kGuidTextLength + 1];
    for (size_t i = 0; i <= kGuidTextLength; ++i) {
        wide[i] = static_cast<wchar_t>(text[i]);  // plain ASCII, checked above
    }
    return SUCCEEDED(IIDFromString(wide, guid));
}

namespace {

// Room for one value's data in a comparison; a larger value counts as
// different, which keeps what is compared.
constexpr DWORD kComparedDataSize = 4096;

bool OpenKeyIsPartOf(HKEY part, HKEY whole, REGSAM partView, REGSAM wholeView, int depth) {
    // Bounds the recursion, as each level keeps more than 8 KiB of buffers on the stack. The top
    // keys are depth 0, so 17 levels are compared, and a deeper tree counts as different.
    if (depth > 16) {
        return false;
    }
    for (DWORD index = 0;; ++index) {
        char name[kRegistryTextSize];
        DWORD nameLength = kRegistryTextSize;
        BYTE data[kComparedDataSize];
        BYTE otherData[kComparedDataSize];
        DWORD type = REG_NONE, otherType = REG_NONE;
        DWORD size = kComparedDataSize, otherSize = kComparedDataSize;
        // A name or data too large for its buffer gives an error other than ERROR_NO_MORE_ITEMS,
        // and so ends in false below.
        const LONG status = RegEnumValueA(part, index, name, &nameLength, nullptr, &type, data, &size);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        // The sizes are compared before the bytes, so memcmp stays within what both calls filled
        // in. The default value is listed with an empty name, which the query takes as the default
        // value too.
        if (status != ERROR_SUCCESS ||
            RegQueryValueExA(whole, name, nullptr, &otherType, otherData, &otherSize) != ERROR_SUCCESS ||
            type != otherType || size != otherSize || std::memcmp(data, otherData, size) != 0) {
            return false;
        }
    }
    for (DWORD index = 0;; ++index) {
        char name[kRegistryTextSize];
        DWORD nameLength = kRegistryTextSize;
        const LONG status = RegEnumKeyExA(part, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        // The only way to true: every value matched and every subkey was compared before the list
        // ran out.
        if (status == ERROR_NO_MORE_ITEMS) {
            return true;
        }
        ScopedRegKey partChild;
        ScopedRegKey wholeChild;
        // The name is valid only if the listing succeeded, so status is tested before the opens.
        // Each open repeats its side's view flag, which keeps the two walks in their own views all
        // the way down.
        if (status != ERROR_SUCCESS ||
            RegOpenKeyExA(part, name, 0, KEY_READ | partView, partChild.Receive()) != ERROR_SUCCESS ||
            RegOpenKeyExA(whole, name, 0, KEY_READ | wholeView, wholeChild.Receive()) != ERROR_SUCCESS ||
            !OpenKeyIsPartOf(partChild.Get(), wholeChild.Get(), partView, wholeView, depth + 1)) {
            return false;
        }
    }
}

}  // namespace

// The test runs one way, so the order of the views matters: a key holding value a is part of one
// holding a and b, but not the reverse.
bool KeyTreeIsPartOf(HKEY root, const char* keyPath, REGSAM partView, REGSAM wholeView) {
    ScopedRegKey part;
    ScopedRegKey whole;
    return RegOpenKeyExA(root, keyPath, 0, KEY_READ | partView, part.Receive()) == ERROR_SUCCESS &&
           RegOpenKeyExA(root, keyPath, 0, KEY_READ | wholeView, whole.Receive()) == ERROR_SUCCESS &&
           OpenKeyIsPartOf(part.Get(), whole.Get(), partView, wholeView, 0);
}

}  // namespace skolvane
