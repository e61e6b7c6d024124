#include "BackupFiles.h"

#include <wincrypt.h>

namespace skolvane {
namespace {

constexpr DWORD kChunkSize = 64 * 1024;

// A file opened for reading, shared with other readers only.
HANDLE OpenToRead(const wchar_t* path, DWORD share) {
    return CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The system's hash provider and one hash of it, given back with the owner.
class Sha256 {
public:
    Sha256() {
        if (CryptAcquireContextW(&provider_, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
            !CryptCreateHash(provider_, CALG_SHA_256, 0, 0, &hash_)) {
            hash_ = 0;
        }
    }
    ~Sha256() {
        if (hash_ != 0) {
            CryptDestroyHash(hash_);
        }
        if (provider_ != 0) {
            CryptReleaseContext(provider_, 0);
        }
    }
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    bool Add(const void* data, DWORD size) {
        return hash_ != 0 && CryptHashData(hash_, static_cast<const BYTE*>(data), size, 0);
    }
    bool Finish(BYTE (&digest)[kDigestSize]) {
        DWORD size = kDigestSize;
        return hash_ != 0 && CryptGetHashParam(hash_, HP_HASHVAL, digest, &size, 0) && size == kDigestSize;
    }

private:
    HCRYPTPROV provider_ = 0;
    HCRYPTHASH hash_ = 0;
};

}  // namespace

bool WidenPath(const char* text, wchar_t (&path)[kWidePathSize]) {
    return MultiByteToWideChar(CP_ACP, 0, text, -1, path, kWidePathSize) > 0;
}

bool JoinPath(wchar_t (&path)[kWidePathSize], const wchar_t* folder, const char* name) {
    const size_t folderLength = static_cast<size_t>(lstrlenW(folder));
    const size_t nameLength = std::strlen(name);
    if (folderLength + 1 + nameLength + 1 > kWidePathSize) {
        return false;
    }
    std::memcpy(path, folder, folderLength * sizeof(wchar_t));
    path[folderLength] = L'\\';
    for (size_t i = 0; i <= nameLength; ++i) {
        path[folderLength + 1 + i] = static_cast<unsigned char>(name[i]);
    }
    return true;
}

void NarrowForLine(const wchar_t* text, char* line, size_t size) {
    if (size == 0) {
        return;
    }
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, line, static_cast<int>(size), nullptr, nullptr);
    line[length > 0 ? length - 1 : 0] = '\0';
}

void NewFile::WriteHex(const void* data, size_t size) {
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

bool CopyWhole(const wchar_t* source, const wchar_t* target, DWORD share, unsigned long long* size, bool* unreadable) {
    ScopedHandle from(OpenToRead(source, share));
    *unreadable = !from;
    if (!from) {
        return false;
    }
    NewFile to(target);
    if (!to.Opened()) {
        return false;
    }
    LocalMemory buffer(LocalAlloc(LMEM_FIXED, kChunkSize));
    if (!buffer) {
        return false;
    }
    *size = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from.Get(), buffer.Get(), kChunkSize, &read, nullptr)) {
            *unreadable = true;
            return false;
        }
        if (read == 0) {
            break;
        }
        to.Write(buffer.Get(), read);
        *size += read;
    }
    return to.Finish();
}

bool DigestFile(const wchar_t* path, BYTE (&digest)[kDigestSize], unsigned long long* size) {
    ScopedHandle file(OpenToRead(path, FILE_SHARE_READ));
    LocalMemory buffer(LocalAlloc(LMEM_FIXED, kChunkSize));
    Sha256 hash;
    if (!file || !buffer) {
        return false;
    }
    *size = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.Get(), buffer.Get(), kChunkSize, &read, nullptr)) {
            return false;
        }
        if (read == 0) {
            return hash.Finish(digest);
        }
        if (!hash.Add(buffer.Get(), read)) {
            return false;
        }
        *size += read;
    }
}

bool SameBytes(const wchar_t* a, const wchar_t* b) {
    BYTE first[kDigestSize];
    BYTE second[kDigestSize];
    unsigned long long firstSize = 0;
    unsigned long long secondSize = 0;
    return DigestFile(a, first, &firstSize) && DigestFile(b, second, &secondSize) && firstSize == secondSize &&
           std::memcmp(first, second, kDigestSize) == 0;
}

}  // namespace skolvane
