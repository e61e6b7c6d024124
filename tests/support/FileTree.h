#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Appends every file below folder (its full path; with its size in bytes
// when withSizes), descending into folders and naming links as links
// without following them.
void ListFileTree(const std::string& folder, bool withSizes, std::vector<std::string>& files);

}  // namespace testsupport
