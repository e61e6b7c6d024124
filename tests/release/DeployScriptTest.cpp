// unregister-bean.cmd, the deployment script, run by the platform's own
// command prompt as a deployment system runs it: its exit statuses, the
// backup and the log it writes, what it leaves when it stops, the
// arguments it refuses, and the backup put back with reg import.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/ClassesRoot.h"
#include "support/FileTree.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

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
const char kBackupRoot[] = "C:\\Backup Share";

std::string ComputerName() {
    char name[256] = "";
    const DWORD n = GetEnvironmentVariableA("COMPUTERNAME", name, sizeof name);
    return n > 0 && n < sizeof name ? std::string(name, n) : std::string();
}

// The 64-bit command prompt where the system has one (a 32-bit process
// reaches it through sysnative), as a deployment system on a 64-bit
// Windows starts it; otherwise the system's only one.
std::string CommandPrompt() {
    char windows[MAX_PATH] = "";
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string native = std::string(windows) + "\\sysnative\\cmd.exe";
    if (GetFileAttributesA(native.c_str()) != INVALID_FILE_ATTRIBUTES) {
        return native;
    }
    return std::string(windows) + "\\system32\\cmd.exe";
}

// The prompt of the 32-bit programs (on a 64-bit system the one in
// SysWOW64, which a 32-bit process sees as system32).
std::string CommandPrompt32() {
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    return std::string(system) + "\\cmd.exe";
}

// "cmd /d /s /c ""script" arguments"": /s takes the text between the
// outer quotes as it is, so the arguments reach the script as written.
testsupport::ProcessResult RunScript(const std::string& script, const std::string& arguments) {
    return testsupport::RunProcess(CommandPrompt(), "/d /s /c \"\"" + script + "\" " + arguments + "\"");
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool MakeFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The names of the files and folders in a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Files a command line let through would have written: C:\canary*.
std::vector<std::string> Canaries() {
    std::vector<std::string> names;
    for (const std::string& name : FolderEntries("C:")) {
        if (name.compare(0, 6, "canary") == 0) {
            names.push_back(name);
        }
    }
    return names;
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

class DeployScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ComputerName().empty()) << "COMPUTERNAME is not set";
        ASSERT_TRUE(MakeFolder(kToolsFolder));
        for (const char* file : {"Skolvane.exe", "unregister-bean.cmd"}) {
            const std::string from = testsupport::ExeFolder() + file;
            const std::string to = std::string(kToolsFolder) + "\\" + file;
            ASSERT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << from << ": error " << GetLastError();
        }
        ASSERT_TRUE(MakeFolder(kBackupRoot));
    }

    // A fresh backup folder of the case's own, whose path holds blanks.
    static std::string BackupFolder(const std::string& caseName) {
        const std::string folder = std::string(kBackupRoot) + "\\" + caseName;
        EXPECT_TRUE(MakeFolder(folder)) << folder;
        return folder;
    }
    static std::string BackupFile(const std::string& folder, const std::string& progId) {
        return folder + "\\" + ComputerName() + "-" + progId + ".reg";
    }
    static std::string LogFile(const std::string& folder) { return folder + "\\" + ComputerName() + ".log"; }
};

// What "-e" writes for the argument now: the backup must be exactly that.
std::string ExportScript(const std::string& argument) {
    return testsupport::RunProcess("Skolvane.exe", "-e " + argument).output;
}

// Each exit status the script gives once it has taken its arguments, with
// the files it leaves in the backup folder and what it leaves in the
// registry: 0 and 1 back up, remove and log; 2 writes and removes nothing.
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
         [](BeanOptions& b) { b.regFile = false; }, nothing, progId, 1,
         [](Outcomes& o) { o[testsupport::kRegFileStep].ok = false; }, none},
        {"a refused piece: a property page another bean names too", 6, plain,
         [](const BeanOptions& b) {
             BeanOptions other = BeanNumber(7);
             other.propPage = b.propPage;
             return beanfixture::RegisterBean(other);
         },
         progId, 1, [](Outcomes& o) { o[testsupport::kPropPageStep].ok = false; },
         [](const BeanOptions& b) { return std::vector<std::string>{"HKCR\\CLSID\\" + b.propPage}; }},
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
            EXPECT_EQ(JoinLines(FolderEntries(folder)), "") << "the backup folder holds files";
            EXPECT_EQ(JoinLines(BeanState({bean})), JoinLines(before)) << "the bean's keys or files changed";
            EXPECT_EQ(run.output, "");
            EXPECT_NE(run.errors, "") << "no word on the error stream";
            continue;
        }
        const std::string saved = ExportScript(argument);
        const auto registryBefore = ExportClassesRoot();
        const auto run = RunScript(kScript, Quoted(argument) + " " + Quoted(folder));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        const auto after = ExportClassesRoot();
        const auto registry = testsupport::CompareExports(registryBefore, after);
        EXPECT_EQ(JoinLines(registry.added), "") << "keys or values added";
        Outcomes outcomes = AllOk(bean);
        c.expect(outcomes);
        const std::string lines = Render(outcomes);
        EXPECT_EQ(run.output, lines) << "the lines of -u, shown";
        EXPECT_EQ(run.errors, "");
        const std::string backup = BackupFile(folder, argument);
        const std::string log = LogFile(folder);
        EXPECT_EQ(JoinLines(FolderEntries(folder)),
                  JoinLines({backup.substr(folder.size() + 1), log.substr(folder.size() + 1)}))
            << "exactly the backup and the log";
        EXPECT_EQ(ReadFileBytes(backup), saved) << "the backup is what -e wrote before";
        EXPECT_EQ(ReadFileBytes(log), lines) << "the log holds the lines of -u";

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

// A backup that cannot be written stops the script before anything is
// removed: the registry and the disk stay as they were.
TEST_F(DeployScript, BackupThatCannotBeWrittenRemovesNothing) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string existingFile = std::string(kBackupRoot) + "\\a file.txt";
    ASSERT_EQ(testsupport::WriteTextFile(existingFile, "not a folder\r\n"), "");
    const std::string takenName = BackupFolder("name taken");
    const std::string pendingName = BackupFile(takenName, bean.progId) + ".new";
    ASSERT_TRUE(MakeFolder(pendingName));
    struct Case {
        const char* name;
        std::string folder;
    };
    const Case cases[] = {
        {"a folder that does not exist", std::string(kBackupRoot) + "\\no such folder"},
        {"a path that names a file", existingFile},
        {"a drive that does not exist", "Q:\\Backups"},
        {"the name the backup is written under taken by a folder", takenName},
    };
    const auto before = BeanState({bean});
    std::vector<std::string> backups;
    testsupport::ListFileTree(kBackupRoot, true, backups);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto run = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(c.folder));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 3u) << run.output << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors, "") << "no word on the error stream";
        EXPECT_EQ(JoinLines(BeanState({bean})), JoinLines(before)) << "the bean's keys or files changed";
        std::vector<std::string> now;
        testsupport::ListFileTree(kBackupRoot, true, now);
        EXPECT_EQ(JoinLines(now), JoinLines(backups)) << "written under " << kBackupRoot;
    }
    EXPECT_EQ(ReadFileBytes(existingFile), "not a folder\r\n");
    EXPECT_EQ(JoinLines(FolderEntries(pendingName)), "") << "written into the folder";
}

// A run repeated by the deployment system after the bean went keeps the
// backup of the run that removed it; a later removal gets a backup of its
// own beside it; the log keeps every run's lines.
TEST_F(DeployScript, RepeatedRunsKeepTheBackupAndAppendToTheLog) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string folder = BackupFolder("repeated runs");
    const std::string lines = Render(AllOk(bean));

    auto run = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(folder));
    ASSERT_EQ(run.exitCode, 0u) << run.output << run.errors;
    const std::string backup = ReadFileBytes(BackupFile(folder, bean.progId));
    ASSERT_NE(backup.find("REGEDIT4"), std::string::npos);

    run = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(folder));
    EXPECT_EQ(run.exitCode, 2u) << "the bean is gone: " << run.output << run.errors;
    EXPECT_EQ(ReadFileBytes(BackupFile(folder, bean.progId)), backup) << "the backup of the removal was replaced";
    EXPECT_EQ(ReadFileBytes(LogFile(folder)), lines) << "a run that removed nothing wrote to the log";

    // Installed again and removed again, twice: a numbered backup each.
    for (const char* number : {"2", "3"}) {
        ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        const std::string saved = ExportScript(bean.progId);
        run = RunScript(kScript, Quoted(bean.progId) + " " + Quoted(folder));
        EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
        EXPECT_EQ(ReadFileBytes(folder + "\\" + ComputerName() + "-" + bean.progId + "." + number + ".reg"), saved)
            << "backup " << number;
    }
    EXPECT_EQ(ReadFileBytes(BackupFile(folder, bean.progId)), backup) << "the first backup was replaced";
    EXPECT_EQ(ReadFileBytes(LogFile(folder)), lines + lines + lines);
    const std::string stem = ComputerName() + "-" + bean.progId;
    EXPECT_EQ(JoinLines(FolderEntries(folder)),
              JoinLines({stem + ".2.reg", stem + ".3.reg", stem + ".reg", ComputerName() + ".log"}));
}

// Every argument that is no ProgID (letters, digits and periods, at most 39
// characters) and no braced CLSID, given as a deployment system gives it
// (each in double quotes), is refused with 4 before any command sees it:
// nothing registered goes, nothing is written, and the commands hidden in
// them never run. The ProgIDs are near misses of registered beans, so that
// a text shortened or expanded on the way would remove one of them.
TEST_F(DeployScript, RefusedArgumentsReachNoCommand) {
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
    struct Case {
        const char* name;
        std::string arguments;  // the text after the script's path
    };
    const Case cases[] = {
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
        {"a CLSID without braces", "\"6B0F3A10-5C2E-4D7B-8E11-2F4A00000001\"" + f},
        {"a CLSID without its closing brace", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A00000001\"" + f},
        {"a CLSID with a character after it", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A00000001}1\"" + f},
        {"a CLSID a digit short", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A0000001}\"" + f},
        {"a CLSID with a letter that is no hexadecimal digit", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A0000000G}\"" + f},
        {"a CLSID with a hyphen out of place", "\"{6B0F3A1-05C2E-4D7B-8E11-2F4A00000001}\"" + f},
        {"a CLSID with a blank before it", "\" {6B0F3A10-5C2E-4D7B-8E11-2F4A00000001}\"" + f},
        {"a CLSID with & inside", "\"{6B0F3A10-5C2E-4D7B-8E11-2F4A0000&001}\"" + f},
        {"an empty ProgID", "\"\"" + f},
        {"no arguments", ""},
        {"no backup folder", Quoted(clock.progId)},
        {"an empty backup folder", Quoted(clock.progId) + " \"\""},
        {"a third argument", Quoted(clock.progId) + f + " extra"},
        {"a backup folder with a blank, unquoted", Quoted(clock.progId) + " C:\\Backup Share"},
    };
    const auto registryBefore = ExportClassesRoot();
    const auto before = BeanState({clock, longName});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("refused: ") + c.name);
        const auto run = RunScript(kScript, c.arguments);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 4u) << run.output << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors, "") << "no word on the error stream";
        EXPECT_EQ(JoinLines(Canaries()), "") << "a command in the argument ran";
        EXPECT_EQ(JoinLines(FolderEntries(folder)), "") << "the backup folder holds files";
        EXPECT_EQ(JoinLines(BeanState({clock, longName})), JoinLines(before)) << "the beans' keys or files changed";
    }
    const auto registry = testsupport::CompareExports(registryBefore, ExportClassesRoot());
    EXPECT_EQ(JoinLines(registry.removed), "") << "keys or values removed by the refused runs";
    EXPECT_EQ(JoinLines(registry.added), "") << "keys or values added by the refused runs";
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
    EXPECT_EQ(JoinLines(FolderEntries(folder)), "");
    EXPECT_EQ(JoinLines(BeanState({bean})), JoinLines(before));
}

// The README's restore of one machine: reg import of its backup from a
// command prompt gives the classes root back as it was before the script
// ran (the bean's files are not in the backup).
TEST_F(DeployScript, RegImportOfTheBackupRestoresTheBean) {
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

        const std::string command = "reg import " + Quoted(BackupFile(folder, c.argument(bean)));
        const auto import = testsupport::RunProcess(c.prompt(), "/d /s /c \"" + command + "\"");
        EXPECT_EQ(import.exitCode, 0u) << command << ": " << import.output << import.errors;
        const auto restored = testsupport::CompareExports(before, ExportClassesRoot());
        EXPECT_EQ(JoinLines(restored.removed), "") << "not restored";
        EXPECT_EQ(JoinLines(restored.added), "") << "more than there was";
    }
}

}  // namespace
