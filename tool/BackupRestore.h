#pragma once

// Putting back what a backup holds.

#include "OutputStream.h"

namespace skolvane {

// "-r <folder>": reads and checks the whole backup in folder first (this
// computer's, every record and copy as written; else nothing is written),
// then puts back each of the bean's own files and keys it holds, one line
// each: what is partly there is completed, what is there never changed.
int RestoreBackup(OutputStream& out, const char* folder);

}  // namespace skolvane
