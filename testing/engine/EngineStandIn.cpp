// A stand-in for the script engine library, for the player's tests and the
// demo. It records every call, with its arguments as the player passed
// them, one line each, in the journal file named by QXENGN07_JOURNAL, and
// answers as the script file named by QXENGN07_SCRIPT tells it. The script
// is read again by every LoadAllLibraries. Script lines, words separated by
// blanks:
//
//   LoadAllLibraries <status>         the result of LoadAllLibraries (0)
//   Instance null                     GetVXIhInstance gives no instance
//   Resume <status>...                the next results of Resume (then 0)
//   CompileFile <module> <status>     also LoadFile, CompileMem, SaveModule;
//                                     <module> is the file-name part (0)
//   StartSub <sub> <status>           by the name FindSub was asked (0)
//   FindModule <name> <handle>        also FindSub (modules compiled or
//                                     loaded get handles 1, 2, ...; subs 0)
//   LibraryPath <text>                what GetLibraryPath gives
//   Unterminated <operation>          GetLibraryPath or ReadRegistry fills
//                                     its whole buffer with its text, padded
//                                     with 'x', and leaves no terminator
//   Demo <file>                       lines to play, one per Resume
//   Pace <milliseconds>               a demo takes its time: each line, and
//                                     the close after the last, comes no
//                                     sooner than this after the one before;
//                                     the turns between play nothing (0)
//   HoldCursor                        as a demo does, hold the mouse cursor
//                                     in a small area from the demo's first
//                                     line on; ServiceTerm records whether
//                                     it is free again, and UnLoadAllLibraries
//                                     lets go of it if not
//
// ReadRegistry reads string values under HKEY_LOCAL_MACHINE\<key path>;
// atoi_xlTXT is the C library's atoi. ConvertPlatformStrToUnicode journals
// the size of the local-heap block it was given (LocalSize) and the count.
//
// Modules: CompileFile reads <path>.vxs, LoadFile <path>.vxo, SaveModule
// writes <path>.vxo, CompileMem takes the text's lines. The module compiled
// or loaded last with lines in it is played like a Demo file: each Resume
// records its next line, and the turn after the last line posts WM_CLOSE to
// the player window.

#include <windows.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Engine.h"

namespace {

struct Module {
    std::string name;
    std::vector<std::string> lines;
};

struct Script {
    short loadStatus = 0;
    bool nullInstance = false;
    std::vector<short> resumeStatuses;
    std::map<std::string, short> compileFile, loadFile, compileMem, saveModule, startSub;
    std::map<std::string, EngineModule> findModule;
    std::map<std::string, EngineSub> findSub;
    std::string libraryPath = "C:\\Animations";
    std::string demoFile;
    DWORD pace = 0;
    bool unterminatedLibraryPath = false;
    bool unterminatedRegistry = false;
    bool holdCursor = false;
};

struct State {
    bool loaded = false;
    Script script;
    size_t nextResume = 0;
    std::vector<Module> modules;                 // handle - 1 indexes it
    std::map<EngineSub, std::string> subNames;   // as FindSub handed them out
    std::vector<std::string> playing;
    size_t nextLine = 0;
    bool hasDemo = false;
    bool closed = false;
    bool stepped = false;  // a line or the close played since Play
    DWORD lastStep = 0;    // when
    bool cursorHeld = false;
    RECT heldArea = {};  // the clip as it read back once held
};

State state;

std::string Environment(const char* name) {
    char value[MAX_PATH * 2] = "";
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    text.clear();
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        text.append(buffer, got);
    }
    CloseHandle(file);
    return true;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
            ++i;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
            ++i;
        }
        if (i > start) {
            words.push_back(line.substr(start, i - start));
        }
    }
    return words;
}

// The rest of the line after its first word.
std::string RestOfLine(const std::string& line, const std::string& word) {
    size_t i = line.find(word) + word.size();
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
        ++i;
    }
    return line.substr(i);
}

void Record(const std::string& line) {
    std::string path = Environment("QXENGN07_JOURNAL");
    if (path.empty()) {
        return;
    }
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    std::string data = line + "\n";
    DWORD written = 0;
    WriteFile(file, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(file);
}

// Holds the cursor in a small area at the screen's top left, as a demo
// keeps the user's mouse out of its way.
void HoldCursor() {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    RECT area = {left + 10, top + 10, left + 20, top + 20};
    if (ClipCursor(&area) && GetClipCursor(&state.heldArea)) {
        state.cursorHeld = true;
        Record("cursor: held by the stand-in in a small area, as a demo holds it");
    } else {
        Record("cursor: the stand-in could not hold it");
    }
}

// Whether the cursor is still held where HoldCursor put it.
bool CursorStillHeld() {
    RECT now = {};
    return GetClipCursor(&now) && EqualRect(&now, &state.heldArea);
}

void Play(const std::vector<std::string>& lines) {
    state.playing = lines;
    state.nextLine = 0;
    state.hasDemo = true;
    state.closed = false;
    state.stepped = false;
}

void LoadScript() {
    state = State();
    state.loaded = true;
    std::string text;
    std::string path = Environment("QXENGN07_SCRIPT");
    if (path.empty() || !ReadWholeFile(path, text)) {
        return;
    }
    Script& s = state.script;
    for (const std::string& line : SplitLines(text)) {
        std::vector<std::string> w = SplitWords(line);
        if (w.empty() || w[0][0] == '#') {
            continue;
        }
        auto number = [](const std::string& word) { return std::strtol(word.c_str(), nullptr, 0); };
        const std::string& key = w[0];
        if (key == "LoadAllLibraries" && w.size() >= 2) {
            s.loadStatus = static_cast<short>(number(w[1]));
        } else if (key == "Instance" && w.size() >= 2) {
            s.nullInstance = w[1] == "null";
        } else if (key == "Resume") {
            for (size_t i = 1; i < w.size(); ++i) {
                s.resumeStatuses.push_back(static_cast<short>(number(w[i])));
            }
        } else if (w.size() >= 3 && (key == "CompileFile" || key == "LoadFile" || key == "CompileMem" ||
                                     key == "SaveModule" || key == "StartSub")) {
            auto& table = key == "CompileFile" ? s.compileFile
                          : key == "LoadFile"  ? s.loadFile
                          : key == "CompileMem" ? s.compileMem
                          : key == "SaveModule" ? s.saveModule
                                                : s.startSub;
            table[w[1]] = static_cast<short>(number(w[2]));
        } else if (key == "FindModule" && w.size() >= 3) {
            s.findModule[w[1]] = static_cast<EngineModule>(number(w[2]));
        } else if (key == "FindSub" && w.size() >= 3) {
            s.findSub[w[1]] = static_cast<EngineSub>(number(w[2]));
        } else if (key == "LibraryPath") {
            s.libraryPath = RestOfLine(line, key);
        } else if (key == "Unterminated" && w.size() >= 2) {
            s.unterminatedLibraryPath = s.unterminatedLibraryPath || w[1] == "GetLibraryPath";
            s.unterminatedRegistry = s.unterminatedRegistry || w[1] == "ReadRegistry";
        } else if (key == "HoldCursor") {
            s.holdCursor = true;
        } else if (key == "Pace" && w.size() >= 2) {
            s.pace = static_cast<DWORD>(number(w[1]));
        } else if (key == "Demo") {
            s.demoFile = RestOfLine(line, key);
        }
    }
    if (!s.demoFile.empty() && ReadWholeFile(s.demoFile, text)) {
        Play(SplitLines(text));
    }
}

// Fills the whole buffer with text, padded with 'x', and no terminator: an
// engine that breaks its promise.
void FillUnterminated(char* out, size_t size, const std::string& text) {
    for (size_t i = 0; i < size; ++i) {
        out[i] = i < text.size() ? text[i] : 'x';
    }
}

State& Current() {
    if (!state.loaded) {
        LoadScript();
    }
    return state;
}

std::string Text(const char* text) {
    if (text == nullptr) {
        return "null";
    }
    std::string quoted = "\"";
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            quoted += "\\n";
        } else if (*p == '\r') {
            quoted += "\\r";
        } else {
            quoted += *p;
        }
    }
    return quoted + "\"";
}

std::string Narrow(const WCHAR* text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) {
        WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], n, nullptr, nullptr);
    }
    return narrow;
}

std::string WideText(const WCHAR* text) { return text == nullptr ? "null" : "L" + Text(Narrow(text).c_str()); }

std::string Pointer(const void* p, const char* name) { return p == nullptr ? "null" : name; }

std::string Number(long n) { return std::to_string(n); }

// The file-name part of a module path: what the engine files it under.
std::string ModuleName(const std::string& path) {
    size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

short Scripted(const std::map<std::string, short>& table, const std::string& name) {
    auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

void File(const std::string& name, const std::vector<std::string>& lines) {
    for (Module& m : state.modules) {
        if (m.name == name) {
            m.lines = lines;
            return;
        }
    }
    state.modules.push_back(Module{name, lines});
}

// Files the module; the one with lines that came last is played.
short Prepare(const std::map<std::string, short>& table, const std::string& name, const std::string& sourceFile,
              bool fromText, const char* text) {
    short status = Scripted(table, name);
    if (status != 0) {
        return status;
    }
    std::string content;
    std::vector<std::string> lines;
    if (fromText) {
        lines = SplitLines(text != nullptr ? text : "");
    } else if (ReadWholeFile(sourceFile, content)) {
        lines = SplitLines(content);
    }
    File(name, lines);
    if (!lines.empty()) {
        Play(lines);
    }
    return 0;
}

// The instance's operations.

struct StandInInstance {
    EngineInstance base;
};

std::string Self(EngineInstance* self);

short __stdcall SetIncludePathOp(EngineInstance* self, const char* includePath) {
    Current();
    Record("SetIncludePath(" + Self(self) + Text(includePath) + ")");
    return 0;
}

short __stdcall StartSubOp(EngineInstance* self, EngineModule module, EngineSub sub, LONG a, LONG b, LONG c) {
    State& s = Current();
    Record("StartSub(" + Self(self) + Number(module) + ", " + Number(sub) + ", " + Number(a) + ", " + Number(b) +
           ", " + Number(c) + ")");
    auto it = s.subNames.find(sub);
    return it == s.subNames.end() ? 0 : Scripted(s.script.startSub, it->second);
}

short __stdcall ResumeOp(EngineInstance* self) {
    State& s = Current();
    Record("Resume(" + Self(self) + ")");
    const DWORD now = GetTickCount();
    if (s.hasDemo && !s.closed && (!s.stepped || now - s.lastStep >= s.script.pace)) {
        s.stepped = true;
        s.lastStep = now;
        if (s.nextLine < s.playing.size()) {
            if (s.nextLine == 0 && s.script.holdCursor && !s.cursorHeld) {
                HoldCursor();
            }
            Record("demo: " + s.playing[s.nextLine++]);
        } else {
            s.closed = true;
            PostMessageA(FindWindowA("QXDPLY07", nullptr), WM_CLOSE, 0, 0);
            Record("demo: closes the player window");
        }
    }
    if (s.nextResume < s.script.resumeStatuses.size()) {
        return s.script.resumeStatuses[s.nextResume++];
    }
    return 0;
}

short __stdcall SaveModuleOp(EngineInstance* self, EngineModule module, LONG reserved, const WCHAR* path) {
    State& s = Current();
    Record("SaveModule(" + Self(self) + Number(module) + ", " + Number(reserved) + ", " + WideText(path) + ")");
    if (module == 0 || module > s.modules.size() || path == nullptr) {
        return 1;
    }
    const Module& m = s.modules[module - 1];
    short status = Scripted(s.script.saveModule, m.name);
    if (status != 0) {
        return status;
    }
    std::string content;
    for (const std::string& line : m.lines) {
        content += line + "\n";
    }
    HANDLE file = CreateFileA((Narrow(path) + ".vxo").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 1;
    }
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}

EngineModule __stdcall FindModuleOp(EngineInstance* self, const WCHAR* name, LONG flags) {
    State& s = Current();
    Record("FindModule(" + Self(self) + WideText(name) + ", " + Number(flags) + ")");
    std::string narrow = name != nullptr ? Narrow(name) : std::string();
    auto it = s.script.findModule.find(narrow);
    if (it != s.script.findModule.end()) {
        return it->second;
    }
    for (size_t i = 0; i < s.modules.size(); ++i) {
        if (s.modules[i].name == narrow) {
            return static_cast<EngineModule>(i + 1);
        }
    }
    return 0;
}

short __stdcall FindSubOp(EngineInstance* self, EngineModule module, const WCHAR* name, EngineSub* sub, LONG flags) {
    State& s = Current();
    std::string preset = sub == nullptr ? "null" : "&" + Number(*sub);
    Record("FindSub(" + Self(self) + Number(module) + ", " + WideText(name) + ", " + preset + ", " + Number(flags) +
           ")");
    std::string narrow = name != nullptr ? Narrow(name) : std::string();
    auto it = s.script.findSub.find(narrow);
    if (it != s.script.findSub.end() && sub != nullptr) {
        *sub = it->second;
        s.subNames[it->second] = narrow;
    }
    return 0;
}

const EngineOperations operations = {SetIncludePathOp, StartSubOp, ResumeOp, SaveModuleOp, FindModuleOp, FindSubOp};
StandInInstance instance = {{&operations}};

std::string Self(EngineInstance* self) { return self == &instance.base ? "" : "wrong instance, "; }

}  // namespace

extern "C" {

short __stdcall LoadAllLibraries(void) {
    LoadScript();
    Record("LoadAllLibraries()");
    return state.script.loadStatus;
}

EngineInstance* __stdcall GetVXIhInstance(void) {
    State& s = Current();
    Record("GetVXIhInstance()");
    return s.script.nullInstance ? nullptr : &instance.base;
}

void __stdcall Initialized_xlTXTsrv(void) {
    Current();
    Record("Initialized_xlTXTsrv()");
}

void __stdcall SetExehInstance(HINSTANCE playerInstance) {
    Current();
    Record("SetExehInstance(" + Pointer(playerInstance, "handle") + ")");
}

void __stdcall SetShowMeFile(const char* showMeName) {
    Current();
    Record("SetShowMeFile(" + Text(showMeName) + ")");
}

void __stdcall SetClientModName(const char* clientModuleName) {
    Current();
    Record("SetClientModName(" + Text(clientModuleName) + ")");
}

void __stdcall SetClientDirectory(const char* clientDirectory) {
    Current();
    Record("SetClientDirectory(" + Text(clientDirectory) + ")");
}

// Reads a string value under HKEY_LOCAL_MACHINE.
short __stdcall ReadRegistry(char* out, const char* keyPath, const char* valueName) {
    State& s = Current();
    Record("ReadRegistry(" + Pointer(out, "buffer") + ", " + Text(keyPath) + ", " + Text(valueName) + ")");
    if (out == nullptr || keyPath == nullptr || valueName == nullptr) {
        return 0;
    }
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return 0;
    }
    char value[kReadRegistryCapacity + 1] = "";
    DWORD type = 0;
    DWORD size = sizeof value - 1;
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        return 0;
    }
    if (s.script.unterminatedRegistry) {
        FillUnterminated(out, kReadRegistryCapacity, value);
    } else {
        lstrcpynA(out, value, kReadRegistryCapacity);
    }
    return 1;
}

short __stdcall GetLibraryPath(char* out, const char* section, const char* entry) {
    State& s = Current();
    Record("GetLibraryPath(" + Pointer(out, "buffer") + ", " + Text(section) + ", " + Text(entry) + ")");
    if (out == nullptr) {
        return 0;
    }
    if (s.script.unterminatedLibraryPath) {
        FillUnterminated(out, kLibraryPathCapacity, s.script.libraryPath);
    } else {
        lstrcpynA(out, s.script.libraryPath.c_str(), kLibraryPathCapacity);
    }
    return 1;
}

short __stdcall atoi_xlTXT(const char* text, LONG* number) {
    Current();
    Record("atoi_xlTXT(" + Text(text) + ", " + Pointer(number, "number") + ")");
    if (text == nullptr || number == nullptr) {
        return 0;
    }
    *number = std::atoi(text);
    return 1;
}

short __stdcall ConvertPlatformStrToUnicode(const char* text, WCHAR* out, int count) {
    Current();
    std::string block = out == nullptr ? "null" : "block of " + Number(static_cast<long>(LocalSize(out))) + " bytes";
    Record("ConvertPlatformStrToUnicode(" + Text(text) + ", " + block + ", " + Number(count) + ")");
    if (text == nullptr || out == nullptr || count <= 0) {
        return 0;
    }
    int got = MultiByteToWideChar(CP_ACP, 0, text, -1, out, count);
    if (got == 0) {
        out[count - 1] = L'\0';
    }
    return static_cast<short>(got);
}

short __stdcall CompileFile(const char* modulePath) {
    State& s = Current();
    Record("CompileFile(" + Text(modulePath) + ")");
    std::string path = modulePath != nullptr ? modulePath : "";
    return Prepare(s.script.compileFile, ModuleName(path), path + ".vxs", false, nullptr);
}

short __stdcall LoadFile(const char* modulePath) {
    State& s = Current();
    Record("LoadFile(" + Text(modulePath) + ")");
    std::string path = modulePath != nullptr ? modulePath : "";
    return Prepare(s.script.loadFile, ModuleName(path), path + ".vxo", false, nullptr);
}

short __stdcall CompileMem(const char* moduleName, const char* scriptText) {
    State& s = Current();
    Record("CompileMem(" + Text(moduleName) + ", " + Text(scriptText) + ")");
    return Prepare(s.script.compileMem, moduleName != nullptr ? moduleName : "", std::string(), true, scriptText);
}

void __stdcall EndUserMessage(int messageNumber) {
    Current();
    Record("EndUserMessage(" + Number(messageNumber) + ")");
}

void __stdcall EnableKeyboard(void) {
    Current();
    Record("EnableKeyboard()");
}

void __stdcall EnableMouseButtons(void) {
    Current();
    Record("EnableMouseButtons()");
}

void __stdcall CloseSampleFile(const char* sampleFile, WORD appCode, HWND hostWindow) {
    Current();
    Record("CloseSampleFile(" + Text(sampleFile) + ", " + Number(appCode) + ", " + Pointer(hostWindow, "handle") +
           ")");
}

void __stdcall ServiceTerm(void) {
    State& s = Current();
    Record("ServiceTerm()");
    if (s.cursorHeld) {
        Record(CursorStillHeld() ? "cursor: still held" : "cursor: free");
    }
}

void __stdcall ShutDown_xlTXTsrv(void) {
    Current();
    Record("ShutDown_xlTXTsrv()");
}

void __stdcall UnLoadAllLibraries(void) {
    State& s = Current();
    Record("UnLoadAllLibraries()");
    if (s.cursorHeld && CursorStillHeld()) {
        ClipCursor(nullptr);
        Record("cursor: let go by the stand-in as the engine unloads");
    }
    s.cursorHeld = false;
}

}  // extern "C"
