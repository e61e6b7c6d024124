#pragma once

// The script engine library QXENGN07, linked when the player is loaded.
//
// Binary interface, the same whichever compiler built either side:
// - every library operation is a plain C function with the __stdcall calling
//   convention, exported under its plain name (QXENGN07.def lists the
//   decorated names for the import library);
// - the engine instance is a pointer to a struct whose first member points
//   to a table of __stdcall function pointers; each operation takes the
//   instance as its first argument;
// - statuses are 16-bit signed (short) and are widened with their sign
//   (EngineStatus) before they are compared or printed;
// - texts are ANSI and NUL-terminated unless the name says UTF-16.

#include <windows.h>

// A module or sub as the engine hands it out; 0 stands for none.
typedef DWORD EngineModule;
typedef DWORD EngineSub;

struct EngineInstance;

// The instance's operations, in the order of their slots.
struct EngineOperations {
    short(__stdcall* SetIncludePath)(EngineInstance* self, const char* includePath);
    short(__stdcall* StartSub)(EngineInstance* self, EngineModule module, EngineSub sub, LONG reserved1,
                               LONG reserved2, LONG reserved3);
    short(__stdcall* Resume)(EngineInstance* self);
    short(__stdcall* SaveModule)(EngineInstance* self, EngineModule module, LONG reserved, const WCHAR* path);
    EngineModule(__stdcall* FindModule)(EngineInstance* self, const WCHAR* name, LONG flags);
    short(__stdcall* FindSub)(EngineInstance* self, EngineModule module, const WCHAR* name, EngineSub* sub,
                              LONG flags);
};

struct EngineInstance {
    const EngineOperations* operations;
};

// Capacities the engine honours when it writes into the player's buffers:
// ReadRegistry fills a work block, GetLibraryPath an 80-byte buffer; both
// write a terminated text that fits.
enum : int {
    kReadRegistryCapacity = 257,
    kLibraryPathCapacity = 80,
};

extern "C" {

// 0 when the engine is ready; -1 when its files are missing; any other
// value for any other failure.
short __stdcall LoadAllLibraries(void);
EngineInstance* __stdcall GetVXIhInstance(void);
void __stdcall Initialized_xlTXTsrv(void);
void __stdcall SetExehInstance(HINSTANCE playerInstance);

// The engine keeps its own copy of each text.
void __stdcall SetShowMeFile(const char* showMeName);
void __stdcall SetClientModName(const char* clientModuleName);
void __stdcall SetClientDirectory(const char* clientDirectory);

// Non-zero when the value was read into out (kReadRegistryCapacity bytes).
short __stdcall ReadRegistry(char* out, const char* keyPath, const char* valueName);
// out (kLibraryPathCapacity bytes) receives a path that begins with the
// directory asked for.
short __stdcall GetLibraryPath(char* out, const char* section, const char* entry);
short __stdcall atoi_xlTXT(const char* text, LONG* number);
// Converts text into out, which holds count UTF-16 characters (the
// terminator included).
short __stdcall ConvertPlatformStrToUnicode(const char* text, WCHAR* out, int count);

short __stdcall CompileFile(const char* modulePath);
short __stdcall LoadFile(const char* modulePath);
short __stdcall CompileMem(const char* moduleName, const char* scriptText);

// Shows the user the engine's message with this number.
void __stdcall EndUserMessage(int messageNumber);
void __stdcall EnableKeyboard(void);
void __stdcall EnableMouseButtons(void);
void __stdcall CloseSampleFile(const char* sampleFile, WORD appCode, HWND hostWindow);

void __stdcall ServiceTerm(void);
void __stdcall ShutDown_xlTXTsrv(void);
void __stdcall UnLoadAllLibraries(void);

}  // extern "C"

// An engine status widened with its sign.
inline int EngineStatus(short status) { return status; }

// For Resume and for starting a sub: 0 and 2 to 5 let the demo go on.
inline bool EngineGoesOn(int status) { return status == 0 || (status >= 2 && status <= 5); }
