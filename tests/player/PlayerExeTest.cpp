// The real QXDPLY07.exe under Wine, with the engine stand-in beside it:
// exit status and the engine's journal.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "EngineFiles.h"
#include "TestWindow.h"
#include "support/ChildProcess.h"

namespace {

using playertest::Join;
using playertest::EngineFiles;
using playertest::Lines;
using playertest::Show;
using playertest::TestWindow;
using testsupport::RunProcess;

const Lines kStartUp = {"LoadAllLibraries()", "GetVXIhInstance()", "Initialized_xlTXTsrv()",
                        "SetExehInstance(handle)"};
const Lines kShutdown = {"ServiceTerm()", "ShutDown_xlTXTsrv()", "UnLoadAllLibraries()",
                         "CloseSampleFile(\"\", 0, null)"};

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

Lines Copied(const std::string& text, const std::string& operation) {
    size_t n = text.size() + 1;
    return {"ConvertPlatformStrToUnicode(" + Quoted(text) + ", block of " + std::to_string(2 * n + 1) + " bytes, " +
                std::to_string(n) + ")",
            operation};
}

const char kRowAKey[] = "Software\\Veltrum\\Arvelle\\7.0";

// The launch's calls up to its modules for "KA_MOD demo <mode>": the host
// directory is empty unless the host wrote its values.
Lines LaunchCalls(const std::string& mode, const std::string& hostDirectory = "") {
    Lines calls = {"SetShowMeFile(\"demo\")", "SetClientModName(\"QXHSTA07\")",
                   "ReadRegistry(buffer, " + Quoted(kRowAKey) + ", \"Path\")"};
    if (!hostDirectory.empty()) {
        calls.push_back("ReadRegistry(buffer, " + Quoted(kRowAKey) + ", \"Name\")");
    }
    calls.push_back("SetClientDirectory(" + Quoted(hostDirectory) + ")");
    calls.push_back("GetLibraryPath(buffer, \"Animations\", \"Program Path\")");
    calls.push_back("atoi_xlTXT(" + Quoted(mode) + ", number)");
    return calls;
}

Lines Started(int libraryHandle) {
    std::string h = std::to_string(libraryHandle);
    return Join({Copied("QXDLIB07", "FindModule(L\"QXDLIB07\", 1)"),
                 Copied("InitializeAnim", "FindSub(" + h + ", L\"InitializeAnim\", &0, 1)"),
                 {"StartSub(" + h + ", 0, 0, 0, 0)"}});
}

const Lines kLoadLibraryAndHost = {"LoadFile(\"C:\\Animations\\QXDLIB07\")",
                                   "LoadFile(\"C:\\Animations\\QXHSTA07\")"};

// Mode 5 with the host window there: nothing prepared, the demo started.
const Lines kLaunchedMode5 = Join({LaunchCalls("5"), Started(0)});
// Mode 1 without the host's values: the three modules loaded, the demo started.
const Lines kLaunchedMode1 = Join({LaunchCalls("1"), kLoadLibraryAndHost, {"LoadFile(\"demo\")"}, Started(1)});

const Lines kShutdownWithHost = {"ServiceTerm()", "ShutDown_xlTXTsrv()", "UnLoadAllLibraries()",
                                 "CloseSampleFile(\"\", 256, handle)"};
// Row A's application code, and no window of its class.
const Lines kShutdownWithoutHost = {"ServiceTerm()", "ShutDown_xlTXTsrv()", "UnLoadAllLibraries()",
                                    "CloseSampleFile(\"\", 256, null)"};

struct StartUpCase {
    const char* name;
    const char* script;
    Lines journal;
};

TEST(PlayerExe, EngineThatCannotStartEndsWithStatusOne) {
    const StartUpCase cases[] = {
        {"libraries missing", "LoadAllLibraries -1\n",
         {"LoadAllLibraries()", "EndUserMessage(9)", "UnLoadAllLibraries()"}},
        {"libraries fail", "LoadAllLibraries 3\n", {"LoadAllLibraries()", "EndUserMessage(7)", "UnLoadAllLibraries()"}},
        {"no engine instance", "Instance null\n",
         {"LoadAllLibraries()", "GetVXIhInstance()", "EndUserMessage(7)", "UnLoadAllLibraries()"}},
    };
    EngineFiles files;
    for (const StartUpCase& c : cases) {
        files.Prepare(c.script);
        auto run = RunProcess("QXDPLY07.exe", "KA_MOD demo 1", files.Environment());
        ASSERT_TRUE(run.finished) << "case: " << c.name;
        EXPECT_EQ(run.exitCode, 1u) << "case: " << c.name;
        Lines journal = files.Journal();
        EXPECT_EQ(journal, c.journal) << "case: " << c.name << "; journal:" << Show(journal);
    }
}

TEST(PlayerExe, SecondPlayerIsRefused) {
    TestWindow otherPlayer("QXDPLY07", GetModuleHandleA(nullptr), false);
    ASSERT_NE(otherPlayer.Get(), nullptr);
    EngineFiles files;
    files.Prepare("");
    auto run = RunProcess("QXDPLY07.exe", "KA_MOD demo 1", files.Environment());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 1u);
    Lines journal = files.Journal();
    EXPECT_EQ(journal, Lines({"LoadAllLibraries()", "EndUserMessage(10)", "UnLoadAllLibraries()"}))
        << "journal:" << Show(journal);
}

TEST(PlayerExe, ResumeStatusesGoOnOrEndTheDemo) {
    const struct {
        const char* statuses;
        int turns;
    } cases[] = {{"2 3 4 5 0 1", 6}, {"6", 1}, {"-1", 1}};
    // The host's window is there and mode 5 prepares nothing, so the engine
    // turns begin right after the launch.
    TestWindow host("KaMainWnd", GetModuleHandleA(nullptr), false);
    ASSERT_NE(host.Get(), nullptr);
    EngineFiles files;
    for (const auto& c : cases) {
        files.Prepare(std::string("Resume ") + c.statuses + "\n");
        auto run = RunProcess("QXDPLY07.exe", "KA_MOD demo 5", files.Environment());
        ASSERT_TRUE(run.finished) << "statuses " << c.statuses;
        EXPECT_EQ(run.exitCode, 0u) << "statuses " << c.statuses;
        Lines journal = files.Journal();
        EXPECT_EQ(journal, Join({kStartUp, kLaunchedMode5, Lines(c.turns, "Resume()"), kShutdownWithHost}))
            << "statuses " << c.statuses << "; journal:" << Show(journal);
    }
}

TEST(PlayerExe, PlaysADemoUntilItClosesThePlayerWindow) {
    EngineFiles files;
    std::string demo = playertest::TemporaryPath("dmo");
    playertest::WriteFile(demo, "Welcome\r\nOpen the file menu\r\nThat is all\r\n");
    files.Prepare("Demo " + demo + "\n");
    // The host's window is there and mode 5 prepares nothing: the engine
    // plays what it was given.
    TestWindow host("KaMainWnd", GetModuleHandleA(nullptr), false);
    ASSERT_NE(host.Get(), nullptr);
    auto run = RunProcess("QXDPLY07.exe", "KA_MOD demo 5", files.Environment());
    DeleteFileA(demo.c_str());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    Lines journal = files.Journal();
    // The turn that closes the window is followed by one more: the pass that
    // handles the close calls the engine too, the next takes the quit.
    const Lines played = {"Resume()", "demo: Welcome",     "Resume()", "demo: Open the file menu",
                          "Resume()", "demo: That is all", "Resume()", "demo: closes the player window",
                          "Resume()"};
    EXPECT_EQ(journal, Join({kStartUp, kLaunchedMode5, played, kShutdownWithHost})) << "journal:" << Show(journal);
}

// What a host puts in place for the player: its window, its product's
// registry values and the demo script published under the show-me name.
class PublishingHost {
public:
    PublishingHost(const char* directory, const std::string& script)
        : window_("KaMainWnd", GetModuleHandleA(nullptr), false) {
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRowAKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr) ==
            ERROR_SUCCESS) {
            RegSetValueExA(key_, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(directory), lstrlenA(directory) + 1);
            RegSetValueExA(key_, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>("Arvelle"), 8);
        }
        mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "demo");
        if (mapping_ != nullptr) {
            void* view = MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0);
            if (view != nullptr) {
                lstrcpyA(static_cast<char*>(view), script.c_str());
                UnmapViewOfFile(view);
            }
        }
    }
    ~PublishingHost() {
        if (mapping_ != nullptr) {
            CloseHandle(mapping_);
        }
        if (key_ != nullptr) {
            RegDeleteValueA(key_, "Path");
            RegDeleteValueA(key_, "Name");
            RegCloseKey(key_);
        }
    }
    PublishingHost(const PublishingHost&) = delete;
    PublishingHost& operator=(const PublishingHost&) = delete;

    bool Ready() const { return window_.Get() != nullptr && key_ != nullptr && mapping_ != nullptr; }

private:
    TestWindow window_;
    HKEY key_ = nullptr;
    HANDLE mapping_ = nullptr;
};

TEST(PlayerExe, PlaysTheDemoThatTheHostPublished) {
    PublishingHost host("C:\\Hosts\\Arvelle", "Welcome\nThat is all");
    ASSERT_TRUE(host.Ready());
    EngineFiles files;
    files.Prepare("");
    auto run = RunProcess("QXDPLY07.exe", "KA_MOD demo 2", files.Environment());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    Lines journal = files.Journal();
    // The launch's calls between the start-up and the first engine turn:
    // the library and host modules loaded, the show-me module compiled from
    // the shared block under its file name, then "InitializeAnim".
    const Lines expected = Join({kStartUp, LaunchCalls("2", "C:\\Hosts\\Arvelle\\"), kLoadLibraryAndHost,
                                 {"CompileMem(\"demo\", \"Welcome\\nThat is all\")"}, Started(1),
                                 {"Resume()", "demo: Welcome", "Resume()", "demo: That is all", "Resume()",
                                  "demo: closes the player window", "Resume()"},
                                 kShutdownWithHost});
    EXPECT_EQ(journal, expected) << "journal:" << Show(journal);
}

struct OutcomeCase {
    const char* name;
    const char* tail;
    bool hostWindow;
    const char* script;
    Lines journal;  // between the start-up and the shutdown
    const Lines* shutdown = nullptr;  // null: row A's, by the host window
};

TEST(PlayerExe, LaunchOutcomes) {
    const OutcomeCase cases[] = {
        // The library's failure posted a quit: the demo is started, and the
        // loop takes the quit before any engine turn.
        {"library module does not load", "KA_MOD demo 1", false, "LoadFile QXDLIB07 3\n",
         Join({LaunchCalls("1"), kLoadLibraryAndHost, {"LoadFile(\"demo\")"}, Started(0)})},
        {"show-me module status 27", "KA_MOD demo 1", false, "LoadFile demo 27\n",
         Join({LaunchCalls("1"), kLoadLibraryAndHost, {"LoadFile(\"demo\")", "EndUserMessage(8)"}})},
        {"no host window, mode 5", "KA_MOD demo 5", false, "", Join({LaunchCalls("5"), {"EndUserMessage(11)"}})},
        {"no host window, mode 1", "KA_MOD demo 1", false, "Resume -1\n",
         Join({kLaunchedMode1, {"Resume()"}})},
        {"host window there, mode 5", "KA_MOD demo 5", true, "Resume -1\n", Join({kLaunchedMode5, {"Resume()"}})},
        // No row: no application code, no window class to find.
        {"module code in no row", "KZ_MOD demo 5", true, "",
         {"SetShowMeFile(\"demo\")", "SetClientModName(\"KZ_MOD\")",
          "ReadRegistry(buffer, \"Software\\Veltrum\\\", \"Path\")", "SetClientDirectory(\"\")",
          "GetLibraryPath(buffer, \"Animations\", \"Program Path\")", "atoi_xlTXT(\"5\", number)",
          "EndUserMessage(11)"},
         &kShutdown},
    };
    EngineFiles files;
    for (const OutcomeCase& c : cases) {
        std::unique_ptr<TestWindow> host;
        if (c.hostWindow) {
            host.reset(new TestWindow("KaMainWnd", GetModuleHandleA(nullptr), false));
        }
        files.Prepare(c.script);
        auto run = RunProcess("QXDPLY07.exe", c.tail, files.Environment());
        ASSERT_TRUE(run.finished) << "case: " << c.name;
        EXPECT_EQ(run.exitCode, 0u) << "case: " << c.name;
        Lines journal = files.Journal();
        const Lines& shutdown =
            c.shutdown != nullptr ? *c.shutdown : c.hostWindow ? kShutdownWithHost : kShutdownWithoutHost;
        EXPECT_EQ(journal, Join({kStartUp, c.journal, shutdown}))
            << "case: " << c.name << "; journal:" << Show(journal);
    }
}

// A player started without waiting for it; ended by force if it is still
// running when the test is done with it.
class StartedPlayer {
public:
    explicit StartedPlayer(const std::string& exe) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        std::string line = "\"" + exe + "\" KA_MOD demo 1";
        started_ = CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process_) != 0;
        error_ = started_ ? 0 : GetLastError();
    }
    ~StartedPlayer() {
        if (started_) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
                TerminateProcess(process_.hProcess, 0xDEAD);
                WaitForSingleObject(process_.hProcess, INFINITE);
            }
            CloseHandle(process_.hThread);
            CloseHandle(process_.hProcess);
        }
    }
    StartedPlayer(const StartedPlayer&) = delete;
    StartedPlayer& operator=(const StartedPlayer&) = delete;

    bool Started() const { return started_; }
    DWORD Error() const { return error_; }
    // The exit status, or STILL_ACTIVE when the player did not end in time.
    DWORD Wait(DWORD timeoutMs) const {
        DWORD exitCode = STILL_ACTIVE;
        if (WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0) {
            GetExitCodeProcess(process_.hProcess, &exitCode);
        }
        return exitCode;
    }

private:
    bool started_ = false;
    DWORD error_ = 0;
    PROCESS_INFORMATION process_ = {};
};

TEST(PlayerExe, HostAbortEndsARunningDemo) {
    const struct {
        const char* name;
        bool sent;
    } cases[] = {{"posted", false}, {"sent", true}};
    const UINT abortMessage = RegisterWindowMessageA("AbortWalkthroughMessage");
    EngineFiles files;
    files.UseHere();  // inherited by the player
    for (const auto& c : cases) {
        // No demo and no failing turn: the player runs until the host stops it.
        files.Prepare("");
        StartedPlayer player(testsupport::ExeFolder() + "QXDPLY07.exe");
        ASSERT_TRUE(player.Started()) << "case: " << c.name << ": error " << player.Error();
        HWND window = nullptr;
        for (int i = 0; i < 1000 && window == nullptr; ++i) {
            Sleep(10);
            window = FindWindowA("QXDPLY07", nullptr);
        }
        ASSERT_NE(window, nullptr) << "case: " << c.name << ": no player window";
        if (c.sent) {
            DWORD_PTR result = 1;
            EXPECT_NE(SendMessageTimeoutA(window, abortMessage, 3, 4, SMTO_NORMAL, 10000, &result), 0)
                << "case: " << c.name;
            EXPECT_EQ(result, 0u) << "case: " << c.name;
        } else {
            EXPECT_TRUE(PostMessageA(window, abortMessage, 3, 4)) << "case: " << c.name;
        }
        EXPECT_EQ(player.Wait(20000), 0u) << "case: " << c.name;

        Lines journal = files.Journal();
        // The abort asks for the hand-back before the shutdown; the host's
        // window is not there, so none is found.
        const Lines ending = Join(
            {{"EnableKeyboard()", "EnableMouseButtons()", "CloseSampleFile(\"\", 256, null)"}, kShutdownWithoutHost});
        // A sent abort can be handled before the first engine turn, so the
        // turns may be none.
        const Lines launched = Join({kStartUp, kLaunchedMode1});
        ASSERT_GE(journal.size(), launched.size() + ending.size()) << "case: " << c.name << Show(journal);
        EXPECT_EQ(Lines(journal.begin(), journal.begin() + launched.size()), launched)
            << "case: " << c.name << "; journal:" << Show(journal);
        Lines rest(journal.begin() + launched.size(), journal.end() - ending.size());
        EXPECT_EQ(rest, Lines(rest.size(), "Resume()")) << "case: " << c.name << ": engine turns until the abort";
        EXPECT_EQ(Lines(journal.end() - ending.size(), journal.end()), ending) << "case: " << c.name;
    }
}

TEST(PlayerExe, DoesNotStartWithoutTheEngineLibrary) {
    // A copy of the player in a folder without the engine library.
    char folder[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, folder);
    std::string alone = std::string(folder) + "player-alone\\";
    CreateDirectoryA(alone.c_str(), nullptr);
    std::string exe = alone + "QXDPLY07.exe";
    ASSERT_TRUE(CopyFileA((testsupport::ExeFolder() + "QXDPLY07.exe").c_str(), exe.c_str(), FALSE));

    EngineFiles files;
    files.Prepare("");
    files.UseHere();  // inherited by the child
    DWORD exitCode = 0;
    {
        StartedPlayer player(exe);
        EXPECT_TRUE(player.Started()) << "error " << player.Error();
        if (player.Started()) {
            exitCode = player.Wait(60000);
        }
    }
    DeleteFileA(exe.c_str());
    RemoveDirectoryA(alone.c_str());
    // The loader refuses the program before any of its code runs.
    EXPECT_EQ(exitCode, 0xC0000135u) << "a missing DLL";
    EXPECT_EQ(files.Journal(), Lines());
}

}  // namespace
