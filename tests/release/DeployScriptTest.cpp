// unregister-bean.cmd and restore-bean.cmd, the deployment scripts, run by
// the platform's own command prompt as a deployment system runs them: their
// exit statuses, the backup folders and the log unregister-bean.cmd writes
// (and a log that cannot be written), what it leaves when it stops, reruns,
// the arguments both refuse, and the backups put back by restore-bean.cmd
// and by hand with reg import.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/CommandPrompt.h"
#include "support/ClassesRoot.h"
#include "support/FileTree.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using testsupport::Canaries;
using testsupport::CommandPrompt;
using testsupport::ComputerName;
using testsupport::Environment;
using testsupport::FolderEntries;
using testsupport::MakeFolder;
using testsupport::Quoted;
using testsupport::RunScript;
using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using testsupport::AllOk;
using testsupport::ExportClassesRoot;
using testsupport::JoinLines;
using testsupport::Outcomes;
using testsupport::ReadFileBytes;
using testsupport::Render;

// The script and the tool are copied into a folder whose name holds blanks
// and an ampersand, as an administrator's tools folder may: the script
// finds the tool through its own folder, which must stay quoted.
const char kToolsFolder[] = "C:\\Deploy Tools & Co";
const char kScript[] = "C:\\Deploy Tools & Co\\unregister-bean.cmd";
const char kRestoreScript[] = "C:\\Deploy Tools & Co\\restore-bean.cmd";
const char kBackupRoot[] = "C:\\Backup Share";

// The prompt of the 32-bit programs (on a 64-bit system the one in
// SysWOW64, which a 32-bit process sees as system32).
std::string CommandPrompt32() {
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    return std::string(system) + "\\cmd.exe";
}

// The keys of the bean as the export names them, in either view of a
// 64-bit system (the 32-bit view shows again under Wow6432Node).
std::vector<std::string> OwnKeysInEitherView(const BeanOptions& bean) {
    std::vector<std::string> keys = testsupport::OwnKeys(bean);
    const size_t count = keys.size();
    for (size_t i = 0; i < count; ++i) {
        keys.push_back("HKCR\\Wow6432Node\\" + keys[i].substr(5));
    }
    return keys;
}

// What the script may touch of the beans: everything under their own keys
// (in either view) and the files of C:\Beans. Cheaper than the whole
// classes root, for the cases that must change nothing.
std::vector<std::string> BeanState(const std::vector<BeanOptions>& beans) {
    std::vector<std::string> lines;
    for (const BeanOptions& bean : beans) {
        for (const std::string& key : OwnKeysInEitherView(bean)) {
            const auto part = testsupport::ExportRegistry(HKEY_CLASSES_ROOT, "HKCR", key.substr(5));
            lines.insert(lines.end(), part.begin(), part.end());
        }
    }
    testsupport::ListFileTree("C:\\Beans", true, lines);
    return lines;
}

// The bytes of every file of C:\Beans, by path.
std::map<std::string, std::string> BeanFiles() {
    std::vector<std::string> paths;
    testsupport::ListFileTree("C:\\Beans", false, paths);
    std::map<std::string, std::string> files;
    for (const std::string& path : paths) {
        files[path] = ReadFileBytes(path);
    }
    return files;
}

// The registry and the beans' files, for comparing a machine with itself.
using testsupport::Machine;
using testsupport::MachineDifferences;
Machine Snapshot() { return testsupport::SnapshotMachine({"C:\\Beans"}); }

// Runs the script as RunScript does, but with standard output and error on
// a file opened for reading only, which takes no write: a console that the
// script cannot write to. The exit status; *written gets what reached the
// file (nothing can).
DWORD RunScriptWithoutConsole(const std::string& script, const std::string& arguments, std::string* written) {
    const std::string sink = testsupport::TempFilePath("console that takes no writes.txt");
    EXPECT_EQ(testsupport::WriteTextFile(sink, ""), "");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readOnly = CreateFileA(sink.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                  OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(readOnly, INVALID_HANDLE_VALUE);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = readOnly;
    startup.hStdOutput = readOnly;
    startup.hStdError = readOnly;
    std::string command = Quoted(CommandPrompt()) + " " + testsupport::ScriptArguments(script, arguments);
    PROCESS_INFORMATION process = {};
    DWORD code = 0xDEAD;
    if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
            TerminateProcess(process.hProcess, 0xDEAD);
            WaitForSingleObject(process.hProcess, 10000);
        }
        GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readOnly);
    *written = ReadFileBytes(sink);
    return code;
}

class DeployScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ComputerName().empty()) << "COMPUTERNAME is not set";
        ASSERT_TRUE(MakeFolder(kToolsFolder));
        ASSERT_EQ(testsupport::CopyFromExeFolder(kToolsFolder,
                                                 {"Skolvane.exe", "unregister-bean.cmd", "restore-bean.cmd"}),
                  "");
        ASSERT_TRUE(MakeFolder(kBackupRoot));
    }

    // A fresh backup folder of the case's own, whose path holds blanks.
    static std::string BackupFolder(const std::string& caseName) {
        const std::string folder = std::string(kBackupRoot) + "\\" + caseName;
        EXPECT_TRUE(MakeFolder(folder)) << folder;
        return folder;
    }
    // The folder of this machine's backups inside the backup folder.
    static std::string MachineFolder(const std::string& folder) { return folder + "\\" + ComputerName(); }
    static std::string LogFile(const std::string& folder) { return folder + "\\" + ComputerName() + ".log"; }
    static std::string LogName() { return ComputerName() + ".log"; }
    // The first line of "-u" with a backup folder.
    static std::string BackupLine(const std::string& backup) { return "Backup written to " + backup + ".\r\n"; }
    // The table of refused arguments: the first argument's cases or the rest.
    static void ExpectRefused(bool firstArgument);
};

class RestoreScript : public DeployScript {};

// What "-e" writes for the argument now: the backup's script must be that.
std::string ExportScript(const std::string& argument) {
    return testsupport::RunProcess("Skolvane.exe", "-e " + argument).output;
}

// Each exit status the tool gives, passed on by the script, with the
// folders and files it leaves in the backup folder and what it leaves in
// the registry: 0 backs up, removes and logs (a piece already gone, or kept
// for another bean, counts for nothing, and its line says why); 2 writes
// and removes nothing, and leaves no folder of this machine behind.
TEST_F(DeployScript, ExitStatusBackupLogAndRegistry) {
    struct Case {
        const char* name;
        int number;  // bean number n (its GUIDs and names)
        std::function<void(BeanOptions&)> vary;
        // Further registrations before the bean's: "" or what failed.
        std::function<std::string(const BeanOptions&)> before;
        std::function<std::string(const BeanOptions&)> argument;
        DWORD exitCode;
        std::function<void(Outcomes&)> expect;  // the lines of "-u", from all OK
        // Keys of the bean that stay (HKCR\...), the rest of its keys go.
        std::function<std::vector<std::string>(const BeanOptions&)> kept;
        // The line after the one "Failed." line, saying why; "" for none.
        std::string reason = "";
    };
    const auto plain = [](BeanOptions&) {};
    const auto nothing = [](const BeanOptions&) { return std::string(); };
    const auto progId = [](const BeanOptions& b) { return b.progId; };
    const auto allOk = [](Outcomes&) {};
    const auto none = [](const BeanOptions&) { return std::vector<std::string>(); };
    const Case cases[] = {
        {"removed whole by its ProgID", 1, plain, nothing, progId, 0, allOk, none},
        {"removed whole by its version-independent ProgID", 2, plain, nothing,
         [](const BeanOptions& b) { return b.versionIndependentProgId; }, 0, allOk, none},
        {"removed whole by its CLSID in lower case", 3, plain, nothing,
         [](const BeanOptions& b) {
             std::string text = b.clsid;
             std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'F' ? c + 32 : c; });
             return text;
         },
         0, allOk, none},
        {"removed whole by a ProgID of 39 characters", 4,
         [](BeanOptions& b) { b.progId = "Sample.Bean4.LongestNameTheScriptTakes1"; }, nothing, progId, 0, allOk,
         none},
        {"a piece already gone: the registry script beside the library", 5,
         [](BeanOptions& b) { b.regFile = false; }, nothing, progId, 0,
         [](Outcomes& o) { o[testsupport::kRegFileStep].ok = false; }, none, "  Already gone.\r\n"},
        {"a refused piece: a property page another bean names too", 6, plain,
         [](const BeanOptions& b) {
             BeanOptions other = BeanNumber(7);
             other.propPage = b.propPage;
             return beanfixture::RegisterBean(other);
         },
         progId, 0, [](Outcomes& o) { o[testsupport::kPropPageStep].ok = false; },
         [](const BeanOptions& b) { return std::vector<std::string>{"HKCR\\CLSID\\" + b.propPage}; },
         "  Kept: another class names it as its property page.\r\n"},
        {"not a bean: a control without JavaClass", 8, [](BeanOptions& b) { b.javaClass.clear(); }, nothing,
         progId, 2, allOk, none},
        {"not a bean: no class of that name", 9, plain, nothing,
         [](const BeanOptions&) { return std::string("Sample.NoSuchBean.1"); }, 2, allOk, none},
        {"not a bean: a CLSID of no class", 10, plain, nothing,
         [](const BeanOptions&) { return std::string("{6B0F3A10-5C2E-4D7B-8E11-2F4A0000FFFF}"); }, 2, allOk, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeanOptions bean = BeanNumber(c.number);
        c.vary(bean);
        ASSERT_EQ(c.before(bean), "");
        ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        const std::string argument = c.argument(bean);
        const std::string folder = BackupFolder(std::string("case ") + std::to_string(c.number) + " & co");
        if (c.exitCode == 2) {
            const auto before = BeanState({bean});
            const auto run = RunScript(kScript, Quoted(argument) + " " + Quoted(folder));
            ASSERT_TRUE(run.finished);
            EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
            EXPECT_EQ(JoinLines(FolderEntries(folder)), "") << "the backup folder holds files or folders";
            EXPECT_EQ(JoinLines(BeanState({bean})), JoinLines(before)) << "the bean's keys or files changed";
            EXPECT_EQ(run.output, "Error: '" + argument + "' is not a valid JavaBean ProgID.\r\nOperation completed.\r\n");
            EXPECT_NE(run.errors, "") << "no word on the error stream";
            continue;
        }
        const std::string saved = ExportScript(argument);
        const auto filesBefore = BeanFiles();
        const auto registryBefore = ExportClassesRoot();
        const auto run = RunScript(kScript, Quoted(argument) + " " + Quoted(folder));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        const auto after = ExportClassesRoot();
        const auto registry = testsupport::CompareExports(registryBefore, after);
        EXPECT_EQ(JoinLines(registry.added), "") << "keys or values added";
        Outcomes outcomes = AllOk(bean);
        c.expect(outcomes);
        const std::string backup = MachineFolder(folder) + "\\" + argument;
        std::string lines = BackupLine(backup) + Render(outcomes);
        if (!c.reason.empty()) {
            const size_t failed = lines.find(".. Failed.\r\n");
            ASSERT_NE(failed, std::string::npos) << "a reason without a Failed. line";
            lines.insert(failed + 12, c.reason);
        }
        EXPECT_EQ(run.output, lines) << "the lines of -u, shown";
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(JoinLines(FolderEntries(folder)), JoinLines({ComputerName(), LogName()}))
            << "exactly this machine's folder and log";
        EXPECT_EQ(JoinLines(FolderEntries(MachineFolder(folder))), JoinLines({argument}))
            << "exactly one backup, named as given";
        EXPECT_EQ(ReadFileBytes(LogFile(folder)), lines) << "the log holds the lines of -u";

        // The backup: the script -e wrote before, and a copy of each file
        // that went, byte for byte.
        EXPECT_EQ(ReadFileBytes(backup + "\\registry.reg"), saved) << "the backup's script is not what -e wrote";
        std::vector<std::string> gone;
        for (const auto& file : filesBefore) {
            if (!testsupport::FileExists(file.first)) {
                gone.push_back(file.second);
            }
        }
        std::vector<std::string> copies;
        std::vector<std::string> expectedEntries = {"backup.txt", "registry.reg"};
        for (size_t i = 1; i <= gone.size(); ++i) {
            const std::string name = "file" + std::to_string(i);
            copies.push_back(ReadFileBytes(backup + "\\" + name));
            expectedEntries.push_back(name);
        }
        std::sort(gone.begin(), gone.end());
        std::sort(copies.begin(), copies.end());
        std::sort(expectedEntries.begin(), expectedEntries.end());
        EXPECT_FALSE(gone.empty()) << "no file went";
        EXPECT_EQ(copies, gone) << "the copies are not the files that went";
        EXPECT_EQ(JoinLines(FolderEntries(backup)), JoinLines(expectedEntries));

        // Nothing but the bean's own keys went, and all of those but the kept.
        EXPECT_EQ(JoinLines(testsupport::LinesOutside(registry.removed, OwnKeysInEitherView(bean))), "")
            << "removed outside the bean's keys";
        const std::vector<std::string> kept = c.kept(bean);
        for (const std::string& key : testsupport::OwnKeys(bean)) {
            const bool keep = std::find(kept.begin(), kept.end(), key) != kept.end();
            EXPECT_EQ(testsupport::LinesUnder(after, key).empty(), !keep) << key << (keep ? " gone" : " still there");
        }
    }
}

// A backup that cannot be written stops everything before anything is
// removed: the registry and the disk stay as they were, with 3, and the
// run leaves nothing in the backup folder, no folder of this machine
// included. Some faults the script finds (no folder, no machine's folder
// can be made), one the tool (no backup folder of its own can be made).
TEST_F(DeployScript, BackupThatCannotBeWrittenRemovesNothing) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string existingFile = std::string(kBackupRoot) + "\\a file.txt";
    ASSERT_EQ(testsupport::WriteTextFile(existingFile, "not a folder\r\n"), "");
    const std::string takenName = BackupFolder("name taken");
    ASSERT_EQ(testsupport::WriteTextFile(MachineFolder(takenName), "a file\r\n"), "");
    const std::string proc = "Z:\\proc";
    ASSERT_NE(GetFileAttributesA(proc.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << proc << " is no folder here";
    ASSERT_FALSE(CreateDirectoryA((proc + "\\probe").c_str(), nullptr)) << proc << " takes folders here";
    // A folder of 200 characters, the longest the script takes, and a
    // computer name of 40: the machine's folder fits under it, but no
    // backup folder of the tool.
    const std::string deep = BackupFolder(std::string(200 - std::strlen(kBackupRoot) - 1, 'd'));
    ASSERT_EQ(deep.size(), 200u);
    const std::string longName = "PC-" + std::string(37, 'L');
    struct Case {
        const char* name;
        std::string folder;
        std::string computer;  // COMPUTERNAME for the run; empty: the test's
        bool toolLine;         // the tool ran and said why on standard output
    };
    const Case cases[] = {
        {"a folder that does not exist", std::string(kBackupRoot) + "\\no such folder", "", false},
        {"a path that names a file", existingFile, "", false},
        {"a drive that does not exist", "Q:\\Backups", "", false},
        {"the machine's folder taken by a file", takenName, "", false},
        {"a folder that takes no folder", proc, "", false},
        {"a computer name with a backslash", BackupFolder("bad name"), "..\\ESCAPED", false},
        {"no backup folder of the tool fits in the path", deep, longName, true},
    };
    const auto before = BeanState({bean});
    std::vector<std::string> backups;
    testsupport::ListFileTree(kBackupRoot, true, backups);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment environment;
        if (!c.computer.empty()) {
            environment.push_back({"COMPUTERNAME", c.computer});
        }
        const std::string computer = c.computer.empty() ? ComputerName() : c.computer;
        const auto entriesBefore = FolderEntries(c.folder, computer);
        const auto run = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(c.folder), environment);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 3u) << run.output << run.errors;
        if (c.toolLine) {
            EXPECT_NE(run.output.find("Nothing was removed.\r\n"), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output, "");
        }
        EXPECT_NE(run.errors, "") << "no word on the error stream";
        EXPECT_EQ(JoinLines(BeanState({bean})), JoinLines(before)) << "the bean's keys or files changed";
        std::vector<std::string> now;
        testsupport::ListFileTree(kBackupRoot, true, now);
        EXPECT_EQ(JoinLines(now), JoinLines(backups)) << "written under " << kBackupRoot;
        EXPECT_EQ(JoinLines(FolderEntries(c.folder, computer)), JoinLines(entriesBefore))
            << "left in " << c.folder;
        EXPECT_EQ(JoinLines(FolderEntries(kBackupRoot, "ESCAPED")), "") << "written outside the folder";
    }
    EXPECT_EQ(ReadFileBytes(existingFile), "not a folder\r\n");
    EXPECT_EQ(ReadFileBytes(MachineFolder(takenName)), "a file\r\n");
}

// A log that cannot be appended to leaves the run without its record: the
// bean is removed and backed up, but the status is 1 and the script says
// so. The status holds also when the script's console takes no writes
// (where its word cannot be read). The faults are real: a folder under the
// log's name, and the log held open without sharing by this test.
TEST_F(DeployScript, LogThatCannotBeWrittenMakesTheRunNotWhole) {
    struct Case {
        const char* name;
        bool folderInItsPlace;  // else held open
        bool console;           // the console takes writes
    };
    const Case cases[] = {
        {"a folder under the log's name", true, true},
        {"the log held open without sharing", false, true},
        {"a folder under the log's name, and a console that takes no writes", true, false},
        {"the log held open without sharing, and a console that takes no writes", false, false},
    };
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BeanOptions bean = BeanNumber(number);
        ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        const std::string folder = BackupFolder("log case " + std::to_string(number++));
        const std::string log = LogFile(folder);
        const std::string earlier = "an earlier run's line\r\n";
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.folderInItsPlace) {
            ASSERT_TRUE(MakeFolder(log));
        } else {
            ASSERT_EQ(testsupport::WriteTextFile(log, earlier), "");
            lock = CreateFileA(log.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(lock, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        }
        const std::string arguments = Quoted(bean.progId) + " " + Quoted(folder);
        testsupport::ProcessResult run;
        std::string reachedConsole;
        if (c.console) {
            run = RunScript(kScript, arguments);
            ASSERT_TRUE(run.finished);
        } else {
            run.exitCode = RunScriptWithoutConsole(kScript, arguments, &reachedConsole);
        }
        if (lock != INVALID_HANDLE_VALUE) {
            CloseHandle(lock);
        }
        EXPECT_EQ(run.exitCode, 1u) << run.output << run.errors;
        EXPECT_FALSE(testsupport::KeyExists("CLSID\\" + bean.clsid)) << "the bean was not removed";
        EXPECT_EQ(JoinLines(FolderEntries(MachineFolder(folder))), JoinLines({bean.progId})) << "no backup";
        if (c.console) {
            const std::string backup = MachineFolder(folder) + "\\" + bean.progId;
            EXPECT_EQ(run.output, BackupLine(backup) + Render(AllOk(bean))) << "the lines of -u, shown";
            EXPECT_NE(run.errors.find(log), std::string::npos) << "the log is not named: " << run.errors;
        } else {
            EXPECT_EQ(reachedConsole, "") << "the console took writes";
        }
        if (c.folderInItsPlace) {
            EXPECT_EQ(JoinLines(FolderEntries(log)), "") << "written into the folder";
        } else {
            EXPECT_EQ(ReadFileBytes(log), earlier) << "the held log changed";
        }
    }
}

// Reruns as the deployment system makes them: each run that removes
// something writes a new folder beside the earlier ones (the same command
// line run again after a refused piece too) and never touches them; the
// log gets each such run's lines in turn.
// The refusal is real: the bean's library held open, readable but not
// deletable, so "-u" backs it up, then cannot delete it and goes no
// further.
TEST_F(DeployScript, RerunsWriteNewFoldersAndAppendToTheLog) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string folder = BackupFolder("reruns");
    const std::string machine = MachineFolder(folder);

    // The library held open: the ProgID keys go, the rest stays.
    HANDLE lock = CreateFileA(beanfixture::TypeLibPath(bean).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    auto run = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(folder));
    CloseHandle(lock);
    EXPECT_EQ(run.exitCode, 1u) << run.output << run.errors;
    ASSERT_TRUE(testsupport::KeyExists("CLSID\\" + bean.clsid)) << "removed in spite of the held file";
    std::string log = run.output;
    const std::string first = ReadFileBytes(machine + "\\" + bean.progId + "\\backup.txt");
    ASSERT_NE(first, "");

    // The same run again, once the file is free, finishes the job: the
    // class key still names the ProgID, and the ProgID keys that went with
    // the first run count for nothing.
    run = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(folder));
    EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
    Outcomes rest = AllOk(bean);
    rest[testsupport::kProgIdStep].ok = false;
    rest[testsupport::kVersionIndependentStep].ok = false;
    std::string restLines = Render(rest);
    for (size_t at = restLines.find(".. Failed.\r\n"); at != std::string::npos;
         at = restLines.find(".. Failed.\r\n", at + 1)) {
        restLines.insert(at + 12, "  Already gone.\r\n");
    }
    EXPECT_EQ(run.output, BackupLine(machine + "\\" + bean.progId + ".2") + restLines);
    EXPECT_FALSE(testsupport::KeyExists("CLSID\\" + bean.clsid)) << "not removed";
    log += run.output;

    // Installed again and removed again by the CLSID, twice: a folder of
    // that name, then .2.
    for (const char* number : {"", ".2"}) {
        ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        const std::string saved = ExportScript(bean.clsid);
        run = RunScript(kScript, Quoted(bean.clsid) + " " + Quoted(folder));
        EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
        const std::string backup = machine + "\\" + bean.clsid + number;
        EXPECT_EQ(run.output, BackupLine(backup) + Render(AllOk(bean))) << "run " << number;
        EXPECT_EQ(ReadFileBytes(backup + "\\registry.reg"), saved) << "backup " << number;
        log += run.output;
    }
    EXPECT_EQ(ReadFileBytes(machine + "\\" + bean.progId + "\\backup.txt"), first) << "the first backup changed";
    EXPECT_EQ(ReadFileBytes(LogFile(folder)), log) << "the log is not every removing run's lines in turn";
    EXPECT_EQ(JoinLines(FolderEntries(folder)), JoinLines({ComputerName(), LogName()}));
    EXPECT_EQ(JoinLines(FolderEntries(machine)),
              JoinLines({bean.progId, bean.progId + ".2", bean.clsid, bean.clsid + ".2"}));
}

// Every argument that is no ProgID (letters, digits and periods, at most 39
// characters) and no braced CLSID, every backup folder the script cannot
// take, given as a deployment system gives them (each in double quotes),
// and every count but two, is refused with 4 before any command sees it:
// nothing registered goes, nothing is written, and the commands hidden in
// them never run. The ProgIDs are near misses of registered beans, so that
// a text shortened or expanded on the way would remove one of them. The
// lengths are checked first, so that a long argument is refused at once.
// The table runs in two tests, the first argument's cases and the rest,
// each in its own time.
void DeployScript::ExpectRefused(bool firstArgument) {
    BeanOptions clock = BeanNumber(1);
    clock.progId = "Sample.ClockBean.1";
    clock.versionIndependentProgId = "Sample.ClockBean";
    ASSERT_EQ(beanfixture::RegisterBean(clock), "");
    BeanOptions longName = BeanNumber(2);
    longName.progId = "Sample.Bean2.ANameOfFortyCharactersIsOut";  // 40 characters
    ASSERT_EQ(longName.progId.size(), 40u);
    ASSERT_EQ(beanfixture::RegisterBean(longName), "");
    // No ampersand in this folder's name: the arguments with a double
    // quote in them leave the rest of the line unquoted for the prompt.
    const std::string folder = BackupFolder("refused cases");
    const std::string f = " " + Quoted(folder);
    const std::string p = Quoted(clock.progId) + " ";
    const std::string longest = folder + "\\" + std::string(200 - folder.size() - 1, 'a');
    ASSERT_EQ(longest.size(), 200u);
    struct Case {
        std::string name;
        std::string arguments;  // the text after the script's path
    };
    std::vector<Case> cases = {
        {"&", "\"Sample.ClockBean.1&echo injected>C:\\canary-amp.txt\"" + f},
        {"&&", "\"Sample.ClockBean.1&&echo injected>C:\\canary-amps.txt\"" + f},
        {"|", "\"Sample.ClockBean.1|echo injected>C:\\canary-pipe.txt\"" + f},
        {"||", "\"Sample.ClockBean.1||echo injected>C:\\canary-pipes.txt\"" + f},
        {">", "\"Sample.ClockBean.1>C:\\canary-gt.txt\"" + f},
        {"<", "\"Sample.ClockBean.1<C:\\windows\\win.ini\"" + f},
        // Wine's prompt expands the percent signs of a script's arguments
        // once more (a lone one is dropped, %1 brings it down), so they are
        // doubled here: the script gets the single ones a Windows prompt
        // passes on as they are. A text expanded once more on the way
        // would name the registered bean.
        {"% around a variable that is not set", "\"Sample.ClockBean.1%%NoSuchVariable%%\"" + f},
        {"% alone", "\"Sample.ClockBean.1%%\"" + f},
        {"^ inside", "\"Sample.^ClockBean.1\"" + f},
        {"^ before &", "\"Sample.ClockBean.1^&echo injected>C:\\canary-caret.txt\"" + f},
        {"^ at the end", "\"Sample.ClockBean.1^\"" + f},
        {"! of delayed expansion", "\"Sample.!ClockBean!.1\"" + f},
        // Wine's prompt drops every double quote of an argument (Windows
        // only the outer ones), so there a quote reaches the script only
        // by joining arguments; in a backup folder it cannot be staged.
        {"\" inside the quoted argument", "\"Sample.\"ClockBean.1\"" + f},
        {"\" inside an unquoted argument", "Sample.Clock\"Bean.1" + f},
        {"( )", "\"Sample.(ClockBean).1\"" + f},
        {"a blank at the end", "\"Sample.ClockBean.1 \"" + f},
        {"a blank at the start", "\" Sample.ClockBean.1\"" + f},
        {"a blank inside", "\"Sample.ClockBean .1\"" + f},
        {"a tab inside", "\"Sample.ClockBean\t.1\"" + f},
        {"blanks only", "\"   \"" + f},
        {"a comma", "\"Sample.ClockBean,1\"" + f},
        {"a semicolon", "\"Sample.ClockBean;1\"" + f},
        {"an equals sign", "\"Sample.ClockBean=1\"" + f},
        {"a backslash", "\"..\\Sample.ClockBean.1\"" + f},
        {"a slash", "\"Sample/ClockBean.1\"" + f},
        {"a wildcard", "\"Sample.ClockBean.*\"" + f},
        {"a question mark", "\"Sample.ClockBean.?\"" + f},
        {"a hyphen", "\"Sample-ClockBean.1\"" + f},
        {"an underscore", "\"Sample_ClockBean.1\"" + f},
        {"a letter outside ASCII", "\"Sample.ClockBe\xe1n.1\"" + f},
        {"over 39 characters: 40, a registered bean's", Quoted(longName.progId) + f},
        {"over 39 characters: 200", Quoted(std::string(200, 'A')) + f},
        // Long texts that would take seconds character by character, or
        // overrun what the prompt holds in one line when compared whole.
        {"over 39 characters: 1000", Quoted(std::string(1000, 'A')) + f},
        {"over 39 characters: 4500", Quoted(std::string(4500, 'A')) + f},
        {"over 39 characters: 4500, of characters refused too", Quoted(std::string(4500, '^')) + f},
        {"a CLSID without braces", "\"6B0F3A10-5C2E-4D7B-8E11-2F4A00000001\"" + f},
        {"a CLSID without its closing brace", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A00000001\"" + f},
        {"a CLSID with a character after it", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A00000001}1\"" + f},
        {"a CLSID a digit short", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A0000001}\"" + f},
        {"a CLSID with a letter that is no hexadecimal digit", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A0000000G}\"" + f},
        {"a CLSID with a hyphen out of place", "\"{6B0F3A1-05C2E-4D7B-8E11-2F4A00000001}\"" + f},
        {"a CLSID with a blank before it", "\" {6B0F3A10-5C2E-4D7B-8E11-2F4A00000001}\"" + f},
        {"a CLSID with & inside", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A0000&001}\"" + f},
        // From here on the first argument is the registered bean's ProgID.
        {"an empty ProgID", "\"\"" + f},
        {"no arguments", ""},
        {"no backup folder", Quoted(clock.progId)},
        {"an empty backup folder", p + "\"\""},
        {"a third argument", Quoted(clock.progId) + f + " extra"},
        {"an empty third argument", Quoted(clock.progId) + f + " \"\""},
        {"an empty third argument, then a fourth", Quoted(clock.progId) + f + " \"\" extra"},
        {"a backup folder with a blank, unquoted", p + "C:\\Backup Share"},
        {"a backup folder of 201 characters", p + Quoted(longest + "b")},
        {"a backup folder of 4500 characters", p + Quoted("C:\\" + std::string(4497, 'a'))},
    };
    for (const auto& misread : testsupport::FoldersAPromptMisreads(folder, kBackupRoot)) {
        cases.push_back({"a backup folder with " + misread.name, p + misread.text});
    }
    const auto registryBefore = ExportClassesRoot();
    const auto before = BeanState({clock, longName});
    std::vector<std::string> backups;
    testsupport::ListFileTree(kBackupRoot, true, backups);
    bool firstArgumentsCase = true;
    std::map<std::string, DWORD> elapsed;
    for (const Case& c : cases) {
        firstArgumentsCase = firstArgumentsCase && c.name != "an empty ProgID";
        if (firstArgumentsCase != firstArgument) {
            continue;
        }
        SCOPED_TRACE("refused: " + c.name);
        const DWORD start = GetTickCount();
        const auto run = RunScript(kScript, c.arguments);
        elapsed[c.name] = GetTickCount() - start;
        testsupport::ExpectRefused(run);
        EXPECT_EQ(JoinLines(FolderEntries(folder)), "") << "the backup folder holds files";
        std::vector<std::string> now;
        testsupport::ListFileTree(kBackupRoot, true, now);
        EXPECT_EQ(JoinLines(now), JoinLines(backups)) << "written under " << kBackupRoot;
        EXPECT_EQ(JoinLines(BeanState({clock, longName})), JoinLines(before)) << "the beans' keys or files changed";
    }
    if (firstArgument) {
        testsupport::ExpectRefusedAsFast(elapsed, "over 39 characters: 200",
                                         {"over 39 characters: 1000", "over 39 characters: 4500",
                                          "over 39 characters: 4500, of characters refused too"});
    } else {
        testsupport::ExpectRefusedAsFast(elapsed, "a backup folder of 201 characters",
                                         {"a backup folder of 4500 characters"});
    }
    const auto registry = testsupport::CompareExports(registryBefore, ExportClassesRoot());
    EXPECT_EQ(JoinLines(registry.removed), "") << "keys or values removed by the refused runs";
    EXPECT_EQ(JoinLines(registry.added), "") << "keys or values added by the refused runs";
}

TEST_F(DeployScript, RefusedFirstArgumentsReachNoCommand) { ExpectRefused(true); }

TEST_F(DeployScript, RefusedFoldersAndCountsReachNoCommand) { ExpectRefused(false); }

// A double quote in every place of an argument that holds & | > ^ % !
// and brackets, as the first argument and as the backup folder: refused
// with 4, nothing written or removed, no command in it run. On Windows'
// prompt the script's only line with the arguments in it is a comment the
// prompt echoes into a file and never parses, and the tool splits that
// line as the prompt splits %1 and %2 (tests/tool/DeploymentFormsTest has
// those lines); a double quote there can end no quoting, because no line
// quotes an argument. Wine's prompt redirects no echo into a file and
// drops every double quote of %~1, so here the script takes its other
// way (each argument set inside double quotes and written by "set"): these
// runs show that way safe, and the refusals the tool makes on what it got.
TEST_F(DeployScript, QuotesInEveryPlaceReachNoCommand) {
    BeanOptions clock = BeanNumber(1);
    clock.progId = "Sample.ClockBean.1";
    ASSERT_EQ(beanfixture::RegisterBean(clock), "");
    const std::string folder = BackupFolder("quotes in every place");
    const auto before = BeanState({clock});
    std::vector<std::string> backups;
    testsupport::ListFileTree(kBackupRoot, true, backups);
    for (const auto& text : testsupport::QuoteInEveryPlace()) {
        for (const bool first : {true, false}) {
            SCOPED_TRACE(std::string(first ? "the first argument, " : "the backup folder, ") + text.name);
            const std::string arguments =
                first ? text.text + " " + Quoted(folder) : Quoted(clock.progId) + " " + text.text;
            const auto run = RunScript(kScript, testsupport::EscapedForTheCaller(arguments));
            testsupport::ExpectRefused(run);
            std::vector<std::string> now;
            testsupport::ListFileTree(kBackupRoot, true, now);
            EXPECT_EQ(JoinLines(now), JoinLines(backups)) << "written under " << kBackupRoot;
        }
    }
    EXPECT_EQ(JoinLines(BeanState({clock})), JoinLines(before)) << "the bean's keys or files changed";
}

// The tool started directly does each script's work, with no command
// prompt at all: -unregister backs up, removes and logs as
// unregister-bean.cmd does, -restore puts that back as restore-bean.cmd
// does, and both refuse and fail with the scripts' statuses.
TEST_F(DeployScript, TheToolDoesTheScriptsWorkDirectly) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string folder = BackupFolder("direct & co");
    const std::string backup = MachineFolder(folder) + "\\" + bean.progId;
    const Machine before = Snapshot();
    struct Case {
        const char* name;
        std::string arguments;
        Environment environment;
        DWORD exitCode;
    };
    const Case refusals[] = {
        {"-unregister, a ProgID with &", "-unregister \"Sample.Bean1&1\" " + Quoted(folder), {}, 4},
        {"-unregister, no backup folder", "-unregister " + bean.progId, {}, 4},
        {"-unregister, a backup folder with %", "-unregister " + bean.progId + " \"" + folder + "%x\"", {}, 4},
        {"-unregister, three arguments", "-unregister " + bean.progId + " " + Quoted(folder) + " x", {}, 4},
        {"-unregister, a computer name with a backslash", "-unregister " + bean.progId + " " + Quoted(folder),
         {{"COMPUTERNAME", "..\\ESCAPED"}}, 3},
        {"-unregister, no such backup folder", "-unregister " + bean.progId + " \"" + folder + "\\none\"", {}, 3},
        {"-restore, a folder with !", "-restore \"" + folder + "!x!\"", {}, 4},
        {"-restore, a folder of 244 characters", "-restore " + Quoted("C:\\" + std::string(241, 'a')), {}, 4},
        {"-restore, no backup there", "-restore " + Quoted(folder), {}, 2},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        const auto run = testsupport::RunProcess("Skolvane.exe", c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        EXPECT_NE(run.errors, "") << "no word on the error stream";
        EXPECT_EQ(JoinLines(FolderEntries(folder)), "") << "written into the backup folder";
        EXPECT_EQ(JoinLines(FolderEntries(kBackupRoot, "ESCAPED")), "") << "written outside the folder";
        EXPECT_EQ(MachineDifferences(before, Snapshot()), "");
    }

    const auto removal = testsupport::RunProcess("Skolvane.exe", "-unregister " + bean.progId + " " + Quoted(folder));
    EXPECT_EQ(removal.exitCode, 0u) << removal.output << removal.errors;
    const std::string lines = BackupLine(backup) + Render(AllOk(bean));
    EXPECT_EQ(removal.output, lines);
    EXPECT_EQ(removal.errors, "");
    EXPECT_EQ(ReadFileBytes(LogFile(folder)), lines) << "the log holds the lines of -u";
    EXPECT_EQ(JoinLines(FolderEntries(folder)), JoinLines({ComputerName(), LogName()}));
    EXPECT_FALSE(testsupport::KeyExists("CLSID\\" + bean.clsid)) << "not removed";

    const auto restore = testsupport::RunProcess("Skolvane.exe", "-restore " + Quoted(backup));
    EXPECT_EQ(restore.exitCode, 0u) << restore.output << restore.errors;
    EXPECT_EQ(MachineDifferences(before, Snapshot()), "") << "not put back as it was";
}

// With TEMP on a full drive the script cannot keep its arguments: it says
// so, with 3, and runs nothing (nothing written, nothing removed); the
// same command line run again with room finishes the job. The tool's own
// form needs no TEMP at all: it keeps the lines of -u in memory, so they
// reach the console and the log whole. (Run by small-drives, which mounts
// a small full file system as S:.)
TEST_F(DeployScript, TempOnAFullDrive) {
    const char* drives = std::getenv("SKOLVANE_EXTRA_DRIVES");
    if (drives == nullptr || std::string(drives).find("s=") == std::string::npos) {
        GTEST_SKIP() << "no small file system mounted for this run (tests/harness/small-drives needs the right to "
                        "mount)";
    }
    // S: filled to the last byte.
    const std::string filler = "S:\\filler.bin";
    HANDLE file = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::string block(512, 'f');
    DWORD written = 1;
    while (written > 0 && WriteFile(file, block.data(), static_cast<DWORD>(block.size()), &written, nullptr)) {
    }
    for (written = 1; written > 0 && WriteFile(file, "f", 1, &written, nullptr);) {
    }
    CloseHandle(file);
    ASSERT_NE(testsupport::WriteTextFile("S:\\probe.txt", "x"), "") << "S: is not full";
    DeleteFileA("S:\\probe.txt");

    const Environment fullTemp = {{"TEMP", "S:\\"}, {"TMP", "S:\\"}};
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string folder = BackupFolder("full temp");
    const auto before = BeanState({bean});
    const std::string arguments = Quoted(bean.progId) + " " + Quoted(folder);
    auto run = RunScript(kScript, arguments, fullTemp);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 3u) << run.output << run.errors;
    EXPECT_NE(run.errors.find("TEMP"), std::string::npos) << run.errors;
    EXPECT_EQ(JoinLines(FolderEntries(folder)), "") << "written into the backup folder";
    EXPECT_EQ(JoinLines(BeanState({bean})), JoinLines(before)) << "the bean's keys or files changed";
    EXPECT_EQ(JoinLines(FolderEntries("S:")), JoinLines({"filler.bin"})) << "left in TEMP";

    run = RunScript(kScript, arguments);
    EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
    EXPECT_FALSE(testsupport::KeyExists("CLSID\\" + bean.clsid)) << "not removed by the run again";

    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string direct = BackupFolder("full temp, the tool's form");
    const auto tool =
        testsupport::RunProcess("Skolvane.exe", "-unregister " + bean.progId + " " + Quoted(direct), fullTemp);
    EXPECT_EQ(tool.exitCode, 0u) << tool.output << tool.errors;
    const std::string lines = BackupLine(MachineFolder(direct) + "\\" + bean.progId) + Render(AllOk(bean));
    EXPECT_EQ(tool.output, lines) << "the lines of -u, shown";
    EXPECT_EQ(ReadFileBytes(LogFile(direct)), lines) << "the log does not hold the lines of -u";
    DeleteFileA(filler.c_str());
}

// Without the tool beside it the script says so and changes nothing.
TEST_F(DeployScript, WithoutTheToolBesideItNothingIsWritten) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string alone = "C:\\Script Alone";
    ASSERT_TRUE(MakeFolder(alone));
    ASSERT_TRUE(CopyFileA(kScript, (alone + "\\unregister-bean.cmd").c_str(), FALSE));
    const std::string folder = BackupFolder("no tool");
    const auto before = BeanState({bean});
    const auto run = RunScript(alone + "\\unregister-bean.cmd", Quoted(bean.progId) + " " + Quoted(folder));
    EXPECT_EQ(run.exitCode, 5u) << run.output << run.errors;
    EXPECT_NE(run.errors, "");
    EXPECT_EQ(JoinLines(FolderEntries(folder)), "");
    EXPECT_EQ(JoinLines(BeanState({bean})), JoinLines(before));
}

// The script in a backup can be put back by hand too: reg import of its
// registry.reg from a command prompt gives the classes root back as it was
// before the script ran (the files are restore-bean.cmd's).
TEST_F(DeployScript, RegImportOfTheBackupsScriptRestoresTheKeys) {
    struct Case {
        const char* name;
        int number;
        std::function<std::string(const BeanOptions&)> argument;
        std::string (*prompt)();
    };
    // The import from the prompt an administrator opens (on 64-bit Windows
    // the 64-bit one, whose reg.exe writes the 64-bit view unless the
    // script says otherwise) and from a 32-bit one.
    const Case cases[] = {
        {"saved by its ProgID, imported from an ordinary prompt", 1, [](const BeanOptions& b) { return b.progId; },
         CommandPrompt},
        {"saved by its CLSID, imported from an ordinary prompt", 2, [](const BeanOptions& b) { return b.clsid; },
         CommandPrompt},
        {"saved by its ProgID, imported from a 32-bit prompt", 3, [](const BeanOptions& b) { return b.progId; },
         CommandPrompt32},
        {"saved by its CLSID, imported from a 32-bit prompt", 4, [](const BeanOptions& b) { return b.clsid; },
         CommandPrompt32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BeanOptions bean = BeanNumber(c.number);
        ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        const std::string folder = BackupFolder(std::string("restore ") + std::to_string(c.number));
        const auto before = ExportClassesRoot();
        const auto run = RunScript(kScript, Quoted(c.argument(bean)) + " " + Quoted(folder));
        ASSERT_EQ(run.exitCode, 0u) << run.output << run.errors;
        ASSERT_FALSE(testsupport::LinesUnder(before, "HKCR\\CLSID\\" + bean.clsid).empty());
        ASSERT_FALSE(testsupport::KeyExists("CLSID\\" + bean.clsid)) << "not removed";

        const std::string script = MachineFolder(folder) + "\\" + c.argument(bean) + "\\registry.reg";
        const std::string command = "reg import " + Quoted(script);
        const auto import = testsupport::RunProcess(c.prompt(), "/d /s /c \"" + command + "\"");
        EXPECT_EQ(import.exitCode, 0u) << command << ": " << import.output << import.errors;
        const auto restored = testsupport::CompareExports(before, ExportClassesRoot());
        EXPECT_EQ(JoinLines(restored.removed), "") << "not restored";
        EXPECT_EQ(JoinLines(restored.added), "") << "more than there was";
    }
}

// restore-bean.cmd on folders unregister-bean.cmd wrote: the tool's exit
// status passed on, with the registry and the files it leaves. Put back
// whole, the machine is as it was before the removal; over a bean
// installed again since, or a file of it back, nothing there is
// overwritten; a folder that holds no whole backup (a backup cut short
// among them) changes nothing.
TEST_F(RestoreScript, PutsBackWithoutOverwriting) {
    struct Case {
        const char* name;
        // After the removal, before the restore: "" or what failed.
        std::function<std::string(const BeanOptions&, const std::string& backup)> between;
        // The argument, from the backup's folder.
        std::function<std::string(const std::string& backup)> argument;
        DWORD exitCode;
        // The keys and the files as they were before the removal; else as
        // they were right before the restore.
        bool keysAsBefore;
        bool filesAsBefore;
    };
    const auto nothing = [](const BeanOptions&, const std::string&) { return std::string(); };
    const auto backupItself = [](const std::string& backup) { return backup; };
    const Case cases[] = {
        {"put back whole", nothing, backupItself, 0, true, true},
        {"over the bean installed again, its name changed since",
         [](const BeanOptions& b, const std::string&) {
             BeanOptions again = b;
             again.name = "Sample Bean, installed again";
             return beanfixture::RegisterBean(again);
         },
         backupItself, 1, false, false},
        {"over the bean's files alone, back since",
         [](const BeanOptions& b, const std::string&) {
             return testsupport::InOrder({
                 testsupport::WriteTextFile(beanfixture::TypeLibPath(b), "a library of another day\r\n"),
                 testsupport::WriteTextFile(beanfixture::RegFilePath(b), "a script of another day\r\n"),
             });
         },
         backupItself, 1, true, false},
        {"a folder that holds the backups, but is none", nothing,
         [](const std::string& backup) { return backup.substr(0, backup.rfind('\\')); }, 2, false, false},
        {"a backup whose manifest is cut short",
         [](const BeanOptions&, const std::string& backup) {
             const std::string manifest = backup + "\\backup.txt";
             const std::string whole = ReadFileBytes(manifest);
             return whole.size() < 40 ? std::string("no manifest")
                                      : testsupport::WriteTextFile(manifest, whole.substr(0, whole.size() / 2));
         },
         backupItself, 2, false, false},
        {"a folder that does not exist", nothing, [](const std::string& backup) { return backup + ".9"; }, 2,
         false, false},
    };
    int number = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BeanOptions bean = BeanNumber(number);
        ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        const std::string folder = BackupFolder("restore case " + std::to_string(number++) + " & co");
        const Machine before = Snapshot();
        const auto removal = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(folder));
        ASSERT_EQ(removal.exitCode, 0u) << removal.output << removal.errors;
        const std::string backup = MachineFolder(folder) + "\\" + bean.progId;
        ASSERT_EQ(c.between(bean, backup), "");
        const Machine beforeRestore = Snapshot();
        std::vector<std::string> backupFiles;
        testsupport::ListFileTree(folder, true, backupFiles);

        const auto run = RunScript(kRestoreScript, Quoted(c.argument(backup)));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        const Machine after = Snapshot();
        Machine expected;
        expected.keys = c.keysAsBefore ? before.keys : beforeRestore.keys;
        expected.files = c.filesAsBefore ? before.files : beforeRestore.files;
        EXPECT_EQ(MachineDifferences(expected, after), "");
        const bool failedLine = run.output.find(".. Failed.\r\n") != std::string::npos;
        EXPECT_EQ(failedLine, c.exitCode == 1) << run.output;
        if (c.exitCode == 1) {
            EXPECT_NE(run.output.find(", and is left as it is.\r\n"), std::string::npos)
                << run.output;
        }
        if (c.exitCode == 0) {
            EXPECT_EQ(run.errors, "");
            EXPECT_NE(run.output.find("Restoring key-->HKEY_CLASSES_ROOT\\CLSID\\" + bean.clsid + ".. OK.\r\n"),
                      std::string::npos)
                << run.output;
        } else {
            EXPECT_NE(run.errors, "") << "no word on the error stream";
        }
        std::vector<std::string> backupFilesAfter;
        testsupport::ListFileTree(folder, true, backupFilesAfter);
        EXPECT_EQ(JoinLines(backupFilesAfter), JoinLines(backupFiles)) << "the backup folder changed";
    }
}

// The backups of a removal that went in two runs (a file that could not be
// deleted, then the rest with the CLSID), put back the first run's first:
// the machine is as before the first run; the second run's, whose pieces
// are all back by then with the same data, counts them as put back (0) and
// changes nothing.
TEST_F(RestoreScript, BackupsOfReruns) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string folder = BackupFolder("two runs");
    const Machine before = Snapshot();
    HANDLE lock = CreateFileA(beanfixture::TypeLibPath(bean).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    auto run = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(folder));
    CloseHandle(lock);
    ASSERT_EQ(run.exitCode, 1u) << run.output << run.errors;
    run = RunScript(kScript, Quoted(bean.clsid) + " " + Quoted(folder));
    ASSERT_EQ(run.exitCode, 0u) << run.output << run.errors;
    ASSERT_FALSE(testsupport::KeyExists("CLSID\\" + bean.clsid)) << "not removed";

    run = RunScript(kRestoreScript, Quoted(MachineFolder(folder) + "\\" + bean.progId));
    EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
    EXPECT_EQ(MachineDifferences(before, Snapshot()), "") << "the first run's backup";
    run = RunScript(kRestoreScript, Quoted(MachineFolder(folder) + "\\" + bean.clsid));
    EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
    EXPECT_EQ(run.output.find(".. Failed.\r\n"), std::string::npos) << run.output;
    EXPECT_EQ(MachineDifferences(before, Snapshot()), "") << "the second run's backup";
}

// Arguments restore-bean.cmd cannot take are refused with 4 before any
// command sees them; the length first, so that a long one is refused at
// once.
TEST_F(RestoreScript, RefusedArgumentsReachNoCommand) {
    const std::string folder = BackupFolder("refused restores");
    const std::string longest = folder + "\\" + std::string(243 - folder.size() - 1, 'a');
    ASSERT_EQ(longest.size(), 243u);
    struct Case {
        std::string name;
        std::string arguments;  // the text after the script's path
        DWORD exitCode;
    };
    std::vector<Case> cases = {
        {"no argument", "", 4},
        {"an empty one", "\"\"", 4},
        {"two", Quoted(folder) + " " + Quoted(folder), 4},
        {"two, the second unquoted", Quoted(folder) + " extra", 4},
        {"an empty second one", Quoted(folder) + " \"\"", 4},
        {"a folder with a blank, unquoted", "C:\\Backup Share\\refused restores", 4},
        {"244 characters", Quoted(longest + "b"), 4},
        {"4500 characters", Quoted("C:\\" + std::string(4497, 'a')), 4},
        // Wine's prompt drops every double quote of an argument, so there a
        // quote reaches the script only by joining arguments.
        {"\" inside the quoted argument, then another", "\"" + folder + "\"x\" " + Quoted(folder), 4},
        {"243 characters, no such folder", Quoted(longest), 2},
        {"& and a command, no such folder", Quoted(folder + "&mkdir C:\\canary-amp"), 2},
    };
    for (const auto& misread : testsupport::FoldersAPromptMisreads(folder, kBackupRoot)) {
        cases.push_back({misread.name, misread.text, 4});
    }
    std::map<std::string, DWORD> elapsed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = ExportClassesRoot();
        const DWORD start = GetTickCount();
        const auto run = RunScript(kRestoreScript, c.arguments);
        elapsed[c.name] = GetTickCount() - start;
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        if (c.exitCode == 4) {
            EXPECT_EQ(run.output, "");
        }
        EXPECT_NE(run.errors, "") << "no word on the error stream";
        EXPECT_EQ(JoinLines(Canaries()), "") << "a command in the argument ran";
        EXPECT_EQ(JoinLines(FolderEntries(folder)), "") << "written into " << folder;
        const auto registry = testsupport::CompareExports(before, ExportClassesRoot());
        EXPECT_EQ(JoinLines(registry.added), "") << "keys or values added";
    }
    testsupport::ExpectRefusedAsFast(elapsed, "244 characters", {"4500 characters"});
}

// The texts of DeployScript.QuotesInEveryPlaceReachNoCommand as the folder
// to put back (see there for what Windows' prompt and Wine's do with them).
TEST_F(RestoreScript, QuotesInEveryPlaceReachNoCommand) {
    std::vector<std::string> backups;
    testsupport::ListFileTree(kBackupRoot, true, backups);
    for (const auto& text : testsupport::QuoteInEveryPlace()) {
        SCOPED_TRACE(text.name);
        const auto run = RunScript(kRestoreScript, testsupport::EscapedForTheCaller(text.text));
        testsupport::ExpectRefused(run);
        std::vector<std::string> now;
        testsupport::ListFileTree(kBackupRoot, true, now);
        EXPECT_EQ(JoinLines(now), JoinLines(backups)) << "written under " << kBackupRoot;
    }
}

// Without the tool beside it the script says so with 5 and puts nothing back.
TEST_F(RestoreScript, WithoutTheToolBesideItNothingIsWritten) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string folder = BackupFolder("no tool to restore");
    const auto removal = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(folder));
    ASSERT_EQ(removal.exitCode, 0u) << removal.output << removal.errors;
    const std::string alone = "C:\\Script Alone";
    ASSERT_TRUE(MakeFolder(alone));
    ASSERT_TRUE(CopyFileA(kRestoreScript, (alone + "\\restore-bean.cmd").c_str(), FALSE));
    const Machine before = Snapshot();
    const auto run = RunScript(alone + "\\restore-bean.cmd", Quoted(MachineFolder(folder) + "\\" + bean.progId));
    EXPECT_EQ(run.exitCode, 5u) << run.output << run.errors;
    EXPECT_NE(run.errors, "");
    EXPECT_EQ(MachineDifferences(before, Snapshot()), "");
}

}  // namespace
