#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Appends every file below folder (its full path; with its size in bytes
// when withSizes), descending into folders and naming links as links
// without following them.
void ListFileTree(const std::string& folder, bool withSizes, std::vector<std::string>& files);

// The path of a file called name in the temporary folder, which is the
// test's own (each test runs in a prefix of its own).
std::string TempFilePath(const std::string& name);

// The file's bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace testsupport
