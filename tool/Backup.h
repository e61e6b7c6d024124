#pragma once

// A backup of everything "-u" takes of one bean, and the restore of it. The
// backup is a new folder inside the one the administrator names, holding
// the registry script "-e" writes for the very plan "-u" carries out
// (importable by hand), a copy of every file the plan deletes, and a
// manifest that says where each file and key goes back, in which view.
// Nothing is removed until all of it is written, flushed and closed.

#include <windows.h>

#include "BeanRegistration.h"
#include "OutputStream.h"

namespace skolvane {

// The exit statuses of the two forms, for deployment systems.
enum BackupStatus {
    kWhole = 0,          // every line said "OK."
    kNotWhole = 1,       // a line said "Failed."
    kNoBean = 2,         // "-u": the text names no bean; "-r": the folder holds no backup
    kBackupUnwritten = 3 // "-u": the backup could not be written; nothing was removed
};

// "-u <bean> <folder>" for a bean that IsJavaBean accepted: writes the
// backup into a new folder inside folder, named after given (".2", ".3" and
// so on when the name is taken), then removes the bean as "-u" does, with
// the same lines. When the backup cannot be written, what was written of
// it goes again, a line says why, and nothing is removed.
int UnregisterWithBackup(OutputStream& out, const CLSID* clsid, const char* given, const char* folder);

// "-r <folder>": puts back every file and key that the backup in folder
// holds, one line each, never over a file or key that is there.
int RestoreBackup(OutputStream& out, const char* folder);

}  // namespace skolvane
