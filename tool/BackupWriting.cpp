#include "BackupWriting.h"

#include "BackupStatus.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "BackupFiles.h"
#include "BackupManifest.h"
#include "BeanDetection.h"
#include "Driver.h"
#include "Operations.h"
#include "RegistryHelpers.h"
#include "RegistryViews.h"
#include "RemovalPlan.h"
#include "ScopedHandles.h"
#include "TaskArray.h"

namespace skolvane {
namespace {

// Folders named after a bean that are tried before giving up.
constexpr int kMostFolderNumbers = 9999;

// Why the backup could not be written; the first reason counts.
struct Failure {
    char text[3 * MAX_PATH] = "";
    void Set(const char* what, const char* path) {
        if (text[0] == '\0') {
            std::snprintf(text, sizeof text, "%s %s", what, path);
        }
    }
    bool Any() const { return text[0] != '\0'; }
};

// The files the backup has written, for taking them away again.
struct Written {
    char folder[MAX_PATH] = "";
    char names[kStepCount * 2 + 2][16] = {};
    int count = 0;

    void Remember(const char* name) {
        if (count < static_cast<int>(sizeof names / sizeof names[0])) {
            std::snprintf(names[count++], sizeof names[0], "%s", name);
        }
    }
    void RemoveAll() {
        for (int i = 0; i < count; ++i) {
            char path[MAX_PATH];
            if (BuildKeyPath(path, folder, "\\", names[i])) {
                DeleteFileA(path);
            }
        }
        count = 0;
        RemoveDirectoryA(folder);
    }
};

// The folder's name from the text the bean was given as: the characters a
// file name cannot hold become '_'.
void FolderNameFor(const char* given, char (&name)[kFieldSize]) {
    size_t length = 0;
    for (const char* p = given; *p != '\0' && length + 1 < kFieldSize; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        name[length++] = (c < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr) ? '_' : *p;
    }
    // A name may not end in a period or a blank.
    if (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' ')) {
        name[length - 1] = '_';
    }
    name[length] = '\0';
    if (length == 0) {
        std::memcpy(name, "bean", 5);
    }
}

// Makes a new folder inside parent, named after the bean; never one that
// is there. False with *error when none could be made.
bool MakeBackupFolder(const char* parent, const char* given, char (&folder)[MAX_PATH], DWORD* error) {
    char name[kFieldSize];
    FolderNameFor(given, name);
    const DWORD attributes = GetFileAttributesA(parent);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
        return false;
    }
    for (int number = 1; number <= kMostFolderNumbers; ++number) {
        char suffix[16] = "";
        if (number > 1) {
            std::snprintf(suffix, sizeof suffix, ".%d", number);
        }
        char withSuffix[kFieldSize + 16];
        std::snprintf(withSuffix, sizeof withSuffix, "%s%s", name, suffix);
        if (!BuildKeyPath(folder, parent, "\\", withSuffix) || std::strlen(folder) + 16 >= MAX_PATH) {
            *error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
        if (CreateDirectoryA(folder, nullptr)) {
            return true;
        }
        *error = GetLastError();
        if (*error != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

// The -e script of the plan into the folder, as "-e" prints it.
bool WriteScript(BeanRegistration& bean, const char* path) {
    // A name in a folder just made: nothing is there to write over.
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return false;
    }
    {
        OutputStream out(file);
        WriteExport(out, bean);
        out << kScriptClosingLine;
    }
    bool ok = std::ferror(file) == 0 && std::fflush(file) == 0;
    ok = _commit(_fileno(file)) == 0 && ok;  // to the disk, as FlushFileBuffers
    return std::fclose(file) == 0 && ok;
}

// The key's tree as manifest lines: "key" with its path, a "value" line for
// each value, then each subkey the same way. Names and data as the
// registry holds them, through its Unicode functions.
bool WriteKeyRecords(NewFile& manifest, HKEY key, wchar_t (&path)[kKeyPathSize], REGSAM view) {
    manifest.Write("key ");
    manifest.WriteHexText(path);
    manifest.Write("\r\n");
    DWORD subkeys = 0, longestSubkey = 0, longestName = 0, largestData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &longestSubkey, nullptr, nullptr, &longestName,
                         &largestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // On the heap: a tree may be deep.
    LocalMemory name(LocalAlloc(LMEM_FIXED, (longestName + 2) * sizeof(wchar_t)));
    LocalMemory data(LocalAlloc(LMEM_FIXED, largestData + 2));
    LocalMemory childName(LocalAlloc(LMEM_FIXED, (longestSubkey + 2) * sizeof(wchar_t)));
    if (!name || !data || !childName) {
        return false;
    }
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = longestName + 2;
        DWORD size = largestData + 2;
        DWORD type = REG_NONE;
        const LONG status = RegEnumValueW(key, index, static_cast<wchar_t*>(name.Get()), &nameLength, nullptr, &type,
                                          static_cast<BYTE*>(data.Get()), &size);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            return false;
        }
        char typeText[16];
        std::snprintf(typeText, sizeof typeText, "%lu", static_cast<unsigned long>(type));
        manifest.Write("value ");
        manifest.Write(typeText);
        manifest.Write(" ");
        manifest.WriteHex(name.Get(), nameLength * sizeof(wchar_t));
        manifest.Write(" ");
        manifest.WriteHex(data.Get(), size);
        manifest.Write("\r\n");
    }
    const size_t length = static_cast<size_t>(lstrlenW(path));
    for (DWORD index = 0;; ++index) {
        wchar_t* child = static_cast<wchar_t*>(childName.Get());
        DWORD childLength = longestSubkey + 2;
        const LONG status = RegEnumKeyExW(key, index, child, &childLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            return true;
        }
        ScopedRegKey childKey;
        if (status != ERROR_SUCCESS || length + 1 + childLength + 1 > kKeyPathSize ||
            RegOpenKeyExW(key, child, 0, KEY_READ | view, childKey.Receive()) != ERROR_SUCCESS) {
            return false;
        }
        path[length] = L'\\';
        std::memcpy(path + length + 1, child, (childLength + 1) * sizeof(wchar_t));
        const bool written = WriteKeyRecords(manifest, childKey.Get(), path, view);
        path[length] = L'\0';
        if (!written) {
            return false;
        }
    }
}

// Writes the whole backup into folder; false with *failure when any part
// could not be written (what was written is in *written).
bool WriteBackup(BeanRegistration& bean, const char* folder, Written* written, Failure* failure) {
    const RemovalPlan& plan = bean.Plan();
    char path[MAX_PATH];
    // Remembered before it is written: a disk that fills up part way
    // leaves a cut script, which goes with the rest.
    written->Remember(kScriptName);
    if (!BuildKeyPath(path, folder, "\\", kScriptName) || !WriteScript(bean, path)) {
        failure->Set("cannot write", path);
        return false;
    }
    wchar_t wideFolder[kWidePathSize];
    if (!WidenPath(folder, wideFolder)) {
        failure->Set("cannot write", folder);
        return false;
    }

    char manifestPath[MAX_PATH];
    if (!BuildKeyPath(manifestPath, folder, "\\", kManifestName)) {
        failure->Set("cannot write", folder);
        return false;
    }
    // The copies first; the manifest names them, and goes last.
    struct Copy {
        char name[kCopyNameSize];
        unsigned long long size;
        BYTE digest[kDigestSize];
        wchar_t source[kWidePathSize];
    };
    Copy copies[kStepCount * 2];
    int copyCount = 0;
    for (const StepPlan& step : plan.steps) {
        if (step.refusal != nullptr) {
            continue;
        }
        for (const Removal& removal : step.removals) {
            if (removal.kind != Removal::Kind::File || copyCount == kStepCount * 2) {
                continue;
            }
            Copy& copy = copies[copyCount];
            std::snprintf(copy.name, sizeof copy.name, "file%d", copyCount + 1);
            wchar_t target[kWidePathSize];
            bool unreadable = false;
            const size_t fileLength = std::wcslen(removal.file);
            if (!JoinPath(target, wideFolder, copy.name) || fileLength == 0 || fileLength >= kWidePathSize) {
                failure->Set("cannot write", folder);
                return false;
            }
            // The file the plan removes, by its name as the registry holds it.
            std::wmemcpy(copy.source, removal.file, fileLength + 1);
            written->Remember(copy.name);
            unsigned long long digested = 0;
            // The digest is of the copy as it reads back from the backup.
            const bool copied = CopyWhole(copy.source, target, FILE_SHARE_READ, &copy.size, &unreadable) &&
                                DigestFile(target, copy.digest, &digested) && digested == copy.size;
            if (!copied) {
                char targetText[MAX_PATH];
                BuildKeyPath(targetText, folder, "\\", copy.name);
                failure->Set(unreadable ? "cannot read" : "cannot write", unreadable ? removal.path : targetText);
                return false;
            }
            ++copyCount;
        }
    }

    wchar_t wideManifest[kWidePathSize];
    written->Remember(kManifestName);
    if (!JoinPath(wideManifest, wideFolder, kManifestName)) {
        failure->Set("cannot write", manifestPath);
        return false;
    }
    NewFile manifest(wideManifest);
    if (!manifest.Opened()) {
        failure->Set("cannot write", manifestPath);
        return false;
    }
    wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = L"";
    DWORD computerSize = MAX_COMPUTERNAME_LENGTH + 1;
    char beanText[kFieldSize] = "";
    if (!GetComputerNameW(computer, &computerSize) || FAILED(bean.GetClsidText(beanText))) {
        failure->Set("cannot name the computer or the bean for", manifestPath);
        return false;
    }
    manifest.Write(kHeader);
    manifest.Write("\r\ncomputer ");
    manifest.WriteHexText(computer);
    manifest.Write(RunsUnderWow64() ? "\r\nwow64 1\r\n" : "\r\nwow64 0\r\n");
    manifest.Write("bean ");
    manifest.Write(beanText);
    manifest.Write("\r\n");
    for (int i = 0; i < copyCount; ++i) {
        char size[32];
        std::snprintf(size, sizeof size, "%llu", copies[i].size);
        manifest.Write("file ");
        manifest.Write(copies[i].name);
        manifest.Write(" ");
        manifest.Write(size);
        manifest.Write(" ");
        manifest.WriteHex(copies[i].digest, kDigestSize);
        manifest.Write(" ");
        manifest.WriteHexText(copies[i].source);
        manifest.Write("\r\n");
    }
    for (int s = 0; s < kStepCount; ++s) {
        const StepPlan& step = plan.steps[s];
        if (step.refusal != nullptr) {
            continue;
        }
        for (size_t r = 0; r < step.removals.Size(); ++r) {
            const Removal& removal = step.removals[r];
            if (removal.kind != Removal::Kind::Key || IsHeldByAnother(plan, s, r)) {
                continue;
            }
            ScopedRegKey key;
            wchar_t keyPath[kKeyPathSize];
            if (MultiByteToWideChar(CP_ACP, 0, removal.path, -1, keyPath, kKeyPathSize) <= 0) {
                failure->Set("cannot read the key HKEY_CLASSES_ROOT\\", removal.path);
                return false;
            }
            const LONG status =
                RegOpenKeyExW(HKEY_CLASSES_ROOT, keyPath, 0, KEY_READ | removal.view, key.Receive());
            if (status == ERROR_FILE_NOT_FOUND) {
                continue;  // nothing to put back; its removal will say "Failed."
            }
            manifest.Write(removal.view == kSixtyFourBitView ? "piece 64 " : "piece 0 ");
            manifest.WriteHexText(keyPath);
            manifest.Write("\r\n");
            if (status != ERROR_SUCCESS || !WriteKeyRecords(manifest, key.Get(), keyPath, removal.view)) {
                failure->Set("cannot read the key HKEY_CLASSES_ROOT\\", removal.path);
                return false;
            }
        }
    }
    manifest.Write(kEnd);
    manifest.Write("\r\n");
    if (!manifest.Finish()) {
        failure->Set("cannot write", manifestPath);
        return false;
    }
    return true;
}

}  // namespace

int UnregisterWithBackup(OutputStream& out, const CLSID* clsid, const char* given, const char* folder) {
    BeanRegistration bean;
    bean.Load(clsid);
    // A file of the bean in use: nothing is removed, so no backup is
    // needed, and none is left to tell apart from the one of the run that
    // finishes once the file is free.
    if (bean.Plan().Stops()) {
        out << "No backup written: a file of the bean is there but does not open. Nothing was removed.\n";
        bool ownLeft = false;
        CarryOutUnregistration(out, bean, &ownLeft);
        return kNotWhole;
    }

    Written written;
    DWORD error = 0;
    Failure failure;
    if (!MakeBackupFolder(folder, given, written.folder, &error)) {
        char number[32];
        const char* why = number;
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            why = "it does not exist";
            break;
        case ERROR_DIRECTORY:
            why = "it is no folder";
            break;
        case ERROR_ACCESS_DENIED:
            why = "access is denied";
            break;
        case ERROR_WRITE_PROTECT:
            why = "it cannot be written to";
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            why = "the disk is full";
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            why = "its path is too long";
            break;
        default:
            std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(error));
        }
        out << "Error: no backup folder could be made in '" << folder << "' (" << why << "). Nothing was removed.\n";
        return kBackupUnwritten;
    }
    if (!WriteBackup(bean, written.folder, &written, &failure)) {
        written.RemoveAll();
        out << "Error: the backup could not be written (" << failure.text << "). Nothing was removed.\n";
        return kBackupUnwritten;
    }
    out << "Backup written to " << written.folder << ".\n";
    out.Flush();
    // A piece kept for another user, or one that was already gone, leaves
    // nothing to do; a piece of the bean's own still there does.
    bool ownLeft = false;
    CarryOutUnregistration(out, bean, &ownLeft);
    return ownLeft || IsJavaBean(clsid) ? kNotWhole : kWhole;
}

}  // namespace skolvane
