/*
 * Sets up and looks for keys under HKEY_CLASSES_ROOT on behalf of tests.
 */
#include "support/ClassesRoot.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace testsupport {

void PutKey(const std::string& path, const char* text) {
    HKEY key = nullptr;
    // A failed ASSERT returns from PutKey only; the calling test goes on unless it checks for the
    // failure.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << path;
    if (text != nullptr) {
        // The size of a REG_SZ value counts its terminating zero, hence the + 1.
        EXPECT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 static_cast<DWORD>(std::strlen(text) + 1)),
                  ERROR_SUCCESS)
            << path;
    }
    RegCloseKey(key);
}

bool KeyExists(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(key);
    return true;
}

}  // namespace testsupport
