#pragma once

#include "OutputStream.h"

namespace skolvane {

// The usage text; no flush.
OutputStream& PrintUsage(OutputStream& out);
// The end of an unregistration line: "OK.\n" or "Failed.\n"; no flush.
void PrintOutcome(OutputStream& out, int succeeded);

// The whole run for the C runtime's argument count and texts; returns the
// exit status (-1 for a wrong number of arguments; the forms the tool added
// tell their outcome; 0 otherwise). What "-e" cannot write as a script goes
// to errors (standard error when not given).
int RunCommandLine(int argc, char** argv, OutputStream& out);
int RunCommandLine(int argc, char** argv, OutputStream& out, OutputStream& errors);

}  // namespace skolvane
