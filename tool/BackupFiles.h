#pragma once

// The backup's own files: each written whole or reported as failed.

#include <windows.h>

#include <cstring>

#include "ScopedHandles.h"

namespace skolvane {

// A new file, written whole or reported as failed: every write, the flush
// to the disk and the close are checked.
class NewFile {
public:
    explicit NewFile(const char* path)
        : file_(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)),
          ok_(static_cast<bool>(file_)) {}
    bool Opened() const { return static_cast<bool>(file_); }
    void Write(const void* data, DWORD size) {
        DWORD written = 0;
        ok_ = ok_ && (size == 0 || (WriteFile(file_.Get(), data, size, &written, nullptr) && written == size));
    }
    void Write(const char* text) { Write(text, static_cast<DWORD>(std::strlen(text))); }
    // Hexadecimal digits, or "-" for nothing, so that a line's words are
    // never empty.
    void WriteHex(const void* data, size_t size) {
        static const char kDigits[] = "0123456789abcdef";
        if (size == 0) {
            Write("-");
            return;
        }
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        char chunk[512];
        size_t used = 0;
        for (size_t i = 0; i < size; ++i) {
            chunk[used++] = kDigits[bytes[i] >> 4];
            chunk[used++] = kDigits[bytes[i] & 15];
            if (used == sizeof chunk) {
                Write(chunk, static_cast<DWORD>(used));
                used = 0;
            }
        }
        Write(chunk, static_cast<DWORD>(used));
    }
    void WriteHexText(const char* text) { WriteHex(text, std::strlen(text)); }
    // The last word: flushed to the disk and closed.
    bool Finish() {
        if (!file_) {
            return false;
        }
        ok_ = ok_ && FlushFileBuffers(file_.Get());
        ok_ = CloseHandle(file_.Release()) && ok_;
        return ok_;
    }
    DWORD Error() const { return ok_ ? 0 : GetLastError(); }

private:
    ScopedHandle file_;
    bool ok_;
};

// A byte-for-byte copy of source into a new file at target.
bool CopyWhole(const char* source, const char* target, DWORD share, unsigned long long* size, bool* unreadable);

}  // namespace skolvane
