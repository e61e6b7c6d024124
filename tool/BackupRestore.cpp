#include "BackupRestore.h"

#include "BackupStatus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BackupFiles.h"
#include "BackupManifest.h"
#include "Driver.h"
#include "Operations.h"
#include "RegistryHelpers.h"
#include "RegistryViews.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

void WriteKeyName(OutputStream& out, const char* path, REGSAM view) {
    out << "HKEY_CLASSES_ROOT\\" << path << (view == kSixtyFourBitView ? " (64-bit view)" : "");
}

const char kThereAlready[] = "  It is there already, and is left as it is.\n";

// Makes the folders on the way to path that are not there.
void MakeFoldersFor(const char* path) {
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%s", path);
    for (char* p = folder + 3; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            const char saved = *p;
            *p = '\0';
            CreateDirectoryA(folder, nullptr);
            *p = saved;
        }
    }
}

// The copy name back at target: written beside it under a name of its
// own, then moved into place, never over a file that is there.
bool PutFileBack(const char* folder, const char* copyName, unsigned long long size, const char* target) {
    char source[MAX_PATH];
    char temporary[MAX_PATH];
    if (!BuildKeyPath(source, folder, "\\", copyName) || !BuildKeyPath(temporary, target, ".skolvane-restore", "")) {
        return false;
    }
    MakeFoldersFor(target);
    unsigned long long copied = 0;
    bool unreadable = false;
    const bool whole = CopyWhole(source, temporary, FILE_SHARE_READ, &copied, &unreadable) && copied == size &&
                       MoveFileExA(temporary, target, MOVEFILE_WRITE_THROUGH);
    if (!whole) {
        DeleteFileA(temporary);
    }
    return whole;
}

}  // namespace

int RestoreBackup(OutputStream& out, const char* folder) {
    Manifest manifest;
    if (!manifest.Read(folder)) {
        out << "Error: '" << folder << "' holds no backup of Skolvane.\n";
        return kNoBean;
    }
    bool whole = true;
    // The files first, so that the keys never name a file not yet back.
    manifest.ForEachLine([&](const Line& line) {
        if (!line.Is("file") || line.count != 4) {
            return;
        }
        char copyName[16];
        char target[MAX_PATH];
        size_t length = 0;
        const size_t nameLength = static_cast<size_t>(line.ends[1] - line.words[1]);
        if (nameLength >= sizeof copyName ||
            !DecodeHex(line.words[3], line.ends[3], reinterpret_cast<BYTE*>(target), sizeof target, &length, true)) {
            out << "Restoring file-->(a line of the backup does not read).. Failed.\n";
            whole = false;
            return;
        }
        std::memcpy(copyName, line.words[1], nameLength);
        copyName[nameLength] = '\0';
        const unsigned long long size = std::strtoull(line.words[2], nullptr, 10);
        out << "Restoring file-->" << target << ".. ";
        if (GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) {
            PrintOutcome(out, 0);
            out << kThereAlready;
            whole = false;
        } else {
            const bool back = PutFileBack(folder, copyName, size, target);
            PrintOutcome(out, back ? 1 : 0);
            whole = whole && back;
        }
        out.Flush();
    });

    // Then each piece: its key and everything under it, unless the key is
    // there (the bean registered again since).
    bool inPiece = false;
    bool pieceOk = false;
    REGSAM view = 0;
    char piecePath[kKeyPathSize] = "";
    auto endPiece = [&]() {
        if (inPiece) {
            PrintOutcome(out, pieceOk ? 1 : 0);
            out.Flush();
            whole = whole && pieceOk;
            inPiece = false;
        }
    };
    ScopedRegKey current;
    manifest.ForEachLine([&](const Line& line) {
        if (line.Is("piece") && line.count == 3) {
            endPiece();
            char path[kKeyPathSize];
            size_t length = 0;
            view = (line.ends[1] - line.words[1] == 2 && std::strncmp(line.words[1], "64", 2) == 0) ? kSixtyFourBitView
                                                                                                    : 0;
            if (!DecodeHex(line.words[2], line.ends[2], reinterpret_cast<BYTE*>(path), sizeof path, &length, true)) {
                out << "Restoring key-->(a line of the backup does not read).. Failed.\n";
                whole = false;
                return;
            }
            std::memcpy(piecePath, path, length + 1);
            out << "Restoring key-->";
            WriteKeyName(out, path, view);
            out << ".. ";
            inPiece = true;
            ScopedRegKey there;
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE | view, there.Receive()) == ERROR_SUCCESS) {
                PrintOutcome(out, 0);
                out << kThereAlready;
                out.Flush();
                whole = false;
                inPiece = false;
                return;
            }
            pieceOk = true;
            return;
        }
        if (!inPiece) {
            return;
        }
        if (line.Is("key") && line.count == 2) {
            char path[kKeyPathSize];
            size_t length = 0;
            current.Reset();
            // Only the piece's own key and what lies below it.
            pieceOk =
                pieceOk &&
                DecodeHex(line.words[1], line.ends[1], reinterpret_cast<BYTE*>(path), sizeof path, &length, true) &&
                StartsWithPath(path, piecePath, "\\") &&
                RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                                current.Receive(), nullptr) == ERROR_SUCCESS;
        } else if (line.Is("value") && line.count == 4 && current) {
            const size_t nameDigits = static_cast<size_t>(line.ends[2] - line.words[2]);
            const size_t dataDigits = static_cast<size_t>(line.ends[3] - line.words[3]);
            LocalMemory name(LocalAlloc(LMEM_FIXED, nameDigits / 2 + 1));
            LocalMemory data(LocalAlloc(LMEM_FIXED, dataDigits / 2 + 1));
            size_t nameLength = 0;
            size_t dataLength = 0;
            const DWORD type = static_cast<DWORD>(std::strtoul(line.words[1], nullptr, 10));
            pieceOk =
                pieceOk && name && data &&
                DecodeHex(line.words[2], line.ends[2], static_cast<BYTE*>(name.Get()), nameDigits / 2 + 1, &nameLength,
                          true) &&
                DecodeHex(line.words[3], line.ends[3], static_cast<BYTE*>(data.Get()), dataDigits / 2 + 1, &dataLength,
                          false) &&
                RegSetValueExA(current.Get(), static_cast<const char*>(name.Get()), 0, type,
                               static_cast<const BYTE*>(data.Get()), static_cast<DWORD>(dataLength)) == ERROR_SUCCESS;
        } else if (!line.Is("file") && !line.Is("computer") && !line.Is("wow64")) {
            pieceOk = false;
        }
    });
    endPiece();
    return whole ? kWhole : kNotWhole;
}

}  // namespace skolvane
