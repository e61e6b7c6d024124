#pragma once

#include <windows.h>
#include <objbase.h>

#include <cwchar>

#include "ScopedHandles.h"

namespace skolvane {

// A NUL-terminated UTF-16 text in task memory; "" while it holds none.
class WideText {
public:
    WideText() = default;
    WideText(const WideText&) = delete;
    WideText& operator=(const WideText&) = delete;

    const wchar_t* Get() const { return chars_ ? chars_.Get() : L""; }
    size_t Length() const { return length_; }
    bool Empty() const { return length_ == 0; }
    void Clear() {
        chars_.Reset();
        length_ = 0;
    }
    // The parts one after the other; false, and empty, without memory.
    bool Join(const wchar_t* first, size_t firstLength, const wchar_t* second = L"", const wchar_t* third = L"") {
        Clear();
        const size_t secondLength = std::wcslen(second);
        const size_t thirdLength = std::wcslen(third);
        const size_t length = firstLength + secondLength + thirdLength;
        wchar_t* chars = static_cast<wchar_t*>(CoTaskMemAlloc((length + 1) * sizeof(wchar_t)));
        if (chars == nullptr) {
            return false;
        }
        std::wmemcpy(chars, first, firstLength);
        std::wmemcpy(chars + firstLength, second, secondLength);
        std::wmemcpy(chars + firstLength + secondLength, third, thirdLength);
        chars[length] = L'\0';
        chars_.Reset(chars);
        length_ = length;
        return true;
    }
    bool Join(const wchar_t* first, const wchar_t* second, const wchar_t* third = L"") {
        return Join(first, std::wcslen(first), second, third);
    }
    // Gives the text memory of the caller's, length characters and a NUL.
    void Take(wchar_t* chars, size_t length) {
        chars_.Reset(chars);
        length_ = chars != nullptr ? length : 0;
    }

private:
    TaskMemory<wchar_t> chars_;
    size_t length_ = 0;
};

}  // namespace skolvane
