// "-e" through the real Skolvane.exe: for each shape of registration the
// tests of "-u" know, and for the hostile ones, the script it writes holds
// exactly the keys "-u" then removes, its comments name what "-u" keeps and
// the files it deletes, and the platform's "reg import" of the whole output
// gives HKEY_CLASSES_ROOT back as it was, key by key and value by value.
// "-e" itself changes nothing.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/FileTree.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using testsupport::StartsWith;
using testsupport::EndsWith;

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using beanfixture::RegisterBean;
using beanfixture::RegisterPlainClass;
using testsupport::AnsiToUtf8;
using testsupport::CompareExports;
using testsupport::ExportClassesRoot;
using testsupport::InOrder;
using testsupport::FilesOnDrive;
using testsupport::JoinLines;
using testsupport::kProgIdStep;
using testsupport::kPropPageStep;
using testsupport::kRegFileStep;
using testsupport::kStepCount;
using testsupport::kTypeLibFileStep;
using testsupport::kTypeLibStep;
using testsupport::kVersionIndependentStep;
using testsupport::ProcessResult;
using testsupport::RemovedFiles;
using testsupport::RemoveKey;
using testsupport::RunProcess;
using testsupport::SetDefault;
using testsupport::SplitAtCrLf;
using testsupport::TempFilePath;
using testsupport::Unregister;
using testsupport::WriteTextFile;

// Class and library ids the tables point at. SetUp registers kPlainControl and kOtherApp as plain
// classes beside every case; kUnregisteredLibrary goes into a class's TypeLib subkey with no
// library registered under it.
const char kPlainControl[] = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00008001}";
const char kOtherApp[] = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00008004}";
const char kCategoriesManager[] = "{0002E005-0000-0000-C000-000000000046}";
const char kOleAutomationLibrary[] = "{00020430-0000-0000-C000-000000000046}";
const char kScriptingLibrary[] = "{420B2830-E718-11CF-893D-00A0C9054228}";
const char kUnregisteredLibrary[] = "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000FFFF}";
const char kBridge[] = "beanbridge.dll";

// The pieces as "-u" begins its lines and as "-e" names them.
const char* const kLineStarts[kStepCount] = {
    "Deleting ProgID-->",
    "Deleting VersionIndependentProgID-->",
    "Deleting Type Library file-->",
    "Deleting Registry file-->",
    "Deleting Type Library-->",
    "Deleting Property Page CLSID-->",
    "Deleting Beans CLSID-->",
};
// Both tables are indexed by the step constants (kProgIdStep and so on), so their entries must
// stay in the same order as those constants. An entry out of place would pair a line of "-u" with
// the wrong comment of "-e".
const char* const kPieceNames[kStepCount] = {
    "ProgID",       "VersionIndependentProgID", "Type Library file", "Registry file",
    "Type Library", "Property Page CLSID",      "Beans CLSID",
};

// These must stay arrays and not become pointers: ParseScript cuts them off a line with "sizeof x
// - 1", the length without the closing NUL, and sizeof of a pointer would give the pointer's size.
const char kKeptComment[] = "; Kept, not removed by \"-u\": ";
const char kFileComment[] = "; File that \"-u\" deletes (not in this script): ";
const char kMissingComment[] = "; Not there to save: HKEY_CLASSES_ROOT\\";
const char kRoot[] = "HKEY_CLASSES_ROOT";

// ---- The output of "-e" taken apart ----

struct Script {
    std::vector<std::string> lines;
    std::vector<std::string> keys;         // the "[...]" headers, as "HKCR\path" in UTF-8
    std::vector<std::string> kept;         // what follows kKeptComment
    // Runs parallel to kept: the entry at an index is the reason for the piece at that index, and
    // it is empty when the script ends right after the kept comment.
    std::vector<std::string> keptBecause;  // the comment line after each of those
    std::vector<std::string> files;        // what follows kFileComment
    std::vector<std::string> missing;      // what follows kMissingComment, as keys
    // What breaks the expected format is gathered here in place of failing at once, so that a test
    // can show every finding of one script in a single message by comparing the joined list with
    // "".
    std::vector<std::string> problems;
};

// Declared ahead of its definition because InToolsView needs it first.
std::string Lower(std::string text);

// A key path of the script (below HKEY_CLASSES_ROOT) as the tool sees it.
// Under WOW64 the keys of the 32-bit view of CLSID and Interface are
// written below Wow6432Node, so that every importer puts them back there,
// and the keys both views share at their plain names; on 32-bit Windows
// there is no such branch to write.
std::string InToolsView(const std::string& path, Script* s) {
    // The branch name is compared without regard to case. A path shorter than the name gives a
    // shorter substring, which is simply unequal.
    static const std::string kBranch = "Wow6432Node\\";
    const bool below = Lower(path.substr(0, kBranch.size())) == Lower(kBranch);
    const std::string rest = below ? path.substr(kBranch.size()) : path;
    // With no backslash in the path, find gives npos and the whole text counts as the top key, so
    // "CLSID" alone is judged like a path below it.
    const std::string top = Lower(rest.substr(0, rest.find('\\')));
    const bool redirected = top == "clsid" || top == "interface";
    // The path must stand below the branch exactly when its top key is CLSID or Interface and the
    // tool runs under WOW64. There "Wow6432Node\CLSID\{X}" passes and comes back as "CLSID\{X}",
    // while "Wow6432Node\Sample.Bean1.1" and a plain "CLSID\{X}" are each noted as a problem.
    if (below != (redirected && testsupport::RunsUnderWow64())) {
        s->problems.push_back((below ? "written below Wow6432Node: " : "not written below Wow6432Node: ") + path);
    }
    // A misplaced path is returned too, so the comparison of keys goes on and the placement shows
    // up as a problem of its own.
    return rest;
}

// Reads the script line by line and sorts headers and the three known kinds of comment into their
// lists. Value lines and other comments are checked for stray line ends and otherwise passed over;
// the values are proved by the import in RunRoundTrips.
Script ParseScript(const std::string& bytes) {
    Script s;
    bool unended = false;
    s.lines = SplitAtCrLf(bytes, &unended);
    if (unended) {
        s.problems.push_back("the output does not end with CR LF");
    }
    if (s.lines.size() < 2 || s.lines[0] != "REGEDIT4" || s.lines[1] != "") {
        s.problems.push_back("the output does not begin with REGEDIT4 and a blank line");
    }
    for (size_t i = 0; i < s.lines.size(); ++i) {
        const std::string& line = s.lines[i];
        // The lines were split at CR LF pairs, so a CR or LF still inside one stood alone in the
        // output.
        if (line.find_first_of("\r\n") != std::string::npos) {
            s.problems.push_back("line " + std::to_string(i + 1) + " holds a lone CR or LF");
        }
        if (!line.empty() && line[0] == '[') {
            const std::string prefix = std::string("[") + kRoot + "\\";
            // The test of the last character also protects the length worked out below: a line
            // that is nothing but the prefix ends in a backslash, is rejected here, and cannot
            // make the subtraction wrap round.
            if (!StartsWith(line, prefix) || line.back() != ']') {
                s.problems.push_back("a header outside HKEY_CLASSES_ROOT: " + line);
                continue;
            }
            const std::string path = InToolsView(line.substr(prefix.size(), line.size() - prefix.size() - 1), &s);
            // The script is in the ANSI code page and the registry export in UTF-8, so names such
            // as "Sample.Caf\xE9.1" match the export once they are converted.
            s.keys.push_back("HKCR\\" + AnsiToUtf8(path));
        } else if (StartsWith(line, kKeptComment)) {
            s.kept.push_back(line.substr(sizeof kKeptComment - 1));
            // A kept comment on the last line still gets an entry, an empty one, or the two lists
            // would no longer share their indexes.
            s.keptBecause.push_back(i + 1 < s.lines.size() ? s.lines[i + 1] : "");
        } else if (StartsWith(line, kFileComment)) {
            s.files.push_back(line.substr(sizeof kFileComment - 1));
        } else if (StartsWith(line, kMissingComment)) {
            s.missing.push_back("HKCR\\" + AnsiToUtf8(InToolsView(line.substr(sizeof kMissingComment - 1), &s)));
        }
    }
    const size_t n = s.lines.size();
    // The order of these tests matters. The count comes first so that n - 3 cannot wrap, and the
    // search for the text comes before the look at the first character, because an empty line
    // fails the search and is then not indexed.
    if (n < 3 || s.lines[n - 1] != "; Operation completed." ||
        s.lines[n - 3].find("files are not in this script") == std::string::npos || s.lines[n - 3][0] != ';' ||
        s.lines[n - 2] !=
            "; \"Skolvane -u <ProgID> <backup folder>\" keeps the bean's files too, and \"Skolvane -r <folder it "
            "made>\" puts all of it back.") {
        s.problems.push_back(
            "the output does not end with the comments on the files and on the backup, and the closing comment");
    }
    return s;
}

// The keys of an export ("[HKCR\path]" lines without a value), as "HKCR\path".
std::vector<std::string> KeysOf(const std::vector<std::string>& exportLines) {
    std::vector<std::string> keys;
    for (const std::string& line : exportLines) {
        // A value line of the export also starts with a bracketed path and may end in a bracket if
        // its data does. The search for "] " tells it apart, since there the path is followed by a
        // space and the value.
        if (line.size() > 2 && line[0] == '[' && line.back() == ']' && line.find("] ") == std::string::npos) {
            keys.push_back(line.substr(1, line.size() - 2));
        }
    }
    // Sorted so that the list can be handed to algorithms that need an order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::string Lower(std::string text) {
    for (char& c : text) {
        // Folds A to Z alone, without the locale: the bytes of a non-ASCII letter in UTF-8 or in
        // the code page stay as they are and cannot be damaged.
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return text;
}

// Key paths as the registry compares them: without the case of ASCII
// letters (HKEY_CLASSES_ROOT of a fresh prefix spells "Typelib").
std::vector<std::string> FoldedAndSorted(std::vector<std::string> keys) {
    // The list was taken by value, so the caller keeps the original spelling. Folding has to come
    // before sorting, as it changes the order: "Typelib" sorts before "clsid" as written and after
    // it once folded.
    for (std::string& key : keys) {
        key = Lower(key);
    }
    return Sorted(keys);
}

// The lines of "-u" by piece: the value and whether it ended "Failed.".
struct Line {
    // Stays false for a piece "-u" wrote no line about, for instance the property page of a bean
    // that has none; failed is then false as well.
    bool shown = false;
    std::string value;
    bool failed = false;
};

// Returns one entry for each step, whether or not "-u" mentioned it, so callers can index by step
// without a check. A second line for the same piece would replace the first.
std::vector<Line> ParseUnregistration(const std::string& output, std::vector<std::string>* problems) {
    std::vector<Line> lines(kStepCount);
    for (const std::string& line : SplitAtCrLf(output)) {
        int step = 0;
        // Ends at kStepCount when no start matches. The arrow is part of each start, which keeps
        // "Deleting Type Library-->" from matching the line on the "Type Library file".
        while (step < kStepCount && !StartsWith(line, kLineStarts[step])) {
            ++step;
        }
        // The size is tested first because compare throws when its start lies past the end, and
        // for a short line the subtraction would wrap. The endings ".. OK." and ".. Failed." are 6
        // and 10 characters long, the numbers used again below to cut them off.
        const bool ok = line.size() > 6 && line.compare(line.size() - 6, 6, ".. OK.") == 0;
        const bool failed = line.size() > 10 && line.compare(line.size() - 10, 10, ".. Failed.") == 0;
        if (step == kStepCount || (!ok && !failed)) {
            // The closing line is the one line without a piece that is expected; any other, an
            // error line included, is reported to the caller.
            if (line != "Operation completed.") {
                problems->push_back("-u wrote: " + line);
            }
            continue;
        }
        const size_t from = std::string(kLineStarts[step]).size();
        lines[step] = {true, line.substr(from, line.size() - from - (ok ? 6 : 10)), failed};
    }
    return lines;
}

// ---- Registration helpers for the shapes ----

std::string SetValue(const std::string& path, const char* name, DWORD type, const std::string& data) {
    // Creates the key with any missing parents, or opens it if it is there. A null name sets the
    // key's default value.
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return "cannot create HKCR\\" + path;
    }
    // The bytes are stored just as given, with no NUL added. For the string types the caller puts
    // the closing NUL into data, and two of them at the end of a REG_MULTI_SZ.
    const LONG status =
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size()));
    // Closed before the status is looked at, so a failed write does not leave the key open.
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? "" : "cannot set a value of HKCR\\" + path;
}

// The path has no backslash at its end, so callers add one before a file name.
std::string SystemFolder() {
    char folder[MAX_PATH];
    GetSystemDirectoryA(folder, MAX_PATH);
    return folder;
}

std::string ClassKey(const BeanOptions& bean) { return "CLSID\\" + bean.clsid; }

// "-u" of another bean that a case needs gone first; "" or what went wrong.
std::string UnregisterFirst(const BeanOptions& bean) {
    // Only the line on the class key is looked at. In the shared cases other pieces of this bean
    // are meant to be kept, because the bean under test still names them, and a "Failed." on those
    // is no error here.
    const std::string output = Unregister(bean.progId);
    return output.find("Deleting Beans CLSID-->" + bean.clsid + ".. OK.") != std::string::npos
               ? ""
               : "-u of " + bean.progId + " first: " + output;
}

// ---- The table ----

enum class Given { ProgId, VersionIndependentProgId, Clsid };

// One piece that "-u" must end with "Failed." and that "-e" must name as kept.
struct Refusal {
    int step;
    const char* because;  // part of the reason "-e" gives
};

struct Case {
    // Shown as the trace of a failing assertion, to tell which row of the table it came from.
    const char* name;
    // vary shapes the bean before it is registered, damage works on the
    // registration after; the second bean is one the case may register
    // beside it, to share pieces or to be named by it.
    std::function<void(BeanOptions&, const BeanOptions&)> vary;
    // Returns "" or what went wrong, like the registration helpers, so that Prepare can chain it
    // after them.
    std::function<std::string(const BeanOptions&, const BeanOptions&)> damage;
    // The order counts: RunRoundTrips compares these with the script's kept comments unsorted, so
    // they must be listed as the script writes them. A failure of "-u" that is not listed must
    // instead be explained by a missing key or by one removed already.
    std::vector<Refusal> refused;  // the pieces "-u" keeps, and why
    // Which name of the bean goes on the command line of both "-e" and "-u".
    Given given;
};

// The neutral pair, for rows that change nothing before or after the registration.
const auto kAsIs = [](BeanOptions&, const BeanOptions&) {};
const auto kNothing = [](const BeanOptions&, const BeanOptions&) { return std::string(); };

// The value is captured as a copy, since the lambda is called long after this function has
// returned. The subkey is captured as a pointer, so it must be a string literal or live as long as
// the table.
std::function<std::string(const BeanOptions&, const BeanOptions&)> SetInClass(const char* subkey,
                                                                              const std::string& value) {
    return [subkey, value](const BeanOptions& b, const BeanOptions&) {
        return SetDefault(ClassKey(b) + "\\" + subkey, value);
    };
}

// The refusals of a library that is not the bean's: its file, the script
// beside it and its keys.
std::vector<Refusal> LibraryKept(const char* because) {
    return {{kTypeLibFileStep, because}, {kRegFileStep, because}, {kTypeLibStep, because}};
}

// A row's place in the table gives its bean number in RunRoundTrips, so a new row in the middle
// renumbers the beans after it. An empty list of refusals says that "-u" keeps nothing, not that
// nothing fails.
std::vector<Case> Shapes() {
    return {
        {"complete bean", kAsIs, kNothing, {}, Given::ProgId},
        {"no .reg",
         [](BeanOptions& b, const BeanOptions&) { b.regFile = false; },
         kNothing,
         {{kRegFileStep, "no registry script"}},
         Given::ProgId},
        {"no ProgID key",
         kAsIs,
         [](const BeanOptions& b, const BeanOptions&) { return RemoveKey(b.progId); },
         {{kProgIdStep, "not there or does not lead"}},
         Given::Clsid},
        {"no type library", [](BeanOptions& b, const BeanOptions&) { b.libId.clear(); }, kNothing, {}, Given::ProgId},
        {"no property page",
         [](BeanOptions& b, const BeanOptions&) { b.propPage.clear(); },
         kNothing,
         {},
         Given::ProgId},
        // Its key is planned but not there: "-u" fails on it, "-e" says so.
        {"property page class key missing",
         [](BeanOptions& b, const BeanOptions&) { b.propPageClassKey = false; },
         kNothing,
         {},
         Given::ProgId},
        {"unregistered library",
         [](BeanOptions& b, const BeanOptions&) { b.typeLibSubkeyValue = kUnregisteredLibrary; },
         kNothing,
         {},
         Given::ProgId},
        {"missing .tlb",
         [](BeanOptions& b, const BeanOptions&) { b.typeLibFile = false; },
         kNothing,
         {{kTypeLibFileStep, "no type library with this bean's LIBID"}},
         Given::VersionIndependentProgId},
        {"no coclass",
         [](BeanOptions& b, const BeanOptions&) { b.shape = beanfixture::TypeLibShape::NoCoclass; },
         kNothing,
         {},
         Given::ProgId},
        {"another coclass first",
         [](BeanOptions& b, const BeanOptions& other) {
             // The library lists the other bean's class first and this one second, and still
             // counts as this bean's. A check that stopped at the first coclass would keep it and
             // fail this row.
             b.coclassClsid = other.clsid;
             b.moreCoclasses = {b.clsid};
         },
         kNothing,
         {},
         Given::ProgId},
        {"values holding %s%n%d",
         [](BeanOptions& b, const BeanOptions&) {
             // These texts would come out changed if they were used anywhere as a printf format.
             // The version-independent ProgID is also the argument, so it passes through the
             // command line and the error-free path as well.
             b.name = "Sample %s%n%d Bean";
             b.jarFileName = "C:\\Beans\\100%\\%s%n%d.jar";
             b.javaClass = "sample.%s.Bean%n";
             b.progId = "Sample.%sBean%n.1";
             b.versionIndependentProgId = "Sample.%dBean";
         },
         kNothing,
         {},
         Given::VersionIndependentProgId},
        {"names and values beyond ASCII",
         [](BeanOptions& b, const BeanOptions&) {
             // A hexadecimal escape runs on over every hexadecimal digit after it, so what follows
             // \xE9 here has to be a space, a dot or the end of the text.
             b.name = "Sample Caf\xE9 Bean";
             b.jarFileName = "C:\\Beans\\caf\xE9.jar";
             b.progId = "Sample.Caf\xE9.1";
             b.versionIndependentProgId = "Sample.Caf\xE9";
         },
         kNothing,
         {},
         Given::ProgId},
        // Below the class key a tree four levels deep, with values of the
        // types a registrar may leave there.
        {"class key four levels deep",
         kAsIs,
         [](const BeanOptions& b, const BeanOptions&) {
             const std::string deep = ClassKey(b) + "\\MiscStatus\\1\\Aspects\\Deepest";
             // The lengths are given because the data holds NULs at which a plain literal would be
             // cut off: "0\0" is 2 bytes, and the REG_MULTI_SZ is 4 + 1 + 3 + 1 + 1 = 10. The
             // binary value includes a quote and a backslash, which would need escaping in text. A
             // braced list is evaluated from left to right, so the keys are made in the order
             // written.
             return InOrder(
                 {SetValue(ClassKey(b) + "\\MiscStatus", nullptr, REG_SZ, std::string("0\0", 2)),
                  SetValue(ClassKey(b) + "\\MiscStatus\\1", nullptr, REG_DWORD, std::string("\x81\x04\x02\x00", 4)),
                  SetValue(ClassKey(b) + "\\MiscStatus\\1\\Aspects", "paths", REG_MULTI_SZ,
                           std::string("C:\\a\0%b%\0\0", 10)),
                  SetValue(deep, nullptr, REG_EXPAND_SZ, std::string("%SystemRoot%\\beans\0", 19)),
                  SetValue(deep, "bytes", REG_BINARY, std::string("\x00\xFF\x22\x5C", 4)),
                  SetValue(deep, "quad", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)),
                  SetValue(deep, "none", REG_NONE, ""),
                  SetValue(deep, "quoted \"name\"", REG_SZ, std::string("say \"C:\\x\\\"\0", 12))});
         },
         {},
         Given::ProgId},
        // One key named twice: the script holds it once.
        {"ProgID and version-independent ProgID the same",
         [](BeanOptions& b, const BeanOptions&) { b.progId = b.versionIndependentProgId; },
         kNothing,
         {},
         Given::ProgId},
        // A registrar that writes its GUIDs in lower case: the tool spells
        // them as the platform does, the keys keep their own spelling.
        {"GUIDs registered in lower case",
         [](BeanOptions& b, const BeanOptions&) {
             // Done before the registration, so the keys themselves are created with the
             // lower-case spelling. KeysOf the export and the script are folded before they are
             // compared.
             for (std::string* guid : {&b.clsid, &b.propPage, &b.libId, &b.defaultIid, &b.sourceIid}) {
                 *guid = Lower(*guid);
             }
         },
         kNothing,
         {},
         Given::ProgId},
        {"library key named in lower case by the class",
         [](BeanOptions& b, const BeanOptions&) { b.typeLibSubkeyValue = Lower(b.libId); },
         kNothing,
         {},
         Given::ProgId},
        {"library in a folder four levels deep",
         [](BeanOptions& b, const BeanOptions&) {
             // Spaces in the folder and dots in both names: a path cut at its first space or its
             // first dot would name something else.
             b.folder = "C:\\Program Files\\Sample Beans\\v1.0\\type libraries";
             b.typeLibFileName = "bean.v1.tlb";
         },
         kNothing,
         {},
         Given::ProgId},
        // The page of two beans stays with the first and goes with the last.
        {"shared page, first of two",
         [](BeanOptions& b, const BeanOptions& other) {
             // The bean names the other's page but does not register the page class, which the
             // other bean brings when damage registers it.
             b.propPage = other.propPage;
             b.propPageClassKey = false;
         },
         [](const BeanOptions&, const BeanOptions& other) { return RegisterBean(other); },
         {{kPropPageStep, "names it as its property page"}},
         Given::ProgId},
        {"shared page, last of two",
         [](BeanOptions& b, const BeanOptions& other) {
             b.propPage = other.propPage;
             b.propPageClassKey = false;
         },
         [](const BeanOptions&, const BeanOptions& other) {
             // The other bean is removed while this one still names the page, so the page survives
             // that first "-u". With no bean left to share it, the run under test must take it,
             // hence the empty list of refusals.
             return InOrder({RegisterBean(other), UnregisterFirst(other)});
         },
         {},
         Given::ProgId},
        // Likewise the library that describes two beans; the last one reads
        // the first one's script, which does not name it.
        {"shared library, first of two",
         [](BeanOptions& b, const BeanOptions& other) { b.moreCoclasses = {other.clsid}; },
         [](const BeanOptions& b, const BeanOptions& other) {
             // The second bean is registered without a library of its own and then pointed at the
             // first one's. Otherwise its TypeLib subkey would lead to a library that is not
             // shared.
             BeanOptions second = other;
             second.libId.clear();
             return InOrder({RegisterBean(second), SetDefault(ClassKey(second) + "\\TypeLib", b.libId)});
         },
         LibraryKept("names the same library"), Given::ProgId},
        {"shared library, last of two",
         [](BeanOptions& b, const BeanOptions&) { b.libId.clear(); },
         [](const BeanOptions& b, const BeanOptions& other) {
             BeanOptions first = other;
             first.moreCoclasses = {b.clsid};
             // The bean under test must name the library before the first bean is unregistered.
             // The other way round, the library would go with the first bean and nothing would be
             // left to test.
             return InOrder(
                 {RegisterBean(first), SetDefault(ClassKey(b) + "\\TypeLib", first.libId), UnregisterFirst(first)});
         },
         {{kRegFileStep, "no registry script"}},
         Given::ProgId},
        // A bean and its page served by one bridge DLL in the system folder,
        // named once plainly and once through %SystemRoot%.
        {"bean served from the system folder",
         kAsIs,
         [](const BeanOptions& b, const BeanOptions&) {
             // Unlike the hostile row with ole32.dll, nothing is refused here: standing in the
             // system folder does not by itself make a server a system file. The expandable
             // spelling of the same path must lead to the same answer.
             const std::string bridge = SystemFolder() + "\\" + kBridge;
             const std::string expandable = std::string("%SystemRoot%\\system32\\") + kBridge;
             return InOrder(
                 {WriteTextFile(bridge, "MZ bridge"), SetDefault(ClassKey(b) + "\\InprocServer32", bridge),
                  SetValue(ClassKey(b) + "\\InprocServer32", "ThreadingModel", REG_SZ, std::string("Both\0", 5)),
                  SetValue("CLSID\\" + b.propPage + "\\InprocServer32", nullptr, REG_EXPAND_SZ, expandable + '\0')});
         },
         {},
         Given::ProgId},
    };
}

std::vector<Case> HostileCases() {
    // Points the bean's class at a library registered by someone else. It goes with noLibrary,
    // which keeps RegisterBean from making a library for the bean first.
    const auto libraryOf = [](const std::string& libId) {
        return
            [libId](const BeanOptions& b, const BeanOptions&) { return SetDefault(ClassKey(b) + "\\TypeLib", libId); };
    };
    const auto noLibrary = [](BeanOptions& b, const BeanOptions&) { b.libId.clear(); };
    // Names a class that exists already as the property page. Turning off propPageClassKey keeps
    // the registration from creating a page class under that id.
    const auto pageIs = [](const std::string& clsid) {
        return [clsid](BeanOptions& b, const BeanOptions&) {
            b.propPage = clsid;
            b.propPageClassKey = false;
        };
    };
    return {
        {"ProgID 'CLSID' with a CLSID subkey naming the bean",
         kAsIs,
         [](const BeanOptions& b, const BeanOptions&) {
             // HKCR\CLSID gets a CLSID subkey that leads back to the bean, so the check that a
             // ProgID key leads to its class would pass. Only the refusal of the name itself then
             // stands between "-u" and the whole CLSID branch. The bean's real ProgID key is still
             // there and serves as the argument.
             return InOrder({SetDefault(ClassKey(b) + "\\ProgID", "CLSID"), SetDefault("CLSID\\CLSID", b.clsid)});
         },
         {{kProgIdStep, "no ProgID key name"}},
         Given::ProgId},
        {"ProgID 'typelib'",
         kAsIs,
         SetInClass("ProgID", "typelib"),
         {{kProgIdStep, "no ProgID key name"}},
         Given::ProgId},
        {"version-independent ProgID 'Interface' with a CLSID subkey naming the bean",
         kAsIs,
         [](const BeanOptions& b, const BeanOptions&) {
             // The same trap by way of the version-independent ProgID and the Interface branch.
             return InOrder({SetDefault(ClassKey(b) + "\\VersionIndependentProgID", "Interface"),
                             SetDefault("Interface\\CLSID", b.clsid)});
         },
         {{kVersionIndependentStep, "no ProgID key name"}},
         Given::ProgId},
        {"ProgID of another product",
         kAsIs,
         SetInClass("ProgID", "Other.App.1"),
         {{kProgIdStep, "not there or does not lead"}},
         Given::VersionIndependentProgId},
        {"version-independent ProgID of another product",
         kAsIs,
         SetInClass("VersionIndependentProgID", "Other.App"),
         {{kVersionIndependentStep, "not there or does not lead"}},
         Given::ProgId},
        {"ProgID as a path into another bean's class key",
         kAsIs,
         [](const BeanOptions& b, const BeanOptions& other) {
             // The text is a path, "CLSID\{other}", and the other class is given a CLSID subkey
             // that leads back to this bean. Without the refusal of such a name, "-u" would delete
             // the other bean's class key.
             return InOrder({RegisterBean(other), SetDefault(ClassKey(b) + "\\ProgID", ClassKey(other)),
                             SetDefault(ClassKey(other) + "\\CLSID", b.clsid)});
         },
         {{kProgIdStep, "no ProgID key name"}},
         Given::VersionIndependentProgId},
        {"page is another bean",
         [](BeanOptions& b, const BeanOptions& other) {
             b.propPage = other.clsid;
             b.propPageClassKey = false;
         },
         [](const BeanOptions&, const BeanOptions& other) { return RegisterBean(other); },
         {{kPropPageStep, "is a control"}},
         Given::ProgId},
        {"page is a plain control", pageIs(kPlainControl), kNothing, {{kPropPageStep, "is a control"}}, Given::ProgId},
        {"page is the component categories manager",
         pageIs(kCategoriesManager),
         kNothing,
         {{kPropPageStep, "class of the system"}},
         Given::ProgId},
        {"page is the bean itself",
         [](BeanOptions& b, const BeanOptions&) {
             b.propPage = b.clsid;
             b.propPageClassKey = false;
         },
         kNothing,
         {{kPropPageStep, "the bean itself"}},
         Given::ProgId},
        {"page served by a system library",
         kAsIs,
         [](const BeanOptions& b, const BeanOptions&) {
             // The page class stays the bean's own and only its server changes, to a bare file
             // name without a folder, so a check that compares full paths alone would miss it.
             return SetDefault("CLSID\\" + b.propPage + "\\InprocServer32", "ole32.dll");
         },
         {{kPropPageStep, "system file"}},
         Given::ProgId},
        {"library of another bean", noLibrary,
         [](const BeanOptions& b, const BeanOptions& other) {
             // The other bean's library describes the other bean's class and not this one, so all
             // three library pieces must stay for its owner.
             return InOrder({RegisterBean(other), SetDefault(ClassKey(b) + "\\TypeLib", other.libId)});
         },
         LibraryKept("all other classes"), Given::ProgId},
        {"OLE Automation's library", noLibrary, libraryOf(kOleAutomationLibrary), LibraryKept("library of the system"),
         Given::ProgId},
        {"the scripting runtime's library", noLibrary, libraryOf(kScriptingLibrary),
         LibraryKept("library of the system"), Given::ProgId},
        {"library describing another class only",
         [](BeanOptions& b, const BeanOptions&) { b.coclassClsid = kPlainControl; }, kNothing,
         LibraryKept("all other classes"), Given::ProgId},
        {"library without a coclass in the Windows folder",
         [](BeanOptions& b, const BeanOptions&) {
             // A library without a coclass is accepted in the row "no coclass" of Shapes. What
             // turns it into a refusal here is the folder alone.
             b.shape = beanfixture::TypeLibShape::NoCoclass;
             b.folder = SystemFolder();
         },
         kNothing, LibraryKept("Windows folder"), Given::ProgId},
        {"library named by another class too", kAsIs,
         [](const BeanOptions& b, const BeanOptions& other) {
             // The class that shares the library is neither a bean nor a control and has no
             // ProgID, so looking among the listed beans would not find it.
             return InOrder(
                 {RegisterPlainClass(other.clsid, "", false), SetDefault(ClassKey(other) + "\\TypeLib", b.libId)});
         },
         LibraryKept("names the same library"), Given::ProgId},
        {"type library path naming another file",
         [](BeanOptions& b, const BeanOptions&) { b.win32ValueOverride = b.folder + "\\other.dll"; },
         [](const BeanOptions& b, const BeanOptions&) {
             // The registered path leads to a file that is no type library, with a script beside
             // it that names another class. Both files must stay, while the library's keys are
             // still removed, as no refusal is listed for kTypeLibStep.
             return InOrder(
                 {WriteTextFile(b.folder + "\\other.dll", "MZ: not a type library"),
                  WriteTextFile(b.folder + "\\other.reg",
                                std::string("REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID\\") + kOtherApp + "]\r\n")});
         },
         {{kTypeLibFileStep, "no type library with this bean's LIBID"}, {kRegFileStep, "no registry script"}},
         Given::ProgId},
    };
}

// Uses the bean after vary has changed it, but not what damage wrote over its class key, so rows
// with a false ProgID are still called by the name whose key exists.
std::string Argument(const Case& c, const BeanOptions& bean) {
    switch (c.given) {
    case Given::ProgId:
        return bean.progId;
    case Given::VersionIndependentProgId:
        return bean.versionIndependentProgId;
    case Given::Clsid:
        break;
    }
    return bean.clsid;
}

// Binary mode keeps the CR LF pairs as they are; in text mode each LF would gain another CR and
// the import would read something other than the tool's output.
std::string WriteBytes(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return "cannot create " + path;
    }
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    // fclose comes first so that it runs after a short write too, and its result counts because
    // buffered bytes may fail to reach the disk only then.
    return std::fclose(file) == 0 && written == bytes.size() ? "" : "cannot write " + path;
}

ProcessResult RunExport(const std::string& arguments) { return RunProcess("Skolvane.exe", arguments); }

// "" for a run that ended by itself with status 0 and wrote nothing to standard error, otherwise a
// text that shows all three.
std::string RunFailure(const ProcessResult& run) {
    if (run.finished && run.exitCode == 0 && run.errors.empty()) {
        return "";
    }
    return "exit " + std::to_string(run.exitCode) + (run.finished ? "" : ", killed") + ", errors '" + run.errors + "'";
}

// Bean number n (a second bean it may share pieces with is n + 50)
// registered as the case has it.
std::string Prepare(const Case& c, int number, BeanOptions* bean) {
    *bean = BeanNumber(number);
    // Built here but not registered; a row that needs it in the registry does that in damage.
    const BeanOptions other = BeanNumber(number + 50);
    c.vary(*bean, other);
    // The registration has to come before the damage, which writes over parts of it.
    return InOrder({RegisterBean(*bean), c.damage(*bean, other)});
}

// Export, "-u", then "reg import" of the export, for each case in turn on
// the registry the one before it gave back.
void RunRoundTrips(const std::vector<Case>& cases) {
    const std::string reg = SystemFolder() + "\\reg.exe";
    const std::string scriptPath = TempFilePath("skolvane-export.reg");
    int number = 1;
    // Each row works on the registry the one before gave back, with the earlier beans still
    // registered. A fatal assertion leaves this function and so skips the rows after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeanOptions bean;
        ASSERT_EQ(Prepare(c, number++, &bean), "");
        const std::string argument = Argument(c, bean);

        // Taken after the preparation and before the first run of the tool. The keys and files
        // "-u" removes and the result of the import are all measured against these two.
        const std::vector<std::string> before = ExportClassesRoot();
        const std::vector<std::string> filesBefore = FilesOnDrive();
        // The export has to run before "-u", which takes away what it is to save.
        const ProcessResult exported = RunExport("-e " + argument);
        EXPECT_EQ(RunFailure(exported), "") << "-e";
        const Script script = ParseScript(exported.output);
        EXPECT_EQ(JoinLines(script.problems), "") << exported.output.substr(0, 2000);

        std::vector<std::string> problems;
        const std::string unregistration = Unregister(argument);
        const std::vector<Line> lines = ParseUnregistration(unregistration, &problems);
        EXPECT_EQ(JoinLines(problems), "") << unregistration;
        const std::vector<std::string> afterRemoval = ExportClassesRoot();
        const std::vector<std::string> filesAfterRemoval = FilesOnDrive();

        // The script holds each key "-u" removed, once, and no other.
        std::vector<std::string> removedKeys;
        const std::vector<std::string> keysBefore = FoldedAndSorted(KeysOf(before));
        const std::vector<std::string> keysAfter = FoldedAndSorted(KeysOf(afterRemoval));
        // set_difference needs both ranges sorted by the same order, and folding keeps a mere
        // difference in the spelling of a key from counting as a removal.
        std::set_difference(keysBefore.begin(), keysBefore.end(), keysAfter.begin(), keysAfter.end(),
                            std::back_inserter(removedKeys));
        // Without this, a "-u" that did nothing and a script that holds no keys would agree and
        // the row would pass.
        EXPECT_FALSE(removedKeys.empty()) << "-u removed nothing:\n" << unregistration;
        const std::vector<std::string> scriptKeys = FoldedAndSorted(script.keys);
        std::vector<std::string> twice;
        // In a sorted list equal keys stand side by side. The row where both ProgIDs are the same
        // is the one that would write a key twice.
        for (size_t i = 1; i < scriptKeys.size(); ++i) {
            if (scriptKeys[i] == scriptKeys[i - 1]) {
                twice.push_back(scriptKeys[i]);
            }
        }
        EXPECT_EQ(JoinLines(twice), "") << "keys written more than once";
        EXPECT_EQ(JoinLines(scriptKeys), JoinLines(removedKeys)) << "keys in the script against keys -u removed";

        // The comments name the files "-u" deleted and the pieces it kept.
        EXPECT_EQ(JoinLines(Sorted(script.files)), JoinLines(RemovedFiles(filesBefore, filesAfterRemoval)))
            << "files named against files -u deleted";
        std::vector<std::string> expectedKept;
        for (const Refusal& refusal : c.refused) {
            const Line& line = lines[refusal.step];
            EXPECT_TRUE(line.shown && line.failed) << kPieceNames[refusal.step] << " is not kept by -u:\n"
                                                   << unregistration;
            // A line "Deleting ProgID-->typelib.. Failed." gives "ProgID typelib", the form in
            // which the script names a kept piece.
            expectedKept.push_back(std::string(kPieceNames[refusal.step]) + " " + line.value);
            const auto at = std::find(script.kept.begin(), script.kept.end(), expectedKept.back());
            // A piece the script does not name is passed over here and reported by the comparison
            // of the two lists below.
            if (at != script.kept.end()) {
                const std::string& because = script.keptBecause[at - script.kept.begin()];
                EXPECT_TRUE(StartsWith(because, ";   because ") && because.find(refusal.because) != std::string::npos)
                    << expectedKept.back() << ": " << because;
            }
        }
        EXPECT_EQ(JoinLines(script.kept), JoinLines(expectedKept)) << "pieces named as kept";
        // Any other piece that failed was not there to save, or was
        // removed already by a piece before it that named the same key: a
        // comment says the one, the script holds the other.
        for (int step = 0; step < kStepCount; ++step) {
            const Line& line = lines[step];
            const bool refused =
                std::any_of(c.refused.begin(), c.refused.end(), [step](const Refusal& r) { return r.step == step; });
            // Pieces that went well or were not mentioned need no explanation, and the refused
            // ones were checked above.
            if (!line.failed || refused) {
                continue;
            }
            // The backslash in front makes the value match whole key names: "Bean1.1" must not be
            // found at the end of "HKCR\Sample.Bean1.1".
            const std::string key = Lower("\\" + AnsiToUtf8(line.value));
            const auto names = [&key](const std::string& path) { return EndsWith(Lower(path), key); };
            EXPECT_TRUE(std::any_of(script.missing.begin(), script.missing.end(), names) ||
                        std::any_of(script.keys.begin(), script.keys.end(), names))
                << kPieceNames[step] << " " << line.value << " failed in -u, but the script neither holds its key "
                << "nor says it is not there";
        }

        // The whole output imports and gives every key and value back.
        ASSERT_EQ(WriteBytes(scriptPath, exported.output), "");
        // The path is quoted because the temporary folder may have spaces in its name.
        const ProcessResult imported = RunProcess(reg, "import \"" + scriptPath + "\"");
        EXPECT_EQ(RunFailure(imported), "") << "reg import: " << imported.output;
        // Compares values as well as keys. The files "-u" deleted are not looked at, since the
        // script does not hold them.
        const auto restored = CompareExports(before, ExportClassesRoot());
        EXPECT_EQ(JoinLines(restored.removed), "") << "not given back by the import";
        EXPECT_EQ(JoinLines(restored.added), "") << "added by the import";
    }
}

// Sets up COM and a few unrelated classes for each test. The tables rely on those classes, so the
// plain control and the other product must keep the ids and ProgIDs given here.
class Export : public ::testing::Test {
protected:
    void SetUp() override {
        // SUCCEEDED also accepts S_FALSE, for a thread that was initialized before; that result
        // too has to be balanced by the OleUninitialize in TearDown.
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // Other classes stand beside every case.
        ASSERT_EQ(RegisterBean(BeanNumber(98)), "");
        ASSERT_EQ(RegisterPlainClass(kPlainControl, "Sample.PlainControl.1"), "");
        ASSERT_EQ(RegisterPlainClass(kOtherApp, "Other.App.1"), "");
        // Gives the other product a version-independent ProgID that leads to its own class, so the
        // rows that write "Other.App" or "Other.App.1" into the bean meet keys that exist and
        // belong to someone else.
        ASSERT_EQ(SetDefault("Other.App\\CLSID", kOtherApp), "");
        ASSERT_EQ(SetDefault("Other.App\\CurVer", "Other.App.1"), "");
    }
    void TearDown() override { OleUninitialize(); }
};

TEST_F(Export, ScriptOfEachShapeHoldsWhatMinusURemovesAndImportsItBack) { RunRoundTrips(Shapes()); }

TEST_F(Export, ScriptOfEachHostileCaseHoldsWhatMinusURemovesAndImportsItBack) { RunRoundTrips(HostileCases()); }

// Every case of both tables registered side by side, and "-e" run on each:
// HKEY_CLASSES_ROOT and the disk stay as they were.
TEST_F(Export, ChangesNeitherTheRegistryNorTheDisk) {
    std::vector<std::pair<std::string, std::string>> runs;  // case, argument
    // The numbers run on over both tables, and a row's second bean is its number plus 50. The 40
    // rows use 1 to 40 and 51 to 90; a 48th row would meet number 98 from SetUp, and a 51st the
    // second bean of the first row.
    int number = 1;
    for (const std::vector<Case>& table : {Shapes(), HostileCases()}) {
        for (const Case& c : table) {
            BeanOptions bean;
            ASSERT_EQ(Prepare(c, number++, &bean), "") << c.name;
            // The argument is stored because the runs begin after every row is registered.
            runs.emplace_back(c.name, Argument(c, bean));
        }
    }
    const std::vector<std::string> before = ExportClassesRoot();
    const std::vector<std::string> filesBefore = FilesOnDrive();
    for (const auto& run : runs) {
        // What the script says about single pieces is left to the round trips; here the run must
        // succeed, keep to the format and change nothing.
        const ProcessResult exported = RunExport("-e " + run.second);
        EXPECT_EQ(RunFailure(exported), "") << run.first;
        EXPECT_EQ(JoinLines(ParseScript(exported.output).problems), "") << run.first << ":\n" << exported.output;
    }
    const auto keys = CompareExports(before, ExportClassesRoot());
    EXPECT_EQ(JoinLines(keys.removed), "") << "removed from HKCR";
    EXPECT_EQ(JoinLines(keys.added), "") << "added to HKCR";
    const auto files = CompareExports(filesBefore, FilesOnDrive());
    EXPECT_EQ(JoinLines(files.removed), "") << "removed from the disk";
    EXPECT_EQ(JoinLines(files.added), "") << "added to the disk";
}

// The command line of "-e": a text that names no bean gets nothing on
// standard output (so that "-e X > X.reg" makes no file that looks like a
// script), the error line on standard error and status 2; "-e" alone the
// usage text with status -1; the option in capitals, either ProgID and the
// CLSID text the same script.
TEST_F(Export, CommandLine) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(RegisterBean(bean), "");

    const char* const notBeans[] = {
        "No.Such.Bean",
        "Sample.PlainControl.1",                   // a control without JavaClass
        kPlainControl,                             // the same by its CLSID text
        "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000EEEE}",  // a CLSID text registered nowhere
        "Shell.Explorer",                          // registered, neither bean nor control
    };
    // This snapshot covers the refused runs below.
    const std::vector<std::string> before = ExportClassesRoot();
    for (const char* text : notBeans) {
        for (const char* option : {"-e", "-E"}) {
            const std::string arguments = std::string(option) + " " + text;
            const ProcessResult run = RunExport(arguments);
            EXPECT_EQ(run.output, "") << arguments;
            // Nothing else may follow the error line, so the closing line other options write is
            // absent here.
            EXPECT_EQ(run.errors, std::string("Error: '") + text + "' is not a valid JavaBean ProgID.\r\n")
                << arguments;
            EXPECT_EQ(run.exitCode, 2u) << arguments;
        }
    }
    const auto change = CompareExports(before, ExportClassesRoot());
    EXPECT_EQ(JoinLines(change.removed) + JoinLines(change.added), "") << "changed HKCR";

    for (const char* option : {"-e", "-E"}) {
        // The output of "-h" serves as the expected text, so this test needs no copy of it. The
        // check of the first seven characters keeps two empty or equally wrong outputs from
        // passing.
        const ProcessResult usage = RunExport(option);
        const ProcessResult help = RunExport("-h");
        EXPECT_EQ(usage.output, help.output) << option << " alone";
        EXPECT_EQ(usage.output.compare(0, 7, "Usage: "), 0) << option << " alone";
        // Status -1 as the unsigned value Windows returns.
        EXPECT_EQ(usage.exitCode, 0xFFFFFFFFu) << option << " alone";
        EXPECT_EQ(usage.errors, "") << option << " alone";
    }

    const ProcessResult script = RunExport("-e " + bean.progId);
    EXPECT_EQ(RunFailure(script), "");
    EXPECT_EQ(JoinLines(ParseScript(script.output).problems), "") << script.output;
    // The outputs must be equal byte for byte, so the script cannot depend on which name was typed
    // or on the case of the option.
    for (const std::string& arguments :
         {"-E " + bean.progId, "-e " + bean.versionIndependentProgId, "-E " + bean.clsid}) {
        const ProcessResult run = RunExport(arguments);
        EXPECT_EQ(run.output, script.output) << arguments;
        EXPECT_EQ(RunFailure(run), "") << arguments;
    }
}

}  // namespace
