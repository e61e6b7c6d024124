/*
 * Runs the player from start to exit. RunPlayer registers the host's two messages, loads the
 * engine, makes a window that takes messages, hands the command tail to the launch step and then
 * turns the loop until a quit message or an engine error ends it. The steps share playerState,
 * which the window procedure also writes, so what the host asks for inside the loop is acted on
 * after it. The shutdown steps run after the loop even when the launch failed.
 */
#include "Player.h"

PlayerState playerState;
const char kPlayerClassName[] = "QXDPLY07";
const char kLibraryModuleName[] = "QXDLIB07";

namespace {

const UINT_PTR kLoopTimerId = 1;
const UINT kLoopTimerPeriodMs = 10;

void ReportLaunchFailure(int status) {
    switch (status) {
    case kStatusNoWorkBlock:
        EndUserMessage(kMessageNoWorkBlock);
        break;
    case kStatusNoHostWindow:
        EndUserMessage(kMessageLaunch18);
        break;
    case kStatusEngine27:
        EndUserMessage(kMessageLaunch27);
        break;
    default:
        DescribeFailure("ProcessArgs error: error code = %d", status);
        break;
    }
}

// Gives the engine a turn on every pass that did not take WM_QUIT and never
// waits for a message: at most one is handled per pass.
void RunMainLoop(int status, bool quit) {
    for (;;) {
        // Also true on entry after a failed launch, so the engine then gets no turn at all.
        if (quit) {
            return;
        }
        if (!EngineGoesOn(status)) {
            DescribeFailure("Animation error: error code = %d", status);
            DestroyPlayerWindow();
            return;
        }
        MSG message = {};
        // GetMessageA would wait on an empty queue, so it is called once a peek has found a
        // message.
        if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE)) {
            GetMessageA(&message, nullptr, 0, 0);
            if (message.message == WM_QUIT) {
                quit = true;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        status = EngineStatus(playerState.engine->operations->Resume(playerState.engine));
        // The failing status is kept: the check at the top of the next pass ends the loop with it.
        if (!EngineGoesOn(status)) {
            DescribeFailure("VXI Resume error: error = %d", status);
        }
    }
}

}  // namespace

int WINAPI PlayerMain(HINSTANCE instance, HINSTANCE /*previousInstance*/, LPSTR commandTail, int /*show*/) {
    return RunPlayer(instance, commandTail, ProcessArgs);
}

// Returns 1 when a setup step stops the start, and 0 once the launch step has been run, even if
// that failed. The launch step must give status 0 for the loop to run.
int RunPlayer(HINSTANCE instance, const char* commandTail, LaunchStep launch) {
    playerState.abortMessage = RegisterWindowMessageA("AbortWalkthroughMessage");
    playerState.escapeMessage = RegisterWindowMessageA("EscapeWalkthroughMessage");
    // An abort number of 0 would equal WM_NULL in the window procedure and end the demo, so it
    // stops the start. An escape number of 0 is ruled out there instead.
    if (playerState.abortMessage == 0) {
        return 1;
    }

    int loaded = EngineStatus(LoadAllLibraries());
    if (loaded != 0) {
        // Status -1 picks the not-installed message, a different non-zero status the cannot-load
        // one.
        EndUserMessage(loaded == -1 ? kMessageNotInstalled : kMessageCannotLoad);
        UnLoadAllLibraries();
        return 1;
    }
    // Hidden player windows of any process count.
    if (FindWindowA(kPlayerClassName, nullptr) != nullptr) {
        EndUserMessage(kMessageAlreadyRunning);
        UnLoadAllLibraries();
        return 1;
    }
    playerState.engine = GetVXIhInstance();
    if (playerState.engine == nullptr) {
        // Every later engine turn goes through the instance.
        EndUserMessage(kMessageCannotLoad);
        UnLoadAllLibraries();
        return 1;
    }
    Initialized_xlTXTsrv();
    if (CreatePlayerWindow(instance, kPlayerClassName) == nullptr) {
        // Nothing has been played: the engine is shut down as it was started.
        ServiceTerm();
        ShutDown_xlTXTsrv();
        UnLoadAllLibraries();
        return 1;
    }
    SetExehInstance(instance);

    int status = EngineStatus(launch(commandTail));
    bool quit = status != 0;
    if (quit) {
        ReportLaunchFailure(status);
    }
    playerState.timerId = SetTimer(playerState.window, kLoopTimerId, kLoopTimerPeriodMs, nullptr);

    RunMainLoop(status, quit);

    // A loop that ended on an engine error has destroyed the window, and the
    // timer with it.
    if (playerState.timerId != 0 && playerState.window != nullptr) {
        KillTimer(playerState.window, kLoopTimerId);
    }
    // Set by the window procedure on an abort or escape message; the host is handed back before
    // the engine goes down.
    if (playerState.restoreOnExit == 1) {
        playerState.restoreOnExit = 0;
        RestoreHost();
    }
    ServiceTerm();
    ShutDown_xlTXTsrv();
    UnLoadAllLibraries();
    CloseSampleFile("", playerState.appCode, FindHostWindow());
    DestroyPlayerWindow();
    return 0;
}

HWND CreatePlayerWindow(HINSTANCE instance, const char* className) {
    WNDCLASSA windowClass = {};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = PlayerWndProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 4;
    windowClass.hInstance = instance;
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = className;
    if (RegisterClassA(&windowClass) == 0) {
        return nullptr;
    }
    // Never shown: the window is there to receive messages.
    playerState.window = CreateWindowExA(0, className, className, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 100, 200,
                                         500, 200, nullptr, nullptr, instance, nullptr);
    return playerState.window;
}

void DestroyPlayerWindow() {
    if (playerState.window != nullptr) {
        DestroyWindow(playerState.window);
    }
    // Cleared so that a later call does nothing, as at shutdown after a loop that ended on an
    // engine error.
    playerState.window = nullptr;
}
