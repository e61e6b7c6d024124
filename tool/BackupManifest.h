#pragma once

// The manifest of a backup: which bean it holds, on which computer it was
// made, and where each file and key goes back, in which view. One record a
// line, words apart; texts are the UTF-16 bytes of the registry's and the
// file system's own names, data the bytes the registry holds, all as
// hexadecimal digits, so that every character comes back as it was.
//
//   Skolvane backup 2
//   computer <name>
//   wow64 <0|1>
//   bean <CLSID text>
//   file <copy> <size> <digest> <path>     a copy beside the manifest
//   piece <0|64> <key path>                a key below HKEY_CLASSES_ROOT
//   key <key path>                         in the piece before it
//   value <type> <name> <data>             of the key before it
//   end

#include <windows.h>

#include <cstddef>

#include "BackupFiles.h"
#include "ScopedHandles.h"
#include "TaskArray.h"

namespace skolvane {

constexpr char kManifestName[] = "backup.txt";
constexpr char kScriptName[] = "registry.reg";
constexpr char kHeader[] = "Skolvane backup 2";
constexpr char kEnd[] = "end";

// Room for a key path below HKEY_CLASSES_ROOT, however deep, in characters.
constexpr size_t kKeyPathSize = 2048;
// The registry's own limits, which "-u" cannot read past either.
constexpr size_t kValueNameSize = 16384;
constexpr size_t kLargestValue = 16 * 1024 * 1024;
// The copies "-u" writes are named "file1", "file2" ...
constexpr size_t kCopyNameSize = 16;

struct FileRecord {
    char copy[kCopyNameSize];
    unsigned long long size;
    BYTE digest[kDigestSize];
    const wchar_t* target;
};

struct ValueRecord {
    DWORD type;
    const wchar_t* name;
    const BYTE* data;
    DWORD size;
};

struct KeyRecord {
    const wchar_t* path;
    size_t firstValue;
    size_t valueCount;
};

struct PieceRecord {
    REGSAM view;  // KEY_WOW64_64KEY or 0, as in Removal
    const wchar_t* path;
    size_t firstKey;
    size_t keyCount;
};

// A manifest read whole and decoded; its texts live as long as it does.
class BackupContents {
public:
    // Null when folder holds a whole manifest whose every record decodes
    // and stays inside the limits "-u" writes by, and every copy it names
    // is beside it with its size and digest. Otherwise why not; *noBackup
    // tells a folder that holds no manifest of this tool at all.
    const char* Read(const wchar_t* folder, bool* noBackup);

    const wchar_t* computer = nullptr;
    bool wow64 = false;
    CLSID bean = GUID_NULL;
    char beanText[40] = "";
    TaskArray<FileRecord> files;
    TaskArray<PieceRecord> pieces;
    TaskArray<KeyRecord> keys;
    TaskArray<ValueRecord> values;

private:
    const char* Parse(const char* begin, const char* end);
    const wchar_t* Text(const char* begin, const char* end, size_t largest);
    const BYTE* Bytes(const char* begin, const char* end, size_t largest, DWORD* size);

    LocalMemory text_;
    LocalMemory arena_;
    BYTE* free_ = nullptr;
};

// The default value of key path's subkey as the backup holds it: a text
// (REG_SZ or REG_EXPAND_SZ) in the records; null when they hold none.
const wchar_t* RecordedDefaultText(const BackupContents& backup, const wchar_t* keyPath);

}  // namespace skolvane
