#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// Every key and value below root\path as text, one self-contained line each,
// sorted, so that two exports compare line by line:
//   [ROOT\path\key]
//   [ROOT\path\key] "name"=REG_SZ:"text"      (the default value's name is @)
//   [ROOT\path\key] "name"=REG_DWORD:hex bytes
// A key that cannot be opened or read gives a line saying so, never a gap.
// view goes into every open: KEY_WOW64_64KEY shows the 64-bit view.
std::vector<std::string> ExportRegistry(HKEY root, const std::string& rootName, const std::string& path = "",
                                        REGSAM view = 0);

// True when this 32-bit process runs under WOW64 (a 64-bit prefix).
bool RunsUnderWow64();

// Enables SeBackupPrivilege, which RegSaveKey asks for (once a process).
bool EnableBackupPrivilege();

// Both views of HKEY_CLASSES_ROOT, whole, as the registry saves the
// machine's classes (RegSaveKey, one call): one sorted line per key,
// "[rootName\path]", and per value, "[rootName\path] <value as saved>".
// Under WOW64 the keys this process sees at HKCR\CLSID and HKCR\Interface
// (the 32-bit view) are shown there, and the 64-bit view of CLSID and
// Interface under rootName + "64" ("HKCR64\CLSID\{...}"); the keys both
// views share, and the rest of Wow6432Node, appear once.
std::vector<std::string> ExportClassesRootViews(const std::string& rootName);

struct RegistryDifference {
    std::vector<std::string> removed;  // lines only in the first export
    std::vector<std::string> added;    // lines only in the second export
};
RegistryDifference CompareExports(const std::vector<std::string>& before, const std::vector<std::string>& after);

// The lines of an export that lie in the key at path or below it (path as
// in the export, with the root's name, case-insensitive).
std::vector<std::string> LinesUnder(const std::vector<std::string>& lines, const std::string& path);

// An ANSI text in UTF-8, as an export shows names.
std::string AnsiToUtf8(const std::string& ansi);

// Whether text begins, or ends, with the other text.
bool StartsWith(const std::string& text, const std::string& start);
bool EndsWith(const std::string& text, const std::string& end);

// Lines joined with line feeds, for failure messages.
std::string JoinLines(const std::vector<std::string>& lines);

// A text of CR LF lines (a registry script, the tool's output) split into
// its lines, each without its CR LF. What follows the last CR LF is a last
// line too; *unended (when given) then says so.
std::vector<std::string> SplitAtCrLf(const std::string& text, bool* unended = nullptr);

}  // namespace testsupport
