// Start-up, main loop and shutdown of the player, run in this process
// against the engine stand-in. The launch step is the test's own, so that
// each status and each way of ending the loop can be staged; a watcher on
// the player window notes its messages in the engine's journal, between the
// engine's calls.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "EngineFiles.h"
#include "Player.h"
#include "SystemCallWatch.h"
#include "TestWindow.h"

namespace {

using playertest::Join;
using playertest::EngineFiles;
using playertest::Lines;
using playertest::Show;
using playertest::TestWindow;

// Run and PlayerMain get this handle, so the class the player registers is the one Reset
// unregisters and PlayerClassRegistered looks up.
HINSTANCE ThisModule() { return GetModuleHandleA(nullptr); }

// SetExehInstance comes after the window is made: when the window fails, the journal goes from the
// third call straight to the shutdown.
const Lines kStartUp = {"LoadAllLibraries()", "GetVXIhInstance()", "Initialized_xlTXTsrv()",
                        "SetExehInstance(handle)"};
// Expected once Initialized_xlTXTsrv() has been called. A start that is refused earlier gives back
// the libraries alone, without the first two calls.
const Lines kEngineShutdown = {"ServiceTerm()", "ShutDown_xlTXTsrv()", "UnLoadAllLibraries()"};
// The close call of a run whose launch named no host: empty file name, application code 0 and no
// host window.
const char kNoHost[] = "CloseSampleFile(\"\", 0, null)";

// Parentheses pick the constructor that makes count copies, so Repeat("Resume()", 3) is three
// equal lines.
Lines Repeat(const std::string& line, int count) { return Lines(count, line); }

// What the test's launch step does in the current run.
struct Launch {
    // Handed back by TestLaunch as the launch status. Run sets it after Reset, which puts it back
    // to 0.
    short status = 0;
    // Runs inside the launch step, when the player window exists and the loop has not begun. Empty
    // means that nothing is staged.
    std::function<void()> action;
    // Tells a run that was stopped before its launch step from one that got there.
    bool ran = false;
};

// TestLaunch and the window procedure are plain functions without a context argument, so what they
// share with the tests lives at namespace scope. Reset puts the launch, the window handle and the
// timer handler back before a run.
Launch launch;
// Set from SetUp to TearDown. The callbacks use it without a check, so a player run has to stay
// within a test of the fixture.
const EngineFiles* journal = nullptr;
// The procedure the watcher took the place of; each message is passed on to it.
WNDPROC playerProcedure = nullptr;
// Kept apart from playerState.window, which is null after a run, so that a test can still ask
// whether the window itself is gone.
HWND watchedWindow = nullptr;
// Receives the timer id that WM_TIMER carries in wParam. While it is empty, ticks simply pass
// through to the player.
std::function<void(WPARAM)> onTimer;

// Notes a message before the player's own procedure sees it, so the journal line stands ahead of
// the engine calls which that message causes. Just the sixteen values from WM_APP to WM_APP+15 are
// noted, to keep system messages out of the expected journals.
LRESULT CALLBACK WatchPlayerWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        journal->Note("window destroyed");
    } else if (message >= WM_APP && message < WM_APP + 16) {
        // A message posted as WM_APP + 2 becomes the line "message WM_APP+2".
        journal->Note("message WM_APP+" + std::to_string(message - WM_APP));
    } else if (message == WM_TIMER && onTimer) {
        onTimer(wParam);
    }
    // Everything goes on to the player, noted or not. Without this the player would not see the
    // close, the abort or its own timer.
    return CallWindowProcA(playerProcedure, window, message, wParam, lParam);
}

// Takes the place of ProcessArgs in RunPlayer. It puts the watcher on the window before it runs
// the staged action, so that messages the action sends at once are caught as well as those it
// posts.
short TestLaunch(const char* commandTail) {
    launch.ran = true;
    journal->Note(std::string("launch \"") + commandTail + "\"");
    watchedWindow = playerState.window;
    // SetWindowLongPtrA returns the procedure it replaces, which the watcher needs for passing
    // messages on.
    playerProcedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(playerState.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchPlayerWindow)));
    if (launch.action) {
        launch.action();
    }
    return launch.status;
}

// Looks the name up for this module, so a class of the same name that another module registered
// does not count. SecondPlayerIsRefused relies on that.
bool PlayerClassRegistered() {
    WNDCLASSA windowClass = {};
    return GetClassInfoA(ThisModule(), kPlayerClassName, &windowClass) != 0;
}

class PlayerRun : public ::testing::Test {
protected:
    void SetUp() override {
        files_.UseHere();
        journal = &files_;
    }
    void TearDown() override { journal = nullptr; }

    // A process that starts afresh: zero-filled record, no player class, an
    // empty message queue.
    void Reset(const std::string& script) {
        // Fields such as timerId, lastError and the message numbers outlive a run, so without this
        // a test could pass on what the run before it left.
        playerState = PlayerState{};
        UnregisterClassA(kPlayerClassName, ThisModule());
        // Dispatched, so that a shown window's paint request goes away.
        MSG message;
        // WM_QUIT is taken off and dropped, since one left over would end the next run's loop at
        // its start. PM_REMOVE does not take WM_PAINT off the queue; that request goes when the
        // window is validated, and without the dispatch the loop could spin on it.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message != WM_QUIT) {
                DispatchMessageA(&message);
            }
        }
        launch = Launch{};
        watchedWindow = nullptr;
        onTimer = nullptr;
        files_.Prepare(script);
    }

    // Stages one run with the test's launch step and returns the player's exit status. The status
    // and the action are set after Reset, because Reset clears the whole launch record.
    int Run(const std::string& script, short status, std::function<void()> action = nullptr) {
        Reset(script);
        launch.status = status;
        launch.action = std::move(action);
        return RunPlayer(ThisModule(), "KA_MOD demo 1", TestLaunch);
    }

    // Goes in by the real entry point, so a start that succeeds would go on to ProcessArgs instead
    // of TestLaunch. The tail is a local array because PlayerMain takes writable text.
    int RunPlayerMain(const std::string& script) {
        Reset(script);
        char tail[] = "KA_MOD demo 1";
        return PlayerMain(ThisModule(), nullptr, tail, SW_SHOWDEFAULT);
    }

    Lines Journal() const { return files_.Journal(); }

    EngineFiles files_;
};

// The line TestLaunch writes; it also shows that the command tail reached the launch step
// unchanged.
const Lines kLaunched = {"launch \"KA_MOD demo 1\""};

// The script names an engine call and the result it is to give: "LoadAllLibraries 3" makes that
// call return 3. The journal is the whole run's, from the first call to the last.
struct RefusalCase {
    const char* name;
    const char* script;
    Lines journal;
};

// Status -1 from the libraries gives message 9; other failures, here 3 and -2, and a missing
// instance give message 7. The libraries are unloaded even when loading them failed, while
// ServiceTerm and ShutDown_xlTXTsrv stay out because their start was not reached.
TEST_F(PlayerRun, EngineThatCannotStartEndsWithStatusOne) {
    const RefusalCase cases[] = {
        {"libraries missing", "LoadAllLibraries -1\n",
         {"LoadAllLibraries()", "EndUserMessage(9)", "UnLoadAllLibraries()"}},
        {"libraries fail", "LoadAllLibraries 3\n", {"LoadAllLibraries()", "EndUserMessage(7)", "UnLoadAllLibraries()"}},
        {"libraries fail with another negative status", "LoadAllLibraries -2\n",
         {"LoadAllLibraries()", "EndUserMessage(7)", "UnLoadAllLibraries()"}},
        {"no engine instance", "Instance null\n",
         {"LoadAllLibraries()", "GetVXIhInstance()", "EndUserMessage(7)", "UnLoadAllLibraries()"}},
    };
    for (const RefusalCase& c : cases) {
        EXPECT_EQ(RunPlayerMain(c.script), 1) << "case: " << c.name;
        Lines journal = Journal();
        EXPECT_EQ(journal, c.journal) << "case: " << c.name << "; journal:" << Show(journal);
        EXPECT_EQ(playerState.window, nullptr) << "case: " << c.name;
        EXPECT_FALSE(PlayerClassRegistered()) << "case: " << c.name;
    }
}

// The check for another player comes after the libraries are loaded and before the engine instance
// is fetched, so the refusal shows message 10 and the record's engine field stays null.
TEST_F(PlayerRun, SecondPlayerIsRefused) {
    // The other player's class belongs to another module of this process,
    // so that a class registered by this run would show.
    HINSTANCE otherModule = GetModuleHandleA("QXENGN07.dll");
    // GetModuleHandleA finds a module that is already loaded and loads nothing itself, so the test
    // needs the engine library to be in the process by now.
    ASSERT_NE(otherModule, nullptr);
    const struct {
        const char* name;
        bool shown;
    } cases[] = {{"hidden", false}, {"shown", true}};
    for (const auto& c : cases) {
        // Lives for one pass, so the hidden window is gone before the shown one is made and each
        // case meets a single other player.
        TestWindow otherPlayer(kPlayerClassName, otherModule, c.shown);
        ASSERT_NE(otherPlayer.Get(), nullptr) << "case: " << c.name;
        EXPECT_EQ(RunPlayerMain(""), 1) << "case: " << c.name;
        Lines journal = Journal();
        EXPECT_EQ(journal, Lines({"LoadAllLibraries()", "EndUserMessage(10)", "UnLoadAllLibraries()"}))
            << "case: " << c.name << "; journal:" << Show(journal);
        EXPECT_EQ(playerState.engine, nullptr) << "case: " << c.name;
        EXPECT_EQ(playerState.window, nullptr) << "case: " << c.name;
        EXPECT_FALSE(PlayerClassRegistered()) << "case: " << c.name;
    }
}

// Calls RunPlayer directly, since Run would begin with Reset and so remove the class this test
// puts in the way.
TEST_F(PlayerRun, WindowThatCannotBeMadeShutsTheEngineDown) {
    Reset("");
    // The class is taken already, so the player cannot register it.
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = ThisModule();
    windowClass.lpszClassName = kPlayerClassName;
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    // Begins a new journal and script for the run proper, after the class has been set up.
    files_.Prepare("");
    EXPECT_EQ(RunPlayer(ThisModule(), "KA_MOD demo 1", TestLaunch), 1);
    Lines journal = Journal();
    EXPECT_EQ(journal, Join({{"LoadAllLibraries()", "GetVXIhInstance()", "Initialized_xlTXTsrv()"}, kEngineShutdown}))
        << "journal:" << Show(journal);
    // A player without a window must not launch anything.
    EXPECT_FALSE(launch.ran);
    EXPECT_EQ(playerState.window, nullptr);
    EXPECT_EQ(FindWindowA(kPlayerClassName, nullptr), nullptr);
    // This class is the test's own and would otherwise stay registered after the test.
    UnregisterClassA(kPlayerClassName, ThisModule());
}

// The id the system chose for the guard timer, kept so that the test can kill it afterwards.
UINT_PTR guardTimer = 0;

// The guard timer has no window, so the player's own loop calls this when it dispatches the tick.
// It ends a run in which the ticks of the player's timer do not arrive.
void CALLBACK CloseThePlayerWindow(HWND, UINT, UINT_PTR, DWORD) {
    journal->Note("guard timer closes the window");
    PostMessageA(playerState.window, WM_CLOSE, 0, 0);
}

// Looks the window over from inside the launch step, then lets the loop run until three ticks have
// come and checks what the record holds after the end.
TEST_F(PlayerRun, PlayerWindowAndTimer) {
    // The lambdas below hold references to both counters, which is why the run has to be over
    // before this test returns.
    int loopTicks = 0;
    int otherTicks = 0;
    auto inspect = [&] {
        HWND window = playerState.window;
        ASSERT_NE(window, nullptr);
        char text[64] = "";
        GetClassNameA(window, text, sizeof text);
        EXPECT_STREQ(text, "QXDPLY07") << "class name";
        GetWindowTextA(window, text, sizeof text);
        EXPECT_STREQ(text, "QXDPLY07") << "title";
        EXPECT_EQ(GetClassLongA(window, GCL_STYLE), static_cast<DWORD>(CS_OWNDC)) << "class style";
        EXPECT_EQ(GetClassLongA(window, GCL_CBCLSEXTRA), 0u) << "class extra bytes";
        EXPECT_EQ(GetClassLongA(window, GCL_CBWNDEXTRA), 4u) << "window extra bytes";
        EXPECT_EQ(GetClassLongA(window, GCL_HICON), 0u) << "icon";
        // GetClassLongA returns 32 bits, so handles and procedures are compared as DWORD. The
        // reinterpret_casts from pointers compile in a 32-bit build.
        EXPECT_EQ(GetClassLongA(window, GCL_HCURSOR),
                  reinterpret_cast<DWORD>(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW))))
            << "cursor";
        EXPECT_EQ(GetClassLongA(window, GCL_HBRBACKGROUND), reinterpret_cast<DWORD>(GetStockObject(LTGRAY_BRUSH)))
            << "background";
        EXPECT_EQ(GetClassLongA(window, GCL_MENUNAME), 0u) << "menu";
        // This is the class's procedure. The watcher replaced that of the one window, so the class
        // still names the player's.
        EXPECT_EQ(GetClassLongA(window, GCL_WNDPROC), reinterpret_cast<DWORD>(PlayerWndProc)) << "procedure";
        DWORD style = GetWindowLongA(window, GWL_STYLE);
        DWORD wanted = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
        // The wanted bits are masked out because the system adds some of its own to a top-level
        // window, such as WS_CLIPSIBLINGS.
        EXPECT_EQ(style & wanted, wanted) << "style " << std::hex << style;
        EXPECT_FALSE(IsWindowVisible(window)) << "never shown";
        EXPECT_EQ(GetParent(window), nullptr);
        EXPECT_EQ(GetMenu(window), nullptr);
        RECT rect = {};
        GetWindowRect(window, &rect);
        EXPECT_EQ(rect.left, 100);
        EXPECT_EQ(rect.top, 200);
        // With the left edge at 100 the right one lies at 600; in the same way the bottom lies at
        // 400 for a top of 200.
        EXPECT_EQ(rect.right - rect.left, 500) << "width";
        EXPECT_EQ(rect.bottom - rect.top, 200) << "height";
        // The close is posted on exactly the third tick, so it is posted once. A posted message is
        // taken before a WM_TIMER, so no fourth tick gets in and loopTicks can be compared with 3.
        onTimer = [&](WPARAM id) {
            ++(id == 1 ? loopTicks : otherTicks);
            if (loopTicks + otherTicks == 3) {
                PostMessageA(playerState.window, WM_CLOSE, 0, 0);
            }
        };
        // Should no timer reach the window, this ends the run all the same.
        guardTimer = SetTimer(nullptr, 0, 3000, CloseThePlayerWindow);
    };
    EXPECT_EQ(Run("", 0, inspect), 0);
    // The timer belongs to the thread and not to the player window, so it would go on firing in
    // the loops of later tests.
    KillTimer(nullptr, guardTimer);
    EXPECT_EQ(loopTicks, 3) << "ticks of timer 1 before the window closed";
    EXPECT_EQ(otherTicks, 0);
    EXPECT_NE(playerState.timerId, 0u);
    // Registering the same text again gives the same number, so the test can ask for it
    // independently of the player.
    EXPECT_EQ(playerState.abortMessage, RegisterWindowMessageA("AbortWalkthroughMessage"));
    EXPECT_EQ(playerState.escapeMessage, RegisterWindowMessageA("EscapeWalkthroughMessage"));
    EXPECT_NE(playerState.abortMessage, playerState.escapeMessage);
    EXPECT_EQ(playerState.engine, GetVXIhInstance());
    EXPECT_EQ(playerState.window, nullptr);
}

// One launch status and its two possible traces: a message to the user or a description in
// lastError.
struct LaunchCase {
    short status;
    Lines report;           // what the user is shown
    const char* lastError;  // null: as the launch left it
};

// Statuses 14, 18 and 27 have messages of their own and leave the launch's description alone. The
// others show nothing and overwrite it with a ProcessArgs line; -32768 is the lowest value a short
// holds. The exit status is 0 in all of these cases.
TEST_F(PlayerRun, LaunchStatusReports) {
    const char kLeftByLaunch[] = "Couldn't load C:\\Animations\\QXDLIB07; error code = 3";
    const LaunchCase cases[] = {
        {14, {"EndUserMessage(6)"}, nullptr},
        {18, {"EndUserMessage(11)"}, nullptr},
        {27, {"EndUserMessage(8)"}, nullptr},
        {13, {}, "ProcessArgs error: error code = 13"},
        {-2, {}, "ProcessArgs error: error code = -2"},
        {2, {}, "ProcessArgs error: error code = 2"},
        {-32768, {}, "ProcessArgs error: error code = -32768"},
    };
    for (const LaunchCase& c : cases) {
        // Leaves a description as a failed launch would, so that keeping it can be told from
        // overwriting it.
        auto leaveDescription = [&] { lstrcpyA(playerState.lastError, kLeftByLaunch); };
        EXPECT_EQ(Run("", c.status, leaveDescription), 0) << "status " << c.status;
        Lines journal = Journal();
        // No engine turn: the loop ends before its first pass.
        EXPECT_EQ(journal, Join({kStartUp, kLaunched, c.report, kEngineShutdown, {kNoHost, "window destroyed"}}))
            << "status " << c.status << "; journal:" << Show(journal);
        EXPECT_STREQ(playerState.lastError, c.lastError != nullptr ? c.lastError : kLeftByLaunch)
            << "status " << c.status;
        EXPECT_NE(playerState.timerId, 0u) << "status " << c.status << ": the timer is set all the same";
        EXPECT_EQ(playerState.window, nullptr) << "status " << c.status;
    }
}

// The host fields are written into the player's record during the launch step, as a real launch
// would have left them.
struct EndingCase {
    const char* name;
    std::function<void()> action;
    const char* hostClass;  // null: no host; the launch names the host's window class
    // Comes back as the second argument of CloseSampleFile, so 256 here is expected as 256 in the
    // journal.
    WORD appCode;
    // Whether a window of hostClass really exists. It decides between "handle" and "null" in the
    // expected close calls.
    bool hostWindow;
    Lines journal;          // after the launch
};

// A posted quit ends the loop before an engine turn. A closed window is destroyed within a pass,
// which still gives the engine one Resume. CloseSampleFile comes twice, once in the hand-back and
// once after the engine's shutdown, and a quit code of 1 still gives exit status 0.
TEST_F(PlayerRun, LoopEndsAndShutdownRuns) {
    auto closeWindow = [] { PostMessageA(playerState.window, WM_CLOSE, 0, 0); };
    auto quitWith1 = [] { PostQuitMessage(1); };
    auto quitWith0 = [] { PostQuitMessage(0); };
    // The hand-back that was asked for comes before the engine's shutdown.
    const Lines input = {"EnableKeyboard()", "EnableMouseButtons()"};
    const EndingCase cases[] = {
        {"window closed", closeWindow, nullptr, 0, false,
         Join({{"window destroyed", "Resume()"}, input, {kNoHost}, kEngineShutdown, {kNoHost}})},
        {"quit message with code 1, host window there", quitWith1, "KaMainWnd", 256, true,
         Join({input, {"CloseSampleFile(\"\", 256, handle)"}, kEngineShutdown,
               {"CloseSampleFile(\"\", 256, handle)", "window destroyed"}})},
        {"quit message with code 0, host window gone", quitWith0, "KbMainWnd", 512, false,
         Join({input, {"CloseSampleFile(\"\", 512, null)"}, kEngineShutdown,
               {"CloseSampleFile(\"\", 512, null)", "window destroyed"}})},
    };
    for (const EndingCase& c : cases) {
        // Has to outlive Run, because the player looks for the host window while it shuts down.
        std::unique_ptr<TestWindow> host;
        if (c.hostWindow) {
            host.reset(new TestWindow(c.hostClass, ThisModule(), false));
        }
        auto action = [&] {
            if (c.hostClass != nullptr) {
                lstrcpyA(playerState.hostWindowClass, c.hostClass);
                playerState.appCode = c.appCode;
            }
            // An abort or escape asked for the hand-back.
            playerState.restoreOnExit = 1;
            c.action();
        };
        EXPECT_EQ(Run("", 0, action), 0) << "case: " << c.name;
        Lines journal = Journal();
        EXPECT_EQ(journal, Join({kStartUp, kLaunched, c.journal})) << "case: " << c.name << "; journal:" << Show(journal);
        // The hand-back clears the request, so it runs once.
        EXPECT_EQ(playerState.restoreOnExit, 0) << "case: " << c.name;
        EXPECT_EQ(playerState.window, nullptr) << "case: " << c.name;
        EXPECT_FALSE(IsWindow(watchedWindow)) << "case: " << c.name;
    }
}

// The statuses are given out one per Resume call, and turns is the number of calls until the one
// that ends the demo, that one included.
struct ResumeCase {
    const char* statuses;
    int turns;
    const char* lastError;
};

// Statuses 0 and 2 to 5 let the demo go on; 1, 6, 7 and the negative ones end it. In "0 2 3 4 5 0
// 1" six turns go on and the seventh ends it, and its status is the one described in lastError.
TEST_F(PlayerRun, ResumeStatusesGoOnOrEndTheDemo) {
    const ResumeCase cases[] = {
        {"0 2 3 4 5 0 1", 7, "Animation error: error code = 1"},
        {"5 4 3 2 6", 5, "Animation error: error code = 6"},
        {"-1", 1, "Animation error: error code = -1"},
        {"0 7", 2, "Animation error: error code = 7"},
        {"32767", 1, "Animation error: error code = 32767"},
        {"-32768", 1, "Animation error: error code = -32768"},
    };
    for (const ResumeCase& c : cases) {
        EXPECT_EQ(Run(std::string("Resume ") + c.statuses + "\n", 0), 0) << "statuses " << c.statuses;
        Lines journal = Journal();
        // The window goes before the shutdown, which then finds none.
        EXPECT_EQ(journal, Join({kStartUp, kLaunched, Repeat("Resume()", c.turns), {"window destroyed"},
                                 kEngineShutdown, {kNoHost}}))
            << "statuses " << c.statuses << "; journal:" << Show(journal);
        EXPECT_STREQ(playerState.lastError, c.lastError) << "statuses " << c.statuses;
        EXPECT_EQ(playerState.window, nullptr) << "statuses " << c.statuses;
    }
}

// Three messages but five turns: the first three turns each follow a message, the fourth runs with
// none waiting, which shows that the loop does not block, and the fifth returns -1 and ends the
// demo.
TEST_F(PlayerRun, OneMessagePerPassAndAnEngineTurnAfterEach) {
    auto postThree = [] {
        for (UINT i = 1; i <= 3; ++i) {
            PostMessageA(playerState.window, WM_APP + i, 0, 0);
        }
    };
    EXPECT_EQ(Run("Resume 0 0 0 0 -1\n", 0, postThree), 0);
    Lines journal = Journal();
    EXPECT_EQ(journal, Join({kStartUp, kLaunched,
                             {"message WM_APP+1", "Resume()", "message WM_APP+2", "Resume()", "message WM_APP+3",
                              "Resume()", "Resume()", "Resume()", "window destroyed"},
                             kEngineShutdown, {kNoHost}}))
        << "journal:" << Show(journal);
}

TEST_F(PlayerRun, HostAbortEndsTheDemoWithAHandBack) {
    // However it is delivered and whatever its parameters say.
    const struct {
        const char* name;
        bool sent;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {"posted", false, 0, 0},
        {"posted with parameters", false, 1, -1},
        {"sent", true, 0xFFFFFFFF, 0x12345678},
    };
    for (const auto& c : cases) {
        // Read straight after the send returns, since the hand-back has cleared restoreOnExit by
        // the end of the run.
        bool handBackAsked = false;
        // Starts at -1 so that the expected 0 must have come from the window procedure.
        LRESULT result = -1;
        auto abort = [&] {
            if (c.sent) {
                // The window belongs to this thread, so the send calls its procedure directly and
                // returns before the loop has started.
                result = SendMessageA(playerState.window, playerState.abortMessage, c.wParam, c.lParam);
                handBackAsked = playerState.restoreOnExit == 1;
            } else {
                PostMessageA(playerState.window, playerState.abortMessage, c.wParam, c.lParam);
            }
        };
        // Should the abort be lost, a failing turn ends the run soon.
        EXPECT_EQ(Run("Resume 0 0 0 0 0 0 0 0 -9\n", 0, abort), 0)
            << "case: " << c.name << ": the quit code is not the exit status";
        Lines journal = Journal();
        // The pass that handled the abort still gives the engine its turn;
        // the hand-back comes before the engine's shutdown.
        const Lines handBack = {"EnableKeyboard()", "EnableMouseButtons()", kNoHost};
        Lines expected =
            Join({kStartUp, kLaunched, {"Resume()"}, handBack, kEngineShutdown, {kNoHost, "window destroyed"}});
        if (c.sent) {
            // Handled at once, so the loop takes the quit before any turn.
            expected = Join({kStartUp, kLaunched, handBack, kEngineShutdown, {kNoHost, "window destroyed"}});
            EXPECT_EQ(result, 0) << "case: " << c.name;
            EXPECT_TRUE(handBackAsked) << "case: " << c.name;
        }
        EXPECT_EQ(journal, expected) << "case: " << c.name << "; journal:" << Show(journal);
        EXPECT_EQ(playerState.restoreOnExit, 0) << "case: " << c.name << ": the hand-back ran";
    }
}

// Goes the whole way through PlayerMain and ProcessArgs, so it joins the launch's statuses to the
// messages the player shows for them. With no registry values there is no client directory either,
// and the \"Name\" value is not asked for.
TEST_F(PlayerRun, TheRealLaunchReportsItsStatus) {
    // PlayerMain runs ProcessArgs: without its work blocks the launch gives
    // 14, shown as message 6; without the host window in mode 5, 18 and
    // message 11. Neither lets the engine take a turn.
    const struct {
        const char* name;
        // The number of the allocation that is to fail, counted from 1; with 0 none fails.
        int failingAllocation;
        const char* tail;
        Lines launch;
    } cases[] = {
        {"no work block", 1, "KA_MOD demo 1", {"EndUserMessage(6)"}},
        {"no host window, mode 5", 0, "KA_MOD demo 5",
         {"SetShowMeFile(\"demo\")", "SetClientModName(\"QXHSTA07\")",
          "ReadRegistry(buffer, \"Software\\Veltrum\\Arvelle\\7.0\", \"Path\")", "SetClientDirectory(\"\")",
          "GetLibraryPath(buffer, \"Animations\", \"Program Path\")", "atoi_xlTXT(\"5\", number)",
          "EndUserMessage(11)"}},
    };
    playertest::SystemCallWatch watch;
    ASSERT_TRUE(watch.Ready());
    for (const auto& c : cases) {
        Reset("");
        // Comes after Reset, so that the count begins with the allocations of the run itself.
        watch.Restart(c.failingAllocation);
        // PlayerMain takes writable text, so it gets a copy and not the literal.
        std::string tail = c.tail;
        EXPECT_EQ(PlayerMain(ThisModule(), nullptr, &tail[0], SW_SHOWDEFAULT), 0) << "case: " << c.name;
        Lines journal = Journal();
        // With the first block missing, the host row was not looked up and the code is still 0. In
        // the other case the KA_MOD row had set 256 before the launch failed. No hand-back was
        // asked for, so there is one close call.
        const char* closing = c.failingAllocation != 0 ? kNoHost : "CloseSampleFile(\"\", 256, null)";
        EXPECT_EQ(journal, Join({kStartUp, c.launch, kEngineShutdown, {closing}}))
            << "case: " << c.name << "; journal:" << Show(journal);
        EXPECT_EQ(watch.LiveBlocks(), 0u) << "case: " << c.name;
    }
}

// The fixed parts of the description take 34 characters, so a text of 40 gives 74 in all. The
// lengths run from none to far past the field, with steps of one around 255.
TEST(LastError, DescriptionsAreCutToTheField) {
    const size_t lengths[] = {0, 40, 254, 255, 256, 257, 1000, 5000};
    for (size_t length : lengths) {
        std::string text(length, 'p');
        // The field with guard bytes behind it.
        char area[kLastErrorSize + 32];
        std::memset(area, '#', sizeof area);
        FormatBounded(area, kLastErrorSize, "Couldn't compile %s; error code = %d", text.c_str(), -2);
        std::string whole = "Couldn't compile " + text + "; error code = -2";
        // The longest text kept is one less than the field, which leaves room for the terminator.
        std::string kept = whole.substr(0, kLastErrorSize - 1);
        EXPECT_EQ(std::string(area), kept) << "length " << length;
        EXPECT_EQ(std::string(area + kLastErrorSize, sizeof area - kLastErrorSize), std::string(32, '#'))
            << "length " << length << ": written past the field";

        playerState = PlayerState{};
        // The same bound through the player's own record, where the field is followed by whatever
        // else the record holds.
        DescribeFailure("Couldn't compile %s; error code = %d", text.c_str(), -2);
        EXPECT_EQ(std::string(playerState.lastError), kept) << "length " << length;
    }
}

}  // namespace
