#pragma once

#include <cstdio>

namespace skolvane {

// The tool's one output stream: a thin layer over the C runtime's buffered
// standard output (a static std::ostream would cost about 1 MiB of exe).
// The C runtime keeps standard output in text mode, so every line feed
// reaches the console or a redirected file as CR LF.
class OutputStream {
public:
    explicit OutputStream(std::FILE* file) : file_(file) {}
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    // Writes a NUL-terminated ANSI text verbatim; null writes nothing.
    OutputStream& operator<<(const char* text);
    OutputStream& operator<<(char c);
    void Flush();

private:
    std::FILE* file_;
};

// The process's standard output.
OutputStream& StandardOutput();

}  // namespace skolvane
