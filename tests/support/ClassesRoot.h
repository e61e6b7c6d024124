#pragma once

#include <string>

namespace testsupport {

// Creates HKEY_CLASSES_ROOT\path (and the keys above it) and, when text is
// given, sets its default value; a failure is a test failure naming path.
void PutKey(const std::string& path, const char* text = nullptr);

// True when HKEY_CLASSES_ROOT\path can be opened for reading.
bool KeyExists(const std::string& path);

}  // namespace testsupport
