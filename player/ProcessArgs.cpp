#include <cstring>

#include "AnsiText.h"
#include "HostTable.h"
#include "Player.h"
#include "ScopedHandles.h"

namespace {

const char kVendorKey[] = "Software\\Veltrum";
const char kFirstSub[] = "InitializeAnim";

// The include path's buffer; the profile is read with one byte more, so
// that a value too long for it shows and is refused rather than cut.
const int kIncludePathSize = 260;

// The work blocks, all taken at the start and freed at the end.
enum WorkBlock {
    kModuleBlock,         // token 1, then the host module name
    kShowMeBlock,         // token 2, then the show-me path
    kModeBlock,           // token 3
    kKeyBlock,            // the host product's registry key
    kHostDirectoryBlock,  // its "Path" value
    kNameBlock,           // its "Name" value
    kAnimationsBlock,     // the animations directory, with a backslash
    kLibraryPathBlock,    // the common library module's path
    kHostPathBlock,       // the host module's path
    kScratchBlock,        // where the show-me path is put together
    kWorkBlockCount
};

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Only the ASCII letters, and never the second byte of a double-byte
// character.
void UpperCaseAscii(char* text) {
    for (char* p = text; *p != '\0'; p = const_cast<char*>(NextCharacter(p))) {
        if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
}

void EndAtFirstBlank(char* text) {
    for (char* p = text; *p != '\0'; p = const_cast<char*>(NextCharacter(p))) {
        if (*p == ' ') {
            *p = '\0';
            return;
        }
    }
}

// A name from the command tail is joined to a directory: one that would
// reach out of it is refused like a token that does not fit.
void KeepOnlyPlainName(char* name) {
    if (!IsPlainFileName(name)) {
        name[0] = '\0';
    }
}

// Reads one value of the host product's key into a work block; true when
// the engine read it. The block is always left terminated.
bool ReadHostValue(char* block, const char* key, const char* valueName) {
    bool read = ReadRegistry(block, key, valueName) != 0;
    return KeepTerminated(block, kWorkBlockSize) && read;
}

}  // namespace

const char* NextToken(const char* text, char* tokenBlock) {
    if (*text == '\0') {
        return nullptr;
    }
    const char* p = text;
    while (IsBlankOrTab(*p)) {
        p = NextCharacter(p);
    }
    const char* start = p;
    while (*p != '\0' && !IsBlankOrTab(*p)) {
        p = NextCharacter(p);
    }
    CopyBounded(tokenBlock, kWorkBlockSize, start, static_cast<size_t>(p - start));
    return p;
}

short ProcessArgs(const char* commandTail) {
    LocalBlock blocks[kWorkBlockCount];
    char* block[kWorkBlockCount];
    for (int i = 0; i < kWorkBlockCount; ++i) {
        blocks[i].Reset(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, kWorkBlockSize));
        if (!blocks[i]) {
            return kStatusNoWorkBlock;
        }
        block[i] = static_cast<char*>(blocks[i].Get());
    }
    char* module = block[kModuleBlock];
    char* showMe = block[kShowMeBlock];
    char* mode = block[kModeBlock];
    char* key = block[kKeyBlock];
    char* hostDirectory = block[kHostDirectoryBlock];
    char* animations = block[kAnimationsBlock];
    char* libraryModulePath = block[kLibraryPathBlock];
    char* hostModulePath = block[kHostPathBlock];
    char* scratch = block[kScratchBlock];
    short status = 0;

    const char* afterCode = NextToken(commandTail, module);
    const char* afterName = afterCode != nullptr ? NextToken(afterCode, showMe) : nullptr;
    KeepOnlyPlainName(module);
    KeepOnlyPlainName(showMe);
    SetShowMeFile(showMe);
    if (afterName != nullptr) {
        NextToken(afterName, mode);
    }

    UpperCaseAscii(module);
    JoinTexts(key, kWorkBlockSize, kVendorKey, "\\");
    for (const HostProfile& row : kHostTable) {
        // After a match the block holds a host module name, which equals
        // no module code: at most one row applies.
        if (std::strcmp(module, row.moduleCode) != 0) {
            continue;
        }
        CopyText(module, kWorkBlockSize, row.hostModule);
        CopyText(playerState.hostWindowClass, sizeof playerState.hostWindowClass, row.hostWindowClass);
        JoinTexts(key, kWorkBlockSize, key, row.productKey);
        if (row.hasAppCode) {
            playerState.appCode = row.appCode;
        }
        if (row.isLauncher == 1) {
            playerState.isLauncher = 1;
        }
    }
    SetClientModName(module);

    // An empty class finds no window.
    HWND host = playerState.hostWindowClass[0] != '\0' ? FindWindowA(playerState.hostWindowClass, nullptr) : nullptr;
    if (host == nullptr) {
        status = kStatusNoHostWindow;
    }

    // "Name" only tells whether the host is installed in full.
    if (ReadHostValue(hostDirectory, key, "Path") && ReadHostValue(block[kNameBlock], key, "Name")) {
        JoinTexts(hostDirectory, kWorkBlockSize, hostDirectory, "\\");
    }
    SetClientDirectory(hostDirectory);

    char libraryPath[kLibraryPathCapacity] = "";
    GetLibraryPath(libraryPath, "Animations", "Program Path");
    KeepTerminated(libraryPath, sizeof libraryPath);
    EndAtFirstBlank(libraryPath);
    JoinTexts(animations, kWorkBlockSize, libraryPath, "\\");
    JoinTexts(hostModulePath, kWorkBlockSize, animations, module);
    JoinTexts(libraryModulePath, kWorkBlockSize, animations, kLibraryModuleName);

    // The host publishes the block under the bare show-me name.
    FileMapping mapping;
    MappedView view;
    if (showMe[0] != '\0') {
        mapping.Reset(OpenFileMappingA(FILE_MAP_READ, FALSE, showMe));
    }
    if (mapping) {
        view.Reset(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    }
    playerState.sharedScript = static_cast<const char*>(view.Get());

    JoinTexts(scratch, kWorkBlockSize, hostDirectory, showMe);
    CopyText(showMe, kWorkBlockSize, scratch);

    LONG modeNumber = 0;
    atoi_xlTXT(mode, &modeNumber);

    int showMeFlags = playerState.sharedScript != nullptr ? kCompileMemory : kCompileFile;
    switch (modeNumber) {
    case 1:
        PrepareModule(libraryModulePath, kLoad);
        PrepareModule(hostModulePath, kLoad);
        status = static_cast<short>(PrepareModule(showMe, kLoad));
        break;
    case 2:
        PrepareModule(libraryModulePath, kLoad);
        PrepareModule(hostModulePath, kLoad);
        status = static_cast<short>(PrepareModule(showMe, showMeFlags));
        break;
    case 3: {
        char includePath[kIncludePathSize + 1] = "";
        DWORD length = GetPrivateProfileStringA("Player", "VXIncludePath", "", includePath, sizeof includePath,
                                                "anims.ini");
        if (length >= static_cast<DWORD>(kIncludePathSize)) {
            includePath[0] = '\0';
            length = 0;
        }
        if (length == 0) {
            // The modules are prepared all the same.
            PostQuitMessage(kQuitOnFailure);
        }
        playerState.engine->operations->SetIncludePath(playerState.engine, includePath);
        PrepareModule(libraryModulePath, kCompileFile | kSave);
        PrepareModule(hostModulePath, kCompileFile | kSave);
        status = static_cast<short>(PrepareModule(showMe, showMeFlags));
        break;
    }
    default:
        break;
    }

    if (status == 0) {
        RunLibrarySub(kFirstSub);
    }

    view.Reset();
    mapping.Reset();
    playerState.sharedScript = nullptr;
    return status;
}
