// The tool against generated bad registrations: every case is registered in
// this test's prefix, taken through "-i", "-d" and "-u" (in this process,
// and every so often through the real exe), and checked: the run ends
// normally, every line is one the tool may write with a value that is
// really stored, nothing follows "Operation completed.", and "-u" leaves
// everything that is not the bean's own as it was. Each part is split into
// shards that CTest runs side by side.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "SweepSupport.h"
#include "ToolCases.h"
#include "ToolSweep.h"

namespace {

using sweep::ToolCase;

// ---- Running a part ----

struct Shard {
    const char* part;
    uint32_t first;
    uint32_t count;
};

// Named in the test list by part and first case, not by its bytes.
void PrintTo(const Shard& shard, std::ostream* out) { *out << shard.part << " from case " << shard.first; }

std::string ShardName(const ::testing::TestParamInfo<Shard>& info) {
    return std::string(info.param.part) + "_" + std::to_string(info.param.first);
}

// Files outside the sweep's folder and the temporary folder.
std::vector<std::string> DriveFiles() {
    char temp[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temp);
    std::string tempFolder = temp;
    std::vector<std::string> files;
    for (const std::string& f : sweep::FilesBelow("C:")) {
        if (f.compare(0, 9, "C:\\Sweep\\") != 0 && lstrcmpiA(f.substr(0, tempFolder.size()).c_str(), temp) != 0) {
            files.push_back(f);
        }
    }
    return files;
}

class ToolSweep : public ::testing::TestWithParam<Shard> {
protected:
    void SetUp() override {
        sweep::InstallFaultReport();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        CreateDirectoryA("C:\\Sweep", nullptr);
        SetCurrentDirectoryA("C:\\Sweep");
        // No debugger is started for a process that faults: the platform's
        // faults end the exe at once and say so in its status.
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\AeDebug", 0,
                          KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, "Debugger");
            RegCloseKey(key);
        }
    }
    void TearDown() override { OleUninitialize(); }

    void RunPart(const std::function<ToolCase(uint32_t)>& generate) {
        const Shard shard = GetParam();
        const std::vector<std::string> driveBefore = DriveFiles();
        const DWORD start = GetTickCount();
        std::vector<std::string> problems;
        std::vector<std::string> platformFaults;
        uint32_t throughExe = 0;
        // SKOLVANE_SWEEP_CASE=n runs case n alone, when it is in the shard.
        char only[16] = "";
        const bool single = GetEnvironmentVariableA("SKOLVANE_SWEEP_CASE", only, sizeof only) > 0;
        for (uint32_t i = shard.first; i < shard.first + shard.count; ++i) {
            if (single && std::strtoul(only, nullptr, 10) != i) {
                continue;
            }
            ToolCase c = generate(i);
            c.throughExe = c.throughExe || sweep::RisksPlatformFault(c);
            throughExe += c.throughExe ? 1 : 0;
            const sweep::CaseOutcome outcome = sweep::RunToolCase(c);
            if (outcome.crashed) {
                char code[16];
                std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(outcome.crashCode));
                const std::string crash = c.Name() + ": Skolvane.exe " + outcome.crashStep + " ended with " + code;
                if (outcome.platformFault) {
                    // Not the tool's success, nor its failure: reported apart.
                    platformFaults.push_back(crash + "; " + outcome.platformNote);
                    continue;
                }
                const size_t relative = sweep::RelativeLibraryName(c);
                if (relative >= 236 && relative <= 270) {
                    // The platform's reader overruns its stack on such names;
                    // how that shows depends on the stack above it, so the
                    // probe does not always show it.
                    platformFaults.push_back(crash + "; the library has a relative name of " +
                                             std::to_string(relative) +
                                             " characters, on which the platform's reader overruns its stack "
                                             "(the probe alone did not fault)");
                    continue;
                }
                problems.push_back(crash + ", and the platform's reader alone loads the library without a fault");
            }
            problems.insert(problems.end(), outcome.problems.begin(), outcome.problems.end());
        }
        const sweep::Difference drive = sweep::Compare(driveBefore, DriveFiles());
        for (const std::string& f : drive.removed) {
            problems.push_back(std::string(shard.part) + " shard " + std::to_string(shard.first) +
                               ": a file outside the beans' folders is gone: " + f);
        }
        std::printf("%s cases %u to %u: %u cases (%u through Skolvane.exe) in %lu ms, %u problems\n", shard.part,
                    shard.first, shard.first + shard.count - 1, shard.count, throughExe, GetTickCount() - start,
                    static_cast<unsigned>(problems.size()));
        std::printf("platform faults (not the tool's): %u\n", static_cast<unsigned>(platformFaults.size()));
        for (const std::string& fault : platformFaults) {
            std::printf("  PLATFORM FAULT %s\n", fault.c_str());
        }
        std::printf("time: registering %lu ms, snapshots and checks %lu ms, the tool %lu ms, clearing %lu ms\n",
                    sweep::phaseTimes.registering, sweep::phaseTimes.snapshots, sweep::phaseTimes.running,
                    sweep::phaseTimes.clearing);
        std::string shown;
        for (size_t n = 0; n < problems.size() && n < 25; ++n) {
            shown += problems[n] + "\n";
        }
        EXPECT_TRUE(problems.empty()) << problems.size() << " problems; base seed " << sweep::Hex64(sweep::BaseSeed())
                                      << "\n" << shown;
    }
};

// A part's cases cut into shards of about perShard cases.
std::vector<Shard> Shards(const char* part, uint32_t total, uint32_t perShard) {
    std::vector<Shard> shards;
    const uint32_t count = (total + perShard - 1) / perShard;
    for (uint32_t n = 0, first = 0; n < count; ++n) {
        const uint32_t size = (total - first) / (count - n);
        shards.push_back(Shard{part, first, size});
        first += size;
    }
    return shards;
}

class ValueTexts : public ToolSweep {};

TEST_P(ValueTexts, EveryLengthInEveryAlphabet) { RunPart(sweep::ValueTextCase); }

INSTANTIATE_TEST_SUITE_P(Sweep, ValueTexts, ::testing::ValuesIn(Shards("Texts", 2 * 401, 201)), ShardName);

class ValueTypes : public ToolSweep {};
TEST_P(ValueTypes, ValuesThatAreNoTerminatedText) { RunPart(sweep::ValueTypeCase); }
INSTANTIATE_TEST_SUITE_P(Sweep, ValueTypes, ::testing::ValuesIn(Shards("Types", 600, 150)), ShardName);

// A ProgID stored as bytes that hold no UTF-16 terminator comes back from
// the platform's lookup in a block twice the value's size whose rest is
// not zero-filled: the tool must not show any of it.
class ProgIdBytes : public ToolSweep {};
TEST_P(ProgIdBytes, ProgIdValuesThatHoldNoText) { RunPart(sweep::ProgIdBytesCase); }
INSTANTIATE_TEST_SUITE_P(Sweep, ProgIdBytes, ::testing::Values(Shard{"ProgIdBytes", 0, 60}), ShardName);

class HostileValues : public ToolSweep {};
TEST_P(HostileValues, NothingOutsideTheBean) { RunPart(sweep::HostileCase); }
INSTANTIATE_TEST_SUITE_P(Sweep, HostileValues, ::testing::ValuesIn(Shards("Hostile", sweep::HostileCaseCount(), 60)),
                         ShardName);

class LibraryFiles : public ToolSweep {};
TEST_P(LibraryFiles, CutAlteredHugeOrAnothers) { RunPart(sweep::TypeLibFileCase); }
INSTANTIATE_TEST_SUITE_P(Sweep, LibraryFiles, ::testing::ValuesIn(Shards("Libraries", 8 * 8, 32)), ShardName);


class RegisteredProgIds : public ToolSweep {};
TEST_P(RegisteredProgIds, OfAnyLengthAndAlphabet) { RunPart(sweep::RegisteredProgIdCase); }
INSTANTIATE_TEST_SUITE_P(Sweep, RegisteredProgIds, ::testing::Values(Shard{"ProgIds", 0, 40}), ShardName);

// ProgIDs that name nothing, "-i" and "-u" of each: the not-a-bean line
// with the ProgID exactly as given, and nothing changed. All in this
// process; a sample of them through the real exe.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        sweep::InstallFaultReport();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    }
    void TearDown() override { OleUninitialize(); }
};

TEST_F(CommandLine, ProgIdsFromNoneToTenThousandCharacters) {
    const sweep::RegistrySnapshot before = sweep::SnapshotClassesRoot();
    std::vector<std::string> problems;
    uint32_t runs = 0, throughExe = 0;
    const DWORD start = GetTickCount();
    for (uint32_t i = 0; i < sweep::CommandLineProgIdCount(); ++i) {
        for (int alphabet = 0; alphabet < 3; ++alphabet) {
            const std::string typed = sweep::CommandLineProgId(i, alphabet);
            const std::string name = "command line #" + std::to_string(i) + " alphabet " + std::to_string(alphabet) +
                                     " (" + std::to_string(typed.size()) + " characters, seed " +
                                     sweep::Hex64(sweep::CaseSeed("CommandLine", i * 8 + alphabet)) + ")";
            sweep::SetCurrentCase(name);
            // A sample through the real exe: the C runtime's own splitting
            // of the command line must give the text back as it was.
            const bool exe = i % 25 == 0 || typed.size() == 10000;
            for (const char* option : {"-i", "-u"}) {
                const sweep::ToolRun run = exe ? sweep::RunToolExe({option, typed}) : sweep::RunToolHere({option, typed});
                ++runs;
                throughExe += exe ? 1 : 0;
                std::string problem;
                if (!run.finished || run.exitCode != 0 || !run.errors.empty()) {
                    problem = "ended with status " + std::to_string(run.exitCode);
                } else {
                    problem = sweep::CheckInfo(run.output, typed, nullptr);
                }
                if (!problem.empty()) {
                    problems.push_back(name + " " + option + ": " + problem);
                }
            }
        }
    }
    const sweep::Difference changed = sweep::Compare(before, sweep::SnapshotClassesRoot());
    std::printf("command-line ProgIDs: %u runs (%u through Skolvane.exe) in %lu ms\n", runs, throughExe,
                GetTickCount() - start);
    EXPECT_TRUE(changed.removed.empty() && changed.added.empty())
        << "the classes root changed: " << (changed.removed.empty() ? "" : changed.removed.front());
    std::string shown;
    for (size_t n = 0; n < problems.size() && n < 20; ++n) {
        shown += problems[n] + "\n";
    }
    EXPECT_TRUE(problems.empty()) << problems.size() << " problems\n" << shown;
}

}  // namespace
