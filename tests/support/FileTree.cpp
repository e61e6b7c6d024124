/*
 * Serves tests with a recursive folder walk that appends to the caller's list, a path in the
 * temporary folder and a whole-file read. A folder or file that cannot be opened gives nothing,
 * not an error.
 */
#include "support/FileTree.h"

#include <windows.h>

#include <cstdio>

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
        // Asked before the folder test because a junction carries both attributes: taken as a
        // folder it would be walked, and one that points at a folder above it would lead the
        // recursion round in circles.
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

std::string TempFilePath(const std::string& name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

std::string ReadFileBytes(const std::string& path) {
    std::string content;
    // Binary mode keeps CR LF pairs and a Ctrl-Z byte as they are.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return content;
    }
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        content.append(chunk, got);
    }
    std::fclose(file);
    return content;
}

}  // namespace testsupport
