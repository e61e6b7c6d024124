// The tool against generated bad registrations: every case is registered in
// this test's prefix, taken through "-i", "-d" and "-u" (in this process,
// and every so often through the real exe), and checked: the run ends
// normally, every line is one the tool may write with a value that is
// really stored, nothing follows "Operation completed.", and "-u" leaves
// everything that is not the bean's own as it was. A run that does not end
// normally, or not within its limit, is a problem of its case, named with
// its step, unless the probe shows the platform's type library reader
// failing on the bean's library alone. Each part is split into shards that
// CTest runs side by side.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "SweepSupport.h"
#include "ToolCases.h"
#include "ToolSweep.h"
#include "support/ChildProcess.h"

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
    }
    void TearDown() override { OleUninitialize(); }

    void RunPart(const std::function<ToolCase(uint32_t)>& generate) {
        const Shard shard = GetParam();
        const std::vector<std::string> driveBefore = DriveFiles();
        const DWORD start = GetTickCount();
        std::vector<std::string> problems;
        std::vector<std::string> platformFaults;
        uint32_t run = 0, throughExe = 0;
        // SKOLVANE_SWEEP_CASE=n runs case n alone, when it is in the shard.
        char only[16] = "";
        const bool single = GetEnvironmentVariableA("SKOLVANE_SWEEP_CASE", only, sizeof only) > 0;
        for (uint32_t i = shard.first; i < shard.first + shard.count; ++i) {
            if (single && std::strtoul(only, nullptr, 10) != i) {
                continue;
            }
            ToolCase c = generate(i);
            c.throughExe = c.throughExe || sweep::RisksPlatformFault(c);
            ++run;
            throughExe += c.throughExe ? 1 : 0;
            const sweep::CaseOutcome outcome = sweep::RunToolCase(c);
            problems.insert(problems.end(), outcome.problems.begin(), outcome.problems.end());
            platformFaults.insert(platformFaults.end(), outcome.platformFaults.begin(), outcome.platformFaults.end());
        }
        const sweep::Difference drive = sweep::Compare(driveBefore, DriveFiles());
        for (const std::string& f : drive.removed) {
            problems.push_back(std::string(shard.part) + " shard " + std::to_string(shard.first) +
                               ": a file outside the beans' folders is gone: " + f);
        }
        std::printf("%s cases %u to %u: %u cases (%u through Skolvane.exe) in %lu ms, %u problems\n", shard.part,
                    shard.first, shard.first + shard.count - 1, run, throughExe, GetTickCount() - start,
                    static_cast<unsigned>(problems.size()));
        std::printf("platform faults (not the tool's): %u\n", static_cast<unsigned>(platformFaults.size()));
        for (const std::string& fault : platformFaults) {
            std::printf("  PLATFORM FAULT %s\n", fault.c_str());
        }
        std::printf("time: registering %lu ms, snapshots and checks %lu ms, the tool %lu ms, clearing %lu ms\n",
                    sweep::phaseTimes.registering, sweep::phaseTimes.snapshots, sweep::phaseTimes.running,
                    sweep::phaseTimes.clearing);
        std::printf("slowest run: %lu ms (limit %lu ms), %s\n", sweep::slowestRun.ms, sweep::kRunLimitMs,
                    sweep::slowestRun.what.c_str());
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

// Names that are no paths must not reach the platform's reader, which
// overruns its stack on some of them: each ends as a report of the bean
// without its library's interfaces, and "-d" goes on with the next bean.
class RelativeNames : public ToolSweep {};
TEST_P(RelativeNames, BareLibraryNamesAroundThePathLimit) { RunPart(sweep::RelativeNameCase); }
INSTANTIATE_TEST_SUITE_P(Sweep, RelativeNames,
                         ::testing::ValuesIn(Shards("Relative", sweep::kRelativeNameCases, 35)), ShardName);

class RegisteredProgIds : public ToolSweep {};
TEST_P(RegisteredProgIds, OfAnyLengthAndAlphabet) { RunPart(sweep::RegisteredProgIdCase); }
INSTANTIATE_TEST_SUITE_P(Sweep, RegisteredProgIds, ::testing::Values(Shard{"ProgIds", 0, 40}), ShardName);

// ProgIDs that name nothing, "-i" and "-u" of each: the not-a-bean line
// with the ProgID exactly as given, and nothing changed. All in this
// process; a sample of them through the real exe. In shards: a text that
// names no ProgID key has the beans asked whether one names it.
class CommandLine : public ::testing::TestWithParam<Shard> {
protected:
    void SetUp() override {
        sweep::InstallFaultReport();
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    }
    void TearDown() override { OleUninitialize(); }
};

TEST_P(CommandLine, ProgIdsFromNoneToTenThousandCharacters) {
    const sweep::RegistrySnapshot before = sweep::SnapshotClassesRoot();
    std::vector<std::string> problems;
    uint32_t runs = 0, throughExe = 0;
    const DWORD start = GetTickCount();
    const Shard& shard = GetParam();
    const uint32_t end = std::min(shard.first + shard.count, sweep::CommandLineProgIdCount());
    for (uint32_t i = shard.first; i < end; ++i) {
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
                if (!run.finished) {
                    problem = "did not end within " + std::to_string(sweep::kRunLimitMs / 1000) + " s";
                } else if (run.exitCode != 0 || !run.errors.empty()) {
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
INSTANTIATE_TEST_SUITE_P(Sweep, CommandLine, ::testing::ValuesIn(Shards("CommandLine", sweep::CommandLineProgIdCount(), 101)),
                         ShardName);

// ---- The sweep's own reports ----

// A process that faults in the tests' prefix ends at once with its fault's
// status, and nothing is started for it: no debugger holds up a run.
TEST(SweepPrefix, AFaultingProcessStartsNoDebugger) {
    const testsupport::ProcessResult run = testsupport::RunProcess("SweepStandIn.exe", "fault", {}, 30000);
    ASSERT_TRUE(run.finished) << "the faulting process did not end within 30 s";
    EXPECT_EQ(run.exitCode, static_cast<DWORD>(EXCEPTION_ACCESS_VIOLATION));
    EXPECT_EQ(run.processes, 1u) << "processes in its job, itself included";
}

// One case of a shard run by this exe as a child, with some of its runs
// staged to hang or fault: the shard must name each such run and fail.
struct Staged {
    const char* name;
    const char* shard;  // the shard's test
    ToolCase (*generate)(uint32_t);
    uint32_t index;
    const char* stage;  // SKOLVANE_SWEEP_STAGE
    // What the shard must report, each after the case's name.
    std::vector<std::string> reports;
};

void PrintTo(const Staged& staged, std::ostream* out) { *out << staged.name; }

class StagedRuns : public ::testing::TestWithParam<Staged> {};

TEST_P(StagedRuns, AreReportedByNameAndFailTheShard) {
    const Staged& staged = GetParam();
    char self[MAX_PATH] = "";
    const std::string path(self, GetModuleFileNameA(nullptr, self, MAX_PATH));
    const std::string exe = path.substr(path.find_last_of('\\') + 1);
    const testsupport::ProcessResult shard = testsupport::RunProcess(
        exe, std::string("--gtest_filter=") + staged.shard,
        {{"SKOLVANE_SWEEP_CASE", std::to_string(staged.index)}, {"SKOLVANE_SWEEP_STAGE", staged.stage}}, 120000);
    ASSERT_TRUE(shard.finished) << staged.name << ": the shard itself did not end within 120 s";
    EXPECT_NE(shard.exitCode, 0u) << staged.name << ": the shard passed\n" << shard.output;
    const std::string name = staged.generate(staged.index).Name();
    for (const std::string& report : staged.reports) {
        EXPECT_NE(shard.output.find(name + report), std::string::npos)
            << staged.name << ": no report '" << name << report << "' in\n" << shard.output;
    }
    EXPECT_EQ(shard.output.find("other processes"), std::string::npos)
        << staged.name << ": a run started another process\n" << shard.output;
}

const std::string kNoProbeFault = ", and the platform's type library reader alone shows no fault on the bean's library";
const std::string kLimit = " did not end within " + std::to_string(sweep::kRunLimitMs / 1000) + " s";

// Texts #7 runs through the exe, Texts #8 in this process.
INSTANTIATE_TEST_SUITE_P(
    SweepReports, StagedRuns,
    ::testing::Values(
        Staged{"HangThroughTheExe", "Sweep/ValueTexts.EveryLengthInEveryAlphabet/Texts_0", sweep::ValueTextCase, 7,
               "hang -d", {": Skolvane.exe -d" + kLimit + kNoProbeFault}},
        Staged{"FaultAndHangInOneCase", "Sweep/ValueTexts.EveryLengthInEveryAlphabet/Texts_0", sweep::ValueTextCase,
               7, "fault -i, hang -u",
               {": Skolvane.exe -i ended with 0xC0000005 before its closing line" + kNoProbeFault,
                ": Skolvane.exe -u" + kLimit + kNoProbeFault}},
        Staged{"HangInThisProcess", "Sweep/ValueTexts.EveryLengthInEveryAlphabet/Texts_0", sweep::ValueTextCase, 8,
               "hang -u", {": -u" + kLimit + " in this process"}}),
    [](const ::testing::TestParamInfo<Staged>& info) { return std::string(info.param.name); });

}  // namespace
