#include "ComError.h"

namespace skolvane {

_com_error::_com_error(HRESULT hr, IErrorInfo* info) noexcept : hr_(hr), info_(info), message_(nullptr) {
    if (info_ != nullptr) {
        info_->AddRef();
    }
}

_com_error::_com_error(const _com_error& other) noexcept : hr_(other.hr_), info_(other.info_), message_(nullptr) {
    if (info_ != nullptr) {
        info_->AddRef();
    }
}

_com_error& _com_error::operator=(const _com_error& other) noexcept {
    if (this != &other) {
        if (other.info_ != nullptr) {
            other.info_->AddRef();
        }
        if (info_ != nullptr) {
            info_->Release();
        }
        hr_ = other.hr_;
        info_ = other.info_;
        // The cached text belongs to the old code; dropping it makes the next ErrorMessage format
        // the new one.
        if (message_ != nullptr) {
            LocalFree(message_);
            message_ = nullptr;
        }
    }
    return *this;
}

_com_error::~_com_error() {
    if (message_ != nullptr) {
        LocalFree(message_);
    }
    if (info_ != nullptr) {
        info_->Release();
    }
}

void SystemTextOnOneLine(HRESULT hr, char* text, size_t size) {
    const _com_error error(hr);
    size_t length = 0;
    for (const char* p = error.ErrorMessage(); *p != '\0' && length + 1 < size; ++p) {
        text[length++] = (*p == '\r' || *p == '\n') ? ' ' : *p;
    }
    while (length > 0 && text[length - 1] == ' ') {
        --length;
    }
    text[length] = '\0';
}

const char* _com_error::ErrorMessage() const noexcept {
    if (message_ == nullptr) {
        // The call allocates the buffer and stores its address in message_, hence the cast and
        // LocalFree.
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr_), 0, reinterpret_cast<char*>(&message_), 0, nullptr);
    }
    // After a failed lookup message_ stays null, so the next call tries again.
    return message_ != nullptr ? message_ : "";
}

}  // namespace skolvane
