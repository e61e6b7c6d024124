#pragma once

#include <windows.h>
#include <objbase.h>

namespace skolvane {

// An open registry key, closed when the owner goes.
class ScopedRegKey {
public:
    ScopedRegKey() noexcept = default;
    ScopedRegKey(const ScopedRegKey&) = delete;
    ScopedRegKey& operator=(const ScopedRegKey&) = delete;
    ~ScopedRegKey() { Reset(); }

    void Reset() noexcept {
        if (key_ != nullptr) {
            RegCloseKey(key_);
            key_ = nullptr;
        }
    }
    HKEY* Receive() noexcept {
        Reset();
        return &key_;
    }
    HKEY Get() const noexcept { return key_; }
    explicit operator bool() const noexcept { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

// A block of COM task memory (CoTaskMemAlloc), freed when the owner goes.
template <class T>
class TaskMemory {
public:
    TaskMemory() noexcept = default;
    explicit TaskMemory(T* p) noexcept : p_(p) {}
    TaskMemory(const TaskMemory&) = delete;
    TaskMemory& operator=(const TaskMemory&) = delete;
    ~TaskMemory() { Reset(); }

    void Reset(T* p = nullptr) noexcept {
        if (p_ != nullptr) {
            CoTaskMemFree(p_);
        }
        p_ = p;
    }
    T* Release() noexcept {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    T** Receive() noexcept {
        Reset();
        return &p_;
    }
    T* Get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A kernel object handle (file, mapping ...), closed when the owner goes.
class ScopedHandle {
public:
    ScopedHandle() noexcept = default;
    explicit ScopedHandle(HANDLE h) noexcept : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;
    ~ScopedHandle() {
        if (h_ != nullptr) {
            CloseHandle(h_);
        }
    }
    HANDLE Get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != nullptr; }

private:
    HANDLE h_ = nullptr;
};

// A local-heap block (LocalAlloc), freed when the owner goes.
class LocalMemory {
public:
    explicit LocalMemory(SIZE_T bytes) noexcept : p_(LocalAlloc(LMEM_FIXED, bytes)) {}
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    ~LocalMemory() {
        if (p_ != nullptr) {
            LocalFree(p_);
        }
    }
    void* Get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    HLOCAL p_;
};

}  // namespace skolvane
