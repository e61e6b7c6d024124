// The registry script writer against the real registry and the platform's
// own importers: a scratch tree under HKEY_CLASSES_ROOT holding values of
// every type and awkward content is written as a script, deleted, and read
// back by "reg import" and by "regedit /s"; the tree must come back value
// by value and type by type.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "OutputStream.h"
#include "RegistryHelpers.h"
#include "RegistryScript.h"
#include "support/ChildProcess.h"
#include "support/ClassesRoot.h"
#include "support/FileTree.h"
#include "support/RegistryExport.h"
#include "support/ToolStream.h"

namespace {

using testsupport::AnsiToUtf8;
using testsupport::CompareExports;
using testsupport::ExportRegistry;
using testsupport::JoinLines;
using testsupport::KeyExists;
using testsupport::LinesUnder;
using testsupport::ReadFileBytes;
using testsupport::RunProcess;
using testsupport::SplitAtCrLf;

const char kScratch[] = "SkolvaneScriptScratch";
const std::string kScratchShown = std::string("HKEY_CLASSES_ROOT\\") + kScratch;

// A literal's bytes without the NUL the compiler adds: Raw("AB") is two
// bytes, Raw("AB\0") three.
template <size_t N>
std::string Raw(const char (&text)[N]) {
    return std::string(text, N - 1);
}

// Bytes as a script shows them: "41,42".
std::string Hex(const std::string& bytes) {
    std::string out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ",%02x", static_cast<unsigned char>(bytes[i]));
        out += hex;
    }
    return out;
}

// True when the ANSI code page maps the byte to one character and back.
bool RoundTripsInAnsiCodePage(char byte) {
    wchar_t wide[2] = {};
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &byte, 1, wide, 2) != 1) {
        return false;
    }
    char back[4] = {};
    BOOL lossy = FALSE;
    return WideCharToMultiByte(CP_ACP, 0, wide, 1, back, sizeof back, nullptr, &lossy) == 1 && !lossy &&
           back[0] == byte;
}

struct ValueCase {
    const char* what;
    std::string key;   // below the scratch key; empty: the scratch key
    std::string name;  // empty: the default value
    DWORD type;
    std::string data;    // stored as it is, through the ANSI call, no NUL added
    std::string line;    // the value's line in the script (a folded one joined up)
    bool importAddsNul;  // the importers end the text with a NUL it did not have
};

const std::string kValues = "Values";
const std::string kLongKey(255, 'K');
const std::string kAnsiKey = "Caf\xE9";

std::vector<ValueCase> Cases() {
    std::string binary4000;
    for (int i = 0; i < 4000; ++i) {
        binary4000 += static_cast<char>(i % 256);
    }
    const std::string longName(16383, 'n');
    const std::string longText(20000, 't');
    return {
        {"text with quotes", kValues, "say \"hi\"", REG_SZ, Raw("a \"b\" c\0"), R"("say \"hi\""="a \"b\" c")", false},
        {"text with backslashes", kValues, "back\\slash", REG_SZ, Raw("C:\\dir\\\0"), R"("back\\slash"="C:\\dir\\")",
         false},
        {"printf directives", kValues, "%s%n%d", REG_SZ, Raw("%s%n%d%%%x\0"), R"("%s%n%d"="%s%n%d%%%x")", false},
        {"empty text", kValues, "empty", REG_SZ, Raw("\0"), R"("empty"="")", false},
        {"text of no bytes", kValues, "no bytes", REG_SZ, "", R"("no bytes"=hex(1):)", false},
        {"text without its NUL", kValues, "no nul", REG_SZ, Raw("AB"), R"("no nul"=hex(1):41,42)", true},
        {"text with an embedded NUL", kValues, "embedded", REG_SZ, Raw("a\0b\0"), R"("embedded"=hex(1):61,00,62,00)",
         false},
        {"text with line breaks", kValues, "breaks", REG_SZ, Raw("1\r\n2\n3\r\0"),
         R"("breaks"=hex(1):31,0d,0a,32,0a,33,0d,00)", false},
        {"text with a tab", kValues, "tab", REG_SZ, Raw("a\tb\0"), "\"tab\"=\"a\tb\"", false},
        {"long text", kValues, "long text", REG_SZ, longText + '\0', "\"long text\"=\"" + longText + "\"", false},
        {"expandable text", kValues, "expand", REG_EXPAND_SZ, Raw("%SystemRoot%\\x\0"),
         R"("expand"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,78,00)", false},
        {"empty expandable text", kValues, "expand empty", REG_EXPAND_SZ, Raw("\0"), R"("expand empty"=hex(2):00)",
         false},
        {"expandable text without its NUL", kValues, "expand no nul", REG_EXPAND_SZ, Raw("%A%"),
         R"("expand no nul"=hex(2):25,41,25)", true},
        {"multi texts with empty ones", kValues, "multi", REG_MULTI_SZ, Raw("a\0\0b\0\0"),
         R"("multi"=hex(7):61,00,00,62,00,00)", false},
        {"multi texts ending in one NUL", kValues, "multi one nul", REG_MULTI_SZ, Raw("a\0b\0"),
         R"("multi one nul"=hex(7):61,00,62,00)", false},
        {"multi texts without a NUL", kValues, "multi no nul", REG_MULTI_SZ, Raw("a\0b"),
         R"("multi no nul"=hex(7):61,00,62)", true},
        {"empty multi texts", kValues, "multi empty", REG_MULTI_SZ, Raw("\0"), R"("multi empty"=hex(7):00)", false},
        {"multi texts of no bytes", kValues, "multi no bytes", REG_MULTI_SZ, "", R"("multi no bytes"=hex(7):)", false},
        {"binary of no bytes", kValues, "binary empty", REG_BINARY, "", R"("binary empty"=hex:)", false},
        {"binary of 4000 bytes", kValues, "binary 4000", REG_BINARY, binary4000,
         "\"binary 4000\"=hex:" + Hex(binary4000), false},
        {"DWORD 0", kValues, "dword 0", REG_DWORD, Raw("\0\0\0\0"), R"("dword 0"=dword:00000000)", false},
        {"DWORD 0xFFFFFFFF", kValues, "dword max", REG_DWORD, Raw("\xFF\xFF\xFF\xFF"), R"("dword max"=dword:ffffffff)",
         false},
        {"DWORD byte order", kValues, "dword order", REG_DWORD, Raw("\x78\x56\x34\x12"),
         R"("dword order"=dword:12345678)", false},
        {"DWORD of two bytes", kValues, "dword short", REG_DWORD, Raw("\x01\x02"), R"("dword short"=hex(4):01,02)",
         false},
        {"big-endian DWORD", kValues, "dword big", REG_DWORD_BIG_ENDIAN, Raw("\x12\x34\x56\x78"),
         R"("dword big"=hex(5):12,34,56,78)", false},
        {"QWORD", kValues, "qword", REG_QWORD, Raw("\x01\x02\x03\x04\x05\x06\x07\x88"),
         R"("qword"=hex(b):01,02,03,04,05,06,07,88)", false},
        {"REG_NONE with data", kValues, "none", REG_NONE, Raw("\x01\0\x02"), R"("none"=hex(0):01,00,02)", false},
        {"REG_NONE of no bytes", kValues, "none empty", REG_NONE, "", R"("none empty"=hex(0):)", false},
        {"type 0x12345", kValues, "odd type", 0x12345, Raw("\xFF\0"), R"("odd type"=hex(12345):ff,00)", false},
        {"type 0xFFFFFFFF", kValues, "largest type", 0xFFFFFFFF, Raw("x"), R"("largest type"=hex(ffffffff):78)", false},
        {"longest value name", kValues, longName, REG_SZ, Raw("long\0"), "\"" + longName + "\"=\"long\"", false},
        {"name and text beyond ASCII", kValues, "caf\xE9", REG_SZ, Raw("\xE9t\xE9\0"), "\"caf\xE9\"=\"\xE9t\xE9\"",
         false},
        {"expandable text beyond ASCII", kValues, "expand \xE9", REG_EXPAND_SZ, Raw("\xE9\0"),
         "\"expand \xE9\"=hex(2):e9,00", false},
        {"name with a line break", kValues, "two\nlines", REG_SZ, Raw("v\0"), R"("two\nlines"="v")", false},
        {"name with brackets and =", kValues, "a]=[b", REG_SZ, Raw("c\0"), R"("a]=[b"="c")", false},
        {"empty default value", "EmptyDefault", "", REG_SZ, Raw("\0"), R"(@="")", false},
        {"default DWORD", "DwordDefault", "", REG_DWORD, Raw("\x01\0\0\0"), "@=dword:00000001", false},
        {"key name beyond ASCII", kAnsiKey, "", REG_SZ, Raw("\xE9\0"), "@=\"\xE9\"", false},
        {"longest key name", kLongKey, "", REG_SZ, Raw("long key\0"), R"(@="long key")", false},
        {"tree: top", "Tree", "", REG_SZ, Raw("top\0"), R"(@="top")", false},
        {"tree: level 2", "Tree\\Alpha", "two", REG_SZ, Raw("2\0"), R"("two"="2")", false},
        {"tree: level 3", "Tree\\Alpha\\One", "", REG_EXPAND_SZ, Raw("%3%\0"), "@=hex(2):25,33,25,00", false},
        {"tree: level 4", "Tree\\Alpha\\One\\Two", "four", REG_DWORD, Raw("\x04\0\0\0"), R"("four"=dword:00000004)",
         false},
        {"tree: level 5", "Tree\\Alpha\\One\\Two\\Three", "", REG_SZ, Raw("deepest\0"), R"(@="deepest")", false},
        {"tree: sibling", "Tree\\Alpha\\One\\Sibling", "s", REG_BINARY, Raw("\x01"), R"("s"=hex:01)", false},
        {"tree: second child", "Tree\\Beta", "b", REG_SZ, Raw("beta\0"), R"("b"="beta")", false},
    };
}

// The tree's keys in the order regedit writes them (depth first, subkeys by
// name); they are created in another order.
const char* const kTreeOrder[] = {
    "Tree",
    "Tree\\Alpha",
    "Tree\\Alpha\\One",
    "Tree\\Alpha\\One\\Sibling",
    "Tree\\Alpha\\One\\Two",
    "Tree\\Alpha\\One\\Two\\Three",
    "Tree\\Alpha\\Second",
    "Tree\\Beta",
    "Tree\\Gamma",
};

std::string KeyPath(const std::string& key) { return key.empty() ? kScratch : std::string(kScratch) + "\\" + key; }

// The ANSI calls take a path of at most 260 characters on this platform, so
// the key is made below the scratch key by its own path. The data goes with
// a byte after it that is no NUL: given a text whose last counted byte is
// no NUL but whose next byte is one, RegSetValueExA counts that NUL too.
void Store(const ValueCase& c) {
    HKEY scratch = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, kScratch, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scratch, nullptr),
              ERROR_SUCCESS)
        << c.what;
    HKEY key = nullptr;
    const LONG created =
        c.key.empty() ? RegOpenKeyExA(scratch, nullptr, 0, KEY_ALL_ACCESS, &key)
                      : RegCreateKeyExA(scratch, c.key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegCloseKey(scratch);
    ASSERT_EQ(created, ERROR_SUCCESS) << c.what;
    const std::string buffer = c.data + 'X';
    EXPECT_EQ(RegSetValueExA(key, c.name.empty() ? nullptr : c.name.c_str(), 0, c.type,
                             reinterpret_cast<const BYTE*>(buffer.data()), static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS)
        << c.what;
    RegCloseKey(key);
}

void BuildTree(const std::vector<ValueCase>& cases) {
    for (const char* key : {"Tree\\Gamma", "Tree\\Beta", "Tree\\Alpha\\Second", "Tree\\Alpha\\One\\Two\\Three",
                            "Tree\\Alpha\\One\\Sibling"}) {
        testsupport::PutKey(KeyPath(key));
    }
    for (const ValueCase& c : cases) {
        Store(c);
    }
}

std::string ScriptPath() { return testsupport::TempFilePath("skolvane-script.reg"); }

// Writes a script to path through the tool's stream over a text-mode file,
// as standard output is; returns what write returned.
template <class Write>
bool WriteScript(const std::string& path, Write write) {
    bool result = false;
    if (!testsupport::WriteThroughStream(path, [&](skolvane::OutputStream& out) { result = write(out); })) {
        ADD_FAILURE() << "cannot create " << path;
        return false;
    }
    return result;
}

// A script taken apart: its lines, and each key's value lines (folded hex
// lines joined up again) under the key's header.
struct ParsedScript {
    std::vector<std::string> lines;
    std::vector<std::string> headers;
    std::vector<std::vector<std::string>> values;  // per header
    std::vector<std::string> comments;
    std::vector<std::string> problems;
};

ParsedScript Parse(const std::string& bytes) {
    ParsedScript script;
    bool unended = false;
    script.lines = SplitAtCrLf(bytes, &unended);
    if (unended) {
        script.problems.push_back("the script does not end with CR LF");
    }
    for (size_t i = 0; i < script.lines.size(); ++i) {
        const std::string& line = script.lines[i];
        if (line.find_first_of("\r\n") != std::string::npos) {
            script.problems.push_back("line " + std::to_string(i + 1) + " holds a lone CR or LF");
        }
        if (line.empty()) {
            continue;
        }
        if (line[0] == ';') {
            script.comments.push_back(line);
            continue;
        }
        if (line[0] == '[') {
            // Blocks are set apart by a blank line, or by comments the
            // script's writer put between them.
            if (i == 0 || !(script.lines[i - 1].empty() || script.lines[i - 1][0] == ';')) {
                script.problems.push_back("no blank line before " + line.substr(0, 80));
            }
            script.headers.push_back(line);
            script.values.emplace_back();
            continue;
        }
        if (script.headers.empty()) {
            if (i != 0) {
                script.problems.push_back("line " + std::to_string(i + 1) + " before any key");
            }
            continue;
        }
        std::string logical = line;
        const bool hex = line.find("=hex") != std::string::npos;
        size_t physical = line.size();
        while (hex && !logical.empty() && logical.back() == '\\') {
            if (physical > 80 || physical < 70) {
                script.problems.push_back("folded hex line " + std::to_string(i + 1) + " is " +
                                          std::to_string(physical) + " columns");
            }
            logical.pop_back();
            ++i;
            const std::string next = i < script.lines.size() ? script.lines[i] : "";
            if (next.size() < 3 || next.compare(0, 2, "  ") != 0 || next[2] == ' ') {
                script.problems.push_back("continuation line " + std::to_string(i + 1) +
                                          " is not indented by two: " + next);
                break;
            }
            logical += next.substr(2);
            physical = next.size();
        }
        if (hex && physical > 80) {
            script.problems.push_back("hex line " + std::to_string(i + 1) + " is " + std::to_string(physical) +
                                      " columns");
        }
        script.values.back().push_back(logical);
    }
    return script;
}

// The export line of a case's value, or "" when there is none or more.
std::string ExportedLine(const std::vector<std::string>& lines, const ValueCase& c) {
    const std::string prefix = "[" + AnsiToUtf8(kScratchShown + (c.key.empty() ? "" : "\\" + c.key)) + "] " +
                               (c.name.empty() ? "@" : "\"" + AnsiToUtf8(c.name) + "\"") + "=";
    std::string found;
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            if (!found.empty()) {
                return "";
            }
            found = line;
        }
    }
    return found;
}

// The text value's export line as the importers give it back when they
// add a NUL: "...text\x00".
std::string WithNulAdded(const std::string& line) {
    if (line.empty() || line.back() != '"') {
        return line + " (not shown as a text)";
    }
    return line.substr(0, line.size() - 1) + "\\x00\"";
}

struct Importer {
    const char* what;
    std::string program;
    std::string arguments;
};

std::vector<Importer> Importers(const std::string& script) {
    char system[MAX_PATH];
    char windows[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    GetWindowsDirectoryA(windows, MAX_PATH);
    return {
        {"reg import", std::string(system) + "\\reg.exe", "import \"" + script + "\""},
        {"regedit /s", std::string(windows) + "\\regedit.exe", "/s \"" + script + "\""},
    };
}

// A comment whose text would, if it left its line, add a key and a value.
const char kHostileComment[] =
    "written by the test\n[HKEY_CLASSES_ROOT\\SkolvaneScriptScratch\\Injected]\r\n\"x\"=\"y\"\rend\n";

// Writes the scratch tree as a script (after a hostile comment) and checks
// that each case's value has its line under its key's header; then deletes
// the tree and imports the script with each importer in turn: the tree must
// come back as it was, but for the NULs the table says the importers add.
void CheckRoundTrip(const std::vector<ValueCase>& cases, ParsedScript& script) {
    const std::vector<std::string> before = ExportRegistry(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", kScratch);
    const std::string path = ScriptPath();
    const bool complete = WriteScript(path, [](skolvane::OutputStream& out) {
        skolvane::WriteScriptHeader(out);
        skolvane::WriteComment(out, kHostileComment);
        return skolvane::WriteKeyTree(out, HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", kScratch);
    });
    EXPECT_TRUE(complete);
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.compare(0, 12, "REGEDIT4\r\n\r\n"), 0) << bytes.substr(0, 40);
    script = Parse(bytes);
    EXPECT_TRUE(script.problems.empty()) << JoinLines(script.problems);
    const std::vector<std::string> comments = {
        "; written by the test", "; [HKEY_CLASSES_ROOT\\SkolvaneScriptScratch\\Injected]", "; \"x\"=\"y\"", "; end"};
    EXPECT_EQ(script.comments, comments);

    for (const ValueCase& c : cases) {
        const std::string header = "[" + kScratchShown + (c.key.empty() ? "" : "\\" + c.key) + "]";
        bool found = false;
        for (size_t i = 0; i < script.headers.size(); ++i) {
            if (script.headers[i] == header) {
                for (const std::string& value : script.values[i]) {
                    found = found || value == c.line;
                }
            }
        }
        EXPECT_TRUE(found) << c.what << ": no line " << c.line.substr(0, 200) << " under " << header.substr(0, 80);
    }

    // What the import must give back: the same lines, but for the values
    // the importers end with a NUL.
    std::vector<std::string> expected = before;
    for (const ValueCase& c : cases) {
        const std::string line = ExportedLine(before, c);
        ASSERT_NE(line, "") << c.what << ": not found once in the export before";
        if (c.importAddsNul) {
            for (std::string& e : expected) {
                if (e == line) {
                    e = WithNulAdded(line);
                }
            }
        }
    }
    std::sort(expected.begin(), expected.end());

    for (const Importer& importer : Importers(path)) {
        ASSERT_EQ(skolvane::DeleteKeyTree(HKEY_CLASSES_ROOT, kScratch), S_OK) << importer.what;
        ASSERT_FALSE(KeyExists(kScratch)) << importer.what;
        const testsupport::ProcessResult run = RunProcess(importer.program, importer.arguments);
        EXPECT_TRUE(run.finished) << importer.what;
        EXPECT_EQ(run.exitCode, 0u) << importer.what << ": " << run.output << run.errors;
        const std::vector<std::string> after = ExportRegistry(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", kScratch);
        for (const ValueCase& c : cases) {
            const std::string line = ExportedLine(before, c);
            const std::string wanted = c.importAddsNul ? WithNulAdded(line) : line;
            EXPECT_EQ(ExportedLine(after, c).substr(0, 300), wanted.substr(0, 300)) << importer.what << ", " << c.what;
        }
        const testsupport::RegistryDifference difference = CompareExports(expected, after);
        EXPECT_TRUE(difference.removed.empty() && difference.added.empty())
            << importer.what << ": missing after the import:\n"
            << JoinLines(difference.removed).substr(0, 3000) << "not there before:\n"
            << JoinLines(difference.added).substr(0, 3000);
    }
    DeleteFileA(path.c_str());
}

// Every value of the table is written on its line under its key's header,
// the tree's keys depth first, and every value comes back from both
// importers with its type and bytes. The one change the importers make is
// named by the table: a text type's data that does not end in a NUL gets
// one appended.
TEST(RegistryScript, EveryValueRoundTripsThroughTheImporters) {
    ASSERT_TRUE(RoundTripsInAnsiCodePage('\xE9')) << "0xE9 in code page " << GetACP();
    const std::vector<ValueCase> cases = Cases();
    BuildTree(cases);
    ParsedScript script;
    CheckRoundTrip(cases, script);

    std::vector<std::string> treeHeaders;
    for (const std::string& header : script.headers) {
        if (header.compare(0, kScratchShown.size() + 6, "[" + kScratchShown + "\\Tree") == 0) {
            treeHeaders.push_back(header);
        }
    }
    std::vector<std::string> treeOrder;
    for (const char* key : kTreeOrder) {
        treeOrder.push_back("[" + kScratchShown + "\\" + key + "]");
    }
    EXPECT_EQ(treeHeaders, treeOrder) << "the tree's keys, depth first in the registry's order";
}

// Double-byte characters whose second byte is a backslash (0x5C in code
// page 932: 0x95 0x5C, 0x83 0x5C, 0x94 0x5C) in value names, texts and a key
// name; the long name is longer in ANSI bytes than the key's longest name in
// characters. Run once more under code page 932 (SKOLVANE_DOUBLE_BYTE set,
// see CMakeLists.txt); in a single-byte code page the same bytes are two
// characters each and the backslash is escaped.
TEST(RegistryScript, DoubleByteCharactersKeepTheirSecondByte) {
    const bool doubleByte = IsDBCSLeadByte(0x95) != FALSE;
    if (GetEnvironmentVariableA("SKOLVANE_DOUBLE_BYTE", nullptr, 0) > 0) {
        ASSERT_TRUE(doubleByte) << "code page " << GetACP() << " is not double-byte";
    }
    std::string longName;
    std::string longShown;
    for (int i = 0; i < 8000; ++i) {
        longName += "\x95\x5C";
        longShown += doubleByte ? "\x95\x5C" : "\x95\\\\";
    }
    std::vector<ValueCase> cases = {
        {"name and text ending in a second byte", kValues, "\x95\x5C", REG_SZ, Raw("\x83\x5C\x94\x5C\0"),
         doubleByte ? "\"\x95\x5C\"=\"\x83\x5C\x94\x5C\"" : "\"\x95\\\\\"=\"\x83\\\\\x94\\\\\"", false},
        {"second bytes among escapes", kValues, "mixed", REG_SZ, Raw("C:\\\x95\x5C\\\"q\0"),
         doubleByte ? "\"mixed\"=\"C:\\\\\x95\x5C\\\\\\\"q\"" : "\"mixed\"=\"C:\\\\\x95\\\\\\\\\\\"q\"", false},
        {"expandable text", kValues, "expand", REG_EXPAND_SZ, Raw("\x95\x5C\0"), "\"expand\"=hex(2):95,5c,00", false},
        {"long name", kValues, longName, REG_SZ, Raw("x\0"), "\"" + longShown + "\"=\"x\"", false},
    };
    // In a single-byte code page the key's name would end in a backslash.
    if (doubleByte) {
        cases.push_back({"key name", "\x95\x5C", "", REG_SZ, Raw("\x83\x5C\0"), "@=\"\x83\x5C\"", false});
    }
    for (const ValueCase& c : cases) {
        Store(c);
    }
    ParsedScript script;
    CheckRoundTrip(cases, script);
}

// Names read from the registry cannot end a line of the script early. A
// subkey whose name holds a line break is left out, with a comment and a
// false result; a value name's line break is written as \n and comes back.
// Neither the key HKCR\SkolvaneVictim, which the names try to delete, nor
// the scratch tree is harmed by the import.
TEST(RegistryScript, NamesHoldingLineBreaksStayOnTheirLines) {
    const std::string victim = "SkolvaneVictim";
    testsupport::PutKey(victim, "victim");
    const std::string hostileKey = std::string(kScratch) + "\\Evil]\n\"Injected\"=\"yes\"\r\n[-HKEY_CLASSES_ROOT";
    testsupport::PutKey(hostileKey, "evil");
    testsupport::PutKey(std::string(kScratch) + "\\Fine", "fine");
    HKEY scratch = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kScratch, 0, KEY_SET_VALUE, &scratch), ERROR_SUCCESS);
    const char hostileName[] = "x\n[-HKEY_CLASSES_ROOT\\SkolvaneVictim]";
    EXPECT_EQ(RegSetValueExA(scratch, hostileName, 0, REG_SZ, reinterpret_cast<const BYTE*>("v"), 2), ERROR_SUCCESS);
    RegCloseKey(scratch);
    const std::vector<std::string> before = ExportRegistry(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", kScratch);

    const std::string path = ScriptPath();
    const bool complete = WriteScript(path, [](skolvane::OutputStream& out) {
        skolvane::WriteScriptHeader(out);
        return skolvane::WriteKeyTree(out, HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", kScratch);
    });
    EXPECT_FALSE(complete) << "a key was left out";
    const ParsedScript script = Parse(ReadFileBytes(path));
    EXPECT_TRUE(script.problems.empty()) << JoinLines(script.problems);
    const std::vector<std::string> headers = {"[" + kScratchShown + "]", "[" + kScratchShown + "\\Fine]"};
    EXPECT_EQ(script.headers, headers);
    const std::vector<std::string> comments = {"; Subkey 0 of [" + kScratchShown +
                                               "] is not in this script: its name holds a line break."};
    EXPECT_EQ(script.comments, comments);
    ASSERT_FALSE(script.values.empty());
    const std::vector<std::string> values = {R"("x\n[-HKEY_CLASSES_ROOT\\SkolvaneVictim]"="v")"};
    EXPECT_EQ(script.values[0], values);

    // The import brings back all but the key that was left out.
    std::vector<std::string> expected = before;
    const std::vector<std::string> leftOut = LinesUnder(before, AnsiToUtf8("HKEY_CLASSES_ROOT\\" + hostileKey));
    ASSERT_FALSE(leftOut.empty());
    for (const std::string& line : leftOut) {
        expected.erase(std::find(expected.begin(), expected.end(), line));
    }
    for (const Importer& importer : Importers(path)) {
        ASSERT_EQ(skolvane::DeleteKeyTree(HKEY_CLASSES_ROOT, kScratch), S_OK) << importer.what;
        const testsupport::ProcessResult run = RunProcess(importer.program, importer.arguments);
        EXPECT_EQ(run.exitCode, 0u) << importer.what << ": " << run.output << run.errors;
        EXPECT_TRUE(KeyExists(victim)) << importer.what;
        const std::vector<std::string> after = ExportRegistry(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", kScratch);
        EXPECT_EQ(after, expected) << importer.what << ":\n" << JoinLines(after);
    }
    DeleteFileA(path.c_str());
}

// A key that does not open, and a path that no header line could carry,
// write nothing at all. The root itself is written as "[rootName]".
TEST(RegistryScript, AKeyThatDoesNotOpenWritesNothing) {
    testsupport::PutKey(std::string(kScratch) + "\\Present", "here");
    const std::string path = ScriptPath();
    struct Case {
        const char* what;
        const char* rootName;
        const char* keyPath;
    };
    const Case cases[] = {
        {"missing key", "HKEY_CLASSES_ROOT", "SkolvaneScriptScratch\\Missing"},
        {"path with a line break", "HKEY_CLASSES_ROOT", "SkolvaneScriptScratch\n\\Present"},
        {"root name with a line break", "HKEY_CLASSES_ROOT\n[HKEY_CLASSES_ROOT", "SkolvaneScriptScratch\\Present"},
    };
    for (const Case& c : cases) {
        const bool written = WriteScript(path, [&c](skolvane::OutputStream& out) {
            return skolvane::WriteKeyTree(out, HKEY_CLASSES_ROOT, c.rootName, c.keyPath);
        });
        EXPECT_FALSE(written) << c.what;
        EXPECT_EQ(ReadFileBytes(path), "") << c.what;
    }

    HKEY scratch = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, kScratch, 0, KEY_READ, &scratch), ERROR_SUCCESS);
    const bool written = WriteScript(path, [scratch](skolvane::OutputStream& out) {
        return skolvane::WriteKeyTree(out, scratch, "HKEY_CLASSES_ROOT\\SkolvaneScriptScratch", nullptr);
    });
    RegCloseKey(scratch);
    EXPECT_TRUE(written);
    EXPECT_EQ(ReadFileBytes(path),
              "[HKEY_CLASSES_ROOT\\SkolvaneScriptScratch]\r\n\r\n"
              "[HKEY_CLASSES_ROOT\\SkolvaneScriptScratch\\Present]\r\n@=\"here\"\r\n\r\n");
    DeleteFileA(path.c_str());
}

}  // namespace
