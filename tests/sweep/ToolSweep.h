#pragma once

// One generated registration of the tool's sweep, and the run that puts it
// in the registry, takes it through "-i", "-d" and "-u", checks each answer
// and what "-u" left, and clears it away again.

#include <windows.h>

#include <string>
#include <vector>

#include "BeanFixture.h"
#include "SweepSupport.h"

namespace sweep {

// A change made after the fixture registered the beans.
struct Change {
    enum Kind { kSet, kKeyOnly, kDropValue, kRemove, kFile, kFileEdit, kFileCopy } kind = kSet;
    std::string path;  // below HKEY_CLASSES_ROOT; for the file kinds a file path
    DWORD type = REG_SZ;
    std::string bytes;  // value bytes as stored (kSet), file contents (kFile), copied file (kFileCopy)
    // kFileEdit: the file cut to its first keepPerMille thousandths (or to
    // keepBytes when that is smaller), bytes flipped at positions taken
    // modulo its size, then `bytes` appended.
    uint32_t keepPerMille = 1000;
    uint32_t keepBytes = 0xFFFFFFFFu;
    std::vector<std::pair<uint32_t, unsigned char>> flips;
};

struct ToolCase {
    std::string part;
    uint32_t index = 0;
    uint64_t seed = 0;
    std::string what;  // a short description for failure messages

    // beans[0] is the one that "-i" and "-u" name; the others stand beside it.
    std::vector<beanfixture::BeanOptions> beans;
    std::vector<std::string> plainControls;  // CLSIDs of controls that are no beans
    std::vector<Change> changes;

    // The ProgID on the command line, and whether a key of that name is to
    // lead to beans[0] (the fixture's own ProgIDs need none).
    std::string typed;
    bool addressKey = true;

    // What "-u" may remove: keys (below HKCR) and files that are the
    // bean's own. Everything else must be left as it was.
    std::vector<std::string> ownKeys;
    std::vector<std::string> ownFiles;
    // Keys that "-u" must have removed: the bean's own, which none of its
    // checks holds back.
    std::vector<std::string> goneKeys;
    // Files outside the case's folder that must survive.
    std::vector<std::string> keepFiles;
    // Keys made for the case outside its beans, removed afterwards.
    std::vector<std::string> cleanupKeys;
    // Files made for the case outside its folder, removed afterwards.
    std::vector<std::string> cleanupFiles;

    bool throughExe = false;  // the real Skolvane.exe instead of this process
    std::string Name() const;
};

// The folder of the case's files.
std::string CaseFolder(const ToolCase& c);
// Bean number n of the case: GUIDs, names and files of its own.
beanfixture::BeanOptions CaseBean(const std::string& part, uint32_t index, int n);
// The keys a fixture bean owns (its class, ProgIDs, page, library and interfaces).
std::vector<std::string> BeanKeys(const beanfixture::BeanOptions& bean);

// Registers, runs and checks the case, then removes it. Every problem and
// every platform fault names the case (and the step).
struct CaseOutcome {
    std::vector<std::string> problems;
    // Runs of the real exe that did not end normally where the probe,
    // loading the same library without the tool, did not either: the fault
    // is the platform's type library reader's. Neither pass nor failure.
    std::vector<std::string> platformFaults;
};
CaseOutcome RunToolCase(const ToolCase& c);

// Where the time of the cases went, in milliseconds.
struct PhaseTimes {
    DWORD registering = 0, snapshots = 0, running = 0, clearing = 0;
};
extern PhaseTimes phaseTimes;

// Removes what the case put into the registry and on the disk.
void ClearCase(const ToolCase& c);

// True when a case stores a relative library name of about the lengths on
// which the platform's reader overruns its stack when it is handed one:
// such a case runs through the real exe, so that a fault there would end
// that run (and fail it), not this process.
bool RisksPlatformFault(const ToolCase& c);
// The length of the relative library name the case stores, 0 for none.
size_t RelativeLibraryName(const ToolCase& c);

}  // namespace sweep
