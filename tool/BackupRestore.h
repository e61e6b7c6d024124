#pragma once

// Putting back what a backup holds.

#include "OutputStream.h"

namespace skolvane {

// "-r <folder>": puts back every file and key that the backup in folder
// holds, one line each, never over a file or key that is there.
int RestoreBackup(OutputStream& out, const char* folder);

}  // namespace skolvane
