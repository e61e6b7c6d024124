#include "support/CommandPrompt.h"

#include "support/RegistryExport.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

namespace testsupport {

// For a value that does not fit, the call returns the size it needs, which is not below the
// buffer's size; that case and an unset variable both give an empty string.
std::string ComputerName() {
    char name[256] = "";
    const DWORD n = GetEnvironmentVariableA("COMPUTERNAME", name, sizeof name);
    return n > 0 && n < sizeof name ? std::string(name, n) : std::string();
}

std::string CommandPrompt() {
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    // The sysnative alias exists only for a 32-bit process on 64-bit Windows, where system32 is
    // redirected. Finding cmd.exe there gives the native prompt; otherwise system32 is already the
    // right folder.
    const std::string native = std::string(windows) + "\\sysnative\\cmd.exe";
    if (GetFileAttributesA(native.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return native;
    }
    return std::string(windows) + "\\system32\\cmd.exe";
}

// With /s the prompt strips the first and the last quote after /c and keeps the rest. So /c ""C:\a
// b.cmd" "x"" runs "C:\a b.cmd" "x", with the inner quotes intact. /d skips the AutoRun commands.
std::string ScriptArguments(const std::string& script, const std::string& arguments) {
    return "/d /s /c \"\"" + script + "\" " + arguments + "\"";
}

ProcessResult RunScript(const std::string& script, const std::string& arguments, const Environment& environment) {
    return RunProcess(CommandPrompt(), ScriptArguments(script, arguments), environment);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool MakeFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// Copies over files already there and stops at the first failure, returning its description; an
// empty string means that all were copied.
std::string CopyFromExeFolder(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        const std::string from = ExeFolder() + name;
        const std::string to = folder + "\\" + name;
        if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) {
            return from + " to " + to + ": error " + std::to_string(GetLastError());
        }
    }
    return "";
}

// Pairs a case name with an argument already in quotes, ready to go into ScriptArguments as it is.
std::vector<ScriptArgument> FoldersAPromptMisreads(const std::string& folder, const std::string& parent) {
    return {
        {"| and a command", Quoted(folder + "|echo injected>C:\\canary-pipe.txt")},
        {">", Quoted(folder + ">C:\\canary-gt.txt")},
        {"<", Quoted(folder + "<C:\\windows\\win.ini")},
        // Wine's prompt expands the percent signs of a script's arguments
        // once more, so they are doubled here: the script gets single ones.
        // (One around a variable's name does not reach a script there.)
        {"% at the end", Quoted(folder + "%%")},
        {"% inside", Quoted(folder + "%%x")},
        {"% at the start", Quoted("%%" + folder)},
        {"!", Quoted(folder + "!COMPUTERNAME!")},
        {"^", Quoted(folder + "^&echo injected>C:\\canary-caret.txt")},
        {"*", Quoted(parent + "\\*")},
        {"?", Quoted(parent + "\\refused case?")},
        {"a tab", Quoted(folder + "\tx")},
    };
}

std::vector<ScriptArgument> QuoteInEveryPlace() {
    const std::string text = "&md C:\\canary-q|(x)>C:\\canary-r^!%%";
    std::vector<ScriptArgument> texts;
    for (size_t place = 0; place <= text.size(); ++place) {
        const std::string quoted = text.substr(0, place) + "\"" + text.substr(place);
        texts.push_back({"a double quote at " + std::to_string(place) + ": " + quoted, Quoted(quoted)});
    }
    return texts;
}

std::string EscapedForTheCaller(const std::string& arguments) {
    std::string escaped;
    bool quoted = false;
    for (const char c : arguments) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && std::string("&|<>^()").find(c) != std::string::npos) {
            escaped += '^';
        }
        escaped += c;
    }
    return escaped;
}

void ExpectRefusedAsFast(const std::map<std::string, DWORD>& elapsed, const std::string& justPastTheLimit,
                         const std::vector<std::string>& longer) {
    const auto reference = elapsed.find(justPastTheLimit);
    ASSERT_NE(reference, elapsed.end()) << "no case " << justPastTheLimit;
    for (const std::string& name : longer) {
        const auto found = elapsed.find(name);
        ASSERT_NE(found, elapsed.end()) << "no case " << name;
        // The allowance is three times the reference plus 5 seconds: a reference of 200 ms lets a
        // longer case take anything below 5600 ms. The fixed part keeps small timing noise from
        // failing a very short reference.
        EXPECT_LT(found->second, 3 * reference->second + 5000)
            << name << " took " << found->second << " ms, " << justPastTheLimit << " " << reference->second << " ms";
    }
}

std::vector<std::string> Canaries() { return FolderEntries("C:", "canary"); }

void ExpectRefused(const ProcessResult& run) {
    ASSERT_TRUE(run.finished) << "the script did not end: " << run.errors;
    EXPECT_EQ(run.exitCode, 4u) << run.output << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors, "") << "no word on the error stream";
    EXPECT_EQ(JoinLines(Canaries()), "") << "a command in the argument ran";
}

// Gives the sorted names, files and folders alike, that match the prefix. No match and a folder
// that cannot be searched both give an empty list.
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
