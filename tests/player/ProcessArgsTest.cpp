// The launch, run in this process against the engine stand-in, with the
// test process as the host: a window of the host's class, the product's
// registry values, a shared script block under the show-me name and the
// profile file. Each case checks the engine calls in order, the status, the
// quit code posted and what the launch leaves in the player's record, and
// that every work block, mapping and view was given back.
#include <gtest/gtest.h>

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
using playertest::SystemCallWatch;
using playertest::TestWindow;

// The animations directory the cases expect when their script names no other, written without its
// closing backslash.
const char kAnimations[] = "C:\\Animations";
const char kHostFolder[] = "C:\\Hosts\\Arvelle";
const char kRowAKey[] = "Software\\Veltrum\\Arvelle\\7.0";
// Has a line break in it, so the compile call also shows that the text arrives in one piece; the
// journal writes the break as \n.
const char kDemoText[] = "Welcome\nThat is all";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The two lines for a call that takes a Unicode copy. For "QXDLIB07" n is 9 with the terminator,
// the block is 2 * 9 + 1 = 19 bytes and the conversion is told 9; operation is the call that then
// uses the copy.
Lines Copied(const std::string& text, const std::string& operation) {
    size_t n = text.size() + 1;
    return {"ConvertPlatformStrToUnicode(" + Quoted(text) + ", block of " + std::to_string(2 * n + 1) + " bytes, " +
                std::to_string(n) + ")",
            operation};
}

// The calls every launch makes before its modules, in order.
struct Prologue {
    // The defaults describe "KA_MOD demo 1" with both registry values present, so a case states
    // just what differs.
    std::string showMeName = "demo";
    std::string clientModule = "QXHSTA07";
    std::string key = kRowAKey;
    // False when the first read gives nothing usable; then the launch does not ask for "Name".
    bool pathRead = true;
    // Ends in a backslash because the launch adds one after both values were read. With "Path"
    // alone it does not.
    std::string clientDirectory = std::string(kHostFolder) + "\\";
    std::string mode = "1";

    // Builds the lines in the order the launch makes the calls. A launch that gets its work blocks
    // makes all of these, whatever its mode, even if it then ends with status 18.
    Lines Calls() const {
        Lines calls = {"SetShowMeFile(" + Quoted(showMeName) + ")", "SetClientModName(" + Quoted(clientModule) + ")",
                       "ReadRegistry(buffer, " + Quoted(key) + ", \"Path\")"};
        if (pathRead) {
            calls.push_back("ReadRegistry(buffer, " + Quoted(key) + ", \"Name\")");
        }
        calls.push_back("SetClientDirectory(" + Quoted(clientDirectory) + ")");
        calls.push_back("GetLibraryPath(buffer, \"Animations\", \"Program Path\")");
        calls.push_back("atoi_xlTXT(" + Quoted(mode) + ", number)");
        return calls;
    }
};

// Adds the separator without looking at the folder, so an empty folder gives "\QXDLIB07", as the
// launch does for an empty animations directory.
std::string In(const std::string& folder, const std::string& name) { return folder + "\\" + name; }

Lines Load(const std::string& path) { return {"LoadFile(" + Quoted(path) + ")"}; }
Lines Compile(const std::string& path) { return {"CompileFile(" + Quoted(path) + ")"}; }
// The name identifies the module and the second argument is the text read from the shared block,
// with its line break escaped by the journal.
Lines CompileShared(const std::string& name) { return {"CompileMem(" + Quoted(name) + ", \"Welcome\\nThat is all\")"}; }
// A module that is compiled and kept: compiled from its path, looked up by its bare name and saved
// under the handle found. Handles count up in the order of compiling, so the library has 1 and the
// host module 2.
Lines CompileAndSave(const std::string& path, const std::string& name, int handle) {
    return Join({Compile(path), Copied(name, "FindModule(L" + Quoted(name) + ", 1)"),
                 Copied(path, "SaveModule(" + std::to_string(handle) + ", 0, L" + Quoted(path) + ")")});
}
// The calls that start the demo. The handle is that of the library module: 1 when it was prepared,
// 0 when the mode prepares nothing or its load failed, and the calls are made with 0 all the same.
Lines Started(int libraryHandle) {
    std::string h = std::to_string(libraryHandle);
    return Join({Copied("QXDLIB07", "FindModule(L\"QXDLIB07\", 1)"),
                 Copied("InitializeAnim", "FindSub(" + h + ", L\"InitializeAnim\", &0, 1)"),
                 {"StartSub(" + h + ", 0, 0, 0, 0)"}});
}

// The library comes before the host module, in modes 1 and 2 alike. Mode 3 compiles both of them
// instead.
const Lines kLoadLibraryAndHost = Join({Load(In(kAnimations, "QXDLIB07")), Load(In(kAnimations, "QXHSTA07"))});

// What the host side of one case puts in place; all of it goes again when
// the case ends.
struct HostSide {
    // Each default belongs to the KA_MOD row, so HostSide() is a complete host without a shared
    // block or a profile file.
    const char* windowClass = "KaMainWnd";      // null: no host window
    const char* productKey = kRowAKey;          // where the values are written
    const char* path = kHostFolder;             // null: no "Path" value
    const char* name = "Arvelle";               // null: no "Name" value
    const char* sharedName = nullptr;           // the shared script block's name
    const char* includePath = nullptr;          // anims.ini's value; null: no file
};

// Builds the host side in its constructor and takes it away in its destructor, so what one case
// puts in the registry, the profile or shared memory does not reach the next.
class Host {
public:
    // Does not report failures itself: what could not be made stays null, and the caller asks
    // Ready() before it goes on.
    explicit Host(const HostSide& side) : side_(side) {
        if (side.windowClass != nullptr) {
            window_.reset(new TestWindow(side.windowClass, GetModuleHandleA(nullptr), false));
        }
        // The key lies under HKEY_LOCAL_MACHINE and is opened for full access, so the test process
        // needs the right to write there. Without it key_ stays null and Ready() gives false.
        if (side.productKey != nullptr &&
            RegCreateKeyExA(HKEY_LOCAL_MACHINE, side.productKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                            nullptr) == ERROR_SUCCESS) {
            Put("Path", side.path);
            Put("Name", side.name);
        }
        if (side.sharedName != nullptr) {
            // Backed by the paging file and found by its name. It exists as long as a handle or
            // view is open, so mapping_ is held until the destructor.
            mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, side.sharedName);
            void* view = MapViewOfFile(mapping_, FILE_MAP_WRITE, 0, 0, 0);
            if (view != nullptr) {
                lstrcpyA(static_cast<char*>(view), kDemoText);
                // The text stays after the view is gone, because the open mapping handle keeps the
                // block alive.
                UnmapViewOfFile(view);
            }
        }
        char windows[MAX_PATH] = "";
        // A profile name without a folder is looked for in the Windows directory, so the full path
        // is built there for the deletion later on.
        GetWindowsDirectoryA(windows, MAX_PATH);
        profile_ = std::string(windows) + "\\anims.ini";
        if (side.includePath != nullptr) {
            WritePrivateProfileStringA("Player", "VXIncludePath", side.includePath, "anims.ini");
        }
    }
    // Removes both values but leaves the key itself. A later case that asks for no "Path"
    // therefore finds the key without the value, which is what it wants to test.
    ~Host() {
        if (key_ != nullptr) {
            RegDeleteValueA(key_, "Path");
            RegDeleteValueA(key_, "Name");
            RegCloseKey(key_);
        }
        if (mapping_ != nullptr) {
            CloseHandle(mapping_);
        }
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, "anims.ini");  // flushes the cache
        DeleteFileA(profile_.c_str());
    }
    // A copy would close the same registry key and mapping a second time.
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // A part that the case did not ask for counts as ready; a part it asked for must have been
    // made. The values, the shared text and the profile entry are not checked here.
    bool Ready() const {
        return (side_.windowClass == nullptr || (window_ && window_->Get() != nullptr)) &&
               (side_.productKey == nullptr || key_ != nullptr) && (side_.sharedName == nullptr || mapping_ != nullptr);
    }
    HWND Window() const { return window_ ? window_->Get() : nullptr; }

private:
    void Put(const char* value, const char* text) {
        if (text != nullptr) {
            // The length of a REG_SZ value includes its terminator, hence the 1 added. A null text
            // leaves the value out, which differs from an empty one.
            RegSetValueExA(key_, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), lstrlenA(text) + 1);
        }
    }

    // A copy of the settings, but its texts are still the caller's.
    HostSide side_;
    std::unique_ptr<TestWindow> window_;
    HKEY key_ = nullptr;
    HANDLE mapping_ = nullptr;
    std::string profile_;
};

struct LaunchCase {
    // Not owned: a case that builds its name in a std::string must keep that string until Run
    // returns.
    const char* name;
    std::string tail;
    HostSide host;
    // What the engine is told to answer, one call to a line. Empty means that each call succeeds
    // in its usual way.
    std::string script;
    short status;
    Lines journal;
    int quitCode = -1;  // -1: none posted
    // Compared in each case, so an empty text means that the launch must leave no description.
    std::string lastError = "";
};

// Calls ProcessArgs directly, without the player's window or loop. The engine is therefore made
// ready by Restart, and a quit that the launch posts stays in the queue for QuitCode to read.
class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(watch_.WatchesMappings());
        // The result is ignored, since the directory may be there from an earlier test.
        CreateDirectoryA(kAnimations, nullptr);
        files_.UseHere();
    }

    // Does what the player's start-up would have done before the launch: the libraries are loaded
    // and the record holds the engine instance.
    void Restart(const std::string& script) {
        files_.Prepare(script);
        LoadAllLibraries();
        playerState = PlayerState{};
        playerState.engine = GetVXIhInstance();
        MSG message;
        // Takes away what is left in the queue, above all a quit posted by the case before, which
        // QuitCode would otherwise report for this one.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
        // The second call begins a new journal, so the LoadAllLibraries above does not show among
        // the launch's own calls.
        files_.Prepare(script);
    }

    // Removes the quit as it reads it, so a second call in the same case would find none.
    static int QuitCode() {
        MSG message;
        return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) ? static_cast<int>(message.wParam) : -1;
    }

    // Puts the host side in place, runs the launch and checks the case.
    void Run(const LaunchCase& c) {
        // Stays alive until the end of the case, so the host's window, values and shared block are
        // there for the whole launch.
        Host host(c.host);
        ASSERT_TRUE(host.Ready()) << "case: " << c.name << ": the host side";
        Restart(c.script);
        // Comes after the host side and the engine are in place, so the counts below are those of
        // the launch. The host still holds its own mapping when LiveMappings() is expected to be
        // 0.
        watch_.Restart();
        short status = ProcessArgs(c.tail.c_str());
        EXPECT_EQ(status, c.status) << "case: " << c.name;
        Lines journal = files_.Journal();
        EXPECT_EQ(journal, c.journal) << "case: " << c.name << "; journal:" << Show(journal);
        EXPECT_EQ(QuitCode(), c.quitCode) << "case: " << c.name;
        EXPECT_EQ(std::string(playerState.lastError), c.lastError) << "case: " << c.name;
        // The pointer leads into the shared view, which the launch has unmapped by now, so it must
        // not be left behind.
        EXPECT_EQ(playerState.sharedScript, nullptr) << "case: " << c.name;
        EXPECT_EQ(watch_.LiveBlocks(), 0u) << "case: " << c.name;
        EXPECT_EQ(watch_.LiveMappings(), 0u) << "case: " << c.name;
        EXPECT_EQ(watch_.LiveViews(), 0u) << "case: " << c.name;
        EXPECT_TRUE(watch_.AllZeroFilled()) << "case: " << c.name;
    }

    EngineFiles files_;
    SystemCallWatch watch_;
};

// Looks each code up with and without its host window. The codes are matched without regard to
// case, as "ka_mod" and "kB_mOd" show, and the row supplies the module, window class, registry
// key, application code and launcher mark.
TEST_F(Launch, EachHostRow) {
    const struct {
        const char* code;
        const char* module;
        const char* windowClass;
        const char* key;
        WORD appCode;
        int isLauncher;
    } rows[] = {
        {"KA_MOD", "QXHSTA07", "KaMainWnd", "Software\\Veltrum\\Arvelle\\7.0", 0x0100, 0},
        {"ka_mod", "QXHSTA07", "KaMainWnd", "Software\\Veltrum\\Arvelle\\7.0", 0x0100, 0},
        {"kB_mOd", "QXHSTB07", "KbMainWnd", "Software\\Veltrum\\Brisant\\7.0", 0x0200, 0},
        {"KC_MOD", "QXHSTC07", "KcMainWnd", "Software\\Veltrum\\Corvane\\7.0", 0x0700, 0},
        {"KD_MOD", "QXHSTD07", "KdMainWnd", "Software\\Veltrum\\Dumelle\\7.0", 0x0800, 0},
        {"KE_MOD", "QXHSTE07", "KeMainWnd", "Software\\Veltrum\\Esquill", 0, 0},
        {"KF_MOD", "QXHSTF07", "KfMainWnd", "Software\\Veltrum\\Fenwary\\7.0", 0x0900, 1},
    };
    for (const auto& row : rows) {
        // Mode 5 prepares nothing: the host window alone decides the status.
        for (bool windowThere : {true, false}) {
            LaunchCase c;
            // Held in a variable of its own because c.name points into it until Run returns.
            std::string name = std::string(row.code) + (windowThere ? ", host window there" : ", no host window");
            c.name = name.c_str();
            c.tail = std::string(row.code) + " demo 5";
            c.host.windowClass = windowThere ? row.windowClass : nullptr;
            c.host.productKey = row.key;
            c.host.path = "C:\\Hosts\\Row";
            Prologue p;
            p.clientModule = row.module;
            p.key = row.key;
            p.clientDirectory = "C:\\Hosts\\Row\\";
            p.mode = "5";
            c.status = windowThere ? 0 : 18;
            // With the window there the start calls follow with handle 0, since no module was
            // prepared. Without it the launch stops after the prologue.
            c.journal = windowThere ? Join({p.Calls(), Started(0)}) : p.Calls();
            Run(c);
            // The row's values are left in the record even when the status is 18; the player needs
            // them for its close call.
            EXPECT_STREQ(playerState.hostWindowClass, row.windowClass) << "case: " << c.name;
            EXPECT_EQ(playerState.appCode, row.appCode) << "case: " << c.name;
            EXPECT_EQ(playerState.isLauncher, row.isLauncher) << "case: " << c.name;
        }
    }
}

TEST_F(Launch, ModuleCodeInNoRow) {
    // No row applies: the code itself names the host module, the key has
    // no product; the missing window's 18 is replaced by the show-me result.
    Prologue p;
    // The tail has the code in lower case, so this also shows that it is upper-cased before it is
    // used as a module name.
    p.clientModule = "KZ_MOD";
    p.key = "Software\\Veltrum\\";
    p.pathRead = false;
    // Without a directory the show-me module is loaded by its bare name, hence Load("demo") below.
    p.clientDirectory = "";
    LaunchCase c;
    c.name = "kz_mod in mode 1";
    c.tail = "kz_mod demo 1";
    c.host.windowClass = nullptr;
    c.host.productKey = nullptr;
    c.status = 0;
    c.journal = Join({p.Calls(), Load(In(kAnimations, "QXDLIB07")), Load(In(kAnimations, "KZ_MOD")), Load("demo"),
                      Started(1)});
    Run(c);
    EXPECT_STREQ(playerState.hostWindowClass, "");
    EXPECT_EQ(playerState.appCode, 0);
    EXPECT_EQ(playerState.isLauncher, 0);

    // With an empty tail the three tokens are empty too. The mode prepares nothing, so no show-me
    // result replaces the 18 of the missing window.
    Prologue empty = p;
    empty.showMeName = "";
    empty.clientModule = "";
    empty.mode = "";
    LaunchCase none;
    none.name = "empty tail";
    none.tail = "";
    none.host = c.host;
    none.status = 18;
    none.journal = empty.Calls();
    Run(none);
}

// Blanks and tabs separate tokens, in any number and also in front. A fourth token is ignored, and
// a missing one is an empty text, so "KA_MOD" alone still finds its row and runs with an empty
// mode.
TEST_F(Launch, TokensOfTheTail) {
    const struct {
        const char* tail;
        const char* showMe;
        const char* mode;
    } cases[] = {
        {"  \tKA_MOD\t\tdemo   5", "demo", "5"},
        {"KA_MOD demo 5 fourth", "demo", "5"},
        {"KA_MOD demo 5\t", "demo", "5"},
        {"KA_MOD demo", "demo", ""},
        {"KA_MOD", "", ""},
        {"KA_MOD   ", "", ""},
    };
    for (const auto& t : cases) {
        Prologue p;
        p.showMeName = t.showMe;
        p.clientDirectory = std::string(kHostFolder) + "\\";
        p.mode = t.mode;
        LaunchCase c;
        std::string name = std::string("tail \"") + t.tail + "\"";
        c.name = name.c_str();
        c.tail = t.tail;
        // Mode 5 and the empty mode prepare nothing; the host window is there.
        c.status = 0;
        c.journal = Join({p.Calls(), Started(0)});
        Run(c);
    }
}

// Mode 1 loads the three modules. Mode 2 loads the library and the host module and compiles the
// show-me. Mode 3 compiles all three and saves the first two. Other modes prepare nothing. The
// show-me's result replaces the missing window's 18, so that status is seen just where nothing is
// prepared.
TEST_F(Launch, ModesWithAndWithoutTheSharedBlockAndTheHostWindow) {
    const std::string library = In(kAnimations, "QXDLIB07");
    const std::string hostModule = In(kAnimations, "QXHSTA07");
    const std::string showMe = In(kHostFolder, "demo");
    auto prologue = [](const char* mode) {
        Prologue p;
        p.mode = mode;
        return p.Calls();
    };
    // The block is found by the show-me name from the tail, so it must be called "demo" to be
    // used.
    HostSide shared;
    shared.sharedName = "demo";
    HostSide sharedNoWindow = shared;
    sharedNoWindow.windowClass = nullptr;
    HostSide noWindow;
    noWindow.windowClass = nullptr;
    HostSide withInclude = shared;
    withInclude.includePath = "C:\\Include";
    // A block is there, but under another name, so mode 2 has to fall back on the file.
    HostSide otherBlock;
    otherBlock.sharedName = "other";

    // Fields left out at the end of a case take their defaults: no quit and no description. Mode 3
    // without an include path posts quit code 1, yet its modules are compiled and its status is 0.
    LaunchCase cases[] = {
        {"mode 1, no host window", "KA_MOD demo 1", noWindow, "", 0,
         Join({prologue("1"), kLoadLibraryAndHost, Load(showMe), Started(1)})},
        {"mode 1 loads even with a shared block", "KA_MOD demo 1", shared, "", 0,
         Join({prologue("1"), kLoadLibraryAndHost, Load(showMe), Started(1)})},
        {"mode 2 compiles the shared block", "KA_MOD demo 2", sharedNoWindow, "", 0,
         Join({prologue("2"), kLoadLibraryAndHost, CompileShared("demo"), Started(1)})},
        {"mode 2 without a block compiles the file", "KA_MOD demo 2", HostSide(), "", 0,
         Join({prologue("2"), kLoadLibraryAndHost, Compile(showMe), Started(1)})},
        {"mode 2, a block of another name", "KA_MOD demo 2", otherBlock, "", 0,
         Join({prologue("2"), kLoadLibraryAndHost, Compile(showMe), Started(1)})},
        {"mode 3 with the include path", "KA_MOD demo 3", withInclude, "", 0,
         Join({prologue("3"), {"SetIncludePath(\"C:\\Include\")"}, CompileAndSave(library, "QXDLIB07", 1),
               CompileAndSave(hostModule, "QXHSTA07", 2), CompileShared("demo"), Started(1)})},
        {"mode 3 without the include path", "KA_MOD demo 3", noWindow, "", 0,
         Join({prologue("3"), {"SetIncludePath(\"\")"}, CompileAndSave(library, "QXDLIB07", 1),
               CompileAndSave(hostModule, "QXHSTA07", 2), Compile(showMe), Started(1)}),
         1},
        {"mode 5, no host window", "KA_MOD demo 5", sharedNoWindow, "", 18, prologue("5")},
        {"mode 5, host window there", "KA_MOD demo 5", shared, "", 0, Join({prologue("5"), Started(0)})},
        {"mode not a number", "KA_MOD demo two", HostSide(), "", 0, Join({prologue("two"), Started(0)})},
    };
    for (const LaunchCase& c : cases) {
        Run(c);
    }
}

// A failing library or save posts quit code 1 and is described, but the launch goes on and returns
// 0. The show-me's failure becomes the launch status itself, and then the demo is not started.
TEST_F(Launch, ModuleFailures) {
    const std::string library = In(kAnimations, "QXDLIB07");
    const std::string showMe = In(kHostFolder, "demo");
    auto prologue = [](const char* mode) {
        Prologue p;
        p.mode = mode;
        return p.Calls();
    };
    HostSide shared;
    shared.sharedName = "demo";
    // A script line such as "LoadFile QXDLIB07 3" makes that one call fail with 3 and leaves the
    // other modules alone. "FindSub InitializeAnim 5" gives the 5 that StartSub is expected to
    // receive.
    LaunchCase cases[] = {
        // The library's failure posts the quit; the demo is started all the same.
        {"library module does not load", "KA_MOD demo 1", HostSide(), "LoadFile QXDLIB07 3\n", 0,
         Join({prologue("1"), kLoadLibraryAndHost, Load(showMe), Started(0)}), 1,
         "Couldn't load " + library + "; error code = 3"},
        {"show-me module does not load", "KA_MOD demo 1", HostSide(), "LoadFile demo -4\n", -4,
         Join({prologue("1"), kLoadLibraryAndHost, Load(showMe)}), 1, "Couldn't load " + showMe + "; error code = -4"},
        {"shared block does not compile: 27", "KA_MOD demo 2", shared, "CompileMem demo 27\n", 27,
         Join({prologue("2"), kLoadLibraryAndHost, CompileShared("demo")}), 1,
         "Couldn't compile " + showMe + "; error code = 27"},
        {"library module is not saved", "KA_MOD demo 3", shared, "SaveModule QXDLIB07 7\n", 0,
         Join({prologue("3"), {"SetIncludePath(\"\")"}, CompileAndSave(library, "QXDLIB07", 1),
               CompileAndSave(In(kAnimations, "QXHSTA07"), "QXHSTA07", 2), CompileShared("demo"), Started(1)}),
         1, "Couldn't save " + library + "; error code = 7"},
        {"InitializeAnim refused", "KA_MOD demo 1", HostSide(), "FindSub InitializeAnim 5\nStartSub InitializeAnim -1\n",
         0,
         Join({prologue("1"), kLoadLibraryAndHost, Load(showMe),
               Copied("QXDLIB07", "FindModule(L\"QXDLIB07\", 1)"),
               Copied("InitializeAnim", "FindSub(1, L\"InitializeAnim\", &0, 1)"), {"StartSub(1, 5, 0, 0, 0)"}}),
         -1, "VXI Resume error: error = -1"},
    };
    for (const LaunchCase& c : cases) {
        Run(c);
    }
}

// The backslash after the directory depends on "Name" being read, so "Path" alone joins folder and
// show-me name directly: "C:\Hosts\Arvelledemo". "Name" without "Path" counts for nothing.
TEST_F(Launch, HostDirectoryFromTheRegistry) {
    HostSide pathOnly;
    pathOnly.name = nullptr;
    HostSide nameOnly;
    nameOnly.path = nullptr;
    HostSide neither;
    neither.path = nullptr;
    neither.name = nullptr;
    const struct {
        const char* name;
        HostSide host;
        bool pathRead;
        const char* directory;
        const char* showMePath;
    } cases[] = {
        {"Path and Name", HostSide(), true, "C:\\Hosts\\Arvelle\\", "C:\\Hosts\\Arvelle\\demo"},
        {"Path only: no separator", pathOnly, true, "C:\\Hosts\\Arvelle", "C:\\Hosts\\Arvelledemo"},
        {"Name only", nameOnly, false, "", "demo"},
        {"neither", neither, false, "", "demo"},
    };
    for (const auto& r : cases) {
        Prologue p;
        p.pathRead = r.pathRead;
        p.clientDirectory = r.directory;
        // Mode 2 without a shared block compiles the show-me from its file, so the path built from
        // the directory shows in the journal.
        p.mode = "2";
        LaunchCase c;
        c.name = r.name;
        c.tail = "KA_MOD demo 2";
        c.host = r.host;
        c.status = 0;
        c.journal = Join({p.Calls(), kLoadLibraryAndHost, Compile(r.showMePath), Started(1)});
        Run(c);
    }
}

TEST_F(Launch, LibraryPathFromTheEngine) {
    // The longest text that fits the engine's 80 bytes along with its terminator.
    const std::string longest(79, 'L');
    const struct {
        const char* name;
        std::string script;
        std::string animations;  // without the backslash
    } cases[] = {
        {"cut at its first blank", "LibraryPath C:\\Program Files\\Anims\n", "C:\\Program"},
        {"79 characters", "LibraryPath " + longest + "\n", longest},
        // 80 bytes and no terminator: not used, as a text that does not fit.
        {"unterminated", "LibraryPath " + longest + "X\nUnterminated GetLibraryPath\n", ""},
        {"empty", "LibraryPath\n", ""},
    };
    for (const auto& r : cases) {
        Prologue p;
        LaunchCase c;
        c.name = r.name;
        c.tail = "KA_MOD demo 1";
        c.script = r.script;
        c.status = 0;
        // The animations directory goes into the paths of the library and the host module. The
        // show-me comes from the host's folder and does not change.
        c.journal = Join({p.Calls(), Load(In(r.animations, "QXDLIB07")), Load(In(r.animations, "QXHSTA07")),
                          Load(In(kHostFolder, "demo")), Started(1)});
        Run(c);
    }
}

// The registry does hold both values here. The result is nevertheless that of a missing "Path": no
// read of "Name", an empty directory and the show-me loaded by its bare name, with status 0.
TEST_F(Launch, RegistryValueLeftUnterminated) {
    // The engine filled the whole block: the value is not used.
    Prologue p;
    p.pathRead = false;
    p.clientDirectory = "";
    LaunchCase c;
    c.name = "unterminated Path";
    c.tail = "KA_MOD demo 1";
    c.script = "Unterminated ReadRegistry\n";
    c.status = 0;
    c.journal = Join({p.Calls(), kLoadLibraryAndHost, Load("demo"), Started(1)});
    Run(c);
}

TEST_F(Launch, WorkBlocksThatCannotBeHad) {
    // Whichever of the ten fails, nothing is done and none is kept.
    for (int failing = 1; failing <= 10; ++failing) {
        // Braces, because Host host(HostSide()) would declare a function instead of making an
        // object.
        Host host{HostSide()};
        Restart("");
        watch_.Restart(failing);
        EXPECT_EQ(ProcessArgs("KA_MOD demo 1"), 14) << "block " << failing;
        EXPECT_EQ(files_.Journal(), Lines()) << "block " << failing;
        // The launch stops asking at the first failure: with failing at 4, three blocks were had,
        // the fourth request is the last one counted, and the three are given back.
        EXPECT_EQ(watch_.Allocations(), failing) << "block " << failing;
        EXPECT_EQ(watch_.LiveBlocks(), 0u) << "block " << failing;
        EXPECT_EQ(QuitCode(), -1) << "block " << failing;
        // The blocks come before the row lookup, so the record has not been touched.
        EXPECT_STREQ(playerState.hostWindowClass, "") << "block " << failing;
    }
    // The ten blocks are 257 bytes each and zero-filled.
    Host host{HostSide()};
    Restart("");
    watch_.Restart();
    ProcessArgs("KA_MOD demo 5");
    // More than ten are possible, since the Unicode copies made for the start calls are allocated
    // later. The first ten are the work blocks: 256 characters and a terminator.
    ASSERT_GE(watch_.Sizes().size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(watch_.Sizes()[i], 257u) << "block " << i + 1;
    }
    EXPECT_TRUE(watch_.AllZeroFilled());
}

// The launch gives the block back itself, view first and mapping handle second, whether or not the
// view could be had.
TEST_F(Launch, SharedBlockIsReleasedBeforeTheReturn) {
    HostSide shared;
    shared.sharedName = "demo";
    const std::string showMe = In(kHostFolder, "demo");
    Prologue p;
    p.mode = "2";

    Host host(shared);
    ASSERT_TRUE(host.Ready());
    Restart("");
    watch_.Restart();
    EXPECT_EQ(ProcessArgs("KA_MOD demo 2"), 0);
    EXPECT_EQ(watch_.Events(), Lines({"open", "map", "unmap", "close"}));
    EXPECT_EQ(files_.Journal(), Join({p.Calls(), kLoadLibraryAndHost, CompileShared("demo"), Started(1)}));

    // A block without a view: the file is compiled, the mapping closed.
    Restart("");
    // No allocation fails this time, but the view is refused. The launch then treats the block as
    // absent and compiles the file.
    watch_.Restart(0, true);
    EXPECT_EQ(ProcessArgs("KA_MOD demo 2"), 0);
    EXPECT_EQ(watch_.Events(), Lines({"open", "close"}));
    Lines journal = files_.Journal();
    EXPECT_EQ(journal, Join({p.Calls(), kLoadLibraryAndHost, Compile(showMe), Started(1)})) << Show(journal);
    EXPECT_EQ(watch_.LiveMappings(), 0u);
}

// Each limit is tried with a text that just fits and with one that is a character longer. A text
// that is too long is replaced by an empty one, so what follows shows as Load(""), an empty
// directory or an empty include path.
TEST_F(Launch, TextsThatDoNotFitAreRefusedNotCut) {
    // A token holds 256 characters, a built path 256, the include path 259.
    const std::string name256(256, 'n');
    const std::string name257(257, 'n');
    const std::string folder(240, 'f');                 // "C:\" + 240 = 243 characters
    // The 244 stands for the folder's 243 characters and the backslash behind them, which leaves
    // 12 for the name.
    const std::string fitsAfter(256 - 244, 'd');        // 243 + "\" + 12 = 256
    const std::string oneMore(257 - 244, 'd');
    const std::string library(79, 'L');                 // the animations directory: 80 characters
    // Longer than any code in the rows, so it names the host module itself and can be set to the
    // exact length needed.
    const std::string code176(176, 'C');                // 80 + 176 = 256
    const std::string code177(177, 'C');
    const std::string path255 = "C:\\" + std::string(252, 'p');  // + "\" = 256
    const std::string path256 = "C:\\" + std::string(253, 'p');
    const std::string include259(259, 'i');
    const std::string include260(260, 'i');

    struct Bound {
        std::string name;
        std::string tail;
        std::string path;     // the "Path" value
        std::string script;
        const char* include;  // null: no include path
        Prologue prologue;
        // Calls expected next to each other somewhere after the prologue; empty when the prologue
        // alone shows the bound.
        Lines modules;
        // An include path that does not fit counts as none at all, so that case posts 1 like a
        // missing path; the others post nothing.
        int quitCode;
    };
    std::string hostDir = "C:\\" + folder;
    std::string hostDirWithSlash = hostDir + "\\";
    auto prologue = [](const std::string& showMe, const std::string& module, const std::string& directory,
                       const std::string& mode) {
        Prologue p;
        p.showMeName = showMe;
        p.clientModule = module;
        p.clientDirectory = directory;
        p.mode = mode;
        // Any other module name here is a code outside the rows, which has no product key and so
        // no registry values.
        if (module != "QXHSTA07") {
            p.key = "Software\\Veltrum\\";
            p.pathRead = false;
        }
        return p;
    };
    const std::string lib = In(kAnimations, "QXDLIB07");
    const std::string host = In(kAnimations, "QXHSTA07");
    const std::string dir = std::string(kHostFolder) + "\\";
    Bound bounds[] = {
        {"show-me name of 256", "KA_MOD " + name256 + " 1", kHostFolder, "", nullptr,
         prologue(name256, "QXHSTA07", dir, "1"), {}, -1},
        {"show-me name of 257", "KA_MOD " + name257 + " 1", kHostFolder, "", nullptr,
         prologue("", "QXHSTA07", dir, "1"), {}, -1},
        {"show-me path of 256", "KA_MOD " + fitsAfter + " 1", hostDir, "", nullptr,
         prologue(fitsAfter, "QXHSTA07", hostDirWithSlash, "1"), Load(hostDirWithSlash + fitsAfter), -1},
        {"show-me path of 257", "KA_MOD " + oneMore + " 1", hostDir, "", nullptr,
         prologue(oneMore, "QXHSTA07", hostDirWithSlash, "1"), Load(""), -1},
        {"host module path of 256", code176 + " demo 1", kHostFolder, "LibraryPath " + library + "\n", nullptr,
         prologue("demo", code176, "", "1"), Join({Load(library + "\\QXDLIB07"), Load(library + "\\" + code176)}),
         -1},
        {"host module path of 257", code177 + " demo 1", kHostFolder, "LibraryPath " + library + "\n", nullptr,
         prologue("demo", code177, "", "1"), Join({Load(library + "\\QXDLIB07"), Load("")}), -1},
        {"host directory of 256", "KA_MOD demo 1", path255, "", nullptr,
         prologue("demo", "QXHSTA07", path255 + "\\", "1"), {}, -1},
        {"host directory of 257", "KA_MOD demo 1", path256, "", nullptr, prologue("demo", "QXHSTA07", "", "1"),
         Load("demo"), -1},
        {"include path of 259", "KA_MOD demo 3", kHostFolder, "", include259.c_str(),
         prologue("demo", "QXHSTA07", dir, "3"), {"SetIncludePath(\"" + include259 + "\")"}, -1},
        {"include path of 260", "KA_MOD demo 3", kHostFolder, "", include260.c_str(),
         prologue("demo", "QXHSTA07", dir, "3"), {"SetIncludePath(\"\")"}, 1},
    };
    for (const Bound& b : bounds) {
        HostSide side;
        // The pointer stays valid because bounds outlives the host made in this pass.
        side.path = b.path.c_str();
        side.includePath = b.include;
        Host h(side);
        ASSERT_TRUE(h.Ready()) << b.name;
        Restart(b.script);
        watch_.Restart();
        // The status is not compared, since these cases are about the texts handed to the engine.
        ProcessArgs(b.tail.c_str());
        Lines journal = files_.Journal();
        Lines calls = b.prologue.Calls();
        // The calls that show the bound: the prologue, then the first
        // module calls the case names.
        ASSERT_GE(journal.size(), calls.size() + b.modules.size()) << b.name << "; journal:" << Show(journal);
        EXPECT_EQ(Lines(journal.begin(), journal.begin() + calls.size()), calls) << b.name << "; journal:" << Show(journal);
        Lines after(journal.begin() + calls.size(), journal.end());
        // Looks for the expected calls as one unbroken run. With six calls after the prologue and
        // two expected, the starting places 0 to 4 are tried.
        bool found = b.modules.empty();
        for (size_t i = 0; !found && i + b.modules.size() <= after.size(); ++i) {
            found = Lines(after.begin() + i, after.begin() + i + b.modules.size()) == b.modules;
        }
        EXPECT_TRUE(found) << b.name << ": expected" << Show(b.modules) << "\nin" << Show(after);
        EXPECT_EQ(QuitCode(), b.quitCode) << b.name;
        EXPECT_EQ(watch_.LiveBlocks(), 0u) << b.name;
    }
}

// A backslash, a slash, a drive colon and the two dot names are each refused, as show-me name and
// as module code. The refused token becomes empty and the launch goes on with the rest.
TEST_F(Launch, NamesThatWouldLeaveTheirFolderAreRefused) {
    const char* names[] = {"..\\win.ini", "sub\\demo", "C:demo", "/demo", ".", ".."};
    for (const char* name : names) {
        for (bool asShowMe : {true, false}) {
            Prologue p;
            p.mode = "5";
            std::string tail;
            if (asShowMe) {
                tail = std::string("KA_MOD ") + name + " 5";
                p.showMeName = "";
            } else {
                tail = std::string(name) + " demo 5";
                // An empty code matches no row, so there is neither a product key nor a window
                // class to look for. That gives 18 even though the host window of HostSide's
                // default is there.
                p.clientModule = "";
                p.key = "Software\\Veltrum\\";
                p.pathRead = false;
                p.clientDirectory = "";
            }
            LaunchCase c;
            std::string caseName = std::string(asShowMe ? "show-me name " : "module code ") + name;
            c.name = caseName.c_str();
            c.tail = tail;
            c.host.productKey = asShowMe ? kRowAKey : nullptr;
            c.status = asShowMe ? 0 : 18;
            c.journal = asShowMe ? Join({p.Calls(), Started(0)}) : p.Calls();
            Run(c);
        }
    }
}

}  // namespace
