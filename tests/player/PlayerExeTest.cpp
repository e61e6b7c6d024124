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
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    std::string line = "\"" + exe + "\"";
    BOOL started = CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                  &process);
    EXPECT_TRUE(started) << "error " << GetLastError();
    DWORD exitCode = 0;
    if (started) {
        EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
        GetExitCodeProcess(process.hProcess, &exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    DeleteFileA(exe.c_str());
    RemoveDirectoryA(alone.c_str());
    // The loader refuses the program before any of its code runs.
    if (started) {
        EXPECT_EQ(exitCode, 0xC0000135u) << "a missing DLL";
    }
    EXPECT_EQ(files.Journal(), Lines());
}

}  // namespace
