/*
 * Hands text and bytes to a C runtime stream through a buffer held in the object, and can mirror
 * them into a caller's array. The insertion operators and the raw write feed that mirror through
 * Keep, whether or not the runtime accepts the bytes.
 */
#include "OutputStream.h"

#include <fcntl.h>
#include <io.h>

#include "TaskArray.h"

namespace skolvane {

OutputStream::OutputStream(std::FILE* file) : file_(file), buffer_{} {
    std::setvbuf(file_, buffer_, _IOFBF, kBufferSize);
}

// The runtime must not reach the buffer after this object is gone.
OutputStream::~OutputStream() {
    std::fflush(file_);
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

OutputStream& OutputStream::operator<<(const char* text) {
    if (text != nullptr) {
        std::fputs(text, file_);
        for (const char* c = text; copy_ != nullptr && *c != '\0'; ++c) {
            Keep(*c);
        }
    }
    return *this;
}

OutputStream& OutputStream::operator<<(char c) {
    std::fputc(static_cast<unsigned char>(c), file_);
    if (copy_ != nullptr) {
        Keep(c);
    }
    return *this;
}

// The array is only pointed to, so it must outlive the copying or be detached with null first.
void OutputStream::CopyTo(TaskArray<char>* copy) {
    copy_ = copy;
    copyWhole_ = true;
}

void OutputStream::Keep(char c) {
    // After one failed append nothing more is kept, so the copy has no gap: if the fifth byte
    // fails, it stays at four.
    if (copyWhole_ && !copy_->Append(c)) {
        copyWhole_ = false;
    }
}

void OutputStream::Flush() { std::fflush(file_); }

void OutputStream::SetBinary() {
    // Line feeds still buffered are translated only when they leave, so they must go out in the
    // old mode.
    std::fflush(file_);
    _setmode(_fileno(file_), _O_BINARY);
}

bool OutputStream::Write(const char* bytes, size_t size) {
    for (size_t i = 0; copy_ != nullptr && i < size; ++i) {
        Keep(bytes[i]);
    }
    return std::fwrite(bytes, 1, size, file_) == size;
}

// Only standard output can be the console the tool was started from.
HANDLE OutputStream::Console() {
    if (file_ != stdout) {
        return nullptr;
    }
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a file or pipe, which tells them from a console.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

OutputStream& StandardOutput() {
    static OutputStream out(stdout);
    return out;
}

OutputStream& StandardError() {
    static OutputStream errors(stderr);
    return errors;
}

}  // namespace skolvane
