#include <windows.h>

#include "Driver.h"

int main(int argc, char** argv) {
    // No crash dialog: a fault ends the run with a status, not a window.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    return skolvane::RunCommandLine(argc, argv, skolvane::StandardOutput());
}
