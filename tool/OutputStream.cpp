#include "OutputStream.h"

namespace skolvane {

OutputStream& OutputStream::operator<<(const char* text) {
    if (text != nullptr) {
        std::fputs(text, file_);
    }
    return *this;
}

OutputStream& OutputStream::operator<<(char c) {
    std::fputc(static_cast<unsigned char>(c), file_);
    return *this;
}

void OutputStream::Flush() { std::fflush(file_); }

OutputStream& StandardOutput() {
    static OutputStream out(stdout);
    return out;
}

}  // namespace skolvane
