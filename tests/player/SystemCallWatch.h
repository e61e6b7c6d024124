#pragma once

// Watches what the player's code takes from the system while a test runs:
// local-heap blocks, file mappings and views. The player library is linked
// into the test exe, so its calls go through the exe's import table; the
// watch puts its own functions into those slots, counts what is taken and
// given back, and can make a chosen allocation fail as an exhausted heap
// would. One watch at a time.

#include <windows.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/ImportHook.h"

namespace playertest {

class SystemCallWatch {
public:
    SystemCallWatch() {
        Current() = this;
        Patch("LocalAlloc", WatchedLocalAlloc, &realLocalAlloc_);
        Patch("LocalFree", WatchedLocalFree, &realLocalFree_);
        Patch("OpenFileMappingA", WatchedOpenFileMappingA, &realOpenFileMapping_);
        Patch("MapViewOfFile", WatchedMapViewOfFile, &realMapViewOfFile_);
        Patch("UnmapViewOfFile", WatchedUnmapViewOfFile, &realUnmapViewOfFile_);
        Patch("CloseHandle", WatchedCloseHandle, &realCloseHandle_);
    }
    ~SystemCallWatch() {
        patches_.Restore();
        Current() = nullptr;
    }
    SystemCallWatch(const SystemCallWatch&) = delete;
    SystemCallWatch& operator=(const SystemCallWatch&) = delete;

    // The local heap's functions were found in the import table.
    bool Ready() const { return Watches("LocalAlloc") && Watches("LocalFree"); }
    // All six were: the exe imports the mapping functions too.
    bool WatchesMappings() const { return patches_.Count() == 6; }
    bool Watches(const char* function) const { return patches_.Replaced(function); }

    // Forgets what was counted; the allocation with this number (1 for the
    // next one) fails, 0 for none. A failed view likewise.
    void Restart(int failingAllocation = 0, bool failView = false) {
        failingAllocation_ = failingAllocation;
        failView_ = failView;
        allocations_ = 0;
        sizes_.clear();
        events_.clear();
    }
    // Called with "block freed" and the like as things happen.
    void OnEvent(std::function<void(const std::string&)> note) { note_ = std::move(note); }

    int Allocations() const { return allocations_; }
    const std::vector<SIZE_T>& Sizes() const { return sizes_; }
    // Blocks, mappings and views taken and not given back.
    size_t LiveBlocks() const { return blocks_.size(); }
    size_t LiveMappings() const { return mappings_.size(); }
    size_t LiveViews() const { return views_.size(); }
    // "open", "map", "unmap", "close" of mappings and views, in order.
    const std::vector<std::string>& Events() const { return events_; }
    // Whether every block taken was zero-filled and fixed.
    bool AllZeroFilled() const { return allZeroFilled_; }

private:
    static SystemCallWatch*& Current() {
        static SystemCallWatch* current = nullptr;
        return current;
    }

    template <class F>
    void Patch(const char* function, F replacement, F* real) {
        patches_.ReplaceFirst("kernel32.dll", function, replacement, real);
    }

    void Note(const std::string& event, bool ofMapping = true) {
        if (ofMapping) {
            events_.push_back(event);
        }
        if (note_) {
            note_(event);
        }
    }

    static HLOCAL WINAPI WatchedLocalAlloc(UINT flags, SIZE_T bytes) {
        SystemCallWatch* w = Current();
        ++w->allocations_;
        if (w->allocations_ == w->failingAllocation_) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        HLOCAL block = w->realLocalAlloc_(flags, bytes);
        if (block != nullptr) {
            w->blocks_.insert(block);
            w->sizes_.push_back(bytes);
            if ((flags & LMEM_MOVEABLE) != 0 || (flags & LMEM_ZEROINIT) == 0) {
                w->allZeroFilled_ = false;
            }
        }
        return block;
    }
    static HLOCAL WINAPI WatchedLocalFree(HLOCAL block) {
        SystemCallWatch* w = Current();
        if (w->blocks_.erase(block) != 0) {
            w->Note("block freed", false);
        }
        return w->realLocalFree_(block);
    }
    static HANDLE WINAPI WatchedOpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name) {
        SystemCallWatch* w = Current();
        HANDLE mapping = w->realOpenFileMapping_(access, inherit, name);
        if (mapping != nullptr) {
            w->mappings_.insert(mapping);
            w->Note("open");
        }
        return mapping;
    }
    static LPVOID WINAPI WatchedMapViewOfFile(HANDLE mapping, DWORD access, DWORD high, DWORD low, SIZE_T bytes) {
        SystemCallWatch* w = Current();
        if (w->failView_) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        LPVOID view = w->realMapViewOfFile_(mapping, access, high, low, bytes);
        if (view != nullptr) {
            w->views_.insert(view);
            w->Note("map");
        }
        return view;
    }
    static BOOL WINAPI WatchedUnmapViewOfFile(LPCVOID view) {
        SystemCallWatch* w = Current();
        if (w->views_.erase(view) != 0) {
            w->Note("unmap");
        }
        return w->realUnmapViewOfFile_(view);
    }
    static BOOL WINAPI WatchedCloseHandle(HANDLE handle) {
        SystemCallWatch* w = Current();
        if (w->mappings_.erase(handle) != 0) {
            w->Note("close");
        }
        return w->realCloseHandle_(handle);
    }

    testsupport::ImportPatches patches_;
    HLOCAL(WINAPI* realLocalAlloc_)(UINT, SIZE_T) = nullptr;
    HLOCAL(WINAPI* realLocalFree_)(HLOCAL) = nullptr;
    HANDLE(WINAPI* realOpenFileMapping_)(DWORD, BOOL, LPCSTR) = nullptr;
    LPVOID(WINAPI* realMapViewOfFile_)(HANDLE, DWORD, DWORD, DWORD, SIZE_T) = nullptr;
    BOOL(WINAPI* realUnmapViewOfFile_)(LPCVOID) = nullptr;
    BOOL(WINAPI* realCloseHandle_)(HANDLE) = nullptr;

    int failingAllocation_ = 0;
    bool failView_ = false;
    int allocations_ = 0;
    bool allZeroFilled_ = true;
    std::vector<SIZE_T> sizes_;
    std::set<HLOCAL> blocks_;
    std::set<HANDLE> mappings_;
    std::set<LPCVOID> views_;
    std::vector<std::string> events_;
    std::function<void(const std::string&)> note_;
};

}  // namespace playertest
