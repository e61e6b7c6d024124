#pragma once

// What a built exe holds as resources, read back as the system reads them.

#include <windows.h>

#include <string>

namespace testsupport {

// An exe or DLL loaded as data only, for reading its resources; freed on
// every path.
class DataModule {
public:
    explicit DataModule(const std::string& path)
        : module_(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~DataModule() {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }
    DataModule(const DataModule&) = delete;
    DataModule& operator=(const DataModule&) = delete;
    HMODULE Get() const { return module_; }

private:
    HMODULE module_ = nullptr;
};

// The exe's version block (GetFileVersionInfo), empty when it has none.
inline std::string VersionBlock(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::string block(size, '\0');
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, &block[0])) {
        block.clear();
    }
    return block;
}

// The fixed part of a version block, or null when it has none.
inline const VS_FIXEDFILEINFO* FixedFileInfo(const std::string& block) {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (block.empty() || !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) ||
        length < sizeof *fixed || fixed->dwSignature != 0xFEEF04BDu) {
        return nullptr;
    }
    return fixed;
}

}  // namespace testsupport
