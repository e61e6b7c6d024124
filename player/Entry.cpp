#include "Player.h"

// The run-time library's start-up calls this; the player cuts its own
// command tail from the full command line.
int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previousInstance*/, LPSTR /*commandLine*/, int /*show*/) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    int show = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWDEFAULT;
    return PlayerMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(CommandTail(GetCommandLineA())), show);
}
