#pragma once

// What the bad-input sweeps share: a seeded generator, raw registry writes,
// a fast whole-HKEY_CLASSES_ROOT snapshot, the tool's reading of a stored
// value, and the checks of the tool's output.

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sweep {

// ---- Seeds ----

// splitmix64: small, fast and the same on every machine.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next();
    // 0 to n - 1 (0 when n is 0).
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(Next() % n); }
    bool Chance(uint32_t percent) { return Below(100) < percent; }
    template <class T>
    const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<uint32_t>(items.size()))]; }

private:
    uint64_t state_;
};

// The seed of one case: the run's base seed (SKOLVANE_SWEEP_SEED, in hex,
// or a fixed default) mixed with the part and the case number, so that a
// failing case can be run again on its own.
uint64_t CaseSeed(const char* part, uint32_t index);
uint64_t BaseSeed();
std::string Hex64(uint64_t value);

// ---- Texts for failure messages ----

// Bytes shown with control characters and bytes from 0x7F as \xNN, cut
// to limit bytes with the full length noted.
std::string Shown(const std::string& bytes, size_t limit = 160);

// ---- The registry and the disk ----

// Sets the default value (name null) or a named value of HKCR\path to the
// bytes as they are, with the given type; creates the key. "" or what failed.
std::string PutValue(const std::string& path, DWORD type, const std::string& bytes, const char* name = nullptr);
// Creates HKCR\path with no value. "" or what failed.
std::string PutKeyOnly(const std::string& path);
// Removes the default value of HKCR\path (the key stays).
void DropDefaultValue(const std::string& path);
// Removes HKCR\path with everything under it, when it exists.
void RemoveTree(const std::string& path);
bool KeyExists(const std::string& path);

bool FileExists(const std::string& path);
std::string WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
// Every file below folder (full paths, sorted); folders that link out of
// the prefix are listed, not entered.
std::vector<std::string> FilesBelow(const std::string& folder);
void RemoveFolder(const std::string& folder);

// The classes root as the registry itself writes it out (one call to the
// registry, far quicker than walking it key by key): one sorted line per
// key and per value, "[key]" and "[key] value", key paths as the registry
// escapes them.
struct RegistrySnapshot {
    struct Line {
        uint64_t hash;
        uint32_t keyAt, keyLength;  // the key's name in text
        uint32_t at, length;        // the value's line (length 0 for the key's own line)
    };
    std::string text;          // as the registry wrote it
    std::vector<Line> lines;   // sorted by hash
    std::string LineText(const Line& line) const;
};
RegistrySnapshot SnapshotClassesRoot();
// A key path relative to HKEY_CLASSES_ROOT in the snapshot's spelling: as
// this process sees it, or, for CLSID and Interface under WOW64, as the
// 64-bit view holds it (sixtyFourBitView).
std::string SnapshotKey(const std::string& path, bool sixtyFourBitView = false);
// The lines of a snapshot that lie in one of the keys (snapshot spelling)
// or below it.
bool LiesUnder(const std::string& line, const std::vector<std::string>& keys);

struct Difference {
    std::vector<std::string> removed;
    std::vector<std::string> added;
};
Difference Compare(const std::vector<std::string>& before, const std::vector<std::string>& after);
Difference Compare(const RegistrySnapshot& before, const RegistrySnapshot& after);

// ---- How the tool reads what is stored ----

// The candidates a field line may show: the field is absent, or it shows
// one of these texts.
typedef std::vector<std::string> Candidates;

// What the tool's 256-byte registry read makes of the default value of
// HKCR\path: the stored bytes up to the first NUL when the value fits with
// room for a terminator; nothing when it does not fit, is missing or empty,
// or the path is too long to be read.
Candidates RegistryReading(const std::string& path);
// Whether that read succeeds at all (an empty text does).
bool RegistryReadable(const std::string& path);
// The ProgID through the platform's lookup: the stored text up to its
// first NUL (up to 259 characters), read as ANSI or as UTF-16.
Candidates ProgIdReading(const std::string& clsidText);
// The registry script's path derived from a library path.
Candidates RegFileReading(const Candidates& typeLibPaths);

// ---- The tool's output ----

// One bean as the checks expect it.
struct ExpectedBean {
    std::string clsidText;
    bool isBean = false;
    Candidates progId, versionIndependentProgId, typeLibPath, typeLib, jarFileName, propPage, regFilePath;
    // The library is registered under a bare file name too long to be a
    // path in the system folder: the tool must not hand it to the
    // platform's reader, and shows both library lines as stored.
    bool unloadableName = false;
};

// Whether the tool may hand a registered library name to the platform's
// reader: not for a bare file name that, put after the system folder and a
// backslash, would not fit MAX_PATH.
bool UnloadableLibraryName(const std::string& win32Value);

// Reads what the registry holds now for the class.
ExpectedBean ExpectBean(const std::string& clsidText);

// "" when out is a well-formed answer of the tool, else what is wrong.
// "-i" (typed: the ProgID as given; bean: what it names, null for none).
std::string CheckInfo(const std::string& out, const std::string& typed, const ExpectedBean* bean);
// "-d" over exactly these beans (in any order; non-beans are skipped).
std::string CheckListing(const std::string& out, const std::vector<ExpectedBean>& beans);
// "-u"; also that every step reported "OK." left its piece gone.
std::string CheckUnregistration(const std::string& out, const std::string& typed, const ExpectedBean* bean);

// ---- Running the tool ----

// A run of the tool that does not end within this limit is a hang: a run
// here takes well under a second, also with the whole suite side by side.
constexpr DWORD kRunLimitMs = 5000;

struct ToolRun {
    bool finished = true;  // false: it did not end within kRunLimitMs and was ended
    DWORD exitCode = 0;
    std::string output;
    std::string errors;
    DWORD processes = 0;   // of the real exe: processes in its job, itself included
    DWORD elapsedMs = 0;
};
// In this process, through the driver; standard output is a text-mode file.
// A run that does not end within kRunLimitMs ends this process with a
// report that names the case and the step.
ToolRun RunToolHere(const std::vector<std::string>& arguments);
// The real Skolvane.exe, each argument quoted so that the exe sees it as given.
ToolRun RunToolExe(const std::vector<std::string>& arguments);
// The slowest run so far, for the shard's report.
struct SlowestRun {
    DWORD ms = 0;
    std::string what;
};
extern SlowestRun slowestRun;

// SKOLVANE_SWEEP_STAGE stages runs that do not end normally, to test the
// sweep's own reports: "hang -d, fault -u" makes every "-d" hang and every
// "-u" fault. Through the exe a stand-in (SweepStandIn.exe) takes the
// tool's place; in this process a run can only be made to hang.
// "hang", "fault" or "" for a run whose first argument is step.
std::string StagedEnd(const std::string& step);
// An argument quoted the way the C runtime splits it back.
std::string Quoted(const std::string& argument);

// Names the case running now in a fault report of this process (stderr),
// since a fault ends the process before any failure message is written.
void SetCurrentCase(const std::string& description);
void InstallFaultReport();

}  // namespace sweep
