#pragma once

// The host applications that start the player, one row each.

#include <windows.h>

struct HostProfile {
    const char* moduleCode;       // the launch token that selects the row, upper case
    const char* hostModule;       // the host's script module; the engine's client module name
    const char* hostWindowClass;  // class of the host's top-level window
    const char* productKey;       // below "Software\Veltrum"
    bool hasAppCode;              // one host gives no application code
    WORD appCode;
    int isLauncher;               // 1 for the launcher host
};

enum : int { kHostCount = 6 };

// Tried in this order.
extern const HostProfile kHostTable[kHostCount];
