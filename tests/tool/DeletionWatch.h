#pragma once

// Watches every deletion the tool's code makes while a test runs it in
// process, and can make the deletions from a chosen one on fail, as if the
// process had ended just before it. The tool's code is linked into the test
// exe, so its calls go through the exe's import table: the watch puts its
// own functions into the slots of the deleting calls the tool imports
// (advapi32's RegDeleteKeyA, kernel32's DeleteFileA and DeleteFileW),
// records each call with the full name of what it deletes, and lets it
// through or refuses it. One watch at a time.

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/ImportHook.h"

namespace tooltest {

struct Deletion {
    bool file = false;
    // "HKCR\..." for a key, the path as given for a file (a Unicode one in
    // the ANSI code page, its missing letters as the code page maps them).
    std::string path;
    bool refused = false;
};

class DeletionWatch {
public:
    // Refuse nothing.
    static constexpr size_t kNone = static_cast<size_t>(-1);

    DeletionWatch() {
        Current() = this;
        queryKey_ = reinterpret_cast<QueryKey>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryKey")));
        // Every slot: a function can stand under more than one entry of its DLL.
        patches_.ReplaceEvery("advapi32.dll", "RegDeleteKeyA", WatchedRegDeleteKeyA, &realRegDeleteKey_);
        patches_.ReplaceEvery("kernel32.dll", "DeleteFileA", WatchedDeleteFileA, &realDeleteFile_);
        patches_.ReplaceEvery("kernel32.dll", "DeleteFileW", WatchedDeleteFileW, &realDeleteFileW_);
    }
    ~DeletionWatch() {
        patches_.Restore();
        Current() = nullptr;
    }
    DeletionWatch(const DeletionWatch&) = delete;
    DeletionWatch& operator=(const DeletionWatch&) = delete;

    // Both calls were found in the import table, and keys can be named.
    bool Ready() const {
        return realRegDeleteKey_ != nullptr && realDeleteFile_ != nullptr && realDeleteFileW_ != nullptr &&
               queryKey_ != nullptr;
    }

    // Forgets what was recorded; the deletion with this index (0 for the
    // next one) and every one after it fail, kNone for none; with onlyOne,
    // that one alone, as the system refuses one piece (no rights, in use).
    // With hollow, a refused key removal reports success and removes
    // nothing, as when another copy of the key shows through once it is gone.
    void Restart(size_t firstRefused = kNone, bool onlyOne = false, bool hollow = false) {
        firstRefused_ = firstRefused;
        onlyOne_ = onlyOne;
        hollow_ = hollow;
        deletions_.clear();
    }
    const std::vector<Deletion>& Deletions() const { return deletions_; }

private:
    using QueryKey = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static constexpr int kKeyNameInformation = 3;

    static DeletionWatch*& Current() {
        static DeletionWatch* current = nullptr;
        return current;
    }

    // The key's full name, "HKCR\..." for the classes root.
    std::string KeyName(HKEY key) const {
        if (key == HKEY_CLASSES_ROOT) {
            return "HKCR";
        }
        ULONG size = 0;
        std::vector<char> buffer(4096);
        if (queryKey_(key, kKeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &size) != 0) {
            return "<unnamed key>";
        }
        ULONG length = 0;
        std::memcpy(&length, buffer.data(), sizeof length);
        const wchar_t* wide = reinterpret_cast<const wchar_t*>(buffer.data() + sizeof length);
        std::string name;
        for (ULONG i = 0; i < length / sizeof(wchar_t); ++i) {
            name += static_cast<char>(wide[i]);  // the tests' names are ASCII
        }
        // Under WOW64 the 32-bit view of CLSID and Interface, which is what
        // the tool sees as HKCR\CLSID, lies below Wow6432Node.
        for (const char* classes : {"\\REGISTRY\\MACHINE\\SOFTWARE\\CLASSES\\WOW6432NODE",
                                    "\\REGISTRY\\MACHINE\\SOFTWARE\\CLASSES"}) {
            const size_t prefix = std::strlen(classes);
            if (name.size() >= prefix &&
                CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, name.c_str(), static_cast<int>(prefix),
                               classes, static_cast<int>(prefix)) == CSTR_EQUAL &&
                (name.size() == prefix || name[prefix] == '\\')) {
                return "HKCR" + name.substr(prefix);
            }
        }
        return name;
    }

    bool Record(Deletion deletion) {
        deletion.refused = onlyOne_ ? deletions_.size() == firstRefused_ : deletions_.size() >= firstRefused_;
        deletions_.push_back(deletion);
        return !deletion.refused;
    }

    static LONG WINAPI WatchedRegDeleteKeyA(HKEY key, LPCSTR subkey) {
        DeletionWatch* w = Current();
        Deletion deletion;
        deletion.path = w->KeyName(key) + "\\" + subkey;
        if (!w->Record(deletion)) {
            return w->hollow_ ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        }
        return w->realRegDeleteKey_(key, subkey);
    }
    static BOOL WINAPI WatchedDeleteFileA(LPCSTR path) {
        DeletionWatch* w = Current();
        Deletion deletion;
        deletion.file = true;
        deletion.path = path;
        if (!w->Record(deletion)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return w->realDeleteFile_(path);
    }
    static BOOL WINAPI WatchedDeleteFileW(LPCWSTR path) {
        DeletionWatch* w = Current();
        Deletion deletion;
        deletion.file = true;
        char narrow[MAX_PATH * 2] = "";
        WideCharToMultiByte(CP_ACP, 0, path, -1, narrow, sizeof narrow, nullptr, nullptr);
        deletion.path = narrow;
        if (!w->Record(deletion)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
        return w->realDeleteFileW_(path);
    }

    testsupport::ImportPatches patches_;
    LONG(WINAPI* realRegDeleteKey_)(HKEY, LPCSTR) = nullptr;
    BOOL(WINAPI* realDeleteFile_)(LPCSTR) = nullptr;
    BOOL(WINAPI* realDeleteFileW_)(LPCWSTR) = nullptr;
    QueryKey queryKey_ = nullptr;
    size_t firstRefused_ = kNone;
    bool onlyOne_ = false;
    bool hollow_ = false;
    std::vector<Deletion> deletions_;
};

}  // namespace tooltest
