#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstddef>
#include <type_traits>

#include "ScopedHandles.h"

namespace skolvane {

// A growing array of plain values in task memory, given back with its
// owner. (The standard containers would bring the C++ library's text and
// exception classes into the exe for their length errors.)
template <class T>
class TaskArray {
    static_assert(std::is_trivially_copyable<T>::value, "plain values only");

public:
    TaskArray() = default;
    TaskArray(const TaskArray&) = delete;
    TaskArray& operator=(const TaskArray&) = delete;

    // False, the array unchanged, when there is no memory for one more.
    bool Append(const T& item) {
        if (size_ == capacity_) {
            const size_t capacity = capacity_ == 0 ? 4 : 2 * capacity_;
            T* grown = static_cast<T*>(CoTaskMemRealloc(items_.Get(), capacity * sizeof(T)));
            if (grown == nullptr) {
                return false;
            }
            items_.Release();  // moved into grown
            items_.Reset(grown);
            capacity_ = capacity;
        }
        items_.Get()[size_++] = item;
        return true;
    }
    void Clear() {
        items_.Reset();
        size_ = 0;
        capacity_ = 0;
    }
    size_t Size() const { return size_; }
    const T& operator[](size_t index) const { return items_.Get()[index]; }
    T& operator[](size_t index) { return items_.Get()[index]; }
    const T* begin() const { return items_.Get(); }
    const T* end() const { return items_.Get() + size_; }

private:
    TaskMemory<T> items_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace skolvane
