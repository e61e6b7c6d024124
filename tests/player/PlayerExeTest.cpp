// The real QXDPLY07.exe under Wine, with the engine stand-in beside it:
// exit status and the engine's journal.
#include <gtest/gtest.h>

#include <string>

#include "EngineFiles.h"
#include "TestWindow.h"
#include "support/ChildProcess.h"

namespace {

using playertest::EngineFiles;
using playertest::Lines;
using playertest::Show;
using playertest::TestWindow;
using testsupport::RunProcess;

const Lines kStartUp = {"LoadAllLibraries()", "GetVXIhInstance()", "Initialized_xlTXTsrv()",
                        "SetExehInstance(handle)"};
const Lines kShutdown = {"ServiceTerm()", "ShutDown_xlTXTsrv()", "UnLoadAllLibraries()",
                         "CloseSampleFile(\"\", 0, null)"};

Lines Join(const Lines& a, const Lines& b, const Lines& c = Lines()) {
    Lines all = a;
    all.insert(all.end(), b.begin(), b.end());
    all.insert(all.end(), c.begin(), c.end());
    return all;
}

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
    EngineFiles files;
    for (const auto& c : cases) {
        files.Prepare(std::string("Resume ") + c.statuses + "\n");
        auto run = RunProcess("QXDPLY07.exe", "", files.Environment());
        ASSERT_TRUE(run.finished) << "statuses " << c.statuses;
        EXPECT_EQ(run.exitCode, 0u) << "statuses " << c.statuses;
        Lines journal = files.Journal();
        EXPECT_EQ(journal, Join(kStartUp, Lines(c.turns, "Resume()"), kShutdown))
            << "statuses " << c.statuses << "; journal:" << Show(journal);
    }
}

TEST(PlayerExe, PlaysADemoUntilItClosesThePlayerWindow) {
    EngineFiles files;
    std::string demo = playertest::TemporaryPath("dmo");
    playertest::WriteFile(demo, "Welcome\r\nOpen the file menu\r\nThat is all\r\n");
    files.Prepare("Demo " + demo + "\n");
    auto run = RunProcess("QXDPLY07.exe", "", files.Environment());
    DeleteFileA(demo.c_str());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    Lines journal = files.Journal();
    // The turn that closes the window is followed by one more: the pass that
    // handles the close calls the engine too, the next takes the quit.
    const Lines played = {"Resume()", "demo: Welcome",     "Resume()", "demo: Open the file menu",
                          "Resume()", "demo: That is all", "Resume()", "demo: closes the player window",
                          "Resume()"};
    EXPECT_EQ(journal, Join(kStartUp, played, kShutdown)) << "journal:" << Show(journal);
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
        // The abort asks for the hand-back before the shutdown; no host is
        // named here, so none is found.
        const Lines ending =
            Join({"EnableKeyboard()", "EnableMouseButtons()", "CloseSampleFile(\"\", 0, null)"}, kShutdown);
        // A sent abort can be handled before the first engine turn, so the
        // turns may be none.
        ASSERT_GE(journal.size(), kStartUp.size() + ending.size()) << "case: " << c.name;
        EXPECT_EQ(Lines(journal.begin(), journal.begin() + kStartUp.size()), kStartUp) << "case: " << c.name;
        Lines rest(journal.begin() + kStartUp.size(), journal.end() - ending.size());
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
