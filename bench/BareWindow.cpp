// The floor of a windowed program's start and exit: registers a window
// class, creates a window that is never shown, and exits.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "BenchBareWindow";
    if (RegisterClassA(&windowClass) == 0) {
        return 1;
    }
    HWND window = CreateWindowExA(0, "BenchBareWindow", "BenchBareWindow", WS_OVERLAPPEDWINDOW, 100, 200, 500, 200,
                                  nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        return 1;
    }
    DestroyWindow(window);
    return 0;
}
