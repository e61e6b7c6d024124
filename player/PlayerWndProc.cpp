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
    return DefWindowProcA(window, message, wParam, lParam);
}
