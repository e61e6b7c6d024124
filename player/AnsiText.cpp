/*
 * Copies and joins texts whole or not at all, and scans names by code-page characters. CopyText
 * measures its text and leaves the bounds check to CopyBounded; both path functions step through
 * NextCharacter. No state is kept between calls, and a zero size is refused before out is touched.
 */
#include "AnsiText.h"

#include <windows.h>

#include <cstring>

const char* NextCharacter(const char* p) {
    const char* next = CharNextA(p);
    // Whatever the code page, the step never passes the terminator.
    for (const char* q = p + 1; q < next; ++q) {
        if (*q == '\0') {
            return q;
        }
    }
    return next;
}

bool CopyBounded(char* out, size_t size, const char* text, size_t length) {
    if (size == 0) {
        return false;
    }
    // Equality fails too, as the terminator needs a byte: size 4 takes at most 3 characters.
    if (length >= size) {
        out[0] = '\0';
        return false;
    }
    std::memmove(out, text, length);
    out[length] = '\0';
    return true;
}

bool CopyText(char* out, size_t size, const char* text) { return CopyBounded(out, size, text, std::strlen(text)); }

bool JoinTexts(char* out, size_t size, const char* first, const char* second) {
    // Both lengths are taken before any write, because out may be first and the failure path
    // empties it.
    size_t firstLength = std::strlen(first);
    size_t secondLength = std::strlen(second);
    if (size == 0) {
        return false;
    }
    if (firstLength + secondLength >= size) {
        out[0] = '\0';
        return false;
    }
    std::memmove(out, first, firstLength);
    std::memmove(out + firstLength, second, secondLength);
    out[firstLength + secondLength] = '\0';
    return true;
}

bool KeepTerminated(char* buffer, size_t size) {
    if (size == 0) {
        return false;
    }
    // The search stops at size, where strlen would run on past an unterminated buffer.
    if (std::memchr(buffer, '\0', size) == nullptr) {
        buffer[0] = '\0';
        return false;
    }
    return true;
}

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; p = NextCharacter(p)) {
        if (*p == '\\') {
            // Each backslash moves the start, so "a\b.txt" gives "b.txt" and "a\" gives the empty
            // text.
            name = p + 1;
        }
    }
    return name;
}

bool IsPlainFileName(const char* name) {
    // Whole names only: "..a" passes.
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return false;
    }
    for (const char* p = name; *p != '\0'; p = NextCharacter(p)) {
        if (*p == '\\' || *p == '/' || *p == ':') {
            return false;
        }
    }
    return true;
}
