/*
 * Creates, fills, reads and removes the two temporary files through which a test scripts the
 * engine and reads back its calls. A test hands over the paths by environment variable, calls
 * Prepare before a run and Journal after it. The class keeps only the paths; each access opens and
 * closes its own handle, so no file stays open between calls. When a file cannot be opened,
 * writing does nothing and Journal returns no lines.
 */
#include "EngineFiles.h"

namespace playertest {

std::string TemporaryPath(const char* prefix) {
    char folder[MAX_PATH] = "";
    char path[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, folder);
    // The 0 asks the system to pick a unique number and create the empty file at once, which
    // reserves the name.
    GetTempFileNameA(folder, prefix, 0, path);
    return path;
}

void WriteFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

EngineFiles::EngineFiles() : script_(TemporaryPath("scr")), journal_(TemporaryPath("jnl")) {}

EngineFiles::~EngineFiles() {
    DeleteFileA(script_.c_str());
    DeleteFileA(journal_.c_str());
}

void EngineFiles::Prepare(const std::string& script) const {
    WriteFile(script_, script);
    WriteFile(journal_, "");
}

Lines EngineFiles::Journal() const {
    Lines lines;
    // Sharing for writing lets the read succeed while another handle still has the journal open
    // for appending.
    HANDLE file = CreateFileA(journal_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return lines;
    }
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(file);
    size_t start = 0;
    // Only text ended by a newline counts as a line: "a\nb" gives just "a".
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

void EngineFiles::Note(const std::string& line) const {
    HANDLE file = CreateFileA(journal_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string data = line + "\n";
    DWORD written = 0;
    ::WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
}

std::vector<std::pair<std::string, std::string>> EngineFiles::Environment() const {
    return {{"QXENGN07_SCRIPT", script_}, {"QXENGN07_JOURNAL", journal_}};
}

void EngineFiles::UseHere() const {
    SetEnvironmentVariableA("QXENGN07_SCRIPT", script_.c_str());
    SetEnvironmentVariableA("QXENGN07_JOURNAL", journal_.c_str());
}

Lines Join(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::string Show(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += "\n    " + line;
    }
    return text.empty() ? " (nothing)" : text;
}

}  // namespace playertest
