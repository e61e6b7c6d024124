#include "BackupFiles.h"

namespace skolvane {

bool CopyWhole(const char* source, const char* target, DWORD share, unsigned long long* size, bool* unreadable) {
    ScopedHandle from(CreateFileA(source, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    *unreadable = !from;
    if (!from) {
        return false;
    }
    NewFile to(target);
    if (!to.Opened()) {
        return false;
    }
    LocalMemory buffer(LocalAlloc(LMEM_FIXED, 64 * 1024));
    if (!buffer) {
        return false;
    }
    *size = 0;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(from.Get(), buffer.Get(), 64 * 1024, &read, nullptr)) {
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


}  // namespace skolvane
