#pragma once

// The work of the deployment scripts, done by the tool itself, so that a
// deployment system can start it with no command prompt at all, and so
// that the scripts only keep their arguments and hand them over:
//   -unregister <ProgID or {CLSID}> <backup folder>   (unregister-bean.cmd)
//   -restore <folder>                                 (restore-bean.cmd)
//   -inventory <folder>                               (inventory-beans.cmd)
//   -from <script> <file>   the form of the script, with the arguments it
//                           kept in file (see ParseKeptArguments)
//   -check <script> <file>  only the argument checks of the script, the
//                           arguments printed one a line
// Each takes the arguments the script takes and gives the statuses it
// gives: 4 for a refused argument, 3 when nothing could be written.

#include <cstddef>

#include "OutputStream.h"

namespace skolvane {

enum DeploymentStatus {
    kNothingWritten = 3,   // the machine's folder, the log, the table: nothing of the run left
    kRefusedArgument = 4,  // fix the command line
};

// The scripts whose work the tool does.
enum class DeploymentScript { None, Unregister, Restore, Inventory };

// The script a name ("unregister-bean", "restore-bean", "inventory-beans",
// without case) stands for; None for any other text.
DeploymentScript ScriptNamed(const char* name);

// True when text is one of the options above.
bool IsDeploymentOption(const char* text);

// Runs one of the forms above (argv[1] is its option); the exit status.
int RunDeploymentForm(int argc, char** argv, OutputStream& out);

// What a script hands over: its arguments, written into a file in one
// of two forms, without a command prompt ever acting on their text.
//   - The command line echoed, never run:
//       rem * skolvane-arguments:<the text after the script's name>:end
//     (with the prompt's own text before "rem", if any, and blanks after),
//     split here as the prompt splits it for %~1, %~2 ...
//   - Where the prompt echoes no such line: a line "skolvane-values", one
//     line "skolvane_value=<text>" for each argument as %~1, %~2 ... gave
//     it, and "skolvane-values-end".
// Parses text (size bytes, not NUL-terminated): the texts go into buffer
// (at least size + 1 bytes), up to max of them to arguments, their number
// to *count. False when text holds neither form whole (an echoed line
// twice, a list without its end, a NUL anywhere).
bool ParseKeptArguments(const char* text, size_t size, char* buffer, const char** arguments, size_t max,
                        size_t* count);

// Splits line in place into the arguments a script gets from it, as a
// command prompt splits them (blanks, tabs, commas, semicolons and equals
// signs separate them outside double quotes) and as %~1 gives each: one
// leading and one trailing double quote taken off. Up to max of them go
// to arguments; returns how many there are (all of them).
size_t SplitScriptArguments(char* line, const char** arguments, size_t max);

// The checks of the scripts, for texts that reached the tool. A ProgID of
// letters, digits and periods, 1 to 39 characters, or a CLSID in braces.
bool IsScriptBeanText(const char* text);
// A folder of 1 to limit characters with none of " % ! ^ < > | * ? or a
// tab: the characters a command prompt acts on even inside double quotes,
// and those no path holds.
bool IsScriptFolderText(const char* text, size_t limit);
// A computer name that can be a folder's and a file's name: 1 to 63
// characters, none of those above nor \ / :.
bool IsScriptComputerName(const char* text);

}  // namespace skolvane
