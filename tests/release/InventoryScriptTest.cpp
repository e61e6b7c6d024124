// inventory-beans.cmd, run by the platform's own command prompt as a
// deployment system runs it on every machine: the table it writes, named
// after the machine, what it leaves when the table cannot be written, the
// arguments it refuses, and machines sharing one folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/CommandPrompt.h"
#include "support/FileTree.h"
#include "support/InventoryTable.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using testsupport::EndsWith;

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
using testsupport::JoinLines;
using testsupport::ReadFileBytes;

// The script and the tool in a folder whose name holds blanks and an
// ampersand, as an administrator's tools folder may.
const char kToolsFolder[] = "C:\\Deploy Tools & Co";
const char kScript[] = "C:\\Deploy Tools & Co\\inventory-beans.cmd";
const char kShare[] = "C:\\Inventory Share";
const char kHeader[] =
    "\xEF\xBB\xBF"
    "Computer,ProgID,Version Independent ProgID,Type Library Path,Type Library CLSID,Jar File Path,"
    "Property Page CLSID,Beans CLSID,Type Library File,Registry File,Jar File,Server File,Status,Listed\r\n";

std::vector<std::string> ShareTree() {
    std::vector<std::string> files;
    testsupport::ListFileTree(kShare, true, files);
    return files;
}

// The table as the tool prints it now: a file of the script holds the same
// rows. A run that did not end whole gives no table.
std::string Table(const testsupport::Environment& environment = {}) {
    const auto run = testsupport::RunProcess("Skolvane.exe", "-c", environment);
    EXPECT_TRUE(run.finished && run.exitCode == 0)
        << "Skolvane -c: " << (run.finished ? "exit " + std::to_string(run.exitCode) : "did not end") << "; "
        << run.errors;
    return run.finished && run.exitCode == 0 ? run.output : "Skolvane -c did not end whole";
}

// A table the script wrote, against one the tool printed: the same rows,
// each of them naming the computer the file is named after, listed
// between start and end. "" or what differs.
std::string SameTable(const std::string& written, const std::string& printed, const std::string& computer,
                      const std::string& start, const std::string& end) {
    std::vector<testsupport::CsvRow> writtenRows;
    std::vector<testsupport::CsvRow> printedRows;
    std::string listed;
    std::string printedListed;
    std::string broken = testsupport::ReadInventory(written, &writtenRows, &listed);
    if (!broken.empty()) {
        return "the file: " + broken;
    }
    broken = testsupport::ReadInventory(printed, &printedRows, &printedListed);
    if (!broken.empty()) {
        return "-c: " + broken;
    }
    if (writtenRows.size() != printedRows.size()) {
        return std::to_string(writtenRows.size()) + " rows, -c prints " + std::to_string(printedRows.size());
    }
    if (!writtenRows.empty() && !(start <= listed && listed <= end)) {
        return "listed at " + listed + ", the run went from " + start + " to " + end;
    }
    for (size_t i = 0; i < writtenRows.size(); ++i) {
        if (writtenRows[i][0] != computer) {
            return "row " + std::to_string(i + 1) + " names " + writtenRows[i][0] + ", the file " + computer;
        }
        for (size_t column = 1; column < testsupport::kListedColumn; ++column) {
            if (writtenRows[i][column] != printedRows[i][column]) {
                return "row " + std::to_string(i + 1) + ", " + testsupport::kInventoryHeader[column] + ": " +
                       writtenRows[i][column] + ", -c prints " + printedRows[i][column];
            }
        }
    }
    return "";
}

// The text after the last CR LF but one: the last row.
std::string LastRow(const std::string& table) {
    const size_t end = table.size() >= 2 ? table.size() - 2 : 0;
    const size_t start = table.rfind("\r\n", end == 0 ? 0 : end - 1);
    return start == std::string::npos ? table.substr(0, end) : table.substr(start + 2, end - start - 2);
}

class InventoryScript : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(ComputerName().empty()) << "COMPUTERNAME is not set";
        ASSERT_TRUE(MakeFolder(kToolsFolder));
        ASSERT_EQ(testsupport::CopyFromExeFolder(kToolsFolder, {"Skolvane.exe", "inventory-beans.cmd"}), "");
        ASSERT_TRUE(MakeFolder(kShare));
    }

    // A fresh folder of the case's own under the share.
    static std::string Folder(const std::string& name) {
        const std::string folder = std::string(kShare) + "\\" + name;
        EXPECT_TRUE(MakeFolder(folder)) << folder;
        return folder;
    }
};

// The table is written whole under the name of the computer as the script
// sees it, to a folder whose name holds blanks, an ampersand and brackets:
// with no beans the header alone, then with a row that ends "complete" and
// with a last row that ends "missing", whose path holds a line break, double
// quotes and the characters a command prompt acts on, and with a last
// record whose line break is followed by ";" (a line that a command
// prompt's line reader passes over by default).
TEST_F(InventoryScript, WritesTheWholeTableNamedAfterTheComputer) {
    BeanOptions complete = BeanNumber(1);
    BeanOptions odd = BeanNumber(2);
    odd.jarFileName = "C:\\Beans\\R&D \"2\" ^!%PATH%!|<>(x)\r\nsecond line.jar";
    BeanOptions semicolon = BeanNumber(3);
    semicolon.jarFileName = "C:\\Beans\\three\r\n;x";
    struct Case {
        const char* name;
        std::vector<BeanOptions> beans;  // registered before the run, on top of the earlier cases'
        std::vector<std::string> files;  // made before the run
        const char* lastRowEnd;          // how the last row the tool prints ends
    };
    const Case cases[] = {
        {"no beans: the header only", {}, {}, ",Status"},
        {"a complete bean", {complete}, {complete.jarFileName}, ",complete"},
        {"a last row whose jar path holds a line break, quotes, & ^ ! % | < > ( )", {odd}, {}, " missing"},
        {"a last record with a line break followed by ;", {semicolon}, {}, " missing"},
    };
    const std::string folder = Folder("R&D (all machines)");
    const std::string target = folder + "\\" + ComputerName() + ".csv";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const BeanOptions& bean : c.beans) {
            ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        }
        for (const std::string& file : c.files) {
            ASSERT_EQ(testsupport::WriteTextFile(file, "PK\r\n"), "");
        }
        const std::string table = Table();
        const std::string lastRow = LastRow(table);
        ASSERT_TRUE(EndsWith(lastRow.substr(0, lastRow.rfind(',')), c.lastRowEnd))
            << "the case's last row is not there:\n" << table;
        if (c.beans.empty()) {
            ASSERT_EQ(table, kHeader);
        }

        const std::string start = testsupport::UtcNow();
        const auto run = RunScript(kScript, Quoted(folder));
        const std::string end = testsupport::UtcNow();
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
        EXPECT_EQ(run.output, "inventory-beans: \"" + target + "\" written.\r\n");
        EXPECT_EQ(run.errors, "");
        EXPECT_EQ(JoinLines(FolderEntries(folder)), JoinLines({ComputerName() + ".csv"})) << "the table alone";
        EXPECT_EQ(SameTable(ReadFileBytes(target), table, ComputerName(), start, end), "");
    }
}

// When the table cannot be written the script says so with 3 and leaves
// nothing of its run: no table, no temporary file, an earlier table as it
// was. The folders that take no file are real: a path through a file, a
// drive that is not there, a folder of the host's process file system
// (Wine's Z: is the host's root), a folder under the table's name, and an
// earlier table held open without sharing by this test.
TEST_F(InventoryScript, TableThatCannotBeWrittenLeavesNothing) {
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(1)), "");
    const std::string aFile = std::string(kShare) + "\\a file.txt";
    ASSERT_EQ(testsupport::WriteTextFile(aFile, "not a folder\r\n"), "");
    const std::string taken = Folder("name taken");
    ASSERT_TRUE(MakeFolder(taken + "\\" + ComputerName() + ".csv"));
    const std::string held = Folder("held open");
    const std::string heldTable = held + "\\" + ComputerName() + ".csv";
    const std::string earlier = std::string(kHeader) + "an earlier run's row\r\n";
    ASSERT_EQ(testsupport::WriteTextFile(heldTable, earlier), "");
    const std::string proc = "Z:\\proc";
    ASSERT_NE(GetFileAttributesA(proc.c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u) << proc << " is no folder here";
    {
        const std::string probe = proc + "\\probe.tmp";
        HANDLE h = CreateFileA(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_EQ(h, INVALID_HANDLE_VALUE) << proc << " takes files here";
    }
    struct Case {
        const char* name;
        std::string folder;    // the argument
        std::string watched;   // where a file of the run would be left
        std::string computer;  // COMPUTERNAME for the run; empty: the test's
        bool hold;             // the earlier table held open during the run
    };
    const Case cases[] = {
        {"a folder that does not exist", std::string(kShare) + "\\no such folder", kShare, "", false},
        {"a path that names a file", aFile, kShare, "", false},
        {"a folder under a file", aFile + "\\inventory", kShare, "", false},
        {"a drive that does not exist", "Q:\\Inventory", kShare, "", false},
        {"a folder that takes no files", proc, proc, "", false},
        {"the table's name taken by a folder", taken, taken, "", false},
        {"the earlier table held open without sharing", held, held, "", true},
        {"a computer name with a backslash", Folder("bad name"), kShare, "..\\ESCAPED", false},
        {"a computer name with a colon", Folder("bad name"), kShare, "C:ESCAPED", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = ShareTree();
        const auto leftBefore = FolderEntries(c.watched, ComputerName());
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (c.hold) {
            lock = CreateFileA(heldTable.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(lock, INVALID_HANDLE_VALUE) << "error " << GetLastError();
        }
        Environment environment;
        if (!c.computer.empty()) {
            environment.push_back({"COMPUTERNAME", c.computer});
        }
        const auto run = RunScript(kScript, Quoted(c.folder), environment);
        if (lock != INVALID_HANDLE_VALUE) {
            CloseHandle(lock);
        }
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 3u) << run.output << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors, "") << "no word on the error stream";
        EXPECT_EQ(JoinLines(FolderEntries(c.watched, ComputerName())), JoinLines(leftBefore))
            << "left in " << c.watched;
        EXPECT_EQ(JoinLines(ShareTree()), JoinLines(before)) << "written under " << kShare;
        EXPECT_EQ(JoinLines(FolderEntries("C:", "ESCAPED")), "") << "written outside the folder";
    }
    EXPECT_EQ(ReadFileBytes(heldTable), earlier) << "the earlier table changed";
    EXPECT_EQ(ReadFileBytes(aFile), "not a folder\r\n");
    EXPECT_EQ(JoinLines(FolderEntries(taken + "\\" + ComputerName() + ".csv")), "") << "written into the folder";
}

// Arguments the script cannot take are refused with 4 before any command
// sees them; a folder with an ampersand is taken as a name and runs
// nothing. The length is checked first, so that a long argument is
// refused at once.
TEST_F(InventoryScript, RefusedArgumentsReachNoCommand) {
    const std::string folder = Folder("refused cases");
    const std::string longest = folder + "\\" + std::string(200 - folder.size() - 1, 'a');
    ASSERT_EQ(longest.size(), 200u);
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
        {"a folder with a blank, unquoted", "C:\\Inventory Share\\refused cases", 4},
        {"201 characters", Quoted(longest + "b"), 4},
        {"4000 characters", Quoted("C:\\" + std::string(3997, 'a')), 4},
        {"7000 characters", Quoted("C:\\" + std::string(6997, 'a')), 4},
        // Wine's prompt drops every double quote of an argument, so there a
        // quote reaches the script only by joining arguments.
        {"\" inside the quoted argument, then another", "\"" + folder + "\"x\" " + Quoted(folder), 4},
        {"\" inside an unquoted argument, then another", "C:\\Inventory\"Share " + Quoted(folder), 4},
        {"200 characters, no such folder", Quoted(longest), 3},
        {"& and a command, no such folder", Quoted(folder + "&mkdir C:\\canary-amp"), 3},
    };
    for (const auto& misread : testsupport::FoldersAPromptMisreads(folder, kShare)) {
        cases.push_back({misread.name, misread.text, 4});
    }
    std::map<std::string, DWORD> elapsed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = ShareTree();
        const DWORD start = GetTickCount();
        const auto run = RunScript(kScript, c.arguments);
        elapsed[c.name] = GetTickCount() - start;
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        EXPECT_EQ(run.output, "");
        EXPECT_NE(run.errors, "") << "no word on the error stream";
        EXPECT_EQ(JoinLines(Canaries()), "") << "a command in the argument ran";
        EXPECT_EQ(JoinLines(ShareTree()), JoinLines(before)) << "written under " << kShare;
    }
    testsupport::ExpectRefusedAsFast(elapsed, "201 characters", {"4000 characters", "7000 characters"});
}

// Machines that share one folder each write their own table (here two at
// the same time, told apart by COMPUTERNAME, which names both the file and
// the rows in it), and neither touches the
// other's; a second run of a machine replaces its table whole, a longer
// one of an earlier run included.
TEST_F(InventoryScript, MachinesShareOneFolder) {
    const std::string folder = Folder("all machines");
    const std::string alpha = folder + "\\PC-ALPHA.csv";
    const std::string beta = folder + "\\PC-BETA.csv";
    ASSERT_EQ(testsupport::WriteTextFile(alpha, std::string(kHeader) + std::string(20000, 'x') + "\r\n"), "");
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(1)), "");
    const std::string first = Table();

    testsupport::ProcessResult runs[2];
    const char* names[2] = {"PC-ALPHA", "PC-BETA"};
    const std::string start = testsupport::UtcNow();
    std::thread other([&] { runs[1] = RunScript(kScript, Quoted(folder), {{"COMPUTERNAME", names[1]}}); });
    runs[0] = RunScript(kScript, Quoted(folder), {{"COMPUTERNAME", names[0]}});
    other.join();
    const std::string end = testsupport::UtcNow();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(runs[i].exitCode, 0u) << runs[i].output << runs[i].errors;
        EXPECT_EQ(runs[i].output, "inventory-beans: \"" + folder + "\\" + names[i] + ".csv\" written.\r\n");
    }
    EXPECT_EQ(SameTable(ReadFileBytes(alpha), first, "PC-ALPHA", start, end), "")
        << "the earlier, longer table of PC-ALPHA is not replaced whole";
    EXPECT_EQ(SameTable(ReadFileBytes(beta), first, "PC-BETA", start, end), "");
    const std::string betaTable = ReadFileBytes(beta);

    // PC-ALPHA again, with one more bean: its table only changes.
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(2)), "");
    const std::string second = Table();
    ASSERT_NE(second, first);
    const std::string again = testsupport::UtcNow();
    const auto run = RunScript(kScript, Quoted(folder), {{"COMPUTERNAME", "PC-ALPHA"}});
    EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
    EXPECT_EQ(SameTable(ReadFileBytes(alpha), second, "PC-ALPHA", again, testsupport::UtcNow()), "");
    EXPECT_EQ(ReadFileBytes(beta), betaTable) << "PC-ALPHA's run touched PC-BETA's table";
    EXPECT_EQ(JoinLines(FolderEntries(folder)), JoinLines({"PC-ALPHA.csv", "PC-BETA.csv"}));
}

// The texts of DeployScript.QuotesInEveryPlaceReachNoCommand as the folder
// (see there for what Windows' prompt and Wine's do with them).
TEST_F(InventoryScript, QuotesInEveryPlaceReachNoCommand) {
    const auto before = ShareTree();
    for (const auto& text : testsupport::QuoteInEveryPlace()) {
        SCOPED_TRACE(text.name);
        const auto run = RunScript(kScript, testsupport::EscapedForTheCaller(text.text));
        testsupport::ExpectRefused(run);
        EXPECT_EQ(JoinLines(ShareTree()), JoinLines(before)) << "written under " << kShare;
    }
}

// The tool started directly does the script's work: the table whole under
// the computer's name, an earlier one replaced, no temporary file left; and
// the script's refusals and failures, with its statuses.
TEST_F(InventoryScript, TheToolDoesTheScriptsWorkDirectly) {
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(1)), "");
    const std::string folder = Folder("direct & co");
    const std::string table = folder + "\\" + ComputerName() + ".csv";
    ASSERT_EQ(testsupport::WriteTextFile(table, std::string(kHeader) + std::string(5000, 'x') + "\r\n"), "");
    struct Case {
        const char* name;
        std::string arguments;
        Environment environment;
        DWORD exitCode;
    };
    const Case refusals[] = {
        {"no folder", "-inventory", {}, 4},
        {"two folders", "-inventory " + Quoted(folder) + " " + Quoted(folder), {}, 4},
        {"a folder with ^", "-inventory \"" + folder + "^x\"", {}, 4},
        {"a folder of 201 characters", "-inventory " + Quoted("C:\\" + std::string(198, 'a')), {}, 4},
        {"no such folder", "-inventory \"" + folder + "\\none\"", {}, 3},
        {"a computer name with a colon", "-inventory " + Quoted(folder), {{"COMPUTERNAME", "C:X"}}, 3},
    };
    const auto before = ShareTree();
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        const auto run = testsupport::RunProcess("Skolvane.exe", c.arguments, c.environment);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output << run.errors;
        EXPECT_NE(run.errors, "") << "no word on the error stream";
        EXPECT_EQ(JoinLines(ShareTree()), JoinLines(before)) << "written under " << kShare;
    }
    const std::string expected = Table();
    const auto run = testsupport::RunProcess("Skolvane.exe", "-inventory " + Quoted(folder));
    EXPECT_EQ(run.exitCode, 0u) << run.output << run.errors;
    EXPECT_EQ(run.output, "inventory-beans: \"" + table + "\" written.\r\n");
    EXPECT_EQ(ReadFileBytes(table), expected) << "the earlier, longer table is not replaced whole";
    EXPECT_EQ(JoinLines(FolderEntries(folder)), JoinLines({ComputerName() + ".csv"}));
}

// A small drive of its own (tests/harness/small-drives), S:, with room for
// one more page of 4096 bytes beside an earlier table: the new table is
// longer, and the page ends exactly at a row's end, just before a row's
// CR LF, or inside a row. The tool's file form and the script each end with
// 3 and leave the earlier table byte for byte, and nothing else.
TEST_F(InventoryScript, FullDriveLeavesTheEarlierTable) {
    const char* drives = std::getenv("SKOLVANE_EXTRA_DRIVES");
    if (drives == nullptr || std::string(drives).find("s=") == std::string::npos) {
        GTEST_SKIP() << "no small file system mounted for this run (tests/harness/small-drives needs the right to "
                        "mount)";
    }
    const char kComputer[] = "PC-FULL";
    const std::string target = std::string("S:\\") + kComputer + ".csv";
    const std::string earlier = std::string(kHeader) + "PC-FULL,an earlier run's row\r\n";
    ASSERT_EQ(testsupport::WriteTextFile(target, earlier), "");
    // Beans without a type library: quicker to register, and enough of
    // them for a table of two pages.
    std::vector<BeanOptions> beans;
    for (int n = 1; n <= 40; ++n) {
        BeanOptions bean = BeanNumber(n);
        bean.libId.clear();
        ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        beans.push_back(bean);
    }
    const testsupport::Environment environment = {{"COMPUTERNAME", kComputer}};
    ULARGE_INTEGER free = {};
    ASSERT_TRUE(GetDiskFreeSpaceExA("S:\\", &free, nullptr, nullptr));
    const unsigned long long kPage = 4096;
    ASSERT_GT(free.QuadPart, kPage);
    ASSERT_EQ(testsupport::WriteTextFile("S:\\filler.bin", std::string(free.QuadPart - kPage, 'f')), "");
    ASSERT_TRUE(GetDiskFreeSpaceExA("S:\\", &free, nullptr, nullptr));
    ASSERT_EQ(free.QuadPart, kPage) << "the drive's room is not one page";
    const auto entries = JoinLines(FolderEntries("S:"));

    struct Case {
        const char* name;
        size_t rowEnd;  // where a row's CR LF ends in the new table
    };
    const Case cases[] = {
        {"the page ends at a row's end", kPage},
        {"the page ends just before a row's CR LF", kPage + 2},
        {"the page ends inside a row", kPage + 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first bean's jar path grows until a row ends where the case
        // has it.
        ASSERT_EQ(testsupport::SetDefault("CLSID\\" + beans[0].clsid + "\\JarFileName", beans[0].jarFileName), "");
        std::string table = Table(environment);
        size_t before = 0;
        for (size_t at = table.find("\r\n"); at != std::string::npos && at + 2 <= c.rowEnd;
             at = table.find("\r\n", at + 2)) {
            before = at + 2;
        }
        ASSERT_GT(before, 0u);
        ASSERT_EQ(testsupport::SetDefault("CLSID\\" + beans[0].clsid + "\\JarFileName",
                                          beans[0].jarFileName + std::string(c.rowEnd - before, 'p')),
                  "");
        table = Table(environment);
        ASSERT_EQ(table.compare(c.rowEnd - 2, 2, "\r\n"), 0) << "no row ends at byte " << c.rowEnd;
        ASSERT_GT(table.size(), c.rowEnd + 100);

        const auto tool = testsupport::RunProcess(std::string(kToolsFolder) + "\\Skolvane.exe", "-c " + target,
                                                  environment);
        EXPECT_EQ(tool.exitCode, 3u) << "Skolvane -c <file>: " << tool.output;
        EXPECT_TRUE(testsupport::StartsWith(tool.output, "Error: the table could not be written to ")) << tool.output;
        EXPECT_EQ(ReadFileBytes(target), earlier) << "Skolvane -c <file>: the earlier table changed";
        EXPECT_EQ(JoinLines(FolderEntries("S:")), entries) << "Skolvane -c <file> left something";

        const auto script = RunScript(kScript, Quoted("S:\\"), environment);
        EXPECT_EQ(script.exitCode, 3u) << "inventory-beans.cmd: " << script.output << script.errors;
        EXPECT_EQ(script.output, "");
        EXPECT_NE(script.errors.find("Error: the table could not be written to "), std::string::npos)
            << "the tool's line is not on the error stream: " << script.errors;
        EXPECT_EQ(ReadFileBytes(target), earlier) << "inventory-beans.cmd: the earlier table changed";
        EXPECT_EQ(JoinLines(FolderEntries("S:")), entries) << "inventory-beans.cmd left something";
    }
}

// Without the tool beside it the script says so with 5 and writes nothing.
TEST_F(InventoryScript, WithoutTheToolBesideItNothingIsWritten) {
    const std::string alone = "C:\\Script Alone";
    ASSERT_TRUE(MakeFolder(alone));
    ASSERT_TRUE(CopyFileA(kScript, (alone + "\\inventory-beans.cmd").c_str(), FALSE));
    const std::string folder = Folder("no tool");
    const auto run = RunScript(alone + "\\inventory-beans.cmd", Quoted(folder));
    EXPECT_EQ(run.exitCode, 5u) << run.output << run.errors;
    EXPECT_NE(run.errors, "");
    EXPECT_EQ(JoinLines(FolderEntries(folder)), "");
}

}  // namespace
