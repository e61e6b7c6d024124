// The bench's engine library: every operation answers 0 or success at once,
// so that a run of the player measures the player and not an engine. The
// demo ends on the engine turn given by BENCH_ENGINE_TURNS (default 1): that
// turn posts the quit message that ends the main loop. When
// BENCH_ENGINE_REPORT names a file, the library writes into it, at the end
// of that turn, the number of turns and the seconds from the first turn to
// the last, as "turns seconds\n".

#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "Engine.h"

namespace {

struct Clock {
    LARGE_INTEGER frequency = {};
    LARGE_INTEGER first = {};
};

long turnsToPlay = 1;
long turnsPlayed = 0;
Clock turnClock;

void ReadSettings() {
    char text[32] = {};
    if (GetEnvironmentVariableA("BENCH_ENGINE_TURNS", text, sizeof text) > 0) {
        const long turns = std::strtol(text, nullptr, 10);
        turnsToPlay = turns > 0 ? turns : 1;
    }
    turnsPlayed = 0;
    QueryPerformanceFrequency(&turnClock.frequency);
}

void Report(const LARGE_INTEGER& last) {
    char path[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("BENCH_ENGINE_REPORT", path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        return;
    }
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return;
    }
    const double seconds =
        static_cast<double>(last.QuadPart - turnClock.first.QuadPart) / static_cast<double>(turnClock.frequency.QuadPart);
    std::fprintf(file, "%ld %.9f\n", turnsPlayed, seconds);
    std::fclose(file);
}

short __stdcall SetIncludePath(EngineInstance*, const char*) { return 0; }
short __stdcall StartSub(EngineInstance*, EngineModule, EngineSub, LONG, LONG, LONG) { return 0; }

short __stdcall Resume(EngineInstance*) {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (turnsPlayed == 0) {
        turnClock.first = now;
    }
    ++turnsPlayed;
    if (turnsPlayed == turnsToPlay) {
        Report(now);
        PostQuitMessage(0);  // the demo's end: the loop takes it on its next pass
    }
    return 0;
}

short __stdcall SaveModule(EngineInstance*, EngineModule, LONG, const WCHAR*) { return 0; }
EngineModule __stdcall FindModule(EngineInstance*, const WCHAR*, LONG) { return 1; }

short __stdcall FindSub(EngineInstance*, EngineModule, const WCHAR*, EngineSub* sub, LONG) {
    if (sub != nullptr) {
        *sub = 1;
    }
    return 0;
}

const EngineOperations kOperations = {SetIncludePath, StartSub, Resume, SaveModule, FindModule, FindSub};
EngineInstance instance = {&kOperations};

// Copies text into out, which holds capacity bytes, cut to fit.
void CopyText(char* out, int capacity, const char* text) {
    lstrcpynA(out, text, capacity);
}

}  // namespace

extern "C" {

short __stdcall LoadAllLibraries(void) {
    ReadSettings();
    return 0;
}
EngineInstance* __stdcall GetVXIhInstance(void) { return &instance; }
void __stdcall Initialized_xlTXTsrv(void) {}
void __stdcall SetExehInstance(HINSTANCE) {}
void __stdcall SetShowMeFile(const char*) {}
void __stdcall SetClientModName(const char*) {}
void __stdcall SetClientDirectory(const char*) {}

// Every host is installed in the same folder.
short __stdcall ReadRegistry(char* out, const char* /*keyPath*/, const char* valueName) {
    if (out == nullptr || valueName == nullptr) {
        return 0;
    }
    CopyText(out, kReadRegistryCapacity, lstrcmpiA(valueName, "Path") == 0 ? "C:\\BenchHost" : "Bench Host");
    return 1;
}

short __stdcall GetLibraryPath(char* out, const char*, const char*) {
    if (out != nullptr) {
        CopyText(out, kLibraryPathCapacity, "C:\\BenchAnimations");
    }
    return 1;
}

short __stdcall atoi_xlTXT(const char* text, LONG* number) {
    if (number != nullptr) {
        *number = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    }
    return 0;
}

short __stdcall ConvertPlatformStrToUnicode(const char* text, WCHAR* out, int count) {
    if (out == nullptr || count <= 0) {
        return 1;
    }
    if (text == nullptr || MultiByteToWideChar(CP_ACP, 0, text, -1, out, count) == 0) {
        out[0] = L'\0';
        return 1;
    }
    return 0;
}

short __stdcall CompileFile(const char*) { return 0; }
short __stdcall LoadFile(const char*) { return 0; }
short __stdcall CompileMem(const char*, const char*) { return 0; }
void __stdcall EndUserMessage(int) {}
void __stdcall EnableKeyboard(void) {}
void __stdcall EnableMouseButtons(void) {}
void __stdcall CloseSampleFile(const char*, WORD, HWND) {}
void __stdcall ServiceTerm(void) {}
void __stdcall ShutDown_xlTXTsrv(void) {}
void __stdcall UnLoadAllLibraries(void) {}

}  // extern "C"
