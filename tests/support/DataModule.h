#pragma once

// An exe or DLL loaded as data only, for reading its resources; freed on
// every path.

#include <windows.h>

#include <string>

namespace testsupport {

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

}  // namespace testsupport
