#include <cstring>

#include "AnsiText.h"
#include "Player.h"
#include "ScopedHandles.h"

namespace {

// Results of PrepareModule besides the engine's own statuses.
const int kResultNoBlock = 1;
const int kResultNotSaved = 13;

// The longest sub name the player passes on; a longer one is refused.
const size_t kSubNameLimit = 255;

// The UTF-16 copy that the engine instance's lookups take: a zero-filled
// block of 2n+1 bytes, n the characters with the terminator, filled by the
// engine library's own conversion. false when the block cannot be had.
bool MakeUnicodeCopy(const char* text, LocalBlock& copy) {
    int count = static_cast<int>(std::strlen(text)) + 1;
    copy.Reset(LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, 2 * count + 1));
    if (!copy) {
        return false;
    }
    ConvertPlatformStrToUnicode(text, static_cast<WCHAR*>(copy.Get()), count);
    return true;
}

const WCHAR* Unicode(const LocalBlock& copy) { return static_cast<const WCHAR*>(copy.Get()); }

void ReportNoBlock() {
    EndUserMessage(kMessageNoWorkBlock);
    PostQuitMessage(kQuitOnFailure);
}

int Fail(const char* format, const char* path, int status, int result) {
    DescribeFailure(format, path, status);
    PostQuitMessage(kQuitOnFailure);
    return result;
}

}  // namespace

int PrepareModule(const char* path, int flags) {
    CopyText(playerState.moduleFileName, sizeof playerState.moduleFileName, FileNamePart(path));
    EngineInstance* engine = playerState.engine;

    if ((flags & kCompileFile) != 0) {
        int status = EngineStatus(CompileFile(path));
        if (status != 0) {
            return Fail("Couldn't compile %s; error code = %d", path, status, status);
        }
    }
    if ((flags & kCompileMemory) != 0) {
        int status = EngineStatus(CompileMem(playerState.moduleFileName, playerState.sharedScript));
        if (status != 0) {
            return Fail("Couldn't compile %s; error code = %d", path, status, status);
        }
    }
    if ((flags & kSave) != 0) {
        EngineModule module = 0;
        {
            LocalBlock name;
            if (!MakeUnicodeCopy(playerState.moduleFileName, name)) {
                ReportNoBlock();
                return kResultNoBlock;
            }
            module = engine->operations->FindModule(engine, Unicode(name), 1);
        }
        if (module == 0) {
            DescribeFailure("Couldn't find %s in memory", path);
            PostQuitMessage(kQuitOnFailure);
            return kResultNotSaved;
        }
        int status = 0;
        {
            LocalBlock unicodePath;
            if (!MakeUnicodeCopy(path, unicodePath)) {
                ReportNoBlock();
                return kResultNoBlock;
            }
            status = EngineStatus(engine->operations->SaveModule(engine, module, 0, Unicode(unicodePath)));
        }
        if (status != 0) {
            return Fail("Couldn't save %s; error code = %d", path, status, kResultNotSaved);
        }
    }
    if ((flags & kLoad) != 0) {
        int status = EngineStatus(LoadFile(path));
        if (status != 0) {
            return Fail("Couldn't load %s; error code = %d", path, status, status);
        }
    }
    return 0;
}

void RunLibrarySub(const char* subName) {
    // A longer name is never cut into another sub's name.
    if (std::strlen(subName) > kSubNameLimit) {
        subName = "";
    }
    EngineInstance* engine = playerState.engine;
    EngineModule module = 0;
    {
        LocalBlock name;
        if (!MakeUnicodeCopy(kLibraryModuleName, name)) {
            ReportNoBlock();
            return;
        }
        // Not judged: a module handle of 0 is passed on like any other.
        module = engine->operations->FindModule(engine, Unicode(name), 1);
    }
    EngineSub sub = 0;
    {
        LocalBlock name;
        if (!MakeUnicodeCopy(subName, name)) {
            ReportNoBlock();
            return;
        }
        engine->operations->FindSub(engine, module, Unicode(name), &sub, 1);
    }
    int status = EngineStatus(engine->operations->StartSub(engine, module, sub, 0, 0, 0));
    if (!EngineGoesOn(status)) {
        // The demo goes on: no message, no quit.
        DescribeFailure("VXI Resume error: error = %d", status);
    }
}
