/*
 * Tells whether a file exists while sparing repeated queries to the file system for names that are
 * missing. A lookup first asks the listings whether the name can be there, and only a possible
 * name reaches GetFileAttributesW. When that reports a missing file, its folder is listed once,
 * and later lookups there are answered from the sorted names. Anything the listings cannot judge
 * counts as possible, so the system itself decides. A listing is not taken again, so one
 * FolderListings suits work during which the folders gain no files.
 */
#include "FilePresence.h"

#include <objbase.h>

#include <algorithm>
#include <cwchar>

#include "WideText.h"

namespace skolvane {
namespace {

// A name the system reads as a device in any folder, whatever it ends in.
bool IsDeviceName(const wchar_t* name) {
    size_t base = 0;
    while (name[base] != L'\0' && name[base] != L'.') {
        ++base;
    }
    // Spaces before the dot do not count: "nul .txt" gives a base of 4, cut to 3, and compares as
    // NUL.
    while (base > 0 && name[base - 1] == L' ') {
        --base;
    }
    wchar_t upper[8] = L"";
    // The longest name below, CONOUT$, has 7 characters and just fits upper with its NUL.
    if (base < 3 || base >= sizeof upper / sizeof upper[0]) {
        return false;
    }
    for (size_t i = 0; i < base; ++i) {
        upper[i] = FoldWide(name[i]);
    }
    upper[base] = L'\0';
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"}) {
        if (std::wcscmp(upper, device) == 0) {
            return true;
        }
    }
    return base == 4 && (std::wcsncmp(upper, L"COM", 3) == 0 || std::wcsncmp(upper, L"LPT", 3) == 0) &&
           upper[3] >= L'0' && upper[3] <= L'9';
}

}  // namespace

FolderListings::~FolderListings() {
    for (const Folder& folder : folders_) {
        CoTaskMemFree(folder.names);
    }
}

// False only when the folder was listed whole and lacks the name. True is no proof: the name may
// be a folder's, so the caller still has to ask the system.
bool FolderListings::MayHold(const wchar_t* path) const {
    wchar_t folderKey[kFolderKeySize];
    wchar_t name[MAX_PATH];
    if (!Split(path, folderKey, name)) {
        return true;
    }
    const Folder* folder = Find(folderKey);
    if (folder == nullptr || folder->names == nullptr) {
        return true;
    }
    const wchar_t* text = text_.begin();
    // The search must order names as the sort in List does. kProbe stands for the name sought,
    // which has no position in text_.
    return std::binary_search(
        folder->names, folder->names + folder->count, kProbe, [text, &name](size_t left, size_t right) {
            return std::wcscmp(left == kProbe ? name : text + left, right == kProbe ? name : text + right) < 0;
        });
}

void FolderListings::NotFound(const wchar_t* path) {
    wchar_t folderKey[kFolderKeySize];
    wchar_t name[MAX_PATH];
    if (!Split(path, folderKey, name) || Find(folderKey) != nullptr) {
        return;
    }
    // The key and the names are kept as positions in text_, not pointers, so they hold even if
    // text_ moves as it grows.
    Folder folder = {text_.Size(), nullptr, 0};
    if (!AppendText(folderKey)) {
        return;
    }
    // A failed listing is still recorded, with null names: the folder is not tried again and
    // MayHold keeps answering true for it.
    List(folderKey, &folder);
    if (!folders_.Append(folder)) {
        // The destructor frees only what folders_ holds, so names that did not get in are freed
        // here.
        CoTaskMemFree(folder.names);
    }
}

// Splits a path into a folded folder key and a folded name: "c:\Temp\a.dll" gives "C:\TEMP\" and
// "A.DLL". False for what a listing cannot answer for, such as a network path, a device name or a
// name with characters outside printable ASCII.
bool FolderListings::Split(const wchar_t* path, wchar_t (&folderKey)[kFolderKeySize], wchar_t (&name)[MAX_PATH]) {
    wchar_t* namePart = nullptr;
    const DWORD length = GetFullPathNameW(path, kFolderKeySize, folderKey, &namePart);
    // A length of kFolderKeySize or more means the buffer was too small and its content is not to
    // be used.
    if (length == 0 || length >= kFolderKeySize || namePart == nullptr ||
        !(FoldWide(folderKey[0]) >= L'A' && FoldWide(folderKey[0]) <= L'Z') || folderKey[1] != L':' ||
        folderKey[2] != L'\\') {
        return false;
    }
    const size_t nameLength = std::wcslen(namePart);
    if (nameLength == 0 || nameLength >= MAX_PATH || namePart[nameLength - 1] == L'.' ||
        namePart[nameLength - 1] == L' ' || IsDeviceName(namePart)) {
        return false;
    }
    for (size_t i = 0; i < nameLength; ++i) {
        const wchar_t c = namePart[i];
        if (c < 0x20 || c > 0x7e || std::wcschr(L"\"*/:<>?\\|", c) != nullptr) {
            return false;
        }
        name[i] = FoldWide(c);
    }
    // namePart points into folderKey, so the name has to be copied out before this cut leaves the
    // folder with its trailing backslash.
    name[nameLength] = L'\0';
    *namePart = L'\0';
    for (wchar_t* p = folderKey; *p != L'\0'; ++p) {
        *p = FoldWide(*p);
    }
    return true;
}

const FolderListings::Folder* FolderListings::Find(const wchar_t* folderKey) const {
    for (const Folder& folder : folders_) {
        if (std::wcscmp(text_.begin() + folder.key, folderKey) == 0) {
            return &folder;
        }
    }
    return nullptr;
}

// The NUL is appended too, since the stored texts are compared as C strings.
bool FolderListings::AppendText(const wchar_t* text) {
    do {
        if (!text_.Append(FoldWide(*text))) {
            return false;
        }
    } while (*text++ != L'\0');
    return true;
}

void FolderListings::List(const wchar_t* folderKey, Folder* folder) {
    WideText pattern;
    if (!pattern.Join(folderKey, L"*")) {
        return;
    }
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.Get(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    TaskArray<size_t> names;
    bool complete = true;
    do {
        // A path may use the long name or the short 8.3 one, so both are stored; otherwise a file
        // named by its short form would pass for missing.
        for (const wchar_t* name : {found.cFileName, found.cAlternateFileName}) {
            if (name[0] != L'\0') {
                const size_t at = text_.Size();
                complete = complete && AppendText(name) && names.Append(at);
            }
        }
    } while (complete && FindNextFileW(search, &found));
    // Read before FindClose, which could change the last error. Any other end of the loop leaves a
    // partial list, which would make existing files look missing, so it is dropped.
    complete = complete && GetLastError() == ERROR_NO_MORE_FILES;
    FindClose(search);
    if (!complete || names.Size() == 0) {
        return;
    }
    size_t* sorted = static_cast<size_t*>(CoTaskMemAlloc(names.Size() * sizeof(size_t)));
    if (sorted == nullptr) {
        return;
    }
    std::copy(names.begin(), names.end(), sorted);
    // Taken after the last append, so the pointer stays good throughout the sort.
    const wchar_t* text = text_.begin();
    std::sort(sorted, sorted + names.Size(),
              [text](size_t left, size_t right) { return std::wcscmp(text + left, text + right) < 0; });
    folder->names = sorted;
    folder->count = names.Size();
}

// True when path names a file (not a folder) that is there, or one that
// is there but cannot be looked at.
bool FileIsThere(const wchar_t* path, FolderListings& listings) {
    if (!listings.MayHold(path)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    const DWORD error = GetLastError();
    // Only this error says that the folder exists and lacks the name; with a missing folder there
    // is nothing to list.
    if (error == ERROR_FILE_NOT_FOUND) {
        listings.NotFound(path);
    }
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// The file at path, or at path with the extension added when its name has
// none.
bool PathIsThere(const wchar_t* path, const wchar_t* extension, FolderListings& listings) {
    if (FileIsThere(path, listings)) {
        return true;
    }
    // Only a dot after the last separator counts: "C:\my.dir\tool" with ".dll" is tried as
    // "C:\my.dir\tool.dll".
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/') {
            name = p + 1;
        }
    }
    WideText withExtension;
    return std::wcschr(name, L'.') == nullptr && withExtension.Join(path, extension) &&
           FileIsThere(withExtension.Get(), listings);
}

// A name without a folder, found where the loader finds a system library.
bool FoundInSystemFolders(const wchar_t* name, const wchar_t* extension, FolderListings& listings) {
    wchar_t found[MAX_PATH];
    const DWORD length = SearchPathW(nullptr, name, extension, MAX_PATH, found, nullptr);
    // SearchPathW returns the size it needs when found is too small, so a length of MAX_PATH or
    // more leaves no usable path.
    return length > 0 && length < MAX_PATH && FileIsThere(found, listings);
}

}  // namespace skolvane
