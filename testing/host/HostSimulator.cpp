// A simulated host application. It owns a hidden top-level window of the
// host's class, starts the player beside it with a command tail, lets the
// demo run for a while, aborts it with the registered abort message and
// waits for the player to end. What happens is printed line by line.
//
//   HostSimulator <window class> <milliseconds before the abort> <command tail>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Handles what reaches the host's window while it waits.
void PumpFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageA(&message);
        }
        Sleep(5);
    }
}

std::string PlayerPath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of('\\') + 1) + "QXDPLY07.exe";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::printf("usage: HostSimulator <window class> <milliseconds before the abort> <command tail>\n");
        return 2;
    }
    const char* windowClass = argv[1];
    const DWORD abortAfter = static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10));
    std::string tail = argv[3];
    for (int i = 4; i < argc; ++i) {
        tail += std::string(" ") + argv[i];
    }

    WNDCLASSA hostClass = {};
    hostClass.lpfnWndProc = HostWndProc;
    hostClass.hInstance = GetModuleHandleA(nullptr);
    hostClass.lpszClassName = windowClass;
    RegisterClassA(&hostClass);
    HWND hostWindow = CreateWindowExA(0, windowClass, "Host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                      hostClass.hInstance, nullptr);
    std::printf("host: window of class %s made (hidden while the demo plays)\n", windowClass);

    const std::string player = PlayerPath();
    std::string commandLine = "\"" + player + "\" " + tail;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(player.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        std::printf("host: cannot start the player (error %lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(process.hThread);
    std::printf("host: started QXDPLY07 %s\n", tail.c_str());

    HWND playerWindow = nullptr;
    for (int i = 0; i < 500 && playerWindow == nullptr; ++i) {
        PumpFor(10);
        playerWindow = FindWindowA("QXDPLY07", nullptr);
    }
    if (playerWindow != nullptr) {
        PumpFor(abortAfter);
        const UINT abortMessage = RegisterWindowMessageA("AbortWalkthroughMessage");
        PostMessageA(playerWindow, abortMessage, 0, 0);
        std::printf("host: posted AbortWalkthroughMessage after %lu ms\n", abortAfter);
    } else {
        std::printf("host: no player window appeared\n");
    }

    while (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
        PumpFor(10);
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    std::printf("host: the player ended with exit status %lu; host window %s\n", exitCode,
                IsWindowVisible(hostWindow) ? "shown" : "hidden");
    DestroyWindow(hostWindow);
    return 0;
}
