#include "support/FileTree.h"

#include <windows.h>

namespace testsupport {

void ListFileTree(const std::string& folder, bool withSizes, std::vector<std::string>& files) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        const std::string name = found.cFileName;
        if (name == "." || name == "..") {
            continue;
        }
        const std::string path = folder + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            files.push_back(path + " (link)");
        } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            ListFileTree(path, withSizes, files);
        } else if (withSizes) {
            files.push_back(path + " (" + std::to_string(found.nFileSizeLow) + " bytes)");
        } else {
            files.push_back(path);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

}  // namespace testsupport
