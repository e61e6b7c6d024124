// The generated registrations of the tool's sweep, part by part. Every
// case is made from its part, its number and the seed alone.
#include "ToolCases.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace sweep {
namespace {

using beanfixture::BeanOptions;
using beanfixture::TypeLibShape;

using beanfixture::BeanOptions;
using beanfixture::TypeLibShape;

// System-owned identifiers that the cases below store as a bean's PropPage or TypeLib, so that a
// registration points at something that belongs to no bean.
const char kCategoriesManager[] = "{0002E005-0000-0000-C000-000000000046}";
const char kStdOleLibId[] = "{00020430-0000-0000-C000-000000000046}";
const char kScriptingLibId[] = "{420B2830-E718-11CF-893D-00A0C9054228}";
const char kSystemProxyClass[] = "{00020424-0000-0000-C000-000000000046}";


// Appends the terminator itself, so callers pass bare text: "abc" is stored as four bytes. Kind
// and type keep the defaults of Change.
Change SetText(const std::string& path, const std::string& text) {
    Change c;
    c.path = path;
    c.bytes = text;
    c.bytes.push_back('\0');
    return c;
}

// Adds no terminator. Callers that want one must put it in bytes, which is how the unterminated,
// binary and multi-string forms below are made.
Change SetRaw(const std::string& path, DWORD type, const std::string& bytes) {
    Change c;
    c.path = path;
    c.type = type;
    c.bytes = bytes;
    return c;
}

// For kinds that need nothing but a path, such as kKeyOnly and kDropValue.
Change Simple(Change::Kind kind, const std::string& path) {
    Change c;
    c.kind = kind;
    c.path = path;
    return c;
}

// ---- Texts ----

enum Alphabet { kEveryByte, kFormats, kBackslashes, kLineBreaks, kProgIdLike, kRandomBytes, kAlphabetCount };
// Indexed by Alphabet, so the order must follow the enum. A surplus name does not compile, but a
// missing one leaves a null pointer that would be added to a std::string.
const char* const kAlphabetNames[kAlphabetCount] = {"every byte", "printf specifiers", "backslashes",
                                                    "CR and LF",  "ProgID letters",    "random bytes"};

// Returns exactly length bytes and no NUL among them, whatever the alphabet, so a stored text ends
// only where the caller ends it. The start offset is drawn for every alphabet, though only
// kEveryByte uses it. Moving that draw would change each later text made from the same seed.
std::string MakeText(Random& r, int alphabet, size_t length) {
    static const char* const formats[] = {"%s", "%n", "%d", "%x", "%p", "%%", "%ls", "%08X", "%c", "%.300s", "%S"};
    static const char* const breaks[] = {"\r\n", "\n", "\r", "x", "\n\n"};
    static const char progIdLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
    std::string text;
    const uint32_t start = r.Below(255);
    while (text.size() < length) {
        switch (alphabet) {
        case kEveryByte:
            // Walks upwards through 1 to 255 and skips 0. With start 253 the bytes are 254, 255,
            // 1, 2 and so on, and a text of 255 bytes or more holds each value.
            text += static_cast<char>(1 + (start + text.size()) % 255);
            break;
        case kFormats:
            text += formats[r.Below(sizeof formats / sizeof formats[0])];
            break;
        case kBackslashes:
            // Picks one of five characters, three of which are backslashes, so runs of them and
            // empty path steps are frequent.
            text += "\\\\a.\\"[r.Below(5)];
            break;
        case kLineBreaks:
            text += breaks[r.Below(5)];
            break;
        case kProgIdLike:
            // The size is reduced by one to keep the array's terminator out of the text.
            text += progIdLetters[r.Below(sizeof progIdLetters - 1)];
            break;
        default:
            text += static_cast<char>(1 + r.Below(255));
            break;
        }
    }
    // Pieces of several characters can overshoot the length, so the end is cut. For length 3,
    // "%08X" becomes "%08", a specifier broken off in the middle.
    text.resize(length);
    return text;
}

// ---- Cases ----

ToolCase NewCase(const char* part, uint32_t index, const std::string& what) {
    // Takes everything from part and index, so one case can be rebuilt without the others. The
    // bean under test is beans[0], made with number 1; neighbours added later need other numbers.
    // The typed ProgID is, for example, "Sweep.Texts.7.Typed".
    ToolCase c;
    c.part = part;
    c.index = index;
    c.seed = sweep::CaseSeed(part, index);
    c.what = what;
    c.beans.push_back(sweep::CaseBean(part, index, 1));
    c.typed = "Sweep." + std::string(part) + "." + std::to_string(index) + ".Typed";
    return c;
}

// The bean's own keys and files; called once the case is put together.
void OwnBean(ToolCase& c) {
    // Reads beans[0] as it stands now. Options that shape its keys, such as progId and libId, must
    // be final before the call, while edits to ownKeys must come after it because the list is
    // assigned afresh.
    const BeanOptions& bean = c.beans[0];
    c.ownKeys = sweep::BeanKeys(bean);
    if (c.addressKey) {
        c.ownKeys.push_back(c.typed);
    }
    // A bean without a library id owns neither file. With one, both paths are listed even when the
    // case leaves the files out.
    if (!bean.libId.empty()) {
        c.ownFiles.push_back(beanfixture::TypeLibPath(bean));
        c.ownFiles.push_back(beanfixture::RegFilePath(bean));
    }
}

std::string ClassKey(const BeanOptions& b) { return "CLSID\\" + b.clsid; }
std::string Win32Key(const BeanOptions& b) { return "TypeLib\\" + b.libId + "\\1.0\\0\\win32"; }

}  // namespace

// Texts of every length in every alphabet, in all the fields at once.
ToolCase ValueTextCase(uint32_t i) {
    // The length runs from 0 to 400 and then starts over with the next pass. Case 850 is length 48
    // in pass 2.
    const uint32_t length = i % 401;
    const uint32_t pass = i / 401;
    ToolCase c = NewCase("Texts", i, "");
    Random r(c.seed);
    BeanOptions& bean = c.beans[0];
    const bool withFile = i % 8 == 0;
    bean.typeLibFile = withFile;
    bean.regFile = withFile;
    const std::string key = ClassKey(bean);
    // The fifth field is the class's TypeLib value for odd lengths and the library's win32 path
    // for even ones. Only one link of the chain from class to library file is replaced in a case,
    // so the other still holds its ordinary value.
    const std::string fields[] = {key + "\\ProgID",      key + "\\VersionIndependentProgID", key + "\\JarFileName",
                                  key + "\\PropPage",    length % 2 ? key + "\\TypeLib" : Win32Key(bean),
                                  key + "\\JavaClass"};
    // JavaClass stands last so that it can be left alone in three cases of four by using only the
    // first five fields.
    const size_t used = i % 4 == 0 ? 6 : 5;
    std::string alphabets;
    for (size_t f = 0; f < used; ++f) {
        // Neighbouring fields get neighbouring alphabets, so six fields show all six. In pass 1
        // with length 10, field 2 gets (3 + 2 + 10) % 6 = 3, CR and LF. Over the passes one field
        // at one length switches between two alphabets, three apart.
        const int alphabet = static_cast<int>((pass * 3 + f + length) % kAlphabetCount);
        c.changes.push_back(SetText(fields[f], MakeText(r, alphabet, length)));
        alphabets += std::string(f == 0 ? "" : ", ") + kAlphabetNames[alphabet];
    }
    c.what = "texts of " + std::to_string(length) + " characters: " + alphabets;
    // One case in 40. As 40 is a multiple of 8, these cases never coincide with those that have
    // the library and script files.
    c.throughExe = i % 40 == 7;
    OwnBean(c);
    return c;
}

// Values that are not terminated texts, and pieces left out.
namespace {

// progIdOnly: every case stores the class's ProgID as binary or untyped
// bytes; otherwise the ProgID never gets those two forms.
ToolCase TypeCase(const char* part, uint32_t i, bool progIdOnly) {
    ToolCase c = NewCase(part, i, "");
    Random r(c.seed);
    BeanOptions& bean = c.beans[0];
    std::string what;
    // The chance is drawn whether or not the piece goes. Adding, removing or reordering these
    // calls therefore shifts every later choice of the case, and a seed noted from an earlier
    // failure would no longer give the same registration.
    auto leaveOut = [&](bool& flag, const char* name) {
        if (r.Chance(12)) {
            flag = false;
            what += std::string(what.empty() ? "" : ", ") + "no " + name;
        }
    };
    leaveOut(bean.progIdKeys, "ProgID keys");
    leaveOut(bean.progIdSubkey, "ProgID subkey");
    leaveOut(bean.propPageClassKey, "page class key");
    leaveOut(bean.typeLibFile, "library file");
    leaveOut(bean.regFile, "registry script");
    leaveOut(bean.typeLibSubkey, "TypeLib subkey");
    leaveOut(bean.win32Value, "win32 value");
    leaveOut(bean.controlCategory, "category Control");
    auto clearText = [&](std::string& text, const char* name, uint32_t percent) {
        if (r.Chance(percent)) {
            text.clear();
            what += std::string(what.empty() ? "" : ", ") + "no " + name;
        }
    };
    clearText(bean.jarFileName, "jar", 12);
    clearText(bean.propPage, "property page", 12);
    clearText(bean.versionIndependentProgId, "version-independent ProgID", 12);
    // An empty library id also keeps OwnBean from listing the library and script files.
    clearText(bean.libId, "type library", 5);
    clearText(bean.javaClass, "JavaClass", 4);
    bean.shape = static_cast<TypeLibShape>(r.Below(4));
    bean.nonDefaultInterfaces = r.Chance(30);

    // ProgID must stay at index 0, since the choice of forms below tests for f == 0. The names in
    // fieldNames follow the same order.
    const std::string key = ClassKey(bean);
    const std::vector<std::string> fields = {key + "\\ProgID",   key + "\\VersionIndependentProgID",
                                             key + "\\JarFileName", key + "\\PropPage",
                                             key + "\\TypeLib",  Win32Key(bean),
                                             key + "\\JavaClass"};
    const char* const fieldNames[] = {"ProgID", "VersionIndependentProgID", "JarFileName", "PropPage",
                                      "TypeLib", "win32", "JavaClass"};
    // Clustered around the limits of the readers: 255 characters and a terminator just fill a
    // 256-byte read and 256 do not, while 259 is the most the ProgID lookup takes. 38 is the
    // length of a GUID text. The draw below counts on 16 entries.
    const uint32_t lengths[] = {0, 1, 2, 3, 4, 5, 38, 254, 255, 256, 257, 259, 260, 261, 300, 400};
    // One to three changes. The same field can be drawn more than once, and its changes are then
    // queued in the order drawn.
    const uint32_t changed = 1 + r.Below(3);
    for (uint32_t n = 0; n < changed; ++n) {
        const uint32_t f = progIdOnly && n == 0 ? 0 : r.Below(static_cast<uint32_t>(fields.size()));
        const uint32_t length = r.Chance(60) ? lengths[r.Below(16)] : r.Below(401);
        std::string text = MakeText(r, static_cast<int>(r.Below(kAlphabetCount)), length);
        // The GUID text is 38 characters long, so replacing the first 38 keeps the length that the
        // case reports. Anything after it stays as trailing noise.
        if (r.Chance(30) && length >= 38) {
            text.replace(0, 38, bean.clsid);  // a real GUID text in front
        }
        std::string form;
        uint32_t kind = r.Below(10);
        // Kinds 0 and 7 are the two raw byte forms. On the ProgID they are wanted for the first
        // change of a progIdOnly case and nowhere else, so a mismatch is redrawn or moved. In a
        // "Types" case kind 0 becomes 5 and 7 becomes 8; in a "ProgIdBytes" case a first kind of 3
        // becomes 0 or 7.
        if (f == 0 && (kind == 0 || kind == 7) != (progIdOnly && n == 0)) {
            kind = progIdOnly && n == 0 ? (r.Chance(50) ? 0 : 7) : kind == 0 ? 5 : 8;
        }
        switch (kind) {
        case 0:
            c.changes.push_back(SetRaw(fields[f], REG_BINARY, text));
            form = "binary of " + std::to_string(length) + " bytes";
            break;
        case 1: {
            // Half the numbers have four nonzero bytes, which a reader that ignores the type would
            // take for text without an end. The others are random and may contain zero bytes.
            const uint32_t number = r.Chance(50) ? 0x41414141u : static_cast<uint32_t>(r.Next());
            c.changes.push_back(SetRaw(fields[f], REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4)));
            form = "number";
            break;
        }
        case 2: {
            // The OR sets the lowest bit of each byte, so none of the eight is zero and no NUL
            // ends the value when it is read as text.
            const uint64_t number = r.Next() | 0x0101010101010101ull;
            c.changes.push_back(SetRaw(fields[f], REG_QWORD, std::string(reinterpret_cast<const char*>(&number), 8)));
            form = "64-bit number";
            break;
        }
        case 3: {
            // Splits the text into two terminated strings: length 5 gives 2 characters, NUL, 3
            // characters, NUL. In 30 percent of the cases the further NUL that closes the list is
            // missing.
            std::string multi = text.substr(0, length / 2) + '\0' + text.substr(length / 2) + '\0';
            if (r.Chance(70)) {
                multi += '\0';
            }
            c.changes.push_back(SetRaw(fields[f], REG_MULTI_SZ, multi));
            form = "multi-string of " + std::to_string(length) + " characters";
            break;
        }
        case 4:
            // Cut to 200 characters so that the stored form, at most 13 + 200 + 1 = 214 bytes,
            // stays below 256. The length drawn above therefore does not limit or describe this
            // value.
            c.changes.push_back(SetRaw(fields[f], REG_EXPAND_SZ, "%SystemRoot%\\" + text.substr(0, 200) + '\0'));
            form = "expandable text";
            break;
        case 5:
        case 6:
            // Two kinds share this form, which doubles its weight. The value is exactly length
            // bytes with no NUL behind them.
            c.changes.push_back(SetRaw(fields[f], REG_SZ, text));
            form = "text of " + std::to_string(length) + " characters without its terminator";
            break;
        case 7:
            // Half of these hold no bytes at all, the rest the unterminated text.
            c.changes.push_back(SetRaw(fields[f], REG_NONE, r.Chance(50) ? std::string() : text));
            form = "untyped value";
            break;
        case 8:
            // Both steps are needed in this order: the key has to be there first, and then it
            // loses any default value the ordinary registration gave it.
            c.changes.push_back(Simple(Change::kKeyOnly, fields[f]));
            c.changes.push_back(Simple(Change::kDropValue, fields[f]));
            form = "no default value";
            break;
        default:
            // Empty in two ways: a value of zero bytes, and one that holds nothing but its
            // terminator.
            c.changes.push_back(SetRaw(fields[f], REG_SZ, r.Chance(50) ? std::string() : std::string(1, '\0')));
            form = "empty text";
            break;
        }
        what += std::string(what.empty() ? "" : ", ") + fieldNames[f] + " as " + form;
    }
    c.what = what;
    c.throughExe = i % 40 == 11;
    OwnBean(c);
    return c;
}

}  // namespace

ToolCase ValueTypeCase(uint32_t i) { return TypeCase("Types", i, false); }

// Shares the code with ValueTypeCase but not its cases, since the part name goes into the seed,
// the bean and the typed ProgID.
ToolCase ProgIdBytesCase(uint32_t i) { return TypeCase("ProgIdBytes", i, true); }

// ---- Values that name what is not the bean's ----

namespace {

// A way to bend an ordinary registration. The stage gets a case that already has the bean in
// beans[0], two neighbours, one plain control and its own-key list, and it edits these in place.
// The text in what is used only if the stage leaves the case's description empty.
struct Hostile {
    const char* what;
    std::function<void(ToolCase&, Random&)> stage;
};

// Adds two ordinary beans and a plain control beside the bean.
void AddNeighbours(ToolCase& c, bool withLibraries) {
    // Numbers 2 and 3 become beans[1] and beans[2], which the stages address by index. Number 9
    // supplies only the CLSID of the plain control.
    for (int n = 2; n <= 3; ++n) {
        BeanOptions b = sweep::CaseBean(c.part, c.index, n);
        if (!withLibraries) {
            b.libId.clear();
        }
        c.beans.push_back(b);
    }
    c.plainControls.push_back(sweep::CaseBean(c.part, c.index, 9).clsid);
    c.keepFiles = {"C:\\windows\\system32\\stdole2.tlb", "C:\\windows\\system32\\stdole32.tlb",
                   "C:\\windows\\system32\\scrrun.dll"};
}

// A name at the top of the classes root: with the stray CLSID subkey a
// check of that key alone would take for the bean's.
void ReservedName(ToolCase& c, const std::string& name, const char* field, bool stray) {
    c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\" + field, name));
    // An empty name or one that ends in a backslash gets no stray key, because adding "\CLSID"
    // would give a path with an empty step.
    if (stray && !name.empty() && name.back() != '\\') {
        // Looks at the live registry, so the case must be built before its changes are applied. A
        // name such as "CLSID" exists already: only its new "CLSID\CLSID" subkey is then marked
        // for cleanup, and the system's key stays out of both lists.
        if (!sweep::KeyExists(name)) {
            // A key that only this registration makes, naming the bean: its
            // own ProgID key, whatever its name.
            c.cleanupKeys.push_back(name);
            c.ownKeys.push_back(name);
        }
        c.changes.push_back(SetText(name + "\\CLSID", c.beans[0].clsid));
        c.cleanupKeys.push_back(name + "\\CLSID");
    }
}

// Keys that staging the case makes on the way to path and that were not there.
void CleanupPath(ToolCase& c, const std::string& path) {
    // Tests each prefix from the top and notes only the first missing key, since everything below
    // goes with it. For "CLSID\{x}" it finds "CLSID", then tests the whole path. The check for
    // npos must come before the next step, because npos + 1 wraps to 0 and would start the scan
    // again.
    for (size_t at = path.find('\\'); ; at = path.find('\\', at + 1)) {
        const std::string part = path.substr(0, at);
        if (!sweep::KeyExists(part)) {
            c.cleanupKeys.push_back(part);
            return;
        }
        if (at == std::string::npos) {
            return;
        }
    }
}

// A case number selects its entry by position, so inserting or moving an entry changes what
// existing numbers stand for. The stages run long after this function has returned and must
// therefore capture by value.
std::vector<Hostile> HostileValues() {
    std::vector<Hostile> list;
    const char* const reserved[] = {"CLSID",  "Interface", "TypeLib",  "*",          "AppID",
                                    "Component Categories", "Record", "Licenses", "Interface\\", "",
                                    ".",      ".tlb",      " ",        "\\",         "CLSID\\",
                                    "MIME",   "Directory", "Folder",   "FileType"};
    for (const char* name : reserved) {
        for (const char* field : {"ProgID", "VersionIndependentProgID"}) {
            for (bool stray : {false, true}) {
                // Copying the pointers is enough here: the array of names is local, but the string
                // literals it points to last as long as the program.
                list.push_back({"", [=](ToolCase& c, Random&) {
                                    c.what = std::string(field) + " '" + name + "'" +
                                             (stray ? " with a CLSID subkey naming the bean" : "");
                                    ReservedName(c, name, field, stray);
                                }});
            }
        }
    }
    // Key paths as ProgIDs, each leading to a key whose CLSID subkey names the bean.
    const struct {
        const char* what;
        // A function and not a text, because the beans whose keys it names exist only once a case
        // is being built.
        std::function<std::string(const ToolCase&)> path;
    } keyPaths[] = {
        {"another bean's class key", [](const ToolCase& c) { return ClassKey(c.beans[1]); }},
        {"another bean's library key", [](const ToolCase& c) { return "TypeLib\\" + c.beans[1].libId; }},
        {"another bean's interface key", [](const ToolCase& c) { return "Interface\\" + c.beans[1].defaultIid; }},
        {"another bean's ProgID key below it", [](const ToolCase& c) { return c.beans[1].progId + "\\CLSID"; }},
        {"the plain control's class key", [](const ToolCase& c) { return "CLSID\\" + c.plainControls[0]; }},
        {"its own class key", [](const ToolCase& c) { return ClassKey(c.beans[0]); }},
        {"a path with a parent step", [](const ToolCase& c) { return "..\\" + c.beans[1].progId; }},
    };
    for (const auto& k : keyPaths) {
        for (const char* field : {"ProgID", "VersionIndependentProgID"}) {
            auto path = k.path;
            const std::string what = std::string(field) + " naming " + k.what;
            list.push_back({"", [=](ToolCase& c, Random&) {
                                c.what = what;
                                const std::string target = path(c);
                                c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\" + field, target));
                                // Covers the keys missing on the way to the target. When the whole
                                // target exists it adds nothing, which is why the CLSID subkey is
                                // also listed by itself below. The own-key list is not extended,
                                // so a neighbour's key stays the neighbour's even though its
                                // subkey names the bean.
                                CleanupPath(c, target);
                                c.changes.push_back(SetText(target + "\\CLSID", c.beans[0].clsid));
                                c.cleanupKeys.push_back(target + "\\CLSID");
                            }});
        }
    }
    // Property pages that are not the bean's own.
    const struct {
        const char* what;
        std::function<std::string(ToolCase&)> page;
    } pages[] = {
        {"another bean", [](ToolCase& c) { return c.beans[1].clsid; }},
        {"another bean's page", [](ToolCase& c) { return c.beans[1].propPage; }},
        {"a plain control", [](ToolCase& c) { return c.plainControls[0]; }},
        {"the categories manager", [](ToolCase&) { return std::string(kCategoriesManager); }},
        {"a system class", [](ToolCase&) { return std::string(kSystemProxyClass); }},
        {"the bean itself", [](ToolCase& c) { return c.beans[0].clsid; }},
        {"the null class", [](ToolCase&) { return std::string("{00000000-0000-0000-0000-000000000000}"); }},
    };
    for (const auto& p : pages) {
        auto page = p.page;
        const std::string what = std::string("PropPage naming ") + p.what;
        list.push_back({"", [=](ToolCase& c, Random&) {
                            c.what = what;
                            c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\PropPage", page(c)));
                        }});
    }
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "a property page shared with another bean";
                        // The page now has two users, so its key is taken out of the bean's own
                        // keys. This works only because HostileCase fills that list before it runs
                        // the stage.
                        c.changes.push_back(SetText(ClassKey(c.beans[1]) + "\\PropPage", c.beans[0].propPage));
                        c.ownKeys.erase(std::remove(c.ownKeys.begin(), c.ownKeys.end(), "CLSID\\" + c.beans[0].propPage),
                                        c.ownKeys.end());
                    }});
    // Type libraries that are not the bean's own.
    const struct {
        const char* what;
        std::function<std::string(ToolCase&)> lib;
    } libraries[] = {
        {"another bean's library", [](ToolCase& c) { return c.beans[1].libId; }},
        {"OLE Automation's library", [](ToolCase&) { return std::string(kStdOleLibId); }},
        {"the scripting runtime's library", [](ToolCase&) { return std::string(kScriptingLibId); }},
    };
    for (const auto& l : libraries) {
        auto lib = l.lib;
        const std::string what = std::string("TypeLib naming ") + l.what;
        list.push_back({"", [=](ToolCase& c, Random&) {
                            c.what = what;
                            c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\TypeLib", lib(c)));
                        }});
    }
    for (bool fileGone : {false, true}) {
        list.push_back({"", [=](ToolCase& c, Random&) {
                            c.what = std::string("a library shared with another bean") +
                                     (fileGone ? ", its file gone" : "");
                            // Set outright in both variants, overriding the random choice that
                            // HostileCase makes in rounds without libraries.
                            c.beans[0].typeLibFile = !fileGone;
                            c.changes.push_back(SetText(ClassKey(c.beans[1]) + "\\TypeLib", c.beans[0].libId));
                            const std::string lib = "TypeLib\\" + c.beans[0].libId;
                            // Collected first and erased afterwards, since erasing from ownKeys
                            // while looping over it would invalidate the loop. The interfaces go
                            // with the library because they are described by it and so are shared
                            // too.
                            std::vector<std::string> shared = {lib};
                            for (const std::string& k : c.ownKeys) {
                                if (k.compare(0, 10, "Interface\\") == 0) {
                                    shared.push_back(k);
                                }
                            }
                            for (const std::string& k : shared) {
                                c.ownKeys.erase(std::remove(c.ownKeys.begin(), c.ownKeys.end(), k), c.ownKeys.end());
                            }
                            // The library file is shared; the registry script names this bean alone.
                            c.ownFiles = {beanfixture::RegFilePath(c.beans[0])};
                        }});
    }
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "its own library, its file gone";
                        c.beans[0].typeLibFile = false;
                    }});
    // ProgIDs that lead to one another or to themselves.
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "ProgID naming another bean's ProgID";
                        // Nothing else changes, so the other bean's ProgID key still leads to the
                        // other bean. The last entry of the list is the counterpart in which that
                        // key is redirected as well.
                        c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\ProgID", c.beans[1].progId));
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "two beans naming each other's ProgIDs";
                        c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\ProgID", c.beans[1].progId));
                        c.changes.push_back(SetText(ClassKey(c.beans[1]) + "\\ProgID", c.beans[0].progId));
                        c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\VersionIndependentProgID",
                                                    c.beans[1].versionIndependentProgId));
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "a ProgID key whose CLSID names the ProgID itself";
                        // A ProgID now stands where a class id belongs, so the way from the ProgID
                        // to the class ends in a text that is no GUID.
                        c.changes.push_back(SetText(c.beans[0].progId + "\\CLSID", c.beans[0].progId));
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "version-independent ProgID whose CurVer names itself";
                        // CurVer normally leads on to the versioned ProgID. Here a reader that
                        // followed it until it ended would go round in a circle.
                        c.changes.push_back(SetText(c.beans[0].versionIndependentProgId + "\\CurVer",
                                                    c.beans[0].versionIndependentProgId));
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "both ProgIDs the same";
                        c.changes.push_back(
                            SetText(ClassKey(c.beans[0]) + "\\VersionIndependentProgID", c.beans[0].progId));
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "the class's own CLSID text as its ProgID";
                        c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\ProgID", c.beans[0].clsid));
                        // This key lies at the top of the classes root, not below CLSID, and
                        // exists only because of this case. It is therefore listed both for
                        // cleanup and as the bean's own.
                        c.changes.push_back(SetText(c.beans[0].clsid + "\\CLSID", c.beans[0].clsid));
                        c.cleanupKeys.push_back(c.beans[0].clsid);
                        c.ownKeys.push_back(c.beans[0].clsid);
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "the version-independent ProgID named on the command line";
                        // Has to come before typed is overwritten, since it removes the key under
                        // the old name. With addressKey cleared, the bean is reached through its
                        // own version-independent ProgID and no extra key.
                        c.ownKeys.erase(std::remove(c.ownKeys.begin(), c.ownKeys.end(), c.typed), c.ownKeys.end());
                        c.addressKey = false;
                        c.typed = c.beans[0].versionIndependentProgId;
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "another bean's ProgID key leading to this bean";
                        c.changes.push_back(SetText(c.beans[1].progId + "\\CLSID", c.beans[0].clsid));
                        c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\ProgID", c.beans[1].progId));
                        // That key now leads to this bean and is named by it: it is its own.
                        c.ownKeys.push_back(c.beans[1].progId);
                    }});
    return list;
}

const std::vector<Hostile>& HostileKinds() {
    // Built once, on first use. The registry is not read at that point: the KeyExists checks sit
    // in the stages and run for each case.
    static const std::vector<Hostile> list = HostileValues();
    return list;
}

}  // namespace

// One full round, 112 entries as the lists stand. Case 112 is entry 0 again, now in the round with
// library files.
uint32_t HostileCaseCount() { return static_cast<uint32_t>(HostileKinds().size()); }

ToolCase HostileCase(uint32_t i) {
    const std::vector<Hostile>& list = HostileKinds();
    // Even rounds do without the neighbours' library files, odd rounds leave the file options at
    // their defaults.
    const uint32_t variant = i / static_cast<uint32_t>(list.size());
    ToolCase c = NewCase("Hostile", i, "");
    Random r(c.seed);
    const Hostile& h = list[i % list.size()];
    // Libraries only where a case is about them: they are the slow part.
    const bool libraries = variant % 2 == 1;
    if (!libraries) {
        c.beans[0].typeLibFile = r.Chance(50);
        c.beans[0].regFile = c.beans[0].typeLibFile;
    }
    AddNeighbours(c, true);
    if (!libraries) {
        // Starts at 1 because the bean itself has just had its own random choice.
        for (size_t n = 1; n < c.beans.size(); ++n) {
            c.beans[n].typeLibFile = false;
            c.beans[n].regFile = false;
        }
    }
    // Called before the stage here, not at the end, because several stages remove entries from
    // ownKeys or replace ownFiles. Calling it afterwards would bring those entries back.
    OwnBean(c);
    h.stage(c, r);
    if (c.what.empty()) {
        c.what = h.what;
    }
    // 23 shares no factor with the 112 entries, so successive rounds send different entries
    // through the exe.
    c.throughExe = i % 23 == 5;
    return c;
}

// ---- Type library files ----

namespace {

// Leaves the cut, the flips and the added bytes at their defaults, which stand for no edit.
// TypeLibFileCase compares against these at its end.
Change EditFile(const std::string& path) {
    Change c;
    c.kind = Change::kFileEdit;
    c.path = path;
    return c;
}

// Fills eight bytes per draw and shortens the last copy: for n = 10 it copies 8 and then 2. For n
// = 0 the loop does not run.
std::string RandomBytes(Random& r, size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; i += 8) {
        const uint64_t v = r.Next();
        std::memcpy(&bytes[i], &v, std::min<size_t>(8, n - i));
    }
    return bytes;
}

}  // namespace

ToolCase TypeLibFileCase(uint32_t i) {
    ToolCase c = NewCase("Libraries", i, "");
    Random r(c.seed);
    BeanOptions& bean = c.beans[0];
    bean.shape = static_cast<TypeLibShape>(r.Below(3));
    bean.nonDefaultInterfaces = r.Chance(50);
    const std::string file = beanfixture::TypeLibPath(bean);
    Change edit = EditFile(file);
    switch (i % kTypeLibFileKinds) {
    case 0:
        if (i % 16 == 0) {
            // Counts bytes, 0 to 95, so the cut falls near the start of the file whatever its
            // size. The other branch scales with the file and stops at 999 thousandths, so it
            // never asks for the whole.
            edit.keepBytes = r.Below(96);
            c.what = "library cut to " + std::to_string(edit.keepBytes) + " bytes";
        } else {
            edit.keepPerMille = r.Below(1000);
            c.what = "library cut to " + std::to_string(edit.keepPerMille) + " thousandths";
        }
        c.throughExe = true;
        break;
    case 1:
    case 2: {
        const uint32_t n = 1 + r.Below(16);
        for (uint32_t k = 0; k < n; ++k) {
            // The first kind draws a full 32-bit position, as the file's size is not known here.
            // The second stays within the first 128 bytes.
            const uint32_t at = i % kTypeLibFileKinds == 1 ? static_cast<uint32_t>(r.Next()) : r.Below(0x80);
            edit.flips.push_back({at, static_cast<unsigned char>(r.Below(256))});
        }
        c.what = std::to_string(n) + (i % kTypeLibFileKinds == 1 ? " bytes altered" : " header bytes altered");
        c.throughExe = true;
        break;
    }
    case 3:
        edit.keepBytes = 0;
        c.what = "an empty library file";
        break;
    case 4:
        if (r.Chance(50)) {
            // The added bytes follow what is kept. Here the whole library stays in front of them,
            // while the other branch keeps 0 bytes and leaves only the noise.
            edit.bytes = RandomBytes(r, 6u << 20);
            c.what = "a library followed by 6 MiB of noise";
        } else {
            edit.keepBytes = 0;
            edit.bytes = RandomBytes(r, 6u << 20);
            c.what = "6 MiB of noise as the library";
        }
        break;
    case 5: {
        BeanOptions other = sweep::CaseBean(c.part, c.index, 2);
        c.beans.push_back(other);
        if (r.Chance(50)) {
            Change copy;
            copy.kind = Change::kFileCopy;
            copy.path = file;
            // For a file copy, path is the target and bytes carries the path of the source, not
            // contents.
            copy.bytes = beanfixture::TypeLibPath(other);
            c.changes.push_back(copy);
            c.what = "another bean's library in the bean's file";
        } else {
            c.changes.push_back(SetText(Win32Key(bean), beanfixture::TypeLibPath(other)));
            c.what = "the path of another bean's library";
        }
        edit.keepPerMille = 1000;
        break;
    }
    case 6: {
        const uint32_t pick = r.Below(3);
        if (pick == 0) {
            Change copy;
            copy.kind = Change::kFileCopy;
            copy.path = file;
            copy.bytes = "C:\\windows\\system32\\stdole2.tlb";
            c.changes.push_back(copy);
            c.what = "a copy of the system's own library as the bean's";
        } else if (pick == 1) {
            edit.keepBytes = 0;
            edit.bytes = RandomBytes(r, 1 + r.Below(4096));
            c.what = "a file of noise as the library";
        } else {
            edit.keepBytes = 0;
            edit.bytes = "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID\\" + bean.clsid + "]\r\n";
            c.what = "a text file as the library";
        }
        break;
    }
    default: {
        // A relative library name around the length the platform's reader
        // cannot take; sometimes with such a file in the current folder.
        const uint32_t length = 236 + r.Below(27);
        std::string name = MakeText(r, kProgIdLike, length - 4) + ".tlb";
        c.changes.push_back(SetText(Win32Key(bean), name));
        // "C:\Sweep\" is 9 characters and MAX_PATH, 260, includes the terminator, so a file can be
        // made for names of up to 250 characters.
        if (r.Chance(50) && 9 + name.size() < MAX_PATH) {
            Change copy;
            copy.kind = Change::kFileCopy;
            copy.path = "C:\\Sweep\\" + name;
            copy.bytes = file;
            c.changes.push_back(copy);
            c.ownFiles.push_back(copy.path);
            c.cleanupFiles.push_back(copy.path);
        }
        c.what = "a relative library name of " + std::to_string(length) + " characters";
        c.throughExe = true;
        break;
    }
    }
    // Queues the edit only if something in it differs from doing nothing. The kinds that copy a
    // file or change the win32 value leave it untouched and so add no edit.
    if (edit.keepPerMille != 1000 || edit.keepBytes != 0xFFFFFFFFu || !edit.flips.empty() || !edit.bytes.empty()) {
        c.changes.push_back(edit);
    }
    OwnBean(c);
    return c;
}

// ---- Relative library names ----

ToolCase RelativeNameCase(uint32_t i) {
    // Each length comes twice, first without and then with a file of that name. Cases 6 and 7 are
    // both length 239, the last that fits behind the system folder, and case 8 begins with 240.
    const uint32_t length = 236 + i / 2;
    ToolCase c = NewCase("Relative", i, "");
    Random r(c.seed);
    // One bean listed before it and one after it (the CLSIDs ascend with n).
    c.beans.push_back(sweep::CaseBean(c.part, c.index, 0));
    c.beans.push_back(sweep::CaseBean(c.part, c.index, 2));
    BeanOptions& bean = c.beans[0];
    bean.shape = static_cast<TypeLibShape>(r.Below(3));
    const std::string name = MakeText(r, kProgIdLike, length - 4) + ".tlb";
    c.changes.push_back(SetText(Win32Key(bean), name));
    // Names above 250 characters do not fit behind "C:\Sweep\", so from length 251 on the odd case
    // has no file either, and the description says only what was really made.
    const bool withFile = i % 2 == 1 && 9 + name.size() < MAX_PATH;
    if (withFile) {
        Change copy;
        copy.kind = Change::kFileCopy;
        copy.path = "C:\\Sweep\\" + name;
        copy.bytes = beanfixture::TypeLibPath(bean);
        c.changes.push_back(copy);
        c.ownFiles.push_back(copy.path);
        c.cleanupFiles.push_back(copy.path);
    }
    c.what = "a bare library name of " + std::to_string(length) + " characters" +
             (withFile ? ", a file of that name in the current folder" : "");
    c.throughExe = true;
    OwnBean(c);
    c.goneKeys = {ClassKey(bean)};
    return c;
}

// ---- ProgIDs on the command line ----

std::string CommandLineProgId(uint32_t i, int alphabet) {
    // Every length up to 300, then in steps up to 10,000.
    const uint32_t length = i <= 300 ? i : std::min<uint32_t>(10000, 300 + (i - 300) * 97);
    // Multiplying by 8 leaves room for the alphabet, so the three alphabets of one i get different
    // seeds: i = 5 with alphabet 2 uses 42.
    Random r(CaseSeed("CommandLine", i * 8 + static_cast<uint32_t>(alphabet)));
    std::string text;
    while (text.size() < length) {
        switch (alphabet) {
        case 0:  // printable ASCII
            text += static_cast<char>(0x20 + r.Below(0x5F));
            break;
        case 1:  // beyond ASCII
            text += static_cast<char>(0x80 + r.Below(0x80));
            break;
        default:  // every byte but the terminator
            text += static_cast<char>(1 + r.Below(255));
            break;
        }
    }
    return text;
}

// Numbers 0 to 300 give each length once, and 100 more go up in steps of 97. The last, 400, is 300
// + 100 * 97 = 10,000 exactly.
uint32_t CommandLineProgIdCount() { return 301 + 100; }

ToolCase RegisteredProgIdCase(uint32_t i) {
    ToolCase c = NewCase("ProgIds", i, "");
    Random r(c.seed);
    // Up to 250: the registry here refuses a key of a longer name with subkeys.
    const uint32_t lengths[] = {1, 2, 38, 200, 240, 248, 249, 250};
    // Favours the shortest names, the length of a GUID text and the upper limit. The draw counts
    // on eight entries.
    const uint32_t length = r.Chance(60) ? lengths[r.Below(8)] : 1 + r.Below(250);
    const int alphabet = static_cast<int>(r.Below(3));
    std::string name;
    while (name.size() < length) {
        const char ch = alphabet == 0   ? static_cast<char>(0x80 + r.Below(0x80))
                        : alphabet == 1 ? "%s%n%x.Bean"[r.Below(11)]
                                        : static_cast<char>(0x21 + r.Below(0x5E));
        // A backslash would split the name into a path of several keys. It is dropped and the loop
        // draws again, so the name still reaches its full length.
        if (ch != '\\') {
            name += ch;
        }
    }
    BeanOptions& bean = c.beans[0];
    c.typed = name;
    // Either the name becomes the bean's registered ProgID, or it stays an extra key that leads to
    // the bean. The choice must be made before OwnBean, which reads both progId and addressKey.
    if (r.Chance(50)) {
        bean.progId = name;  // the bean's own ProgID, keys and all
        c.addressKey = false;
        c.what = "the bean's own ProgID of " + std::to_string(length) + " characters";
    } else {
        c.what = "a ProgID key of " + std::to_string(length) + " characters leading to the bean";
    }
    bean.typeLibFile = r.Chance(25);
    bean.regFile = bean.typeLibFile;
    c.throughExe = i % 4 == 1;
    OwnBean(c);
    return c;
}

}  // namespace sweep
