#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProcessResult {
    DWORD exitCode = 0;   // as GetExitCodeProcess gives it: -1 is 0xFFFFFFFF
    std::string output;   // standard output, byte for byte
    std::string errors;   // standard error, byte for byte
    bool finished = false;  // false when the process had to be killed
    // Processes that ran in the child's job, the child included: more than
    // one when it started another (a debugger, say); 0 when not known.
    DWORD processes = 0;
};

// Folder of the running test exe, with a trailing backslash; the exes under
// test are built into the same folder.
std::string ExeFolder();

// Starts ExeFolder() + exeName (or exeName itself when it is a full path,
// such as a program of the system folder) with the given argument text
// (appended after the quoted program path), captures both output streams
// and waits for it. extraEnvironment adds or replaces variables for the
// child only. The child runs in a job of its own; one that does not end
// within timeoutMs, or whose output does not end by then (a descendant
// still holds it), is ended with everything it started, and finished is
// false.
ProcessResult RunProcess(const std::string& exeName, const std::string& arguments,
                         const std::vector<std::pair<std::string, std::string>>& extraEnvironment = {},
                         DWORD timeoutMs = 60000);

}  // namespace testsupport
