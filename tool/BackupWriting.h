#pragma once

// Writing a backup, then removing the bean.

#include <windows.h>

#include "OutputStream.h"

namespace skolvane {

// "-u <bean> <folder>" for a bean that IsJavaBean accepted: writes the
// backup into a new folder inside folder, named after given (".2", ".3" and
// so on when the name is taken), then removes the bean as "-u" does, with
// the same lines. When the backup cannot be written, what was written of
// it goes again, a line says why, and nothing is removed.
int UnregisterWithBackup(OutputStream& out, const CLSID* clsid, const char* given, const char* folder);

}  // namespace skolvane
