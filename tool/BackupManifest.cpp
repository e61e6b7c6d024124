#include "BackupManifest.h"

#include "RegistryHelpers.h"

namespace skolvane {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}


}  // namespace

bool DecodeHex(const char* begin, const char* end, BYTE* out, size_t size, size_t* length, bool text) {
    if (end - begin == 1 && *begin == '-') {
        *length = 0;
        if (text && size > 0) {
            out[0] = '\0';
        }
        return size > 0 || !text;
    }
    const size_t digits = static_cast<size_t>(end - begin);
    if (digits % 2 != 0 || digits / 2 + (text ? 1 : 0) > size) {
        return false;
    }
    for (size_t i = 0; i < digits / 2; ++i) {
        const int high = HexDigit(begin[2 * i]);
        const int low = HexDigit(begin[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i] = static_cast<BYTE>(high * 16 + low);
    }
    *length = digits / 2;
    if (text) {
        out[*length] = '\0';
        return std::memchr(out, '\0', *length) == nullptr;
    }
    return true;
}

Line SplitLine(const char* begin, const char* end) {
    Line line;
    const char* p = begin;
    while (p < end && line.count < 4) {
        while (p < end && *p == ' ') {
            ++p;
        }
        if (p == end) {
            break;
        }
        line.words[line.count] = p;
        while (p < end && *p != ' ') {
            ++p;
        }
        line.ends[line.count++] = p;
    }
    return line;
}

bool Manifest::Read(const char* folder) {
    char path[MAX_PATH];
    if (!BuildKeyPath(path, folder, "\\", kManifestName)) {
        return false;
    }
    ScopedHandle file(
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD high = 0;
    const DWORD size = file ? GetFileSize(file.Get(), &high) : INVALID_FILE_SIZE;
    if (size == INVALID_FILE_SIZE || high != 0 || size > 256 * 1024 * 1024) {
        return false;
    }
    text_.Reset(LocalAlloc(LMEM_FIXED, size + 1));
    DWORD read = 0;
    if (!text_ || !ReadFile(file.Get(), text_.Get(), size, &read, nullptr) || read != size) {
        return false;
    }
    begin_ = static_cast<const char*>(text_.Get());
    end_ = begin_ + size;
    // The first line and the last say it is whole.
    const size_t headerLength = std::strlen(kHeader);
    const size_t endLength = std::strlen(kEnd) + 2;
    return size >= headerLength + 2 + endLength && std::strncmp(begin_, kHeader, headerLength) == 0 &&
           std::strncmp(begin_ + headerLength, "\r\n", 2) == 0 &&
           std::strncmp(end_ - endLength, "end\r\n", endLength) == 0 &&
           (end_ - endLength == begin_ + headerLength + 2 || end_[-endLength - 1] == '\n');
}

}  // namespace skolvane
