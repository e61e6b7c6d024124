// The player window's messages and the hand-back to the host, run in this
// process against the engine stand-in: the window procedure as a real
// window receives its messages, RestoreHost for each kind of host, and whole
// runs in which a host aborts or escapes.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "EngineFiles.h"
#include "HandBackEvents.h"
#include "Player.h"
#include "TestWindow.h"

namespace {

using playertest::Join;
using playertest::EngineFiles;
using playertest::Lines;
using playertest::Show;
using playertest::TestWindow;

// The executable's own handle. Window classes are registered per module, so creating and
// unregistering them must use the same one.
HINSTANCE ThisModule() { return GetModuleHandleA(nullptr); }

using playertest::HandBackEvents;

// The quit code waiting in this thread's queue, or -1 when none is.
int TakeQuit() {
    MSG message;
    // The filter lets only WM_QUIT through and leaves other messages queued. Removing it keeps one
    // case's quit from being counted in the next.
    if (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        return static_cast<int>(message.wParam);
    }
    return -1;
}

// Gives each test the engine's files and a clean player. Tests that loop over a table call Reset
// at the top of each pass, since SetUp runs only once per test.
class HandBack : public ::testing::Test {
protected:
    void SetUp() override { files_.UseHere(); }
    void TearDown() override {
        // The window goes first: a class cannot be unregistered while a window of it still exists.
        DestroyPlayerWindow();
        UnregisterClassA(kPlayerClassName, ThisModule());
    }

    // A fresh record and journal, as a process that has just started.
    void Reset(const std::string& script) {
        DestroyPlayerWindow();
        UnregisterClassA(kPlayerClassName, ThisModule());
        playerState = PlayerState{};
        MSG message;
        // Destroying the previous window can itself post a quit, so the queue is emptied after
        // that step; a leftover would show up in TakeQuit or end the next run at once.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        // The stand-in reads its script when its libraries are loaded; the
        // window procedure reaches the engine through the instance.
        files_.Prepare(script);
        LoadAllLibraries();
        playerState.engine = GetVXIhInstance();
        // Loading the libraries and fetching the instance leave lines in the journal. Preparing
        // the files again drops them, so a case that calls nothing in the engine sees an empty
        // journal.
        files_.Prepare(script);
    }

    Lines Journal() const { return files_.Journal(); }

    EngineFiles files_;
};

// As ProcessArgs leaves them for the host's row.
struct Host {
    const char* windowClass;
    WORD appCode;
    int isLauncher;
};

const Host kRowA = {"KaMainWnd", 256, 0};
const Host kRowE = {"KeMainWnd", 0, 0};
const Host kRowF = {"KfMainWnd", 2304, 1};

// Call this after Reset, which clears the whole record, these fields included.
void BecomeHostOf(const Host& host) {
    lstrcpyA(playerState.hostWindowClass, host.windowClass);
    playerState.appCode = host.appCode;
    playerState.isLauncher = host.isLauncher;
}

enum class HostWindow { kNone, kHidden, kShown };

struct RestoreCase {
    const char* name;
    Host host;
    HostWindow window;
    Lines journal;  // "handle" stands for the host's window, "null" for none
};

TEST_F(HandBack, RestoreHostForEachKindOfHost) {
    const Lines input = {"EnableKeyboard()", "EnableMouseButtons()"};
    // The application code and the window found by class go straight into the expected call: row A
    // gives 256 and handle, row E 0 and handle, and a missing window turns handle into null. Row F
    // has isLauncher set, so only the two input calls remain.
    const RestoreCase cases[] = {
        {"row A, window hidden", kRowA, HostWindow::kHidden, Join({input, {"CloseSampleFile(\"\", 256, handle)"}})},
        {"row A, window shown", kRowA, HostWindow::kShown, Join({input, {"CloseSampleFile(\"\", 256, handle)"}})},
        {"row E: no application code", kRowE, HostWindow::kHidden, Join({input, {"CloseSampleFile(\"\", 0, handle)"}})},
        {"row F, the launcher, closes its sample file itself", kRowF, HostWindow::kHidden, input},
        {"row A, window gone", kRowA, HostWindow::kNone, Join({input, {"CloseSampleFile(\"\", 256, null)"}})},
        {"row F, window gone", kRowF, HostWindow::kNone, input},
        {"no host row matched: no class",
         {"", 0, 0},
         HostWindow::kNone,
         Join({input, {"CloseSampleFile(\"\", 0, null)"}})},
    };
    // Taken before any case narrows the cursor's area, as the measure of a free cursor for the
    // whole table.
    RECT screen = {};
    GetClipCursor(&screen);
    for (const RestoreCase& c : cases) {
        Reset("");
        BecomeHostOf(c.host);
        // Lives for one pass only, because the "window gone" rows reuse the class names of earlier
        // rows and must not find their windows.
        std::unique_ptr<TestWindow> window;
        if (c.window != HostWindow::kNone) {
            window.reset(new TestWindow(c.host.windowClass, ThisModule(), c.window == HostWindow::kShown));
            ASSERT_NE(window->Get(), nullptr) << "case: " << c.name;
        }
        // The demo held the cursor in a small area.
        RECT held = {screen.left + 10, screen.top + 10, screen.left + 20, screen.top + 20};
        // Without a narrowed area to begin with, the check for a free cursor would pass even if
        // RestoreHost never touched it.
        ClipCursor(&held);

        RestoreHost();

        Lines journal = Journal();
        EXPECT_EQ(journal, c.journal) << "case: " << c.name << "; journal:" << Show(journal);
        if (window) {
            EXPECT_TRUE(IsWindowVisible(window->Get())) << "case: " << c.name << ": host window shown";
        }
        RECT now = {};
        GetClipCursor(&now);
        EXPECT_TRUE(EqualRect(&now, &screen)) << "case: " << c.name << ": cursor free again";
        // Frees the cursor even when the check above failed, so that one failing case does not
        // disturb the next.
        ClipCursor(nullptr);
    }
}

// The values index the numbers array in WindowMessages, so both must keep the same order: kDestroy
// is 0 and picks WM_DESTROY, kOther is 5 and picks WM_APP + 7. kClose holds its place there
// although its behaviour has a test of its own.
enum class Message { kDestroy, kAbort, kEscape, kTimer, kClose, kOther };

struct MessageCase {
    const char* name;
    Message message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    int quitCode;  // -1: none posted
    int restoreOnExit;
    Lines journal;
};

TEST_F(HandBack, WindowMessages) {
    const Lines quitAnim = {"start QuitAnim"};
    // WM_DESTROY is sent here as a bare message, which does not destroy the window. That is why
    // every row, this one too, can expect the window to exist afterwards.
    const MessageCase cases[] = {
        {"WM_DESTROY", Message::kDestroy, 0, 0, 0, 0, 0, {}},
        {"abort", Message::kAbort, 0, 0, 0, 1, 1, {}},
        {"abort with parameters", Message::kAbort, 1, -1, 0, 1, 1, {}},
        {"abort with other parameters", Message::kAbort, 0xFFFFFFFF, 0x12345678, 0, 1, 1, {}},
        {"escape", Message::kEscape, 0, 0, 0, -1, 1, quitAnim},
        {"escape with parameters", Message::kEscape, 1, -1, 0, -1, 1, quitAnim},
        {"escape with other parameters", Message::kEscape, 0xFFFFFFFF, 0x12345678, 0, -1, 1, quitAnim},
        {"WM_TIMER", Message::kTimer, 1, 0, 0, -1, 0, {}},
        {"another message", Message::kOther, 5, 6, 0, -1, 0, {}},
    };
    for (const MessageCase& c : cases) {
        Reset("");
        // The system assigns these numbers at run time and returns the same one for the same
        // string. They are stored after Reset, which would clear them.
        playerState.abortMessage = RegisterWindowMessageA("AbortWalkthroughMessage");
        playerState.escapeMessage = RegisterWindowMessageA("EscapeWalkthroughMessage");
        HWND window = CreatePlayerWindow(ThisModule(), kPlayerClassName);
        ASSERT_NE(window, nullptr) << "case: " << c.name;
        const UINT numbers[] = {WM_DESTROY, playerState.abortMessage, playerState.escapeMessage, WM_TIMER, WM_CLOSE,
                                WM_APP + 7};
        // Sending to a window of the same thread calls its procedure directly, so the quit, the
        // flag and the journal can be checked on return without a message loop.
        LRESULT result = SendMessageA(window, numbers[static_cast<int>(c.message)], c.wParam, c.lParam);
        EXPECT_EQ(result, c.result) << "case: " << c.name;
        EXPECT_EQ(TakeQuit(), c.quitCode) << "case: " << c.name << ": quit code";
        EXPECT_EQ(playerState.restoreOnExit, c.restoreOnExit) << "case: " << c.name;
        Lines events = HandBackEvents(Journal());
        EXPECT_EQ(events, c.journal) << "case: " << c.name << "; journal:" << Show(Journal());
        EXPECT_TRUE(IsWindow(window)) << "case: " << c.name;
    }
}

TEST_F(HandBack, CloseIsLeftToTheDefaultAndAsksForNoHandBack) {
    Reset("");
    playerState.abortMessage = RegisterWindowMessageA("AbortWalkthroughMessage");
    playerState.escapeMessage = RegisterWindowMessageA("EscapeWalkthroughMessage");
    HWND window = CreatePlayerWindow(ThisModule(), kPlayerClassName);
    ASSERT_NE(window, nullptr);
    // The default handling destroys the window, which brings WM_DESTROY and with it the quit code
    // 0. The hand-back flag stays 0, unlike after an abort or escape.
    EXPECT_EQ(SendMessageA(window, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(window)) << "the default handling destroys the window";
    EXPECT_EQ(TakeQuit(), 0) << "quit code of the window's destruction";
    EXPECT_EQ(playerState.restoreOnExit, 0);
    EXPECT_EQ(Journal(), Lines());
}

TEST_F(HandBack, EscapeWhoseRegistrationFailedMatchesNothing) {
    // A failed registration leaves the escape's number 0; WM_NULL, which
    // the system sends to see whether a program still answers, must not
    // end the demo.
    Reset("");
    playerState.abortMessage = RegisterWindowMessageA("AbortWalkthroughMessage");
    playerState.escapeMessage = 0;
    HWND window = CreatePlayerWindow(ThisModule(), kPlayerClassName);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(SendMessageA(window, WM_NULL, 0, 0), 0);
    EXPECT_EQ(TakeQuit(), -1);
    EXPECT_EQ(playerState.restoreOnExit, 0);
    EXPECT_EQ(Journal(), Lines()) << "journal:" << Show(Journal());
}

// The start of QuitAnim is journaled in all three cases, and the hand-back is asked for whatever
// came of it. A refusal by StartSub leaves its value at the end of lastError; a module lookup
// answered with 0 leaves lastError empty.
TEST_F(HandBack, RefusedQuitAnimStillAsksForTheHandBack) {
    const struct {
        const char* name;
        const char* script;
        const char* lastError;
    } cases[] = {
        {"refused with 1", "FindSub QuitAnim 9\nStartSub QuitAnim 1\n", "VXI Resume error: error = 1"},
        {"refused with -1", "FindSub QuitAnim 9\nStartSub QuitAnim -1\n", "VXI Resume error: error = -1"},
        {"no such module", "FindModule QXDLIB07 0\n", ""},
    };
    for (const auto& c : cases) {
        Reset(c.script);
        playerState.abortMessage = RegisterWindowMessageA("AbortWalkthroughMessage");
        playerState.escapeMessage = RegisterWindowMessageA("EscapeWalkthroughMessage");
        HWND window = CreatePlayerWindow(ThisModule(), kPlayerClassName);
        ASSERT_NE(window, nullptr) << "case: " << c.name;
        EXPECT_EQ(SendMessageA(window, playerState.escapeMessage, 0, 0), 0) << "case: " << c.name;
        EXPECT_EQ(HandBackEvents(Journal()), Lines({"start QuitAnim"}))
            << "case: " << c.name << "; journal:" << Show(Journal());
        EXPECT_EQ(playerState.restoreOnExit, 1) << "case: " << c.name;
        EXPECT_STREQ(playerState.lastError, c.lastError) << "case: " << c.name;
        EXPECT_EQ(TakeQuit(), -1) << "case: " << c.name << ": the demo goes on";
    }
}

// Whole runs: the launch step plays the host's part from this thread, the
// way ProcessArgs would leave the host's fields, and then queues messages.

std::function<void()> hostActions;

// Passed to RunPlayer as its launch step. hostActions must be set before the run, since calling an
// empty std::function throws.
short LaunchForHost(const char* /*commandTail*/) {
    BecomeHostOf(kRowA);
    hostActions();
    return 0;
}

struct RunCase {
    const char* name;
    std::function<void(HWND player)> actions;
    bool handBack;
    Lines afterLaunch;  // the events after the launch
};

TEST_F(HandBack, OneHandBackAtShutdownWhateverEndedTheLoop) {
    // RunPlayer starts from a cleared record, yet these numbers match the player's because equal
    // strings register to equal numbers.
    const UINT abortMessage = RegisterWindowMessageA("AbortWalkthroughMessage");
    const UINT escapeMessage = RegisterWindowMessageA("EscapeWalkthroughMessage");
    // A run with a hand-back journals CloseSampleFile twice, here and as the last line of
    // shutdown; a run without one journals it once.
    const Lines handBack = {"EnableKeyboard()", "EnableMouseButtons()", "CloseSampleFile(\"\", 256, handle)"};
    const Lines shutdown = {"ServiceTerm()", "ShutDown_xlTXTsrv()", "UnLoadAllLibraries()",
                            "CloseSampleFile(\"\", 256, handle)"};
    auto post = [](HWND window, UINT message) { PostMessageA(window, message, 0, 0); };
    // A posted quit is delivered only once no other posted messages wait, so an escape queued
    // behind an abort is still handled: turns, start QuitAnim, turns. Neighbouring turns merge
    // into one line, which hides an abort's pass after an escape's. DestroyWindow acts during the
    // launch, so the quit is already waiting and no turn is journaled.
    const RunCase cases[] = {
        {"abort", [&](HWND w) { post(w, abortMessage); }, true, Join({{"turns"}, handBack, shutdown})},
        // Each posted message is handled in a pass of its own, which still
        // gives the engine its turn.
        {"escape, then the demo ends", [&](HWND w) { post(w, escapeMessage), post(w, WM_CLOSE); }, true,
         Join({{"start QuitAnim", "turns"}, handBack, shutdown})},
        {"escape after an abort, before the quit is taken",
         [&](HWND w) { post(w, abortMessage), post(w, escapeMessage); }, true,
         Join({{"turns", "start QuitAnim", "turns"}, handBack, shutdown})},
        {"several aborts and escapes",
         [&](HWND w) { post(w, escapeMessage), post(w, abortMessage), post(w, escapeMessage), post(w, abortMessage); },
         true, Join({{"start QuitAnim", "turns", "start QuitAnim", "turns"}, handBack, shutdown})},
        {"the window closed", [&](HWND w) { post(w, WM_CLOSE); }, false, Join({{"turns"}, shutdown})},
        {"the window destroyed", [&](HWND w) { DestroyWindow(w); }, false, shutdown},
    };
    for (const RunCase& c : cases) {
        Reset("");
        // Created hidden, so that being visible after the run can only come from a hand-back.
        TestWindow host(kRowA.windowClass, ThisModule(), false);
        // The window handle is read when the launch step calls this, not here: Reset has just
        // cleared the record and RunPlayer has yet to create the window.
        hostActions = [&] { c.actions(playerState.window); };
        EXPECT_EQ(RunPlayer(ThisModule(), "KA_MOD demo 1", LaunchForHost), 0) << "case: " << c.name;
        Lines journal = Journal();
        Lines events = HandBackEvents(journal);
        Lines startUp = {"LoadAllLibraries()", "GetVXIhInstance()", "Initialized_xlTXTsrv()",
                         "SetExehInstance(handle)"};
        EXPECT_EQ(events, Join({startUp, c.afterLaunch})) << "case: " << c.name << "; journal:" << Show(journal);
        // IsWindowVisible promises only a nonzero value for true, so it is turned into a bool
        // before the comparison.
        EXPECT_EQ(IsWindowVisible(host.Get()) != 0, c.handBack)
            << "case: " << c.name << ": host window shown again after a hand-back only";
        EXPECT_EQ(playerState.restoreOnExit, 0) << "case: " << c.name;
    }
    // The last lambda refers to locals of this test, which must not be reachable through the
    // global once the test returns.
    hostActions = nullptr;
}

}  // namespace
