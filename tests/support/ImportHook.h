#pragma once

// Puts a function of the test's own into the test exe's import table in
// place of one imported system function, for the hook's life. The code
// under test is linked into the test exe, so its calls of that function go
// through the replacement, which can count them, look at what they do, or
// make chosen ones fail as a refusing system would; the system's own
// callers inside its DLLs are not touched. A replacement is a plain
// function of the imported one's type, so what it needs (the real
// function, counters) lives where it can reach without arguments.
//
//     testsupport::ImportHook<decltype(&DeleteFileA)> hook("kernel32.dll", "DeleteFileA", MyDeleteFileA);
//     ... hook.Real()(path) ...
//
// ImportPatches holds several such replacements for a watch of many calls.

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

namespace importhook {

// Calls f(name, slot) for every function that the exe imports by name from
// the DLL (case-insensitive), in the table's order; stops when f returns true.
template <class F>
void ForEachImport(const char* dll, F f) {
    BYTE* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    const IMAGE_NT_HEADERS* nt =
        reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return;
    }
    const IMAGE_IMPORT_DESCRIPTOR* import =
        reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
    for (; import->Name != 0; ++import) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), dll) != 0) {
            continue;
        }
        const DWORD names = import->OriginalFirstThunk != 0 ? import->OriginalFirstThunk : import->FirstThunk;
        const IMAGE_THUNK_DATA* name = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + names);
        IMAGE_THUNK_DATA* slot = reinterpret_cast<IMAGE_THUNK_DATA*>(base + import->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) {
                continue;
            }
            const IMAGE_IMPORT_BY_NAME* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + name->u1.AddressOfData);
            if (f(reinterpret_cast<const char*>(byName->Name), reinterpret_cast<void**>(&slot->u1.Function))) {
                return;
            }
        }
    }
}

inline void Write(void** slot, void* value) {
    DWORD old = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

}  // namespace importhook

// The names of the functions that the exe imports by name from the DLL.
inline std::vector<std::string> ImportedNames(const char* dll) {
    std::vector<std::string> names;
    importhook::ForEachImport(dll, [&names](const char* name, void**) {
        names.push_back(name);
        return false;
    });
    return names;
}

// Every slot of the exe's import table that holds dll!function, in the
// table's order: a function can stand under more than one entry of its DLL.
inline std::vector<void**> FindImportSlots(const char* dll, const char* function) {
    std::vector<void**> slots;
    importhook::ForEachImport(dll, [&slots, function](const char* name, void** slot) {
        if (std::strcmp(name, function) == 0) {
            slots.push_back(slot);
        }
        return false;
    });
    return slots;
}

// The exe's import table slot of dll!function (the first, when there are
// several), or null when the exe does not import it by name.
inline void** FindImportSlot(const char* dll, const char* function) {
    void** found = nullptr;
    importhook::ForEachImport(dll, [&found, function](const char* name, void** slot) {
        if (std::strcmp(name, function) == 0) {
            found = slot;
        }
        return found != nullptr;
    });
    return found;
}

// F: the imported function's pointer type, e.g. decltype(&DeleteFileA).
template <class F>
class ImportHook {
public:
    ImportHook(const char* dll, const char* function, F replacement) : slot_(FindImportSlot(dll, function)) {
        if (slot_ != nullptr) {
            real_ = reinterpret_cast<F>(*slot_);
            importhook::Write(slot_, reinterpret_cast<void*>(replacement));
        }
    }
    ~ImportHook() {
        if (slot_ != nullptr) {
            importhook::Write(slot_, reinterpret_cast<void*>(real_));
        }
    }
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    // False when the exe does not import the function: nothing was replaced.
    bool Installed() const { return slot_ != nullptr; }
    // The system's function, for the replacement to call through.
    F Real() const { return real_; }

private:
    void** slot_;
    F real_ = nullptr;
};

// Import table slots replaced one after another, for a watch of several
// functions: each replacement is recorded with what its slot held, and
// Restore (or the end of the set) puts every slot back in the same order.
// A watch whose replacements reach its own state calls Restore in its
// destructor, before that state goes. Function names are kept as given:
// literals.
class ImportPatches {
public:
    ImportPatches() = default;
    ~ImportPatches() { Restore(); }
    ImportPatches(const ImportPatches&) = delete;
    ImportPatches& operator=(const ImportPatches&) = delete;

    // Puts replacement into the first slot of dll!function, as ImportHook
    // does; *real, when given, gets the function the slot held. Nothing when
    // the exe does not import it.
    template <class F>
    void ReplaceFirst(const char* dll, const char* function, F replacement, F* real = nullptr) {
        if (void** slot = FindImportSlot(dll, function)) {
            Replace(function, slot, replacement, real);
        }
    }
    // The same for every slot of dll!function.
    template <class F>
    void ReplaceEvery(const char* dll, const char* function, F replacement, F* real = nullptr) {
        for (void** slot : FindImportSlots(dll, function)) {
            Replace(function, slot, replacement, real);
        }
    }

    // Slots replaced and not yet put back.
    size_t Count() const { return patched_.size(); }
    // Whether a slot of the function (as named when replaced) is replaced.
    bool Replaced(const char* function) const {
        for (const Patched& patched : patched_) {
            if (std::strcmp(patched.function, function) == 0) {
                return true;
            }
        }
        return false;
    }

    void Restore() {
        for (const Patched& patched : patched_) {
            importhook::Write(patched.slot, patched.original);
        }
        patched_.clear();
    }

private:
    struct Patched {
        const char* function;
        void** slot;
        void* original;
    };

    template <class F>
    void Replace(const char* function, void** slot, F replacement, F* real) {
        if (real != nullptr) {
            *real = reinterpret_cast<F>(*slot);
        }
        patched_.push_back(Patched{function, slot, *slot});
        importhook::Write(slot, reinterpret_cast<void*>(replacement));
    }

    std::vector<Patched> patched_;
};

}  // namespace testsupport
