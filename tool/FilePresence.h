#pragma once

// Whether the files a registration names are there, as the system finds
// them, with what was learnt of each folder kept for the next file.

#include <windows.h>

#include "TaskArray.h"

namespace skolvane {

// The ASCII letters folded to upper case, every other character as it is.
inline wchar_t FoldWide(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// A blank or a tab, as the system skips around a path it reads.
inline bool IsBlankWide(wchar_t c) { return c == L' ' || c == L'\t'; }

// Room for a folder's full path in the listings below; a longer one is
// left to the system alone.
constexpr DWORD kFolderKeySize = 1024;

// The names of the folders in which a file was not found, each folder
// listed once. Under Wine a name that is not there costs a read of its
// whole folder (it is looked for there in every case), so in a folder of
// many beans' files each missing one cost as much as the folder is long;
// the listing answers "not there" for the later ones at once. Only "not
// there" comes from the listing: a name it holds is still looked at by
// the system, so that a folder, or a file that cannot be looked at, is
// told as before. A path is left to the system alone unless it is a plain
// one on a drive and its name plain printable ASCII, so that the case of
// a letter is all that a match may pass over.
class FolderListings {
public:
    FolderListings() = default;
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;
    ~FolderListings();

    // False when the listing of path's folder has no such name.
    bool MayHold(const wchar_t* path) const;

    // After the system found no file at path: lists its folder, once.
    void NotFound(const wchar_t* path);

private:
    struct Folder {
        size_t key;     // where its text begins in text_
        size_t* names;  // where its names begin in text_, sorted; null when not listed
        size_t count;
    };
    // Stands for the name looked up in the search of a folder's names.
    static constexpr size_t kProbe = static_cast<size_t>(-1);

    // path's full path split in its folder (ending in a backslash) and its
    // name, both with ASCII letters upper-cased; false for a path the
    // listing does not answer for.
    static bool Split(const wchar_t* path, wchar_t (&folderKey)[kFolderKeySize], wchar_t (&name)[MAX_PATH]);

    const Folder* Find(const wchar_t* folderKey) const;

    // False when there was no memory for all of it (what was appended is
    // then never looked at).
    bool AppendText(const wchar_t* text);

    // The folder's names, its long and short ones, upper-cased; the folder
    // left unlisted when it cannot be read to its end.
    void List(const wchar_t* folderKey, Folder* folder);

    TaskArray<wchar_t> text_;  // the folders' and the names' text, each ending in '\0'
    TaskArray<Folder> folders_;
};

// True when path names a file (not a folder) that is there, or one that
// is there but cannot be looked at.
bool FileIsThere(const wchar_t* path, FolderListings& listings);

// The file at path, or at path with the extension added when its name has
// none.
bool PathIsThere(const wchar_t* path, const wchar_t* extension, FolderListings& listings);

// A name without a folder, found where the loader finds a system library.
bool FoundInSystemFolders(const wchar_t* name, const wchar_t* extension, FolderListings& listings);

}  // namespace skolvane
