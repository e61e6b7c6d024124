// The real QXDPLY07.exe under Wine, started by the host simulator as one of
// the six hosts, with the engine stand-in beside it: what the host sees (the
// player's exit status, its own window shown again or not) and the engine's
// journal. The demos that the host ends itself play nothing and run until it
// does, so what the journal shows never depends on the machine's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "EngineFiles.h"
#include "HandBackEvents.h"
#include "support/ChildProcess.h"

namespace {

using playertest::Join;
using playertest::EngineFiles;
using playertest::Lines;
using playertest::Show;

using playertest::HandBackEvents;

// What follows the start of the demo's first sub, from its first event
// after the engine's first turns: whether a host's first message comes
// before the first turn or after some depends on the machine. Empty when
// the sub never started.
Lines AfterTheStart(const Lines& events) {
    auto start = std::find(events.begin(), events.end(), "start InitializeAnim");
    if (start == events.end()) {
        return Lines();
    }
    ++start;
    if (start != events.end() && *start == "turns") {
        ++start;
    }
    return Lines(start, events.end());
}

struct Host {
    const char* row;
    int appCode;
    bool launcher;
};

std::string CloseSample(int appCode, bool window) {
    return "CloseSampleFile(\"\", " + std::to_string(appCode) + ", " + (window ? "handle" : "null") + ")";
}

// RestoreHost's calls: the launcher closes its sample file itself.
Lines HandBack(const Host& host, bool window = true) {
    Lines lines = {"EnableKeyboard()", "EnableMouseButtons()"};
    if (!host.launcher) {
        lines.push_back(CloseSample(host.appCode, window));
    }
    return lines;
}

Lines Shutdown(const Host& host, bool window = true) {
    return {"ServiceTerm()", "ShutDown_xlTXTsrv()", "UnLoadAllLibraries()", CloseSample(host.appCode, window)};
}

// What the host simulator reports at its end.
struct HostRun {
    bool finished = false;
    std::string output;
    std::string ending;  // "exit status <n>; host window <state>"
    Lines journal;
};

class HostSimulatorRun : public ::testing::Test {
protected:
    HostSimulatorRun() : folder_(playertest::TemporaryPath("hst")) {
        // The host's install folder: a fresh one, in place of the file
        // that gave it its name.
        DeleteFileA(folder_.c_str());
        CreateDirectoryA(folder_.c_str(), nullptr);
    }
    ~HostSimulatorRun() override {
        DeleteFileA(demo_.c_str());
        RemoveDirectoryA(folder_.c_str());
    }

    // A demo script for the host to publish.
    std::string Demo(const std::string& text) {
        demo_ = folder_ + "\\demo.txt";
        playertest::WriteFile(demo_, text);
        return demo_;
    }

    HostRun Run(const std::string& engineScript, const std::string& arguments) {
        files_.Prepare(engineScript);
        const std::string line = arguments + " -path \"" + folder_ + "\" -timeout 120000";
        auto run = testsupport::RunProcess("HostSimulator.exe", line, files_.Environment(), 180000);
        HostRun result;
        result.finished = run.finished && run.exitCode == 0;
        result.output = run.output;
        const std::string mark = "the player ended with ";
        size_t at = run.output.rfind(mark);
        if (at != std::string::npos) {
            size_t end = run.output.find_first_of("\r\n", at);
            result.ending = run.output.substr(at + mark.size(), end - at - mark.size());
        }
        result.journal = files_.Journal();
        return result;
    }

    EngineFiles files_;
    std::string folder_;
    std::string demo_;
};

TEST_F(HostSimulatorRun, PlaysTheHostsDemoFromItsSharedBlock) {
    const std::string demo = Demo("Welcome\r\nOpen the File menu\r\nThat is all\r\n");
    HostRun run = Run("", "A -script \"" + demo + "\"");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.ending, "exit status 0; host window still hidden") << run.output;
    Lines events = HandBackEvents(run.journal);
    // The show-me module comes from the block published under its name.
    const std::string compiled = "CompileMem(\"demo\", \"Welcome\\r\\nOpen the File menu\\r\\nThat is all\\r\\n\")";
    EXPECT_NE(std::find(events.begin(), events.end(), compiled), events.end()) << "journal:" << Show(run.journal);
    const Host rowA = {"A", 256, false};
    // Played to its end, which closes the player window: no hand-back.
    EXPECT_EQ(AfterTheStart(events), Join({{"demo: Welcome", "turns", "demo: Open the File menu", "turns",
                                            "demo: That is all", "turns", "demo: closes the player window", "turns"},
                                           Shutdown(rowA)}))
        << "journal:" << Show(run.journal);
}

struct AbortCase {
    const char* name;
    Host host;
    const char* actions;
};

TEST_F(HostSimulatorRun, AbortHandsTheHostBackOnce) {
    const AbortCase cases[] = {
        {"row A, posted", {"A", 256, false}, "-post abort"},
        {"row A, sent", {"A", 256, false}, "-send abort"},
        {"row B, posted with parameters", {"B", 512, false}, "-params 1 -1 -post abort"},
        {"row C, sent with parameters", {"C", 1792, false}, "-params 0xFFFFFFFF 0x12345678 -send abort"},
        {"row D, posted twice", {"D", 2048, false}, "-hold -post abort -post abort"},
        {"row E, no application code", {"E", 0, false}, "-post abort"},
        {"row F, the launcher", {"F", 2304, true}, "-post abort"},
        {"row F, the launcher, sent", {"F", 2304, true}, "-send abort"},
        // The host's window is shown once the host services its queue again.
        {"row A, a host that does not service its queue while it waits", {"A", 256, false}, "-post abort -block"},
    };
    for (const AbortCase& c : cases) {
        // Mode 1 with no module files: the demo plays nothing and runs
        // until the host stops it.
        HostRun run = Run("", std::string(c.host.row) + " -mode 1 " + c.actions);
        ASSERT_TRUE(run.finished) << "case: " << c.name << "\n" << run.output;
        EXPECT_EQ(run.ending, "exit status 0; host window shown again") << "case: " << c.name << "\n" << run.output;
        Lines after = AfterTheStart(HandBackEvents(run.journal));
        EXPECT_EQ(after, Join({HandBack(c.host), Shutdown(c.host)}))
            << "case: " << c.name << "; journal:" << Show(run.journal);
    }
}

struct HandBackCase {
    const char* name;
    Host host;
    const char* script;  // the engine's
    const char* actions;
    const char* ending;
    Lines afterTheStart;
};

TEST_F(HostSimulatorRun, EscapesAndOtherEndings) {
    const Host a = {"A", 256, false};
    const Host f = {"F", 2304, true};
    const char kShown[] = "exit status 0; host window shown again";
    const HandBackCase cases[] = {
        // The demo goes on after the escape until the host closes the player
        // window; the escape alone asked for the hand-back.
        {"escape posted", a, "", "-post escape -wait 200 -post close", kShown,
         Join({{"start QuitAnim", "turns"}, HandBack(a), Shutdown(a)})},
        {"escape sent, with parameters", a, "", "-params 7 -7 -send escape -wait 200 -post close", kShown,
         Join({{"start QuitAnim", "turns"}, HandBack(a), Shutdown(a)})},
        {"escape, the launcher", f, "", "-post escape -wait 200 -post close", kShown,
         Join({{"start QuitAnim", "turns"}, HandBack(f), Shutdown(f)})},
        {"QuitAnim refused", a, "FindSub QuitAnim 9\nStartSub QuitAnim 1\n", "-post escape -wait 200 -post close",
         kShown, Join({{"start QuitAnim", "turns"}, HandBack(a), Shutdown(a)})},
        // Posted while the player is held still, each is handled in a pass
        // of its own before the loop takes the quit; the abort's pass still
        // gives the engine its turn.
        {"escape after an abort, before the quit is taken", a, "", "-hold -post abort -post escape", kShown,
         Join({{"start QuitAnim", "turns"}, HandBack(a), Shutdown(a)})},
        {"several aborts and escapes", a, "", "-send escape -hold -post abort -post escape -post abort -post escape",
         kShown,
         Join({{"start QuitAnim", "turns", "start QuitAnim", "turns", "start QuitAnim", "turns"},
               HandBack(a),
               Shutdown(a)})},
        {"host window gone at hand-back", a, "", "-destroy -post abort", "exit status 0; host window gone",
         Join({HandBack(a, false), Shutdown(a, false)})},
        {"a host without a window", a, "", "-nowindow -post abort", "exit status 0; host window none",
         Join({HandBack(a, false), Shutdown(a, false)})},
        {"WM_CLOSE", a, "", "-post close", "exit status 0; host window still hidden", Shutdown(a)},
    };
    for (const HandBackCase& c : cases) {
        HostRun run = Run(c.script, std::string(c.host.row) + " -mode 1 " + c.actions);
        ASSERT_TRUE(run.finished) << "case: " << c.name << "\n" << run.output;
        EXPECT_EQ(run.ending, c.ending) << "case: " << c.name << "\n" << run.output;
        EXPECT_EQ(run.output.find("could not"), std::string::npos) << "case: " << c.name << "\n" << run.output;
        Lines after = AfterTheStart(HandBackEvents(run.journal));
        EXPECT_EQ(after, c.afterTheStart) << "case: " << c.name << "; journal:" << Show(run.journal);
    }
}

// The events with the runs of turns left out: how many turns come between
// two lines of a paced demo depends on the machine.
Lines WithoutTurns(const Lines& events) {
    Lines kept;
    for (const std::string& event : events) {
        if (event != "turns") {
            kept.push_back(event);
        }
    }
    return kept;
}

TEST_F(HostSimulatorRun, AwaitsALineOfTheDemoBeforeItActs) {
    const std::string demo = Demo("Welcome\r\nOpen the File menu\r\nThat is all\r\n");
    const Host a = {"A", 256, false};
    // A line a second: the abort comes long before the third.
    HostRun run = Run("Pace 1000\nHoldCursor\n", "A -script \"" + demo + "\" -journal \"" + files_.JournalPath() +
                                                     "\" -await \"demo: Open the File menu\" -post abort");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.ending, "exit status 0; host window shown again") << run.output;
    EXPECT_EQ(WithoutTurns(AfterTheStart(HandBackEvents(run.journal))),
              Join({{"cursor: held by the stand-in in a small area, as a demo holds it", "demo: Welcome",
                     "demo: Open the File menu", "host: saw \"demo: Open the File menu\" in the journal",
                     "host: posts AbortWalkthroughMessage"},
                    HandBack(a),
                    {"ServiceTerm()", "cursor: free", "ShutDown_xlTXTsrv()", "UnLoadAllLibraries()",
                     CloseSample(256, true), "host: the player ended with exit status 0; host window shown again"}}))
        << "journal:" << Show(run.journal);
}

TEST_F(HostSimulatorRun, ADemoThatEndsByItselfLeavesTheCursorHeld) {
    const std::string demo = Demo("Welcome\r\nThat is all\r\n");
    HostRun run = Run("HoldCursor\n", "A -script \"" + demo + "\"");
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.ending, "exit status 0; host window still hidden") << run.output;
    // No hand-back frees it; the stand-in lets go of it as it unloads.
    EXPECT_EQ(
        WithoutTurns(AfterTheStart(HandBackEvents(run.journal))),
        Lines({"cursor: held by the stand-in in a small area, as a demo holds it", "demo: Welcome", "demo: That is all",
               "demo: closes the player window", "ServiceTerm()", "cursor: still held", "ShutDown_xlTXTsrv()",
               "UnLoadAllLibraries()", "cursor: let go by the stand-in as the engine unloads", CloseSample(256, true)}))
        << "journal:" << Show(run.journal);
}

TEST_F(HostSimulatorRun, AwaitNeedsTheJournal) {
    auto run = testsupport::RunProcess("HostSimulator.exe", "A -await \"demo: Welcome\" -post abort", {}, 60000);
    ASSERT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("-await reads the journal"), std::string::npos) << run.output;
}

}  // namespace
