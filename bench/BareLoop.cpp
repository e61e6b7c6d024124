// The floor of a main loop: each pass peeks for a message, handles it when
// there is one, and calls one function of the engine library (Resume), until
// the quit message comes. No window, no timer.
#include <windows.h>

#include "Engine.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (LoadAllLibraries() != 0) {
        return 1;
    }
    EngineInstance* engine = GetVXIhInstance();
    for (;;) {
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        engine->operations->Resume(engine);
    }
    UnLoadAllLibraries();
    return 0;
}
