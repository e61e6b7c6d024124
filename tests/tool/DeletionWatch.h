#pragma once

// Watches every deletion the tool's code makes while a test runs it in
// process, and can make the deletions from a chosen one on fail, as if the
// process had ended just before it. The tool's code is linked into the test
// exe, so its calls go through the exe's import table: the watch puts its
// own functions into the slots of the only two deleting calls the tool
// imports (advapi32's RegDeleteKeyA, kernel32's DeleteFileA), records each
// call with the full name of what it deletes, and lets it through or
// refuses it. One watch at a time.

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace tooltest {

struct Deletion {
    bool file = false;
    std::string path;  // "HKCR\..." for a key, the path as given for a file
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
        Patch("advapi32.dll", "RegDeleteKeyA", reinterpret_cast<void*>(WatchedRegDeleteKeyA), &realRegDeleteKey_);
        Patch("kernel32.dll", "DeleteFileA", reinterpret_cast<void*>(WatchedDeleteFileA), &realDeleteFile_);
    }
    ~DeletionWatch() {
        for (Slot& slot : patched_) {
            Write(slot.address, slot.original);
        }
        Current() = nullptr;
    }
    DeletionWatch(const DeletionWatch&) = delete;
    DeletionWatch& operator=(const DeletionWatch&) = delete;

    // Both calls were found in the import table, and keys can be named.
    bool Ready() const { return realRegDeleteKey_ != nullptr && realDeleteFile_ != nullptr && queryKey_ != nullptr; }

    // Forgets what was recorded; the deletion with this index (0 for the
    // next one) and every one after it fail, kNone for none; with onlyOne,
    // that one alone, as the system refuses one piece (no rights, in use).
    void Restart(size_t firstRefused = kNone, bool onlyOne = false) {
        firstRefused_ = firstRefused;
        onlyOne_ = onlyOne;
        deletions_.clear();
    }
    const std::vector<Deletion>& Deletions() const { return deletions_; }

private:
    using QueryKey = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static constexpr int kKeyNameInformation = 3;

    struct Slot {
        void** address;
        void* original;
    };

    static DeletionWatch*& Current() {
        static DeletionWatch* current = nullptr;
        return current;
    }

    // Every slot of the exe's import table that holds function of dll.
    static std::vector<void**> FindImports(const char* dll, const char* function) {
        std::vector<void**> slots;
        BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
        const IMAGE_NT_HEADERS* nt =
            reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
        const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        const IMAGE_IMPORT_DESCRIPTOR* import =
            reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
        for (; import->Name != 0; ++import) {
            if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), dll) != 0) {
                continue;
            }
            DWORD names = import->OriginalFirstThunk != 0 ? import->OriginalFirstThunk : import->FirstThunk;
            IMAGE_THUNK_DATA* name = reinterpret_cast<IMAGE_THUNK_DATA*>(base + names);
            IMAGE_THUNK_DATA* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
            for (; name->u1.AddressOfData != 0; ++name, ++slot) {
                if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                    continue;
                }
                const IMAGE_IMPORT_BY_NAME* byName =
                    reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                    slots.push_back(reinterpret_cast<void**>(&slot->u1.Function));
                }
            }
        }
        return slots;
    }

    static void Write(void** address, void* value) {
        DWORD old = 0;
        VirtualProtect(address, sizeof *address, PAGE_READWRITE, &old);
        *address = value;
        VirtualProtect(address, sizeof *address, old, &old);
    }

    template <class F>
    void Patch(const char* dll, const char* function, void* replacement, F* real) {
        for (void** address : FindImports(dll, function)) {
            *real = reinterpret_cast<F>(*address);
            patched_.push_back(Slot{address, *address});
            Write(address, replacement);
        }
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
        static const char kClasses[] = "\\REGISTRY\\MACHINE\\SOFTWARE\\CLASSES";
        const size_t prefix = sizeof kClasses - 1;
        if (name.size() >= prefix &&
            CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, name.c_str(), static_cast<int>(prefix), kClasses,
                           static_cast<int>(prefix)) == CSTR_EQUAL) {
            return "HKCR" + name.substr(prefix);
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
            return ERROR_ACCESS_DENIED;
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

    std::vector<Slot> patched_;
    LONG(WINAPI* realRegDeleteKey_)(HKEY, LPCSTR) = nullptr;
    BOOL(WINAPI* realDeleteFile_)(LPCSTR) = nullptr;
    QueryKey queryKey_ = nullptr;
    size_t firstRefused_ = kNone;
    bool onlyOne_ = false;
    std::vector<Deletion> deletions_;
};

}  // namespace tooltest
