#pragma once

#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

namespace skolvane {

// Owns one value of a handle kind and gives it back when the owner goes,
// on every path. A kind is a small traits struct:
//   Type                 the handle's type
//   Empty()              the value that owns nothing
//   IsValid(value)       whether a value owns something
//   Free(value)          gives a valid value back
template <class Traits>
class ScopedResource {
public:
    using Type = typename Traits::Type;

    ScopedResource() noexcept = default;
    // Takes ownership; a value that owns nothing is held as Empty().
    explicit ScopedResource(Type value) noexcept : value_(Traits::IsValid(value) ? value : Traits::Empty()) {}
    ScopedResource(const ScopedResource&) = delete;
    ScopedResource& operator=(const ScopedResource&) = delete;
    ~ScopedResource() { Reset(); }

    // Gives back what is held and holds value instead.
    void Reset(Type value = Traits::Empty()) noexcept {
        if (Traits::IsValid(value_)) {
            Traits::Free(value_);
        }
        value_ = value;
    }
    // Hands the value over to the caller, who now owns it.
    Type Release() noexcept {
        const Type value = value_;
        value_ = Traits::Empty();
        return value;
    }
    // For a call that fills a handle: gives back what is held first.
    Type* Receive() noexcept {
        Reset();
        return &value_;
    }
    Type Get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return Traits::IsValid(value_); }

private:
    Type value_ = Traits::Empty();
};

// An open registry key, closed.
struct RegKeyTraits {
    using Type = HKEY;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type key) noexcept { return key != nullptr; }
    static void Free(Type key) noexcept { RegCloseKey(key); }
};
using ScopedRegKey = ScopedResource<RegKeyTraits>;

// A block of COM task memory (CoTaskMemAlloc), freed.
template <class T>
struct TaskMemoryTraits {
    using Type = T*;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type block) noexcept { return block != nullptr; }
    static void Free(Type block) noexcept { CoTaskMemFree(block); }
};
template <class T>
using TaskMemory = ScopedResource<TaskMemoryTraits<T>>;

// A kernel object handle (file, mapping ...), closed. Both null and
// INVALID_HANDLE_VALUE own nothing.
struct KernelHandleTraits {
    using Type = HANDLE;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
    static void Free(Type handle) noexcept { CloseHandle(handle); }
};
using ScopedHandle = ScopedResource<KernelHandleTraits>;

// A local-heap block (LocalAlloc), freed.
struct LocalMemoryTraits {
    using Type = HLOCAL;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type block) noexcept { return block != nullptr; }
    static void Free(Type block) noexcept { LocalFree(block); }
};
using LocalMemory = ScopedResource<LocalMemoryTraits>;

// A BSTR (SysAllocString), freed.
struct BstrTraits {
    using Type = BSTR;
    static Type Empty() noexcept { return nullptr; }
    static bool IsValid(Type text) noexcept { return text != nullptr; }
    static void Free(Type text) noexcept { SysFreeString(text); }
};
using ScopedBstr = ScopedResource<BstrTraits>;

}  // namespace skolvane
