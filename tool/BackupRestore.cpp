#include "BackupRestore.h"

#include <cstring>

#include "BackupChecks.h"
#include "BackupFiles.h"
#include "BackupManifest.h"
#include "BackupStatus.h"
#include "ComError.h"
#include "Driver.h"
#include "RegistryViews.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

const char kFileThere[] = "a file with other bytes is there, and is left as it is";
const char kFolderThere[] = "a folder is there in its place";

// The line's ending: "OK.", or "Failed." and one indented line saying why.
void EndLine(OutputStream& out, const char* why, bool* whole) {
    PrintOutcome(out, why == nullptr ? 1 : 0);
    if (why != nullptr) {
        out << "  " << why << ".\n";
        *whole = false;
    }
    out.Flush();
}

// The system's own words for error, without the line end it adds.
void DescribeError(DWORD error, const char* what, char (&why)[512]) {
    char text[384];
    SystemTextOnOneLine(HRESULT_FROM_WIN32(error), text, sizeof text);
    const size_t length = std::strlen(text);
    if (length == 0) {
        wsprintfA(text, "error %lu", error);
    } else if (text[length - 1] == '.') {
        text[length - 1] = '\0';
    }
    wsprintfA(why, "%s (%s)", what, text);
}

// The folders made on the way to a file, taken away again when the file
// cannot be put back.
struct MadeFolders {
    wchar_t paths[16][kWidePathSize];
    int count = 0;
    void RemoveAll() {
        while (count > 0) {
            RemoveDirectoryW(paths[--count]);
        }
    }
};

// Makes the folders on the way to path that are not there. Null, or why
// not: a file stands where one of them should be, or one cannot be made.
const char* MakeFoldersFor(const wchar_t* path, MadeFolders* made, char (&why)[512]) {
    wchar_t folder[kWidePathSize];
    lstrcpynW(folder, path, kWidePathSize);
    for (wchar_t* p = folder + 3; *p != L'\0'; ++p) {
        if (*p != L'\\') {
            continue;
        }
        *p = L'\0';
        const DWORD attributes = GetFileAttributesW(folder);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return "a file is there where its folder should be";
        }
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (made->count == 16 || !CreateDirectoryW(folder, nullptr)) {
                DescribeError(GetLastError(), "its folder could not be made", why);
                return why;
            }
            lstrcpynW(made->paths[made->count++], folder, kWidePathSize);
        }
        *p = L'\\';
    }
    return nullptr;
}

// Puts the copy back at target: checked to be what a copy of its kind must
// be, written beside the target under a name of its own, found to be the
// very bytes that were backed up, then moved into place, never over a file
// that is there. Null, or why not; then nothing of it is left.
const char* PutFileBack(const BackupContents& backup, const wchar_t* copy, const FileRecord& record, CopyKind kind,
                        char (&why)[512]) {
    static const wchar_t kSuffix[] = L".skolvane-restore";
    wchar_t temporary[kWidePathSize];
    if (lstrlenW(record.target) + lstrlenW(kSuffix) + 1 > static_cast<int>(kWidePathSize)) {
        return "its path is too long";
    }
    lstrcpyW(temporary, record.target);
    lstrcatW(temporary, kSuffix);
    if (const char* copyWhy = CheckCopy(backup, kind, copy)) {
        return copyWhy;
    }
    MadeFolders made;
    if (const char* folderWhy = MakeFoldersFor(record.target, &made, why)) {
        made.RemoveAll();
        return folderWhy;
    }
    unsigned long long copied = 0;
    bool unreadable = false;
    BYTE digest[kDigestSize];
    unsigned long long digested = 0;
    const char* result = nullptr;
    if (!CopyWhole(copy, temporary, FILE_SHARE_READ, &copied, &unreadable)) {
        DescribeError(GetLastError(), unreadable ? "its copy did not read" : "it could not be written", why);
        result = why;
    } else if (!DigestFile(temporary, digest, &digested) || digested != record.size ||
               std::memcmp(digest, record.digest, kDigestSize) != 0) {
        result = "its copy changed while it was put back";
    } else if (!MoveFileExW(temporary, record.target, MOVEFILE_WRITE_THROUGH)) {
        DescribeError(GetLastError(), "it could not be moved into place", why);
        result = why;
    }
    if (result != nullptr) {
        DeleteFileW(temporary);
        made.RemoveAll();
    }
    return result;
}

void WriteKeyName(OutputStream& out, const wchar_t* path, REGSAM view) {
    char line[kKeyPathSize * 2];
    NarrowForLine(path, line, sizeof line);
    out << "HKEY_CLASSES_ROOT\\" << line << (view == kSixtyFourBitView ? " (64-bit view)" : "");
}

// Writes what the key lacks of the record; a value that is there with the
// same type and bytes counts as written. Null, or why not.
const char* CompleteKey(const BackupContents& backup, const KeyRecord& record, REGSAM view, char (&why)[512]) {
    ScopedRegKey key;
    const LONG created = RegCreateKeyExW(HKEY_CLASSES_ROOT, record.path, 0, nullptr, 0,
                                         KEY_SET_VALUE | KEY_QUERY_VALUE | view, nullptr, key.Receive(), nullptr);
    if (created != ERROR_SUCCESS) {
        DescribeError(static_cast<DWORD>(created), "it could not be written", why);
        return why;
    }
    const char* result = nullptr;
    for (size_t v = record.firstValue; v < record.firstValue + record.valueCount; ++v) {
        const ValueRecord& value = backup.values[v];
        DWORD type = REG_NONE;
        DWORD size = 0;
        const LONG status = RegQueryValueExW(key.Get(), value.name, nullptr, &type, nullptr, &size);
        if (status == ERROR_SUCCESS) {
            // There already: the same type and bytes, or it stays as it is.
            LocalMemory there(LocalAlloc(LMEM_FIXED, size + 1));
            DWORD read = size;
            const bool same = type == value.type && size == value.size && there &&
                              RegQueryValueExW(key.Get(), value.name, nullptr, &type, static_cast<BYTE*>(there.Get()),
                                               &read) == ERROR_SUCCESS &&
                              read == size && std::memcmp(there.Get(), value.data, size) == 0;
            if (!same && result == nullptr) {
                char name[kKeyPathSize];
                NarrowForLine(value.name, name, sizeof name);
                char path[kKeyPathSize];
                NarrowForLine(record.path, path, sizeof path);
                wsprintfA(why, "%s%.200s%s%.200s is there with other data, and is left as it is",
                          value.name[0] == L'\0' ? "the default value" : "the value ", name,
                          " of HKEY_CLASSES_ROOT\\", path);
                result = why;
            }
            continue;
        }
        const LONG set = RegSetValueExW(key.Get(), value.name, 0, value.type, value.data, value.size);
        if (set != ERROR_SUCCESS && result == nullptr) {
            DescribeError(static_cast<DWORD>(set), "a value could not be written", why);
            result = why;
        }
    }
    return result;
}

}  // namespace

int RestoreBackup(OutputStream& out, const char* folder) {
    wchar_t wideFolder[kWidePathSize];
    BackupContents backup;
    bool noBackup = true;
    const char* why = WidenPath(folder, wideFolder) ? backup.Read(wideFolder, &noBackup) : "its path is too long";
    if (why != nullptr && noBackup) {
        out << "Error: '" << folder << "' holds no backup of Skolvane.\n";
        return kNoBean;
    }
    if (why != nullptr) {
        out << "Error: the backup in '" << folder << "' cannot be used (" << why << "). Nothing was restored.\n";
        return kNoBean;
    }
    // A backup says what one computer held; on another it would plant it.
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = L"";
    DWORD computerSize = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(computer, &computerSize) ||
        CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, computer, -1, backup.computer, -1) != CSTR_EQUAL) {
        char theirs[4 * (MAX_COMPUTERNAME_LENGTH + 1)];
        char ours[4 * (MAX_COMPUTERNAME_LENGTH + 1)];
        NarrowForLine(backup.computer, theirs, sizeof theirs);
        NarrowForLine(computer, ours, sizeof ours);
        out << "Error: the backup in '" << folder << "' was made on the computer " << theirs << ", not on this one ("
            << ours << "). Nothing was restored.\n";
        return kNoBean;
    }

    bool whole = true;
    // The files first, so that the keys never name a file not yet back.
    for (const FileRecord& record : backup.files) {
        char line[kWidePathSize * 2];
        NarrowForLine(record.target, line, sizeof line);
        out << "Restoring file-->" << line << ".. ";
        char reason[512];
        CopyKind kind = CopyKind::Library;
        wchar_t copy[kWidePathSize];
        const char* fileWhy = CheckFileTarget(backup, record.target, &kind);
        if (fileWhy == nullptr && !JoinPath(copy, wideFolder, record.copy)) {
            fileWhy = "its copy's path is too long";
        }
        if (fileWhy == nullptr) {
            const DWORD attributes = GetFileAttributesW(record.target);
            if (attributes != INVALID_FILE_ATTRIBUTES) {
                // There already: put back when it holds the same bytes.
                fileWhy = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? kFolderThere
                          : SameBytes(copy, record.target)              ? nullptr
                                                                        : kFileThere;
            } else {
                fileWhy = PutFileBack(backup, copy, record, kind, reason);
            }
        }
        EndLine(out, fileWhy, &whole);
    }

    // Then each piece: what it lacks of its key and everything under it.
    for (const PieceRecord& piece : backup.pieces) {
        out << "Restoring key-->";
        WriteKeyName(out, piece.path, piece.view);
        out << ".. ";
        // A value left as it is fails the piece; the rest of it still
        // comes back, and the first reason is the line's.
        char first[512] = "";
        const char* pieceWhy = CheckPiece(backup, piece);
        for (size_t k = piece.firstKey; pieceWhy == nullptr && k < piece.firstKey + piece.keyCount; ++k) {
            char reason[512];
            const char* keyWhy = CompleteKey(backup, backup.keys[k], piece.view, reason);
            if (keyWhy != nullptr && first[0] == '\0') {
                lstrcpynA(first, keyWhy, sizeof first);
            }
        }
        if (pieceWhy == nullptr && first[0] != '\0') {
            pieceWhy = first;
        }
        EndLine(out, pieceWhy, &whole);
    }
    return whole ? kWhole : kNotWhole;
}

}  // namespace skolvane
