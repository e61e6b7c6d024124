// A simulated host application: what a host does to play a demo through
// QXDPLY07, and what it may do to the demo while it plays. It is one of the
// six hosts the player knows, picked by its row letter:
//
//   row  module code  window class  product key (below HKLM\Software\Veltrum)
//   A    KA_MOD       KaMainWnd     Arvelle\7.0
//   B    KB_MOD       KbMainWnd     Brisant\7.0
//   C    KC_MOD       KcMainWnd     Corvane\7.0
//   D    KD_MOD       KdMainWnd     Dumelle\7.0
//   E    KE_MOD       KeMainWnd     Esquill
//   F    KF_MOD       KfMainWnd     Fenwary\7.0      (the launcher)
//
// A host, in this order:
//   1. owns a top-level window of its class: the player looks it up by the
//      class, shows it again when it hands the host back, and passes it to
//      the engine;
//   2. has its install folder in the registry: the values "Path" and "Name"
//      under its product key (an installer writes them);
//   3. may publish the demo script as a named shared block (a file mapping
//      of the paging file) under the show-me name, holding a terminated
//      text; the player opens it read-only by that bare name, so the host
//      keeps its handle open until the player has ended;
//   4. hides its window and starts the player beside its own exe with the
//      command tail "<module code> <show-me name> <mode>";
//   5. keeps servicing its message queue while the player runs: the
//      player's hand-back asks the host's thread to show its window again,
//      which happens when that thread next services its queue;
//   6. may end the demo with the registered message "AbortWalkthroughMessage"
//      or let its user leave it with "EscapeWalkthroughMessage", posted or
//      sent to the player window (class "QXDPLY07"); their parameters carry
//      nothing.
//
// Usage: HostSimulator <row> [set-up...] [actions...]
//   set-up
//     -nowindow          own no window of the row's class
//     -noregistry        write neither registry value
//     -path <folder>     the "Path" value (default: the current folder)
//     -name <text>       the "Name" value (default: the product's name)
//     -script <file>     publish this file's text as the shared block
//     -showme <name>     the show-me name (default: demo)
//     -mode <number>     the mode token (default: 2)
//     -tail <text>       the whole command tail, instead of the three tokens
//     -journal <file>    also append each action, "host: ...", to this file
//                        (the engine stand-in's journal, to see them in turn)
//     -timeout <ms>      end the player by force after this long (60000)
//     -block             once its actions are done, wait for the player
//                        without servicing the queue, as a busy host would
//   actions, done in order once the player window exists
//     -wait <ms>         go on servicing the queue for this long
//     -await <line>      go on servicing the queue until the journal holds
//                        this line, such as "demo: Choose New" (needs
//                        -journal; gives up when the player ends or at the
//                        timeout), so that what follows comes at a known
//                        point of the demo
//     -post <message>    post abort, escape or close (WM_CLOSE)
//     -send <message>    send it, waiting until the player handled it
//     -params <w> <l>    the two parameters of the messages that follow
//     -destroy           destroy the host's own window
//     -hold              hold the player's thread still, so that what is
//                        posted next reaches its queue all at once (for
//                        tests; a real host has no need of it)
//     -release           let it go on; -wait, -send and the end of the
//                        actions let it go on first
//
// It prints what it does, one line each, and ends with
//   "host: the player ended with exit status <n>; host window <state>"
// where <state> is "shown again", "still hidden", "gone" or "none". Its own
// exit status is 0 when the run was carried out, 1 when it was not, and 2
// for a command line it does not understand.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ScopedHandles.h"

namespace {

struct HostRow {
    char letter;
    const char* moduleCode;
    const char* windowClass;
    const char* productKey;
    const char* productName;
};

const HostRow kRows[] = {
    {'A', "KA_MOD", "KaMainWnd", "Arvelle\\7.0", "Arvelle"}, {'B', "KB_MOD", "KbMainWnd", "Brisant\\7.0", "Brisant"},
    {'C', "KC_MOD", "KcMainWnd", "Corvane\\7.0", "Corvane"}, {'D', "KD_MOD", "KdMainWnd", "Dumelle\\7.0", "Dumelle"},
    {'E', "KE_MOD", "KeMainWnd", "Esquill", "Esquill"},      {'F', "KF_MOD", "KfMainWnd", "Fenwary\\7.0", "Fenwary"},
};

const char kPlayerClass[] = "QXDPLY07";

struct Action {
    enum Kind { kWait, kAwait, kPost, kSend, kDestroy, kHold, kRelease } kind;
    std::string message;  // abort, escape or close; the line awaited
    DWORD milliseconds;
    WPARAM wParam;
    LPARAM lParam;
};

struct Options {
    const HostRow* row = nullptr;
    bool window = true;
    bool registry = true;
    std::string path;
    std::string name;
    std::string scriptFile;
    std::string showMe = "demo";
    std::string mode = "2";
    std::string tail;
    bool tailGiven = false;
    std::string journal;
    DWORD timeout = 60000;
    bool block = false;
    std::vector<Action> actions;
};

// Owners of what the host takes from the system, as the player has them.
struct KernelHandleTraits {  // a process, a thread, a file mapping
    typedef HANDLE Type;
    static Type None() { return nullptr; }
    static void Close(Type handle) { CloseHandle(handle); }
};
typedef Scoped<KernelHandleTraits> KernelHandle;

struct FileTraits {  // CreateFileA gives INVALID_HANDLE_VALUE on failure
    typedef HANDLE Type;
    static Type None() { return INVALID_HANDLE_VALUE; }
    static void Close(Type file) { CloseHandle(file); }
};
typedef Scoped<FileTraits> File;

struct RegistryKeyTraits {
    typedef HKEY Type;
    static Type None() { return nullptr; }
    static void Close(Type key) { RegCloseKey(key); }
};
typedef Scoped<RegistryKeyTraits> RegistryKey;

struct WritableViewTraits {
    typedef void* Type;
    static Type None() { return nullptr; }
    static void Close(Type view) { UnmapViewOfFile(view); }
};
typedef Scoped<WritableViewTraits> WritableView;

std::string journalPath;

// One line on standard output, flushed so that it keeps its place beside
// what others print; and in the journal when there is one.
void Say(const std::string& line) {
    std::printf("host: %s\n", line.c_str());
    std::fflush(stdout);
    if (journalPath.empty()) {
        return;
    }
    File file(CreateFileA(journalPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_ALWAYS, 0, nullptr));
    if (file) {
        std::string data = "host: " + line + "\n";
        DWORD written = 0;
        WriteFile(file.Get(), data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    }
}

bool Usage(const char* problem) {
    std::printf(
        "HostSimulator: %s\n"
        "usage: HostSimulator <row A-F> [-nowindow] [-noregistry] [-path <folder>] [-name <text>]\n"
        "       [-script <file>] [-showme <name>] [-mode <number>] [-tail <text>] [-journal <file>]\n"
        "       [-timeout <ms>] [-block] [-wait <ms> | -await <line> | -post <message> | -send <message> | -params <w> "
        "<l> |\n"
        "       -destroy | -hold | -release]...   (message: abort, escape or close)\n",
        problem);
    return false;
}

bool ParseOptions(int argc, char** argv, Options& o) {
    if (argc < 2 || std::strlen(argv[1]) != 1) {
        return Usage("the first argument is the host's row, A to F");
    }
    for (const HostRow& row : kRows) {
        if (row.letter == (argv[1][0] & ~0x20)) {
            o.row = &row;
        }
    }
    if (o.row == nullptr) {
        return Usage("the first argument is the host's row, A to F");
    }
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&](int n) { return i + n < argc; };
        if (option == "-nowindow") {
            o.window = false;
        } else if (option == "-noregistry") {
            o.registry = false;
        } else if (option == "-block") {
            o.block = true;
        } else if (option == "-destroy") {
            o.actions.push_back(Action{Action::kDestroy, "", 0, 0, 0});
        } else if (option == "-hold" || option == "-release") {
            o.actions.push_back(Action{option == "-hold" ? Action::kHold : Action::kRelease, "", 0, 0, 0});
        } else if (!value(1)) {
            return Usage(("what " + option + " needs is missing, or the option is unknown").c_str());
        } else if (option == "-path") {
            o.path = argv[++i];
        } else if (option == "-name") {
            o.name = argv[++i];
        } else if (option == "-script") {
            o.scriptFile = argv[++i];
        } else if (option == "-showme") {
            o.showMe = argv[++i];
        } else if (option == "-mode") {
            o.mode = argv[++i];
        } else if (option == "-tail") {
            o.tail = argv[++i];
            o.tailGiven = true;
        } else if (option == "-journal") {
            o.journal = argv[++i];
        } else if (option == "-timeout") {
            o.timeout = std::strtoul(argv[++i], nullptr, 10);
        } else if (option == "-wait") {
            o.actions.push_back(Action{Action::kWait, "", std::strtoul(argv[++i], nullptr, 10), 0, 0});
        } else if (option == "-await") {
            o.actions.push_back(Action{Action::kAwait, argv[++i], 0, 0, 0});
        } else if (option == "-post" || option == "-send") {
            const std::string message = argv[++i];
            if (message != "abort" && message != "escape" && message != "close") {
                return Usage(("unknown message " + message).c_str());
            }
            o.actions.push_back(Action{option == "-post" ? Action::kPost : Action::kSend, message, 0, wParam, lParam});
        } else if (option == "-params" && value(2)) {
            wParam = static_cast<WPARAM>(std::strtoul(argv[++i], nullptr, 0));
            lParam = static_cast<LPARAM>(std::strtol(argv[++i], nullptr, 0));
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }
    for (const Action& a : o.actions) {
        if (a.kind == Action::kAwait && o.journal.empty()) {
            return Usage("-await reads the journal: give it with -journal");
        }
    }
    if (o.path.empty()) {
        char folder[MAX_PATH] = "";
        GetCurrentDirectoryA(MAX_PATH, folder);
        o.path = folder;
    }
    if (o.name.empty()) {
        o.name = o.row->productName;
    }
    if (!o.tailGiven) {
        o.tail = std::string(o.row->moduleCode) + " " + o.showMe + " " + o.mode;
    }
    return true;
}

LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeHostWindow(const char* windowClass) {
    WNDCLASSA hostClass = {};
    hostClass.lpfnWndProc = HostWndProc;
    hostClass.hInstance = GetModuleHandleA(nullptr);
    hostClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    hostClass.lpszClassName = windowClass;
    if (RegisterClassA(&hostClass) == 0) {
        return nullptr;
    }
    HWND window = CreateWindowExA(0, windowClass, "Host", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                  hostClass.hInstance, nullptr);
    if (window != nullptr) {
        ShowWindow(window, SW_SHOW);
    }
    return window;
}

bool WriteRegistry(const Options& o) {
    const std::string key = std::string("Software\\Veltrum\\") + o.row->productKey;
    HKEY created = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr) !=
        ERROR_SUCCESS) {
        Say("cannot create HKLM\\" + key);
        return false;
    }
    RegistryKey product(created);
    auto set = [&](const char* name, const std::string& value) {
        return RegSetValueExA(product.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                              static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    };
    const bool written = set("Path", o.path) && set("Name", o.name);
    Say(written ? "wrote HKLM\\" + key + ": Path \"" + o.path + "\", Name \"" + o.name + "\""
                : "cannot write the values under HKLM\\" + key);
    return written;
}

bool ReadFileText(const std::string& path, std::string& text, DWORD share = FILE_SHARE_READ) {
    File file(CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        return false;
    }
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    return true;
}

// The demo script as a shared block named by the show-me name: the text and
// its terminator (a new mapping is zero-filled). The block lives as long as
// the mapping handle.
bool PublishScript(const Options& o, KernelHandle& mapping) {
    std::string text;
    if (!ReadFileText(o.scriptFile, text)) {
        Say("cannot read the demo script " + o.scriptFile);
        return false;
    }
    const DWORD size = static_cast<DWORD>(text.size() + 1);
    mapping.Reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, o.showMe.c_str()));
    if (!mapping) {
        Say("cannot create the shared block " + o.showMe);
        return false;
    }
    WritableView view(MapViewOfFile(mapping.Get(), FILE_MAP_WRITE, 0, 0, size));
    if (!view) {
        mapping.Reset();
        Say("cannot map the shared block " + o.showMe);
        return false;
    }
    std::memcpy(view.Get(), text.c_str(), size);
    Say("published the demo script (" + std::to_string(text.size()) + " bytes) as the shared block \"" + o.showMe +
        "\"");
    return true;
}

// Handles everything waiting in the queue, sent messages included.
void ServiceQueue() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Services the queue until the process ends or the time is up; true when
// it ended.
bool ServiceUntil(HANDLE process, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        ServiceQueue();
        const DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds) {
            return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        }
        DWORD got = MsgWaitForMultipleObjects(1, &process, FALSE, milliseconds - spent, QS_ALLINPUT);
        if (got == WAIT_OBJECT_0) {
            return true;
        }
    }
}

// The player process's window of class "QXDPLY07", once it has one; null
// when the player ended first or the time ran out.
HWND AwaitPlayerWindow(HANDLE process, DWORD processId, DWORD timeout) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeout) {
        HWND window = FindWindowA(kPlayerClass, nullptr);
        DWORD owner = 0;
        if (window != nullptr && GetWindowThreadProcessId(window, &owner) != 0 && owner == processId) {
            return window;
        }
        if (ServiceUntil(process, 10)) {
            return nullptr;
        }
    }
    return nullptr;
}

// Whether the journal holds the line; it is read sharing both ways, as the
// engine and the host append to it meanwhile.
bool JournalHolds(const std::string& line) {
    std::string text;
    if (!ReadFileText(journalPath, text, FILE_SHARE_READ | FILE_SHARE_WRITE)) {
        return false;
    }
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            return false;  // still being written
        }
        std::string got = text.substr(start, end - start);
        if (!got.empty() && got.back() == '\r') {
            got.pop_back();
        }
        if (got == line) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Services the queue until the journal holds the line; false when the
// player ended or the time ran out first.
bool AwaitJournalLine(HANDLE process, const std::string& line, DWORD timeout) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < timeout) {
        if (JournalHolds(line)) {
            return true;
        }
        if (ServiceUntil(process, 5)) {
            return JournalHolds(line);
        }
    }
    return false;
}

UINT MessageNumber(const std::string& message) {
    if (message == "close") {
        return WM_CLOSE;
    }
    return RegisterWindowMessageA(message == "abort" ? "AbortWalkthroughMessage" : "EscapeWalkthroughMessage");
}

std::string MessageName(const std::string& message) {
    return message == "close"   ? "WM_CLOSE"
           : message == "abort" ? "AbortWalkthroughMessage"
                                : "EscapeWalkthroughMessage";
}

std::string Parameters(const Action& a) {
    if (a.wParam == 0 && a.lParam == 0) {
        return "";
    }
    char text[64];
    std::snprintf(text, sizeof text, " (parameters 0x%lX, 0x%lX)", static_cast<unsigned long>(a.wParam),
                  static_cast<unsigned long>(a.lParam));
    return text;
}

// The player's one thread, held still or not.
struct PlayerThread {
    HANDLE handle;
    bool held;
    void Hold() {
        if (!held && SuspendThread(handle) != static_cast<DWORD>(-1)) {
            held = true;
            Say("holds the player's thread still");
        }
    }
    void Release() {
        if (held) {
            ResumeThread(handle);
            held = false;
            Say("lets the player's thread go on");
        }
    }
};

void Act(const Action& a, HWND playerWindow, HWND& hostWindow, HANDLE process, PlayerThread& thread, DWORD timeout) {
    switch (a.kind) {
    case Action::kHold:
        thread.Hold();
        return;
    case Action::kRelease:
        thread.Release();
        return;
    case Action::kWait:
        thread.Release();
        ServiceUntil(process, a.milliseconds);
        return;
    case Action::kAwait:
        thread.Release();
        Say(AwaitJournalLine(process, a.message, timeout) ? "saw \"" + a.message + "\" in the journal"
                                                          : "did not see \"" + a.message + "\" in the journal");
        return;
    case Action::kDestroy:
        if (hostWindow != nullptr) {
            DestroyWindow(hostWindow);
            hostWindow = nullptr;
            Say("destroyed its own window");
        }
        return;
    // Said before it is done: the player may have handled it before the
    // call returns.
    case Action::kPost:
        Say("posts " + MessageName(a.message) + Parameters(a));
        if (!PostMessageA(playerWindow, MessageNumber(a.message), a.wParam, a.lParam)) {
            Say("could not post it: the player window is gone");
        }
        return;
    case Action::kSend: {
        // A thread held still could not answer.
        thread.Release();
        Say("sends " + MessageName(a.message) + Parameters(a));
        // While it waits, the host still handles what is sent to its own
        // window, so a player that hands it back meanwhile does not hang.
        DWORD_PTR result = 0;
        if (SendMessageTimeoutA(playerWindow, MessageNumber(a.message), a.wParam, a.lParam, SMTO_NORMAL, 60000,
                                &result) != 0) {
            Say("the player answered " + std::to_string(static_cast<long>(result)));
        } else {
            Say("could not send it: the player window is gone or did not answer");
        }
        return;
    }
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
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        return 2;
    }
    journalPath = o.journal;
    Say(std::string("is the host of row ") + o.row->letter + " (" + o.row->moduleCode + ")");

    HWND hostWindow = nullptr;
    if (o.window) {
        hostWindow = MakeHostWindow(o.row->windowClass);
        if (hostWindow == nullptr) {
            Say(std::string("cannot make a window of class ") + o.row->windowClass);
            return 1;
        }
        Say(std::string("opened its window of class ") + o.row->windowClass);
    } else {
        Say("has no window");
    }
    if (o.registry && !WriteRegistry(o)) {
        return 1;
    }
    KernelHandle sharedBlock;
    if (!o.scriptFile.empty() && !PublishScript(o, sharedBlock)) {
        return 1;
    }

    // The player shows it again when it hands the host back.
    if (hostWindow != nullptr) {
        ShowWindow(hostWindow, SW_HIDE);
        Say("hid its window while the demo plays");
    }
    const std::string player = PlayerPath();
    std::string commandLine = "\"" + player + "\" " + o.tail;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessA(player.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        Say("cannot start the player (error " + std::to_string(GetLastError()) + ")");
        return 1;
    }
    KernelHandle process(started.hProcess);
    KernelHandle thread(started.hThread);
    Say("started QXDPLY07.exe " + o.tail);

    const DWORD start = GetTickCount();
    if (!o.actions.empty()) {
        HWND playerWindow = AwaitPlayerWindow(process.Get(), started.dwProcessId, o.timeout);
        if (playerWindow == nullptr) {
            Say("saw no player window");
        } else {
            PlayerThread playerThread = {thread.Get(), false};
            for (const Action& a : o.actions) {
                Act(a, playerWindow, hostWindow, process.Get(), playerThread, o.timeout);
            }
            playerThread.Release();
        }
    }
    const DWORD spent = GetTickCount() - start;
    const DWORD left = spent < o.timeout ? o.timeout - spent : 0;
    if (o.block) {
        Say("waits for the player without servicing its queue");
    }
    if (o.block ? WaitForSingleObject(process.Get(), left) != WAIT_OBJECT_0 : !ServiceUntil(process.Get(), left)) {
        TerminateProcess(process.Get(), 0xDEAD);
        WaitForSingleObject(process.Get(), INFINITE);
        Say("ended the player by force: it ran past " + std::to_string(o.timeout) + " ms");
    }
    // What the player asked of the host's window on its way out.
    ServiceQueue();
    DWORD exitCode = 0;
    GetExitCodeProcess(process.Get(), &exitCode);
    const char* state = !o.window                     ? "none"
                        : hostWindow == nullptr       ? "gone"
                        : IsWindowVisible(hostWindow) ? "shown again"
                                                      : "still hidden";
    Say("the player ended with exit status " + std::to_string(exitCode) + "; host window " + state);
    if (hostWindow != nullptr) {
        DestroyWindow(hostWindow);
    }
    return 0;
}
