// "-c": every bean "-d" lists, as one CSV row, read back by a CSV reader of
// the test's own. Each case registers beans as machines have them, makes
// some of their files go missing, and checks each row's columns against
// the registration, the summary naming the first missing piece; hostile
// texts in every field must read back as one row with exactly the same
// fields.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using testsupport::ProcessResult;
using testsupport::RunProcess;

// ---- A CSV reader of the tests' own, as RFC 4180 has it ----

using Row = std::vector<std::string>;

// Records end in CR LF; a field is either plain (no comma, quote, CR or
// LF) or quoted, with doubled quotes inside. "" on success, or where the
// text breaks the format.
std::string ReadCsv(const std::string& text, std::vector<Row>* rows) {
    rows->clear();
    size_t at = 0;
    while (at < text.size()) {
        Row row;
        for (;;) {
            std::string field;
            if (at < text.size() && text[at] == '"') {
                ++at;
                for (;;) {
                    if (at >= text.size()) {
                        return "a quoted field runs to the end";
                    }
                    if (text[at] == '"') {
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    field += text[at++];
                }
            } else {
                while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                    if (text[at] == '"') {
                        return "a quote inside a plain field at byte " + std::to_string(at);
                    }
                    field += text[at++];
                }
            }
            row.push_back(field);
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            if (text.compare(at, 2, "\r\n") != 0) {
                return "a record that does not end in CR LF at byte " + std::to_string(at);
            }
            at += 2;
            break;
        }
        rows->push_back(row);
    }
    return "";
}

const Row kHeader = {"Computer",
                     "ProgID",
                     "Version Independent ProgID",
                     "Type Library Path",
                     "Type Library CLSID",
                     "Jar File Path",
                     "Property Page CLSID",
                     "Beans CLSID",
                     "Type Library File",
                     "Registry File",
                     "Jar File",
                     "Server File",
                     "Status"};

std::string ComputerName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? name : "";
}

// "-c" read back: the header checked, the rows by their Beans CLSID, and
// the CLSIDs in the order of the rows.
struct Inventory {
    std::map<std::string, Row> rows;
    std::vector<std::string> order;
};

Inventory RunInventory() {
    Inventory inventory;
    const ProcessResult run = RunProcess("Skolvane.exe", "-c");
    EXPECT_TRUE(run.finished && run.exitCode == 0) << "exit " << run.exitCode;
    EXPECT_EQ(run.errors, "");
    std::vector<Row> rows;
    const std::string broken = ReadCsv(run.output, &rows);
    EXPECT_EQ(broken, "") << run.output;
    if (!broken.empty() || rows.empty()) {
        return inventory;
    }
    EXPECT_EQ(rows[0], kHeader);
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].size(), kHeader.size()) << "row " << i;
        if (rows[i].size() == kHeader.size()) {
            inventory.rows[rows[i][7]] = rows[i];
            inventory.order.push_back(rows[i][7]);
        }
    }
    return inventory;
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
    const char* name;
    BeanOptions bean;
    std::string localServer;         // a LocalServer32 command line instead of a server, when not empty
    std::vector<std::string> files;  // made after registration
    std::vector<std::string> gone;   // removed after registration
    // The file columns and the summary.
    std::string typeLibFile, regFile, jarFile, serverFile, status;
};

std::vector<Case> Cases() {
    std::vector<Case> cases;
    auto withFiles = [](int n) {
        BeanOptions bean = BeanNumber(n);
        bean.server = "C:\\Beans\\bridge" + std::to_string(n) + ".dll";
        return bean;
    };
    auto add = [&](const char* name, BeanOptions bean, const std::string& typeLibFile, const std::string& regFile,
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
                              library ? beanfixture::TypeLibPath(c.bean) : "",
                              c.bean.libId,
                              c.bean.jarFileName,
                              c.bean.propPage,
                              c.bean.clsid,
                              c.typeLibFile,
                              c.regFile,
                              c.jarFile,
                              c.serverFile,
                              c.status};
        EXPECT_EQ(found->second, expected) << c.name;
    }
}

TEST_F(InventoryListing, NoBeansGiveTheHeaderAlone) {
    const ProcessResult run = RunProcess("Skolvane.exe", "-c");
    EXPECT_TRUE(run.finished && run.exitCode == 0);
    std::string header;
    for (const std::string& column : kHeader) {
        header += (header.empty() ? "" : ",") + column;
    }
    EXPECT_EQ(run.output, header + "\r\n");
}

// ---- Hostile texts ----

// Texts a registration may hold that a CSV writer must carry exactly: the
// format's own characters, line breaks of every kind, the longest texts a
// field holds, and the marks that spreadsheets take for a formula.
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
    };
    // Under a double-byte code page, characters whose second byte is a
    // backslash, and one beside the format's characters.
    if (IsDBCSLeadByte(0x95)) {
        texts.push_back("\x95\x5C\x83\x5C,\x94\x5C\"");
        texts.push_back("\x82\xa0\x82\xa2\x82\xa4");
    }
    return texts;
}

TEST_F(InventoryListing, HostileTextsReadBackAsTheyAre) {
    if (GetEnvironmentVariableA("SKOLVANE_DOUBLE_BYTE", nullptr, 0) > 0) {
        ASSERT_TRUE(IsDBCSLeadByte(0x95)) << "code page " << GetACP() << " is not double-byte";
    }
    const std::vector<std::string> texts = HostileTexts();
    // Each text in turn in the fields a registration states as text: the
    // ProgID, the version-independent one, the jar file and the library's
    // path (its file then is gone: the text names it).
    struct Placed {
        BeanOptions bean;
        std::string text;
    };
    std::vector<Placed> placed;
    int n = 1;
    for (const std::string& text : texts) {
        BeanOptions bean = BeanNumber(n++);
        bean.progId = text;
        bean.progIdKeys = false;  // a ProgID key of that name could not be made
        bean.versionIndependentProgId = text + " v";
        bean.jarFileName = text;
        bean.win32ValueOverride = text;
        ASSERT_EQ(beanfixture::RegisterBean(bean), "") << text;
        placed.push_back({bean, text});
    }
    const Inventory inventory = RunInventory();
    EXPECT_EQ(inventory.order.size(), placed.size()) << "rows and beans";
    for (const Placed& p : placed) {
        const auto found = inventory.rows.find(p.bean.clsid);
        ASSERT_NE(found, inventory.rows.end()) << "no row for " << p.text;
        const Row& row = found->second;
        EXPECT_EQ(row[1], p.text) << "ProgID";
        // Longer than a registry text the tool reads: an empty field, never
        // a cut one.
        const std::string versionIndependent = p.text + " v";
        EXPECT_EQ(row[2], versionIndependent.size() > 255 ? "" : versionIndependent) << "Version Independent ProgID";
        EXPECT_EQ(row[3], p.text) << "Type Library Path";
        EXPECT_EQ(row[5], p.text) << "Jar File Path";
    }
}

}  // namespace
