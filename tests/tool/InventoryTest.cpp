// "-c": every bean "-d" lists, as one CSV row, read back as UTF-8 by a CSV
// reader of the tests' own. Each case registers beans as machines have
// them, makes some of their files go missing, and checks each row's
// columns against the registration, the summary naming the first missing
// piece; hostile texts of every script and length in every field must read
// back as one row with exactly the texts the registry holds. "-c <file>"
// puts a whole table in place or leaves the earlier one as it was.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "Operations.h"
#include "support/ChildProcess.h"
#include "support/CommandPrompt.h"
#include "support/FileTree.h"
#include "support/ImportHook.h"
#include "support/InventoryTable.h"
#include "support/ToolStream.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using testsupport::ProcessResult;
using testsupport::RunProcess;

using testsupport::CsvRow;
using testsupport::JoinLines;
using Row = CsvRow;
const Row& kHeader = testsupport::kInventoryHeader;

// The name the rows carry: the COMPUTERNAME variable.
std::string ComputerName() {
    char name[256] = "";
    const DWORD n = GetEnvironmentVariableA("COMPUTERNAME", name, sizeof name);
    return n > 0 && n < sizeof name ? std::string(name, n) : std::string();
}

// "-c" read back: the header checked, the rows by their Beans CLSID, and
// the CLSIDs in the order of the rows.
// Every row's time of listing is the one of the run, between its start and
// its end.
struct Inventory {
    std::map<std::string, Row> rows;
    std::vector<std::string> order;
};

Inventory ReadBack(const std::string& table, const std::string& start, const std::string& end) {
    Inventory inventory;
    std::vector<Row> rows;
    std::string listed;
    const std::string broken = testsupport::ReadInventory(table, &rows, &listed);
    EXPECT_EQ(broken, "") << table;
    if (!rows.empty()) {
        EXPECT_TRUE(start <= listed && listed <= end)
            << "listed at " << listed << ", the run went from " << start << " to " << end;
    }
    for (const Row& row : rows) {
        inventory.rows[row[testsupport::kClsidColumn]] = row;
        inventory.order.push_back(row[testsupport::kClsidColumn]);
    }
    return inventory;
}

Inventory RunInventory(const testsupport::Environment& environment = {}) {
    const std::string start = testsupport::UtcNow();
    const ProcessResult run = RunProcess("Skolvane.exe", "-c", environment);
    const std::string end = testsupport::UtcNow();
    EXPECT_TRUE(run.finished && run.exitCode == 0) << "exit " << run.exitCode;
    EXPECT_EQ(run.errors, "");
    return ReadBack(run.output, start, end);
}

// The CLSIDs "-d" lists, in its order.
std::vector<std::string> ListedClsids() {
    std::vector<std::string> clsids;
    const std::string listing = RunProcess("Skolvane.exe", "-d").output;
    static const std::string kLabel = "Beans CLSID = ";
    for (size_t at = listing.find(kLabel); at != std::string::npos; at = listing.find(kLabel, at + 1)) {
        clsids.push_back(listing.substr(at + kLabel.size(), listing.find("\r\n", at) - at - kLabel.size()));
    }
    return clsids;
}

// The file, and the folders on its way.
void WriteFileOrFail(const std::string& path) {
    for (size_t at = path.find('\\', 3); at != std::string::npos; at = path.find('\\', at + 1)) {
        CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
    }
    ASSERT_EQ(testsupport::WriteTextFile(path, "stand-in"), "") << path;
}

class InventoryListing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

// ---- Shapes of registration, each file there and missing in turn ----

struct Case {
    std::string name;
    BeanOptions bean;
    std::string localServer;         // a LocalServer32 command line instead of a server, when not empty
    std::vector<std::string> files;  // made after registration
    std::vector<std::string> gone;   // removed after registration
    // The file columns and the summary.
    std::string typeLibFile, regFile, jarFile, serverFile, status;
    std::string typeLibPath;  // the Type Library Path column, when not the fixture's file
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto withFiles = [](int n) {
        BeanOptions bean = BeanNumber(n);
        bean.server = "C:\\Beans\\bridge" + std::to_string(n) + ".dll";
        return bean;
    };
    auto add = [&](const std::string& name, BeanOptions bean, const std::string& typeLibFile, const std::string& regFile,
                   const std::string& jarFile, const std::string& serverFile, const std::string& status) {
        Case c;
        c.name = name;
        c.bean = bean;
        c.typeLibFile = typeLibFile;
        c.regFile = regFile;
        c.jarFile = jarFile;
        c.serverFile = serverFile;
        c.status = status;
        cases.push_back(c);
        return &cases.back();
    };
    Case* c = add("a complete bean with every file there", withFiles(1), "yes", "yes", "yes", "yes", "complete");
    c->files = {c->bean.jarFileName, c->bean.server};
    c = add("its type library file gone", withFiles(2), "no", "yes", "yes", "yes", "Type Library File missing");
    c->files = {c->bean.jarFileName, c->bean.server};
    c->gone = {beanfixture::TypeLibPath(c->bean)};
    c = add("its registry script gone", withFiles(3), "yes", "no", "yes", "yes", "Registry File missing");
    c->files = {c->bean.jarFileName, c->bean.server};
    c->gone = {beanfixture::RegFilePath(c->bean)};
    c = add("its jar file gone", withFiles(4), "yes", "yes", "no", "yes", "Jar File missing");
    c->files = {c->bean.server};
    c = add("its server gone", withFiles(5), "yes", "yes", "yes", "no", "Server File missing");
    c->files = {c->bean.jarFileName};
    c = add("every file gone: the first one named", withFiles(6), "no", "no", "no", "no", "Type Library File missing");
    c->gone = {beanfixture::TypeLibPath(c->bean), beanfixture::RegFilePath(c->bean)};

    BeanOptions noLibrary = withFiles(7);
    noLibrary.libId.clear();
    c = add("a bean without a type library", noLibrary, "", "", "yes", "yes", "complete");
    c->files = {c->bean.jarFileName, c->bean.server};

    c = add("a bean and its page served by one bridge in the system folder", testsupport::BeanServedByBridge(8), "yes",
            "yes", "yes", "yes", "complete");
    c->files = {c->bean.jarFileName, c->bean.server};

    BeanOptions bare = BeanNumber(9);
    bare.server = "beanbridge";  // found as the loader finds a system library, ".dll" added
    bare.jarFileName = "%SystemRoot%\\Java\\Lib\\bean9.jar";
    c = add("a bare server name and a jar path with a variable", bare, "yes", "yes", "yes", "yes", "complete");
    c->files = {"C:\\windows\\system32\\beanbridge.dll", "C:\\windows\\Java\\Lib\\bean9.jar"};

    BeanOptions local = BeanNumber(10);
    local.server.clear();
    c = add("a local server's command line, unquoted, with blanks", local, "yes", "yes", "yes", "yes", "complete");
    c->localServer = "C:\\Program Files\\Vendor\\bean server.exe /automation";
    c->files = {c->bean.jarFileName, "C:\\Program Files\\Vendor\\bean server.exe"};

    BeanOptions localGone = BeanNumber(11);
    localGone.server.clear();
    c = add("a local server, quoted, that is gone", localGone, "yes", "yes", "yes", "no", "Server File missing");
    c->localServer = "\"C:\\Program Files\\Vendor\\gone.exe\" -Embedding";
    c->files = {c->bean.jarFileName};

    BeanOptions noServer = BeanNumber(12);
    noServer.jarFileName.clear();
    c = add("a bean that names no server and no jar file", noServer, "yes", "yes", "", "", "complete");

    // The files "-u" deletes are looked at by the very path it deletes: a
    // folder whose name holds what looks like a variable is that folder.
    BeanOptions literal = withFiles(13);
    literal.folder = "C:\\Beans\\%OS% build";
    c = add("a library in a folder named with %OS%", literal, "yes", "yes", "yes", "yes", "complete");
    c->files = {c->bean.jarFileName, c->bean.server};

    BeanOptions variable = withFiles(14);
    variable.win32ValueOverride = "%SystemRoot%\\bean14.tlb";
    c = add("a library path with a variable: the literal path, which is not there", variable, "no", "no", "yes",
            "yes", "Type Library File missing");
    c->files = {c->bean.jarFileName, c->bean.server, "C:\\windows\\bean14.tlb", "C:\\windows\\bean14.reg"};
    c->typeLibPath = variable.win32ValueOverride;

    // A library path that names no file has no script beside it either.
    int number = 15;
    for (const char* nothing : {"\"", " ", "\" \""}) {
        BeanOptions named = withFiles(number++);
        named.win32ValueOverride = nothing;
        c = add(std::string("a library path that names no file: ") + nothing, named, "", "", "yes", "yes", "complete");
        c->files = {c->bean.jarFileName, c->bean.server};
        c->typeLibPath = nothing;
    }
    return cases;
}

TEST_F(InventoryListing, EveryShapeEachFileThereAndMissing) {
    const std::vector<Case> cases = Cases();
    for (const Case& c : cases) {
        ASSERT_EQ(beanfixture::RegisterBean(c.bean), "") << c.name;
        if (!c.localServer.empty()) {
            ASSERT_EQ(testsupport::SetDefault("CLSID\\" + c.bean.clsid + "\\LocalServer32", c.localServer), "")
                << c.name;
        }
        for (const std::string& file : c.files) {
            WriteFileOrFail(file);
        }
        for (const std::string& file : c.gone) {
            ASSERT_TRUE(DeleteFileA(file.c_str())) << c.name << ": " << file;
        }
    }
    // A plain control is no bean, and has no row.
    ASSERT_EQ(beanfixture::RegisterPlainClass("{6B0F3A10-5C2E-4D7B-8E11-2F4A00008001}", "Sample.Plain.1"), "");
    // Under WOW64, a bean of 64-bit programs alone is none a 32-bit host
    // can create: "-d" does not list it, nor does "-c".
    BeanOptions sixtyFourBit = BeanNumber(50);
    if (testsupport::RunsUnderWow64()) {
        sixtyFourBit.sixtyFourBit = true;
        sixtyFourBit.folder = "C:\\Program Files\\Vendor\\Beans64";
        ASSERT_EQ(beanfixture::RegisterBean(sixtyFourBit), "");
    }

    const Inventory inventory = RunInventory();
    EXPECT_EQ(inventory.order, ListedClsids()) << "the rows are not -d's beans in -d's order";
    EXPECT_EQ(inventory.rows.count(sixtyFourBit.clsid), 0u) << "a row for the bean of 64-bit programs";
    const std::string computer = ComputerName();
    ASSERT_FALSE(computer.empty());
    for (const Case& c : cases) {
        const auto found = inventory.rows.find(c.bean.clsid);
        ASSERT_NE(found, inventory.rows.end()) << c.name << ": no row";
        const bool library = !c.bean.libId.empty();
        const Row expected = {computer,
                              c.bean.progId,
                              c.bean.versionIndependentProgId,
                              !c.typeLibPath.empty() ? c.typeLibPath
                              : library              ? beanfixture::TypeLibPath(c.bean)
                                                     : "",
                              c.bean.libId,
                              c.bean.jarFileName,
                              c.bean.propPage,
                              c.bean.clsid,
                              c.typeLibFile,
                              c.regFile,
                              c.jarFile,
                              c.serverFile,
                              c.status};
        EXPECT_EQ(Row(found->second.begin(), found->second.end() - 1), expected) << c.name;
    }
}

TEST_F(InventoryListing, NoBeansGiveTheHeaderAlone) {
    const ProcessResult run = RunProcess("Skolvane.exe", "-c");
    EXPECT_TRUE(run.finished && run.exitCode == 0);
    std::string header;
    for (const std::string& column : kHeader) {
        header += (header.empty() ? "" : ",") + column;
    }
    EXPECT_EQ(run.output, "\xEF\xBB\xBF" + header + "\r\n");
}

// The rows carry the name the deployment script names the file after, the
// COMPUTERNAME variable, whatever the system's own name; a name holding a
// comma is quoted like any field.
TEST_F(InventoryListing, TheComputerColumnIsTheVariable) {
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(1)), "");
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(2)), "");
    for (const char* name : {"PC-SCRIPT", "PC,TWO"}) {
        const Inventory inventory = RunInventory({{"COMPUTERNAME", name}});
        ASSERT_EQ(inventory.rows.size(), 2u) << name;
        for (const auto& row : inventory.rows) {
            EXPECT_EQ(row.second[0], name) << row.first;
        }
    }
}

// ---- Hostile texts ----

// Texts a registration may hold that a CSV writer must carry exactly: the
// format's own characters, line breaks of every kind, long texts, and the
// marks that spreadsheets take for a formula. Written in the ANSI code
// page, as an older registrar writes them.
std::vector<std::string> HostileTexts() {
    std::vector<std::string> texts = {
        "Vendor, Inc.",
        "say \"hello\"",
        "\"",
        "a\r\nb",
        "line\nfeed",
        "carriage\rreturn",
        "ends in a break\r\n",
        " leading and trailing blanks ",
        "=1+2",
        "+cmd|' /C calc'!A0",
        "-2+3",
        "@SUM(A1:A9)",
        "=HYPERLINK(\"http://example.invalid\",\"x\"),\"\"",
        std::string(255, 'x'),
        std::string(254, ',') + "\"",
        std::string(1000, 'y'),
        "\r\n;a last line that begins with a semicolon",
    };
    // Under a double-byte code page, characters whose second byte is a
    // backslash, one beside the format's characters, and 128 of them: 256
    // bytes, longer than an ANSI read of 255 takes.
    if (IsDBCSLeadByte(0x95)) {
        texts.push_back("\x95\x5C\x83\x5C,\x94\x5C\"");
        texts.push_back("\x82\xa0\x82\xa2\x82\xa4");
        std::string wide;
        for (int i = 0; i < 128; ++i) {
            wide += "\x82\xa0";
        }
        texts.push_back(wide);
    }
    return texts;
}

// Texts of other scripts, written in UTF-16 as a current registrar writes
// them, that no single ANSI code page holds, and the look-alikes of the
// format's marks, which an ANSI conversion turns into the marks.
std::vector<std::wstring> UnicodeTexts() {
    std::wstring cyrillic(300, L'\x0416');
    std::wstring mixed;
    while (mixed.size() < 1000) {
        mixed += L"\x65E5\x672C\x03A9\x0416,\"\xFF1D";
    }
    return {
        L"\xFF1D" L"1\xFF0B" L"1",                                  // fullwidth =1+1
        L"\x03A9 \x0416\x0443\x043A \x65E5\x672C\x8A9E",            // Greek, Cyrillic, CJK
        L"C:\\\x0411\x0438\x0431\x043B\x0438\x043E\x0442\x0435\x043A\x0430\\bean.jar",
        L"\xD83D\xDE00 outside the basic plane",
        std::wstring(256, L'\x03A9'),
        cyrillic,
        mixed,
    };
}

std::wstring FromAnsi(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0],
                                           static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(length));
    return wide;
}

// Each text in turn in the fields a registration states as text: the
// ProgID, the version-independent one, the jar file and the library's
// path (its file then is gone: the text names it). Every field reads back
// as the registry holds it, read through its Unicode functions, whole.
TEST_F(InventoryListing, HostileTextsReadBackAsTheyAre) {
    if (GetEnvironmentVariableA("SKOLVANE_DOUBLE_BYTE", nullptr, 0) > 0) {
        ASSERT_TRUE(IsDBCSLeadByte(0x95)) << "code page " << GetACP() << " is not double-byte";
    }
    struct Placed {
        BeanOptions bean;
        std::wstring text;
        std::string name;   // for the failure message
        std::string shown;  // what the table holds, when not the text in UTF-8
    };
    std::vector<Placed> placed;
    int n = 1;
    for (const std::string& text : HostileTexts()) {
        placed.push_back({BeanNumber(n++), FromAnsi(text), "ANSI text " + std::to_string(n - 1), ""});
    }
    for (const std::wstring& text : UnicodeTexts()) {
        placed.push_back({BeanNumber(n++), text, "Unicode text " + std::to_string(n - 1), ""});
    }
    // Half of a surrogate pair is no character and has no UTF-8 form: the
    // table stays UTF-8 and shows the replacement character there.
    placed.push_back({BeanNumber(n++), L"a \xD800 high and a \xDC00 low half", "halves of surrogate pairs",
                      "a \xEF\xBF\xBD high and a \xEF\xBF\xBD low half"});
    struct Field {
        const char* name;
        size_t column;
        std::string (*path)(const BeanOptions&);
        const wchar_t* suffix;
    };
    const Field fields[] = {
        {"ProgID", 1, [](const BeanOptions& b) { return "CLSID\\" + b.clsid + "\\ProgID"; }, L""},
        {"Version Independent ProgID", 2,
         [](const BeanOptions& b) { return "CLSID\\" + b.clsid + "\\VersionIndependentProgID"; }, L" v"},
        {"Type Library Path", 3, [](const BeanOptions& b) { return "TypeLib\\" + b.libId + "\\1.0\\0\\win32"; }, L""},
        {"Jar File Path", 5, [](const BeanOptions& b) { return "CLSID\\" + b.clsid + "\\JarFileName"; }, L""},
    };
    for (Placed& p : placed) {
        p.bean.progIdKeys = false;  // a ProgID key of that name could not be made
        ASSERT_EQ(beanfixture::RegisterBean(p.bean), "") << p.name;
        for (const Field& field : fields) {
            ASSERT_EQ(testsupport::SetRegistryText(field.path(p.bean), p.text + field.suffix), "") << p.name;
            if (p.shown.empty()) {
                ASSERT_EQ(testsupport::RegistryText(field.path(p.bean)), testsupport::Utf8(p.text + field.suffix))
                    << p.name << ": the registry does not hold it";
            }
        }
    }
    const Inventory inventory = RunInventory();
    EXPECT_EQ(inventory.order.size(), placed.size()) << "rows and beans";
    for (const Placed& p : placed) {
        const auto found = inventory.rows.find(p.bean.clsid);
        ASSERT_NE(found, inventory.rows.end()) << "no row for " << p.name;
        for (const Field& field : fields) {
            const std::string suffix = testsupport::Utf8(field.suffix);
            EXPECT_EQ(found->second[field.column],
                      p.shown.empty() ? testsupport::Utf8(p.text + field.suffix) : p.shown + suffix)
                << p.name << ", " << field.name;
        }
    }
}

// ---- "-c <file>" ----

const char kTables[] = "C:\\Tables";
const char kTarget[] = "C:\\Tables\\PC0042.csv";

std::vector<std::string> TablesFolder() { return testsupport::FolderEntries(kTables); }

// The table is written whole to the file, replacing a longer earlier one,
// and nothing else is left beside it; "-c" and "-c <file>" give the same
// rows. A name that a folder has, or a folder that is not there, gets
// status 3, a line that says why and no file.
TEST_F(InventoryListing, FileFormWritesTheWholeTableInPlace) {
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(1)), "");
    BeanOptions last = BeanNumber(2);
    last.jarFileName = "C:\\Beans\\two\r\n;last.jar";
    ASSERT_EQ(beanfixture::RegisterBean(last), "");
    ASSERT_TRUE(CreateDirectoryA(kTables, nullptr));
    ASSERT_EQ(testsupport::WriteTextFile(kTarget, std::string(20000, 'x')), "");

    const std::string start = testsupport::UtcNow();
    const ProcessResult run = RunProcess("Skolvane.exe", std::string("-c ") + kTarget);
    const std::string end = testsupport::UtcNow();
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(JoinLines(TablesFolder()), JoinLines({"PC0042.csv"})) << "left beside the table";
    const Inventory written = ReadBack(testsupport::ReadFileBytes(kTarget), start, end);
    const Inventory printed = RunInventory();
    EXPECT_EQ(written.order, printed.order);
    for (const auto& row : printed.rows) {
        const auto found = written.rows.find(row.first);
        ASSERT_NE(found, written.rows.end()) << row.first;
        EXPECT_EQ(Row(found->second.begin(), found->second.end() - 1), Row(row.second.begin(), row.second.end() - 1));
    }

    struct Case {
        const char* name;
        std::string target;
        const char* why;  // in the line
    };
    ASSERT_TRUE(CreateDirectoryA("C:\\Tables\\a folder.csv", nullptr));
    const Case cases[] = {
        {"a folder has the name", "\"C:\\Tables\\a folder.csv\"", "a folder has that name"},
        {"no such folder", "C:\\Tables\\none\\PC0042.csv", "cannot be created"},
    };
    for (const Case& c : cases) {
        const std::string before = testsupport::ReadFileBytes(kTarget);
        const ProcessResult refused = RunProcess("Skolvane.exe", "-c " + c.target);
        EXPECT_EQ(refused.exitCode, 3u) << c.name;
        EXPECT_NE(refused.output.find(c.why), std::string::npos) << c.name << ": " << refused.output;
        EXPECT_TRUE(testsupport::StartsWith(refused.output, "Error: the table could not be written to ")) << c.name;
        EXPECT_EQ(JoinLines(TablesFolder()), JoinLines({"PC0042.csv", "a folder.csv"})) << c.name;
        EXPECT_EQ(testsupport::ReadFileBytes(kTarget), before) << c.name;
    }
}

// In process, the system's calls staged through the test exe's import
// table: a disk that refuses a write, one that takes only part of it, a
// flush that fails, and a move into place that the earlier table, held
// open, refuses. Each: status 3, a line that says why, the earlier table
// byte for byte, nothing else left.
enum class Staged { None, RefusedWrite, PartWrite, Flush, Move, Stop };
struct Stop {};
Staged g_staged = Staged::None;
testsupport::ImportHook<decltype(&WriteFile)>* g_writeFile = nullptr;
testsupport::ImportHook<decltype(&FlushFileBuffers)>* g_flush = nullptr;
testsupport::ImportHook<decltype(&MoveFileExW)>* g_move = nullptr;

BOOL WINAPI StagedWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (g_staged == Staged::Stop) {
        throw Stop();
    }
    if (g_staged == Staged::RefusedWrite) {
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    if (g_staged == Staged::PartWrite && size > 1) {
        return g_writeFile->Real()(file, data, size / 2, written, overlapped);
    }
    return g_writeFile->Real()(file, data, size, written, overlapped);
}

BOOL WINAPI StagedFlush(HANDLE file) {
    if (g_staged == Staged::Flush) {
        SetLastError(ERROR_IO_DEVICE);
        return FALSE;
    }
    return g_flush->Real()(file);
}

BOOL WINAPI StagedMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
    if (g_staged == Staged::Move) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return g_move->Real()(from, to, flags);
}

TEST_F(InventoryListing, FileFormFaultsLeaveTheEarlierTable) {
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(1)), "");
    ASSERT_TRUE(CreateDirectoryA(kTables, nullptr));
    const std::string earlier = "\xEF\xBB\xBF" "an earlier table\r\n";
    ASSERT_EQ(testsupport::WriteTextFile(kTarget, earlier), "");
    testsupport::ImportHook<decltype(&WriteFile)> writeFile("kernel32.dll", "WriteFile", StagedWriteFile);
    testsupport::ImportHook<decltype(&FlushFileBuffers)> flush("kernel32.dll", "FlushFileBuffers", StagedFlush);
    testsupport::ImportHook<decltype(&MoveFileExW)> move("kernel32.dll", "MoveFileExW", StagedMove);
    ASSERT_TRUE(writeFile.Installed() && flush.Installed() && move.Installed())
        << "the calls are not in the import table";
    g_writeFile = &writeFile;
    g_flush = &flush;
    g_move = &move;
    struct Case {
        const char* name;
        Staged staged;
        const char* why;  // in the line
    };
    const Case cases[] = {
        {"a write refused: the disk is full", Staged::RefusedWrite, "could not be written whole (system error 112)"},
        {"a write that takes half the bytes", Staged::PartWrite, "could not be written whole"},
        {"the flush fails", Staged::Flush, "could not be flushed"},
        {"the earlier table refuses the move", Staged::Move, "could not take its name (system error 32)"},
    };
    for (const Case& c : cases) {
        int status = -1;
        g_staged = c.staged;
        const std::string lines = testsupport::WrittenBy(
            [&](skolvane::OutputStream& out) { status = skolvane::WriteInventory(out, kTarget); });
        g_staged = Staged::None;
        EXPECT_EQ(status, 3) << c.name;
        EXPECT_NE(lines.find(c.why), std::string::npos) << c.name << ": " << lines;
        EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << c.name << ": " << lines;
        EXPECT_EQ(testsupport::ReadFileBytes(kTarget), earlier) << c.name;
        EXPECT_EQ(JoinLines(TablesFolder()), JoinLines({"PC0042.csv"})) << c.name << ": left beside the table";
    }
    // With nothing staged the same call puts the table in place.
    int status = -1;
    testsupport::WrittenBy([&](skolvane::OutputStream& out) { status = skolvane::WriteInventory(out, kTarget); });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(testsupport::StartsWith(testsupport::ReadFileBytes(kTarget), "\xEF\xBB\xBF" "Computer,"));
}

// A run stopped at its first write (the hook ends it there, as an end of
// the process would: nothing of the tool runs after it) leaves the earlier
// table as it was. The same command again puts the whole table in place
// and takes away what stopped runs left beside it, but neither a file that
// a run still writes (open without sharing) nor a file of another name.
TEST_F(InventoryListing, FileFormFinishesWhatAStoppedRunLeft) {
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(1)), "");
    ASSERT_TRUE(CreateDirectoryA(kTables, nullptr));
    const std::string earlier = "\xEF\xBB\xBF" "an earlier table\r\n";
    ASSERT_EQ(testsupport::WriteTextFile(kTarget, earlier), "");
    const std::string stale = std::string(kTarget) + ".12-3.tmp";
    const std::string notes = std::string(kTarget) + ".notes.tmp";
    const std::string writing = std::string(kTarget) + ".77-1.tmp";
    ASSERT_EQ(testsupport::WriteTextFile(stale, "PK"), "");
    ASSERT_EQ(testsupport::WriteTextFile(notes, "notes"), "");
    HANDLE held = CreateFileA(writing.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        testsupport::ImportHook<decltype(&WriteFile)> writeFile("kernel32.dll", "WriteFile", StagedWriteFile);
        ASSERT_TRUE(writeFile.Installed());
        g_writeFile = &writeFile;
        bool stopped = false;
        g_staged = Staged::Stop;
        testsupport::WrittenBy([&](skolvane::OutputStream& out) {
            try {
                skolvane::WriteInventory(out, kTarget);
            } catch (const Stop&) {
                stopped = true;
            }
        });
        g_staged = Staged::None;
        ASSERT_TRUE(stopped) << "the run wrote nothing";
    }
    EXPECT_EQ(testsupport::ReadFileBytes(kTarget), earlier) << "the stopped run changed the earlier table";
    EXPECT_EQ(TablesFolder().size(), 5u) << JoinLines(TablesFolder()) << "the stopped run left no file of its own";

    const ProcessResult run = RunProcess("Skolvane.exe", std::string("-c ") + kTarget);
    CloseHandle(held);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_TRUE(testsupport::StartsWith(testsupport::ReadFileBytes(kTarget), "\xEF\xBB\xBF" "Computer,"));
    EXPECT_EQ(JoinLines(TablesFolder()),
              JoinLines({"PC0042.csv", "PC0042.csv.77-1.tmp", "PC0042.csv.notes.tmp"}));
}

}  // namespace
