#pragma once

// A backup of everything "-u" takes of one bean, and the restore of it. The
// backup is a new folder inside the one the administrator names, holding
// the registry script "-e" writes for the very plan "-u" carries out
// (importable by hand), a copy of every file the plan deletes, and a
// manifest that says where each file and key goes back, in which view.
// Nothing is removed until all of it is written, flushed and closed.

#include "BackupRestore.h"
#include "BackupStatus.h"
#include "BackupWriting.h"
