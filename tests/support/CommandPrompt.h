#pragma once

// Running the deployment scripts as a deployment system does: under the
// platform's own command prompt, each argument as written.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

namespace testsupport {

using Environment = std::vector<std::pair<std::string, std::string>>;

// COMPUTERNAME as a script sees it; empty when it is not set.
std::string ComputerName();

// The 64-bit command prompt where the system has one (a 32-bit process
// reaches it through sysnative), as a deployment system on a 64-bit
// Windows starts it; otherwise the system's only one.
std::string CommandPrompt();

// The arguments of the command prompt that run script with arguments:
// "/d /s /c ""script" arguments"": /s takes the text between the outer
// quotes as it is, so the arguments reach the script as written.
std::string ScriptArguments(const std::string& script, const std::string& arguments);

// The command prompt run with ScriptArguments, its output captured.
ProcessResult RunScript(const std::string& script, const std::string& arguments,
                        const Environment& environment = {});

std::string Quoted(const std::string& text);

// The folder made, or there already.
bool MakeFolder(const std::string& path);

// Copies the named files of ExeFolder() (the tool, the scripts) into
// folder, as an administrator puts them side by side; "" or what failed.
std::string CopyFromExeFolder(const std::string& folder, const std::vector<std::string>& names);

// A folder argument as a deployment system passes it (in double quotes)
// with a character that every script refuses: one a command prompt acts on
// even inside double quotes (| > < % ! ^), or one no path holds (* ? a
// tab). The commands they hide would write C:\canary-* (Canaries).
struct ScriptArgument {
    std::string name;
    std::string text;
};
std::vector<ScriptArgument> FoldersAPromptMisreads(const std::string& folder, const std::string& parent);

// Texts with a double quote in every place (before each character and at
// the end) of one that holds & | > ^ % ! and brackets, whose commands
// would make C:\canary-*; each given in double quotes, as a deployment
// system gives an argument. Every script refuses each (the double quote),
// wherever it stands. The percent sign is doubled for Wine's prompt, which
// expands a script's arguments once more.
std::vector<ScriptArgument> QuoteInEveryPlace();

// The text after a script's path as the caller's own prompt must get it
// for the script to get arguments as written: each character that prompt
// acts on outside double quotes (a double quote inside an argument leaves
// the rest of the line unquoted there) escaped with ^. What the caller
// does is not the script's to guard.
std::string EscapedForTheCaller(const std::string& arguments);

// What a command let through an argument would have made: C:\canary*.
std::vector<std::string> Canaries();

// A script's run that refused its arguments: it ended with 4, printed
// nothing on standard output, said why on its error stream, and no
// command hidden in an argument ran (no canary).
void ExpectRefused(const ProcessResult& run);

// A script checks an argument's length first, so that a long one is
// refused at once, not after a walk through its characters that takes
// a command prompt minutes: each of the longer cases must take less than
// three times what the case just past the limit took, plus 5 s. Cases are
// timed in one run, in milliseconds by name, so that a loaded machine
// slows both alike; a failure names the case.
void ExpectRefusedAsFast(const std::map<std::string, DWORD>& elapsed, const std::string& justPastTheLimit,
                         const std::vector<std::string>& longer);

// The names of the files and folders in a folder that begin with prefix
// (all when empty), sorted.
std::vector<std::string> FolderEntries(const std::string& folder, const std::string& prefix = "");

}  // namespace testsupport
