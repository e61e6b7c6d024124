#pragma once

#include <windows.h>

#include "ComError.h"

namespace skolvane {

// Smart interface pointer: holds one reference or nothing, gives it back on
// every path (exceptions included), and raises _com_error(E_POINTER) when a
// method is called through it while it is empty.
template <class T>
class ComPtr {
public:
    ComPtr() noexcept = default;
    // Takes a reference of its own on a pointer that is not null.
    explicit ComPtr(T* raw) noexcept : p_(raw) {
        if (p_ != nullptr) {
            p_->AddRef();
        }
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.p_) {}
    ComPtr& operator=(const ComPtr& other) noexcept {
        if (this != &other) {
            *this = other.p_;
        }
        return *this;
    }
    // Holds raw with a reference of its own (AddRef), releasing what it held.
    ComPtr& operator=(T* raw) noexcept {
        if (raw != nullptr) {
            raw->AddRef();
        }
        Reset();
        p_ = raw;
        return *this;
    }
    ~ComPtr() { Reset(); }

    void Reset() noexcept {
        if (p_ != nullptr) {
            T* held = p_;
            p_ = nullptr;
            held->Release();
        }
    }

    // For a call that fills an interface pointer: releases what is held first.
    T** Receive() noexcept {
        Reset();
        return &p_;
    }
    void** ReceiveVoid() noexcept { return reinterpret_cast<void**>(Receive()); }

    T* operator->() const {
        if (p_ == nullptr) {
            throw _com_error(E_POINTER);
        }
        return p_;
    }
    T* Get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

}  // namespace skolvane
