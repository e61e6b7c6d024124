#include "support/CommandPrompt.h"

#include <windows.h>

#include <algorithm>

namespace testsupport {

std::string ComputerName() {
    char name[256] = "";
    const DWORD n = GetEnvironmentVariableA("COMPUTERNAME", name, sizeof name);
    return n > 0 && n < sizeof name ? std::string(name, n) : std::string();
}

std::string CommandPrompt() {
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string native = std::string(windows) + "\\sysnative\\cmd.exe";
    if (GetFileAttributesA(native.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return native;
    }
    return std::string(windows) + "\\system32\\cmd.exe";
}

ProcessResult RunScript(const std::string& script, const std::string& arguments, const Environment& environment) {
    return RunProcess(CommandPrompt(), "/d /s /c \"\"" + script + "\" " + arguments + "\"", environment);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool MakeFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

std::vector<std::string> FolderEntries(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\" + prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testsupport
