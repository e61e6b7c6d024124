/*
 * Finds or registers a window class, creates a top-level window of it, and on destruction undoes
 * only what it did itself.
 */
#include "TestWindow.h"

namespace playertest {

TestWindow::TestWindow(const char* className, HINSTANCE instance, bool shown)
    : className_(className), instance_(instance) {
    WNDCLASSA windowClass = {};
    if (!GetClassInfoA(instance, className, &windowClass)) {
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = className;
        registered_ = RegisterClassA(&windowClass) != 0;
    }
    window_ = CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              instance, nullptr);
    if (window_ != nullptr && shown) {
        ShowWindow(window_, SW_SHOW);
    }
}

// The window goes first, since UnregisterClassA fails while one of the class exists. The name is
// kept as a bare pointer, so the caller's string must outlive this object.
TestWindow::~TestWindow() {
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    if (registered_) {
        UnregisterClassA(className_, instance_);
    }
}

}  // namespace playertest
