#pragma once

// The backup's own files: each written whole or reported as failed, and
// read back whole. Paths are the system's Unicode paths, so that a file
// named with letters outside the ANSI code page is the same file.

#include <windows.h>

#include <cstring>

#include "ScopedHandles.h"

namespace skolvane {

// Room for a path of the backup, in characters.
constexpr size_t kWidePathSize = MAX_PATH;
// Bytes of a file's digest (SHA-256).
constexpr size_t kDigestSize = 32;

// An ANSI text (a path given on the command line) as the system reads it;
// false when it does not fit.
bool WidenPath(const char* text, wchar_t (&path)[kWidePathSize]);

// folder, a backslash and an ASCII name; false when it does not fit.
bool JoinPath(wchar_t (&path)[kWidePathSize], const wchar_t* folder, const char* name);

// A text for a console line: letters without an ANSI form become '?'.
// The lines only show paths; what is written uses the Unicode text.
void NarrowForLine(const wchar_t* text, char* line, size_t size);

// A new file, written whole or reported as failed: every write, the flush
// to the disk and the close are checked.
class NewFile {
public:
    explicit NewFile(const wchar_t* path)
        : file_(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)),
          ok_(static_cast<bool>(file_)) {}
    bool Opened() const { return static_cast<bool>(file_); }
    void Write(const void* data, DWORD size) {
        DWORD written = 0;
        ok_ = ok_ && (size == 0 || (WriteFile(file_.Get(), data, size, &written, nullptr) && written == size));
    }
    void Write(const char* text) { Write(text, static_cast<DWORD>(std::strlen(text))); }
    // Hexadecimal digits, or "-" for nothing, so that a line's words are
    // never empty.
    void WriteHex(const void* data, size_t size);
    void WriteHexText(const char* text) { WriteHex(text, std::strlen(text)); }
    // A Unicode text as its UTF-16 (little-endian) bytes, without the NUL.
    void WriteHexText(const wchar_t* text) { WriteHex(text, lstrlenW(text) * sizeof(wchar_t)); }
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
bool CopyWhole(const wchar_t* source, const wchar_t* target, DWORD share, unsigned long long* size, bool* unreadable);

// The SHA-256 digest and the size of the file at path; false when it does
// not read to its end.
bool DigestFile(const wchar_t* path, BYTE (&digest)[kDigestSize], unsigned long long* size);

// True when both files read whole and hold the same bytes.
bool SameBytes(const wchar_t* a, const wchar_t* b);

}  // namespace skolvane
