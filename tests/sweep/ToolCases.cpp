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

const char kCategoriesManager[] = "{0002E005-0000-0000-C000-000000000046}";
const char kStdOleLibId[] = "{00020430-0000-0000-C000-000000000046}";
const char kScriptingLibId[] = "{420B2830-E718-11CF-893D-00A0C9054228}";
const char kSystemProxyClass[] = "{00020424-0000-0000-C000-000000000046}";


Change SetText(const std::string& path, const std::string& text) {
    Change c;
    c.path = path;
    c.bytes = text;
    c.bytes.push_back('\0');
    return c;
}

Change SetRaw(const std::string& path, DWORD type, const std::string& bytes) {
    Change c;
    c.path = path;
    c.type = type;
    c.bytes = bytes;
    return c;
}

Change Simple(Change::Kind kind, const std::string& path) {
    Change c;
    c.kind = kind;
    c.path = path;
    return c;
}

// ---- Texts ----

enum Alphabet { kEveryByte, kFormats, kBackslashes, kLineBreaks, kProgIdLike, kRandomBytes, kAlphabetCount };
const char* const kAlphabetNames[kAlphabetCount] = {"every byte", "printf specifiers", "backslashes",
                                                    "CR and LF",  "ProgID letters",    "random bytes"};

std::string MakeText(Random& r, int alphabet, size_t length) {
    static const char* const formats[] = {"%s", "%n", "%d", "%x", "%p", "%%", "%ls", "%08X", "%c", "%.300s", "%S"};
    static const char* const breaks[] = {"\r\n", "\n", "\r", "x", "\n\n"};
    static const char progIdLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._";
    std::string text;
    const uint32_t start = r.Below(255);
    while (text.size() < length) {
        switch (alphabet) {
        case kEveryByte:
            text += static_cast<char>(1 + (start + text.size()) % 255);
            break;
        case kFormats:
            text += formats[r.Below(sizeof formats / sizeof formats[0])];
            break;
        case kBackslashes:
            text += "\\\\a.\\"[r.Below(5)];
            break;
        case kLineBreaks:
            text += breaks[r.Below(5)];
            break;
        case kProgIdLike:
            text += progIdLetters[r.Below(sizeof progIdLetters - 1)];
            break;
        default:
            text += static_cast<char>(1 + r.Below(255));
            break;
        }
    }
    text.resize(length);
    return text;
}

// ---- Cases ----

ToolCase NewCase(const char* part, uint32_t index, const std::string& what) {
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
    const BeanOptions& bean = c.beans[0];
    c.ownKeys = sweep::BeanKeys(bean);
    if (c.addressKey) {
        c.ownKeys.push_back(c.typed);
    }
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
    const uint32_t length = i % 401;
    const uint32_t pass = i / 401;
    ToolCase c = NewCase("Texts", i, "");
    Random r(c.seed);
    BeanOptions& bean = c.beans[0];
    const bool withFile = i % 8 == 0;
    bean.typeLibFile = withFile;
    bean.regFile = withFile;
    const std::string key = ClassKey(bean);
    const std::string fields[] = {key + "\\ProgID",      key + "\\VersionIndependentProgID", key + "\\JarFileName",
                                  key + "\\PropPage",    length % 2 ? key + "\\TypeLib" : Win32Key(bean),
                                  key + "\\JavaClass"};
    const size_t used = i % 4 == 0 ? 6 : 5;
    std::string alphabets;
    for (size_t f = 0; f < used; ++f) {
        const int alphabet = static_cast<int>((pass * 3 + f + length) % kAlphabetCount);
        c.changes.push_back(SetText(fields[f], MakeText(r, alphabet, length)));
        alphabets += std::string(f == 0 ? "" : ", ") + kAlphabetNames[alphabet];
    }
    c.what = "texts of " + std::to_string(length) + " characters: " + alphabets;
    c.throughExe = i % 40 == 7;
    OwnBean(c);
    return c;
}

// Values that are not terminated texts, and pieces left out.
ToolCase ValueTypeCase(uint32_t i) {
    ToolCase c = NewCase("Types", i, "");
    Random r(c.seed);
    BeanOptions& bean = c.beans[0];
    std::string what;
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
    clearText(bean.libId, "type library", 5);
    clearText(bean.javaClass, "JavaClass", 4);
    bean.shape = static_cast<TypeLibShape>(r.Below(4));
    bean.nonDefaultInterfaces = r.Chance(30);

    const std::string key = ClassKey(bean);
    const std::vector<std::string> fields = {key + "\\ProgID",   key + "\\VersionIndependentProgID",
                                             key + "\\JarFileName", key + "\\PropPage",
                                             key + "\\TypeLib",  Win32Key(bean),
                                             key + "\\JavaClass"};
    const char* const fieldNames[] = {"ProgID", "VersionIndependentProgID", "JarFileName", "PropPage",
                                      "TypeLib", "win32", "JavaClass"};
    const uint32_t lengths[] = {0, 1, 2, 3, 4, 5, 38, 254, 255, 256, 257, 259, 260, 261, 300, 400};
    const uint32_t changed = 1 + r.Below(3);
    for (uint32_t n = 0; n < changed; ++n) {
        const uint32_t f = r.Below(static_cast<uint32_t>(fields.size()));
        const uint32_t length = r.Chance(60) ? lengths[r.Below(16)] : r.Below(401);
        std::string text = MakeText(r, static_cast<int>(r.Below(kAlphabetCount)), length);
        if (r.Chance(30) && length >= 38) {
            text.replace(0, 38, bean.clsid);  // a real GUID text in front
        }
        std::string form;
        switch (r.Below(10)) {
        case 0:
            c.changes.push_back(SetRaw(fields[f], REG_BINARY, text));
            form = "binary of " + std::to_string(length) + " bytes";
            break;
        case 1: {
            const uint32_t number = r.Chance(50) ? 0x41414141u : static_cast<uint32_t>(r.Next());
            c.changes.push_back(SetRaw(fields[f], REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4)));
            form = "number";
            break;
        }
        case 2: {
            const uint64_t number = r.Next() | 0x0101010101010101ull;
            c.changes.push_back(SetRaw(fields[f], REG_QWORD, std::string(reinterpret_cast<const char*>(&number), 8)));
            form = "64-bit number";
            break;
        }
        case 3: {
            std::string multi = text.substr(0, length / 2) + '\0' + text.substr(length / 2) + '\0';
            if (r.Chance(70)) {
                multi += '\0';
            }
            c.changes.push_back(SetRaw(fields[f], REG_MULTI_SZ, multi));
            form = "multi-string of " + std::to_string(length) + " characters";
            break;
        }
        case 4:
            c.changes.push_back(SetRaw(fields[f], REG_EXPAND_SZ, "%SystemRoot%\\" + text.substr(0, 200) + '\0'));
            form = "expandable text";
            break;
        case 5:
        case 6:
            c.changes.push_back(SetRaw(fields[f], REG_SZ, text));
            form = "text of " + std::to_string(length) + " characters without its terminator";
            break;
        case 7:
            c.changes.push_back(SetRaw(fields[f], REG_NONE, r.Chance(50) ? std::string() : text));
            form = "untyped value";
            break;
        case 8:
            c.changes.push_back(Simple(Change::kKeyOnly, fields[f]));
            c.changes.push_back(Simple(Change::kDropValue, fields[f]));
            form = "no default value";
            break;
        default:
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

// ---- Values that name what is not the bean's ----

namespace {

struct Hostile {
    const char* what;
    std::function<void(ToolCase&, Random&)> stage;
};

// Adds two ordinary beans and a plain control beside the bean.
void AddNeighbours(ToolCase& c, bool withLibraries) {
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
    if (stray && !name.empty() && name.back() != '\\') {
        if (!sweep::KeyExists(name)) {
            c.cleanupKeys.push_back(name);
        }
        c.changes.push_back(SetText(name + "\\CLSID", c.beans[0].clsid));
        c.cleanupKeys.push_back(name + "\\CLSID");
    }
}

// Keys that staging the case makes on the way to path and that were not there.
void CleanupPath(ToolCase& c, const std::string& path) {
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

std::vector<Hostile> HostileValues() {
    std::vector<Hostile> list;
    const char* const reserved[] = {"CLSID",  "Interface", "TypeLib",  "*",          "AppID",
                                    "Component Categories", "Record", "Licenses", "Interface\\", "",
                                    ".",      ".tlb",      " ",        "\\",         "CLSID\\",
                                    "MIME",   "Directory", "Folder",   "FileType"};
    for (const char* name : reserved) {
        for (const char* field : {"ProgID", "VersionIndependentProgID"}) {
            for (bool stray : {false, true}) {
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
                            c.beans[0].typeLibFile = !fileGone;
                            c.changes.push_back(SetText(ClassKey(c.beans[1]) + "\\TypeLib", c.beans[0].libId));
                            const std::string lib = "TypeLib\\" + c.beans[0].libId;
                            std::vector<std::string> shared = {lib};
                            for (const std::string& k : c.ownKeys) {
                                if (k.compare(0, 10, "Interface\\") == 0) {
                                    shared.push_back(k);
                                }
                            }
                            for (const std::string& k : shared) {
                                c.ownKeys.erase(std::remove(c.ownKeys.begin(), c.ownKeys.end(), k), c.ownKeys.end());
                            }
                            c.ownFiles.clear();
                        }});
    }
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "its own library, its file gone";
                        c.beans[0].typeLibFile = false;
                    }});
    // ProgIDs that lead to one another or to themselves.
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "ProgID naming another bean's ProgID";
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
                        c.changes.push_back(SetText(c.beans[0].progId + "\\CLSID", c.beans[0].progId));
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "version-independent ProgID whose CurVer names itself";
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
                        c.changes.push_back(SetText(c.beans[0].clsid + "\\CLSID", c.beans[0].clsid));
                        c.cleanupKeys.push_back(c.beans[0].clsid);
                        c.ownKeys.push_back(c.beans[0].clsid);
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "the version-independent ProgID named on the command line";
                        c.ownKeys.erase(std::remove(c.ownKeys.begin(), c.ownKeys.end(), c.typed), c.ownKeys.end());
                        c.addressKey = false;
                        c.typed = c.beans[0].versionIndependentProgId;
                    }});
    list.push_back({"", [](ToolCase& c, Random&) {
                        c.what = "another bean's ProgID key leading to this bean";
                        c.changes.push_back(SetText(c.beans[1].progId + "\\CLSID", c.beans[0].clsid));
                        c.changes.push_back(SetText(ClassKey(c.beans[0]) + "\\ProgID", c.beans[1].progId));
                    }});
    return list;
}

const std::vector<Hostile>& HostileKinds() {
    static const std::vector<Hostile> list = HostileValues();
    return list;
}

}  // namespace

uint32_t HostileCaseCount() { return static_cast<uint32_t>(HostileKinds().size()); }

ToolCase HostileCase(uint32_t i) {
    const std::vector<Hostile>& list = HostileKinds();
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
        for (size_t n = 1; n < c.beans.size(); ++n) {
            c.beans[n].typeLibFile = false;
            c.beans[n].regFile = false;
        }
    }
    OwnBean(c);
    h.stage(c, r);
    if (c.what.empty()) {
        c.what = h.what;
    }
    c.throughExe = i % 23 == 5;
    return c;
}

}  // namespace sweep
