// Module preparation and library sub calls, run in this process against the
// engine stand-in: the engine calls each flag word makes, in order, with the
// UTF-16 copies' blocks noted as they are freed; what each failure reports.
#include <gtest/gtest.h>

#include <string>

#include "EngineFiles.h"
#include "Player.h"
#include "SystemCallWatch.h"

namespace {

using playertest::Join;
using playertest::EngineFiles;
using playertest::Lines;
using playertest::Show;
using playertest::SystemCallWatch;

// Runs PrepareModule and RunLibrarySub inside the test process and compares the calls they make,
// in order, with an expected journal. EngineFiles supplies scripted results and collects the
// engine calls; SystemCallWatch sends its events to the same journal, counts live blocks and can
// make a chosen allocation fail. A case calls Restart first, then sets what it needs in
// playerState, runs the code and reads the journal, the last error and the quit code. The global
// playerState and the thread's message queue outlive a case, so without Restart one case would
// leak into the next.
const char kModuleFolder[] = "C:\\modules";
const char kPath[] = "C:\\modules\\QXHSTA07";
const char kScriptText[] = "Welcome\nThat is all";
// Restart puts this into lastError, so a run that leaves the text alone can be told from one that
// clears it.
const char kEarlier[] = "earlier description";

// One run: the stand-in restarted with its script, the record and the
// message queue as a fresh process has them, the journal empty.
class EngineRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(watch_.Ready());
        CreateDirectoryA(kModuleFolder, nullptr);
        files_.UseHere();
        // Events of the watch go into the engine's journal, which is what lets a test see that a
        // block is freed after the engine call that used it and before the next one.
        watch_.OnEvent([this](const std::string& event) { files_.Note(event); });
    }

    // Prepares the script twice: the first time for the library start-up below, the second to drop
    // those start-up calls from the journal. The watch restarts last, so failingAllocation counts
    // from the first allocation of the code under test; 0 lets them all succeed.
    void Restart(const std::string& script, int failingAllocation = 0) {
        files_.Prepare(script);
        LoadAllLibraries();
        playerState = PlayerState{};
        playerState.engine = GetVXIhInstance();
        lstrcpyA(playerState.lastError, kEarlier);
        MSG message;
        // Empties the queue, so that a quit posted by the previous case is not taken for this
        // one's.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        files_.Prepare(script);
        watch_.Restart(failingAllocation);
    }

    // The quit code posted, or -1 for none.
    static int QuitCode() {
        MSG message;
        // The filter leaves other messages alone. PM_REMOVE takes the quit out, so a second call
        // in the same case would give -1.
        return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) ? static_cast<int>(message.wParam) : -1;
    }

    // Declared before watch_ and so destroyed after it: the watch's callback writes to files_ and
    // must not outlive it.
    EngineFiles files_;
    SystemCallWatch watch_;
};

// The UTF-16 copy of a text as the journal shows it: the block of 2n+1
// bytes, the engine operation that used it, the block freed.
Lines Copied(const std::string& text, const std::string& operation) {
    // Counts the terminator. "QXHSTA07" has 8 characters, so n is 9 and the block 19 bytes; an
    // empty text still gets n = 1 and 3 bytes.
    size_t n = text.size() + 1;
    return {"ConvertPlatformStrToUnicode(\"" + text + "\", block of " + std::to_string(2 * n + 1) + " bytes, " +
                std::to_string(n) + ")",
            operation, "block freed"};
}

const std::string kCompileCall = std::string("CompileFile(\"") + kPath + "\")";
const std::string kCompileMemCall = std::string("CompileMem(\"QXHSTA07\", \"Welcome\\nThat is all\")");
const std::string kLoadCall = std::string("LoadFile(\"") + kPath + "\")";
// Saving takes two copies one after the other: the bare name to find the module, then the full
// path to write it. The 1 from FindModule is the first argument of SaveModule.
const Lines kSaved = Join({Copied("QXHSTA07", "FindModule(L\"QXHSTA07\", 1)"),
                           Copied(kPath, std::string("SaveModule(1, 0, L\"") + kPath + "\")")});

struct FlagCase {
    const char* name;
    // Bits that add up: 1 compiles the file, 2 saves, 4 loads, 8 compiles the shared block. 3 is
    // therefore compile and save.
    int flags;
    const char* script;
    // A compile or load failure returns the engine's own status; a failed lookup or save returns
    // 13, and the save's status appears only in lastError.
    int result;
    Lines journal;
    std::string lastError;  // kEarlier: unchanged
    int quitCode;           // -1: none posted
};

// The steps run in the order 1, 8, 2, 4, not by bit value, and the first failure ends the run with
// quit code 1. With flags 7 and save status 7, the journal stops after SaveModule, the result is
// 13 and LoadFile is not called.
TEST_F(EngineRun, FlagWordsCallTheEngineInOrder) {
    const std::string path = kPath;
    const FlagCase cases[] = {
        {"no flag", 0, "", 0, {}, kEarlier, -1},
        {"compile the file", 1, "", 0, {kCompileCall}, kEarlier, -1},
        {"compile the shared block", 8, "", 0, {kCompileMemCall}, kEarlier, -1},
        {"load", 4, "", 0, {kLoadCall}, kEarlier, -1},
        {"compile and save", 3, "", 0, Join({{kCompileCall}, kSaved}), kEarlier, -1},
        {"file, then shared block", 9, "", 0, {kCompileCall, kCompileMemCall}, kEarlier, -1},
        {"shared block, then load", 12, "", 0, {kCompileMemCall, kLoadCall}, kEarlier, -1},
        {"every step: 1, 8, 2, 4", 15, "", 0, Join({{kCompileCall, kCompileMemCall}, kSaved, {kLoadCall}}), kEarlier, -1},
        {"compile status 5", 3, "CompileFile QXHSTA07 5\n", 5, {kCompileCall},
         "Couldn't compile " + path + "; error code = 5", 1},
        {"compile status -2", 3, "CompileFile QXHSTA07 -2\n", -2, {kCompileCall},
         "Couldn't compile " + path + "; error code = -2", 1},
        {"shared block compile status 27 stops the load", 12, "CompileMem QXHSTA07 27\n", 27, {kCompileMemCall},
         "Couldn't compile " + path + "; error code = 27", 1},
        {"compiled from the file, not from the block", 9, "CompileFile QXHSTA07 3\n", 3, {kCompileCall},
         "Couldn't compile " + path + "; error code = 3", 1},
        {"engine knows no such module", 7, "FindModule QXHSTA07 0\n", 13,
         Join({{kCompileCall}, Copied("QXHSTA07", "FindModule(L\"QXHSTA07\", 1)")}),
         "Couldn't find " + path + " in memory", 1},
        {"save status 7 stops the load", 7, "SaveModule QXHSTA07 7\n", 13, Join({{kCompileCall}, kSaved}),
         "Couldn't save " + path + "; error code = 7", 1},
        {"load status 3", 4, "LoadFile QXHSTA07 3\n", 3, {kLoadCall}, "Couldn't load " + path + "; error code = 3", 1},
        {"load status -32768", 4, "LoadFile QXHSTA07 -32768\n", -32768, {kLoadCall},
         "Couldn't load " + path + "; error code = -32768", 1},
    };
    for (const FlagCase& c : cases) {
        Restart(c.script);
        // Must follow Restart, which resets the whole playerState.
        playerState.sharedScript = kScriptText;
        EXPECT_EQ(PrepareModule(kPath, c.flags), c.result) << "case: " << c.name;
        Lines journal = files_.Journal();
        EXPECT_EQ(journal, c.journal) << "case: " << c.name << "; journal:" << Show(journal);
        EXPECT_STREQ(playerState.lastError, c.lastError.c_str()) << "case: " << c.name;
        EXPECT_EQ(QuitCode(), c.quitCode) << "case: " << c.name;
        EXPECT_STREQ(playerState.moduleFileName, "QXHSTA07") << "case: " << c.name;
        // Holds for the failing cases too: an early return must still free the copy it made.
        EXPECT_EQ(watch_.LiveBlocks(), 0u) << "case: " << c.name;
        EXPECT_TRUE(watch_.AllZeroFilled()) << "case: " << c.name;
    }
}

// The name is whatever follows the last backslash, or the whole path without one. An extension
// stays, and a trailing backslash gives an empty name with which the compile still goes ahead.
TEST_F(EngineRun, ModuleNameIsTheLastPartOfThePath) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {
        {"C:\\Animations\\QXDLIB07", "QXDLIB07"},
        {"QXDLIB07", "QXDLIB07"},
        {"C:\\a\\b\\demo.v2", "demo.v2"},
        {"C:\\folder\\", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        Restart("");
        playerState.sharedScript = "x";
        // Compiling from memory passes the bare name to the engine, so the journal shows it as
        // well as moduleFileName.
        EXPECT_EQ(PrepareModule(c.path, kCompileMemory), 0) << "path " << c.path;
        EXPECT_STREQ(playerState.moduleFileName, c.name) << "path " << c.path;
        Lines expected = {std::string("CompileMem(\"") + c.name + "\", \"x\")"};
        EXPECT_EQ(files_.Journal(), expected) << "path " << c.path;
    }
}

TEST_F(EngineRun, ModuleNameThatDoesNotFitIsNotCut) {
    // moduleFileName holds 259 characters.
    for (size_t length : {259u, 260u}) {
        Restart("");
        std::string name(length, 'm');
        playerState.sharedScript = "x";
        PrepareModule(("C:\\" + name).c_str(), kCompileMemory);
        // The terminator needs a place too: 259 characters fill the 260 bytes exactly, while 260
        // leave the field empty.
        std::string kept = length < sizeof playerState.moduleFileName ? name : "";
        EXPECT_EQ(std::string(playerState.moduleFileName), kept) << "length " << length;
        Lines expected = {"CompileMem(\"" + kept + "\", \"x\")"};
        EXPECT_EQ(files_.Journal(), expected) << "length " << length;
    }
}

// Each UTF-16 copy needs one allocation, so failing the first stops before FindModule and failing
// the second stops between FindModule and SaveModule. Both return 1 and report by message box
// number only, leaving lastError as it was.
TEST_F(EngineRun, ExhaustedHeapWhileSaving) {
    const struct {
        const char* name;
        int failingAllocation;
        Lines journal;
    } cases[] = {
        {"the module name's copy", 1, {kCompileCall}},
        {"the path's copy", 2, Join({{kCompileCall}, Copied("QXHSTA07", "FindModule(L\"QXHSTA07\", 1)")})},
    };
    for (const auto& c : cases) {
        Restart("", c.failingAllocation);
        // The load flag is set to show that running out of memory during the save also prevents
        // the later load.
        EXPECT_EQ(PrepareModule(kPath, kCompileFile | kSave | kLoad), 1) << "case: " << c.name;
        Lines journal = files_.Journal();
        // The message comes before the quit; nothing is saved or loaded.
        Lines expected = Join({c.journal, {"EndUserMessage(6)"}});
        EXPECT_EQ(journal, expected) << "case: " << c.name << "; journal:" << Show(journal);
        EXPECT_EQ(QuitCode(), 1) << "case: " << c.name;
        EXPECT_STREQ(playerState.lastError, kEarlier) << "case: " << c.name;
        EXPECT_EQ(watch_.LiveBlocks(), 0u) << "case: " << c.name;
    }
}

struct SubCase {
    const char* name;
    const char* script;
    Lines lookups;  // after the library module's lookup
    const char* start;
    const char* lastError;
};

TEST_F(EngineRun, LibrarySubStatuses) {
    const Lines library = Copied("QXDLIB07", "FindModule(L\"QXDLIB07\", 1)");
    const Lines noModule = Copied("InitializeAnim", "FindSub(0, L\"InitializeAnim\", &0, 1)");
    const Lines found = Copied("InitializeAnim", "FindSub(4, L\"InitializeAnim\", &0, 1)");
    // Distinct numbers show where each result goes: 4 must reach both FindSub and StartSub as the
    // module, 9 must arrive as the sub.
    const std::string known = "FindModule QXDLIB07 4\nFindSub InitializeAnim 9\n";
    struct Status {
        int status;
        const char* lastError;
    };
    // The quiet statuses are 0 and 2 to 5. Since 1 lies between them and is reported, a plain
    // range check from 0 to 5 would fail here.
    const Status statuses[] = {
        {0, kEarlier}, {2, kEarlier}, {3, kEarlier}, {4, kEarlier}, {5, kEarlier},
        {1, "VXI Resume error: error = 1"}, {-1, "VXI Resume error: error = -1"},
        {6, "VXI Resume error: error = 6"}, {32767, "VXI Resume error: error = 32767"},
    };
    for (const Status& s : statuses) {
        Restart(known + "StartSub InitializeAnim " + std::to_string(s.status) + "\n");
        RunLibrarySub("InitializeAnim");
        Lines journal = files_.Journal();
        EXPECT_EQ(journal, Join({library, found, {"StartSub(4, 9, 0, 0, 0)"}}))
            << "status " << s.status << "; journal:" << Show(journal);
        EXPECT_STREQ(playerState.lastError, s.lastError) << "status " << s.status;
        // Unlike a failure in PrepareModule, a bad start status only sets lastError and posts no
        // quit.
        EXPECT_EQ(QuitCode(), -1) << "status " << s.status << ": the demo goes on";
        EXPECT_EQ(watch_.LiveBlocks(), 0u) << "status " << s.status;
    }

    // No library module: the lookups go on with handle 0, the sub stays 0.
    Restart("");
    // Nothing was compiled or loaded since the restart, so the module lookup gives 0, where kSaved
    // expects 1 after a compile.
    RunLibrarySub("InitializeAnim");
    Lines journal = files_.Journal();
    EXPECT_EQ(journal, Join({library, noModule, {"StartSub(0, 0, 0, 0, 0)"}})) << "journal:" << Show(journal);
}

// The library name is copied first and the sub name second. In both cases StartSub must not be
// reached, and a quit with code 1 is posted, unlike after a bad status.
TEST_F(EngineRun, LibrarySubWithAnExhaustedHeap) {
    const Lines library = Copied("QXDLIB07", "FindModule(L\"QXDLIB07\", 1)");
    const struct {
        const char* name;
        int failingAllocation;
        Lines journal;
    } cases[] = {
        {"the module name's copy", 1, {"EndUserMessage(6)"}},
        {"the sub name's copy", 2, Join({library, {"EndUserMessage(6)"}})},
    };
    for (const auto& c : cases) {
        Restart("", c.failingAllocation);
        RunLibrarySub("QuitAnim");
        Lines journal = files_.Journal();
        EXPECT_EQ(journal, c.journal) << "case: " << c.name << "; journal:" << Show(journal);
        EXPECT_EQ(QuitCode(), 1) << "case: " << c.name;
        EXPECT_STREQ(playerState.lastError, kEarlier) << "case: " << c.name;
        EXPECT_EQ(watch_.LiveBlocks(), 0u) << "case: " << c.name;
    }
}

TEST_F(EngineRun, SubNameThatDoesNotFitIsNotCut) {
    // 255 characters are passed on; a longer name is not cut into another
    // sub's name: the lookup goes on with the empty name.
    for (size_t length : {255u, 256u, 1000u}) {
        Restart("");
        std::string name(length, 's');
        RunLibrarySub(name.c_str());
        std::string passed = length <= 255 ? name : "";
        Lines journal = files_.Journal();
        // Three entries for the library lookup, three for the sub lookup and one StartSub. This
        // has to be an ASSERT, because the iterator arithmetic below relies on at least three
        // entries.
        ASSERT_EQ(journal.size(), 7u) << "length " << length << "; journal:" << Show(journal);
        EXPECT_EQ(Lines(journal.begin() + 3, journal.end()),
                  Join({Copied(passed, "FindSub(0, L\"" + passed + "\", &0, 1)"), {"StartSub(0, 0, 0, 0, 0)"}}))
            << "length " << length;
    }
}

}  // namespace
