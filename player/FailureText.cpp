#include <cstdarg>
#include <cstdio>

#include "Player.h"

namespace {

void FormatBoundedV(char* out, size_t size, const char* format, va_list arguments) {
    if (size == 0) {
        return;
    }
    // The run-time library's own formatter: it leaves a cut text
    // unterminated, so the last byte is ended here.
    _vsnprintf(out, size, format, arguments);
    out[size - 1] = '\0';
}

}  // namespace

void FormatBounded(char* out, size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatBoundedV(out, size, format, arguments);
    va_end(arguments);
}

void DescribeFailure(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    FormatBoundedV(playerState.lastError, sizeof playerState.lastError, format, arguments);
    va_end(arguments);
}
