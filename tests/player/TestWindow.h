#pragma once

// A top-level window of a class of the test's choosing, as a host or a
// player that already runs would own one.

#include <windows.h>

namespace playertest {

class TestWindow {
public:
    // The class is registered for the given module unless it already is.
    TestWindow(const char* className, HINSTANCE instance, bool shown);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Get() const { return window_; }

private:
    const char* className_;
    HINSTANCE instance_;
    bool registered_ = false;
    HWND window_ = nullptr;
};

}  // namespace playertest
