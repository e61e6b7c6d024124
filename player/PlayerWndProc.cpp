#include "Player.h"

LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        // The main loop ends when it takes this quit message.
        PostQuitMessage(0);
        return 0;
    }
    if (message == playerState.abortMessage) {
        // The host ends the demo; it gets its window back at shutdown.
        playerState.restoreOnExit = 1;
        PostQuitMessage(1);
        return 0;
    }
    // An escape number of 0 means its registration failed; WM_NULL, which
    // the system sends to see whether a program responds, is not an escape.
    if (message == playerState.escapeMessage && message != 0) {
        // The user leaves the demo: its quit sub winds it down while the
        // loop runs on, and the host gets its window back at shutdown
        // whatever the engine made of the sub.
        RunLibrarySub("QuitAnim");
        playerState.restoreOnExit = 1;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
