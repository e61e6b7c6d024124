#pragma once

#include <windows.h>

#include <cstdio>

namespace skolvane {

template <class T>
class TaskArray;

// The tool's one output stream: a thin layer over a C runtime stream (a
// static std::ostream would cost about 1 MiB of exe). The C runtime keeps
// standard output in text mode, so every line feed reaches the console or
// a redirected file as CR LF.
class OutputStream {
public:
    // Gives the stream a buffer of its own, fully buffered, before anything
    // is written to it: on a console or other character device the runtime
    // would otherwise write byte by byte. Text leaves on Flush, when the
    // buffer is full, and when the stream goes.
    explicit OutputStream(std::FILE* file);
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    ~OutputStream();

    // Writes a NUL-terminated ANSI text verbatim; null writes nothing.
    OutputStream& operator<<(const char* text);
    OutputStream& operator<<(char c);
    void Flush();
    // From here on every byte goes out as written: a line feed stays a line
    // feed. For output whose line ends the caller writes itself.
    void SetBinary();
    // Writes size bytes as they are; false when the runtime could not take
    // them all.
    bool Write(const char* bytes, size_t size);
    // The console the stream writes to, or null when it goes to a file, a
    // pipe or another device.
    HANDLE Console();
    // From here on every byte written is kept in copy as well, as written
    // (a line feed stays one); null keeps no more. For a run whose lines
    // must reach a file whole even when the console takes none of them.
    // CopyIsWhole() is false once a byte could not be kept (no memory).
    void CopyTo(TaskArray<char>* copy);
    bool CopyIsWhole() const { return copyWhole_; }

private:
    void Keep(char c);

    static constexpr size_t kBufferSize = 4096;

    std::FILE* file_;
    TaskArray<char>* copy_ = nullptr;
    bool copyWhole_ = true;
    char buffer_[kBufferSize];
};

// The process's standard output, and its standard error.
OutputStream& StandardOutput();
OutputStream& StandardError();

}  // namespace skolvane
