#include "Player.h"

HWND FindHostWindow() { return FindWindowA(playerState.hostWindowClass, nullptr); }

void RestoreHost() {
    // Asked for without waiting: the host's thread shows its window when it
    // next services its queue, so a host that waits for the player without
    // doing so, or has hung, cannot keep the user's keyboard and mouse from
    // coming back. Without a host window this shows nothing and the
    // hand-back goes on.
    ShowWindowAsync(FindHostWindow(), SW_SHOW);
    EnableKeyboard();
    EnableMouseButtons();
    ClipCursor(nullptr);
    // The launcher closes its sample file itself; every other host has it
    // closed here as well as at shutdown.
    if (playerState.isLauncher == 0) {
        CloseSampleFile("", playerState.appCode, FindHostWindow());
    }
}
