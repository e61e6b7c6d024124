#pragma once

// The demo player: plain functions over one process-wide record.

#include <windows.h>

#include "Engine.h"

enum : int {
    kTextSize = 260,       // window class names, module file names
    kLastErrorSize = 256,  // the last failure's description
    kWorkBlockSize = 257,  // a work block: 256 characters and the terminator
};

// The engine's numbered messages to the user (EndUserMessage).
enum : int {
    kMessageNoWorkBlock = 6,     // a work block cannot be allocated
    kMessageCannotLoad = 7,      // the engine's libraries cannot be loaded
    kMessageLaunch27 = 8,        // the launch gave status 27
    kMessageNotInstalled = 9,    // the engine's files are missing
    kMessageAlreadyRunning = 10, // another player runs
    kMessageLaunch18 = 11,       // no host window, and a mode that prepares nothing
};

// Launch statuses with a report of their own; any other non-zero status is
// the show-me module's result from the engine.
enum : short {
    kStatusNoWorkBlock = 14,   // a work block cannot be allocated
    kStatusNoHostWindow = 18,  // no host window, and a mode that prepares nothing
    kStatusEngine27 = 27,      // the engine's status 27
};

// The quit code of a failure that ends the main loop.
enum : int { kQuitOnFailure = 1 };

// The common library module, as the engine files it: the last part of its
// path and the name its subs are looked up by.
extern const char kLibraryModuleName[];

// The flag word of PrepareModule; the steps run in this order: 1, 8, 2, 4.
enum : int {
    kCompileFile = 1,
    kSave = 2,
    kLoad = 4,
    kCompileMemory = 8,
};

// Shared by every player function; zero-filled at process start. Nothing in
// it is allocated or freed.
struct PlayerState {
    HWND window;                // the player window; null when there is none
    EngineInstance* engine;     // taken once at start-up, never released
    UINT abortMessage;          // "AbortWalkthroughMessage"
    UINT escapeMessage;         // "EscapeWalkthroughMessage"
    int restoreOnExit;          // 1: hand the host back at shutdown
    UINT_PTR timerId;           // the loop timer; 0 when none was set
    char hostWindowClass[kTextSize];
    WORD appCode;
    int isLauncher;
    const char* sharedScript;   // the host's shared script block, while it is mapped
    char moduleFileName[kTextSize];
    char lastError[kLastErrorSize];
};

extern PlayerState playerState;

// Names the player is known by: its window class and title, and the test
// for a player that already runs.
extern const char kPlayerClassName[];

// What the process entry keeps of the command line: all behind the program name.
const char* CommandTail(const char* commandLine);

// The program's WinMain: start-up, main loop and shutdown. Returns the exit
// status.
int WINAPI PlayerMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandTail, int show);

// PlayerMain with the launch step given: it runs once the window exists and
// returns the launch status (ProcessArgs for the program itself).
typedef short (*LaunchStep)(const char* commandTail);
int RunPlayer(HINSTANCE instance, const char* commandTail, LaunchStep launch);

HWND CreatePlayerWindow(HINSTANCE instance, const char* className);
void DestroyPlayerWindow();

// Prepares and starts the demo that the command tail names; 0 on success.
short ProcessArgs(const char* commandTail);

// Copies the next blank- or tab-separated token of text into tokenBlock
// (kWorkBlockSize bytes) and returns the position just behind it: the
// separator or the terminator. Null, with the block untouched, when the text
// is empty; a text of blanks and tabs only gives the empty token. A token
// that does not fit the block is not cut: the block gets the empty token.
const char* NextToken(const char* text, char* tokenBlock);

// Compiles, saves or loads one script module as flags ask (kCompileFile,
// kCompileMemory, kSave, kLoad); 0 when every step asked for succeeded.
int PrepareModule(const char* path, int flags);

// Starts a sub of the common library module; failures are reported the
// player's way and the demo goes on.
void RunLibrarySub(const char* subName);

LRESULT CALLBACK PlayerWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Hands the host back to the user after an abort or escape.
void RestoreHost();

// The host's top-level window, looked up afresh by its class; null when
// there is none (the host may have closed it meanwhile).
HWND FindHostWindow();

// Formats into out (size bytes), cut to fit and always terminated.
void FormatBounded(char* out, size_t size, const char* format, ...);
// Replaces the last failure's description.
void DescribeFailure(const char* format, ...);
