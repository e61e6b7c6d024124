#pragma once

#include <windows.h>
#include <oaidl.h>

namespace skolvane {

// The tool's one exception type: raised, carrying E_POINTER, when a smart
// interface pointer is used while it is empty.
class _com_error {
public:
    explicit _com_error(HRESULT hr, IErrorInfo* info = nullptr) noexcept;
    _com_error(const _com_error& other) noexcept;
    _com_error& operator=(const _com_error& other) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return hr_; }
    IErrorInfo* ErrorInfo() const noexcept { return info_; }
    // The system's description of the code, formatted on first use; never null.
    const char* ErrorMessage() const noexcept;

private:
    HRESULT hr_;
    IErrorInfo* info_;
    mutable char* message_;  // local-heap text, or null until asked for
};

// The system's description of hr on one line, into text (size bytes): its
// line ends made blanks and the blanks after it taken off; "" when the
// system has none.
void SystemTextOnOneLine(HRESULT hr, char* text, size_t size);

}  // namespace skolvane
