#pragma once

#include <string>

namespace testsupport {

// Creates HKEY_CLASSES_ROOT\path (and the keys above it) and, when text is
// given, sets its default value; a failure is a test failure naming path.
void PutKey(const std::string& path, const char* text = nullptr);

}  // namespace testsupport
