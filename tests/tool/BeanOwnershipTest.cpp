// "-u" through the real Skolvane.exe on registrations whose values name
// pieces that are not the bean's own: ProgIDs that are branches of
// HKEY_CLASSES_ROOT or key paths, property page classes of others or of
// the system, type libraries of others or shared ones, ProgID values that
// are no text. Two ordinary beans and a plain control stand beside every
// case; each run is compared with a whole export of HKEY_CLASSES_ROOT and
// a listing of the disk taken just before it, so a run must remove exactly
// the keys and files it is meant to and add nothing.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using beanfixture::RegFilePath;
using beanfixture::RegisterBean;
using beanfixture::RegisterPlainClass;
using beanfixture::TypeLibPath;
using testsupport::AllOk;
using testsupport::CompareExports;
using testsupport::ExportClassesRoot;
using testsupport::FileExists;
using testsupport::FilesOnDrive;
using testsupport::JoinLines;
using testsupport::kClsidStep;
using testsupport::kProgIdStep;
using testsupport::kPropPageStep;
using testsupport::kRegFileStep;
using testsupport::kTypeLibFileStep;
using testsupport::kTypeLibStep;
using testsupport::kVersionIndependentStep;
using testsupport::LinesUnder;
using testsupport::LinesUnderAny;
using testsupport::Outcomes;
using testsupport::OwnKeys;
using testsupport::RemovedFiles;
using testsupport::Render;
using testsupport::RunProcess;
using testsupport::SetDefault;
using testsupport::Unregister;
using testsupport::WriteTextFile;

const char kPlainControl[] = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00008001}";
const char kCategoriesManager[] = "{0002E005-0000-0000-C000-000000000046}";
const char kOleAutomationLibrary[] = "{00020430-0000-0000-C000-000000000046}";
const char kScriptingLibrary[] = "{420B2830-E718-11CF-893D-00A0C9054228}";
// A class of the platform's range that the system's ole32.dll serves.
const char kClassMoniker[] = "{0000031A-0000-0000-C000-000000000046}";
// The standard font object: a class of the system outside that range,
// served by oleaut32.dll.
const char kStdFont[] = "{0BE35203-8F91-11CE-9DE3-00AA004BB851}";

// How bridges are found on machines: one DLL in the system folder serves a
// bean and its property page; a bridge may also run as a local server in
// the Windows folder. The files exist: the tests write stand-ins.
using testsupport::kBridgeServer;
const char kBridgeHost[] = "C:\\windows\\beanhost.exe";
const char kUnderWindows[] = "C:\\windows\\Java\\Beans Runtime\\1.2";

std::string Upper(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

std::string ReadDefault(const std::string& path) {
    char value[512] = {};
    LONG size = sizeof value;
    return RegQueryValueA(HKEY_CLASSES_ROOT, path.c_str(), value, &size) == ERROR_SUCCESS ? value : "";
}

// One "-u" and exactly what it may take.
struct Removal {
    std::string name;    // the case, for failure messages
    std::string progId;  // on the command line
    std::string output;
    std::vector<std::string> removedKeys;  // "HKCR\..." that go with all under them
    std::vector<std::string> removedFiles;
};

std::vector<std::string> Without(std::vector<std::string> keys, const std::vector<std::string>& kept) {
    for (const std::string& key : kept) {
        keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    }
    return keys;
}

std::string ClassKey(const std::string& clsid) { return "HKCR\\CLSID\\" + clsid; }

// The keys of a bean without its library: class key, ProgID keys, page.
std::vector<std::string> KeysBesideLibrary(const BeanOptions& bean) {
    BeanOptions withoutLibrary = bean;
    withoutLibrary.libId.clear();
    return OwnKeys(withoutLibrary);
}

std::string SetExpandableDefault(const std::string& path, const std::string& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return "cannot create HKCR\\" + path;
    }
    const LONG status = RegSetValueExA(key, nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? "" : "cannot set HKCR\\" + path;
}

std::string SetRawDefault(const std::string& path, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        return "cannot create HKCR\\" + path;
    }
    const LONG status = RegSetValueExA(key, nullptr, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? "" : "cannot set HKCR\\" + path;
}

std::string AppendToFile(const std::string& path, const std::string& text) {
    HANDLE file = CreateFileA(path.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "cannot open " + path;
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size() ? "" : "cannot write " + path;
}

class Ownership : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_EQ(RegisterBean(BeanNumber(1)), "");
        ASSERT_EQ(RegisterBean(BeanNumber(2)), "");
        ASSERT_EQ(RegisterPlainClass(kPlainControl, "Sample.PlainControl.1"), "");
    }
    void TearDown() override { OleUninitialize(); }

    // The runs one after another, each against the state the one before it
    // left.
    static void RunAll(const std::vector<Removal>& runs) {
        std::vector<std::string> keys = ExportClassesRoot();
        std::vector<std::string> files = FilesOnDrive();
        for (const Removal& run : runs) {
            // What a run should take is there to be taken.
            for (const std::string& key : run.removedKeys) {
                EXPECT_FALSE(LinesUnder(keys, key).empty()) << run.name << ": nothing registered at " << key;
            }
            for (const std::string& file : run.removedFiles) {
                EXPECT_TRUE(FileExists(file)) << run.name << ": no file " << file;
            }
            EXPECT_EQ(Unregister(run.progId), run.output) << run.name;

            const std::vector<std::string> keysAfter = ExportClassesRoot();
            const std::vector<std::string> filesAfter = FilesOnDrive();
            const auto change = CompareExports(keys, keysAfter);
            EXPECT_EQ(JoinLines(change.removed), JoinLines(LinesUnderAny(keys, run.removedKeys)))
                << run.name << ": removed from HKCR";
            EXPECT_EQ(JoinLines(change.added), "") << run.name << ": added to HKCR";
            std::vector<std::string> expectedFiles = run.removedFiles;
            std::sort(expectedFiles.begin(), expectedFiles.end());
            EXPECT_EQ(JoinLines(RemovedFiles(files, filesAfter)), JoinLines(expectedFiles))
                << run.name << ": files removed";
            EXPECT_EQ(JoinLines(CompareExports(files, filesAfter).added), "") << run.name << ": files added";
            keys = keysAfter;
            files = filesAfter;
        }
    }
};

// Registrations as they are found on machines: a bean and its page served
// by one bridge DLL in the system folder (named in any of the spellings a
// server value takes), a bridge that runs as a local server in the Windows
// folder, a library in a folder under the Windows folder or in the system
// folder itself. Each bean is removed whole: seven lines ending "OK.", all
// of its keys and both of its files, and nothing else; the bridge stays.
TEST_F(Ownership, BeansAsFoundOnMachinesRemovedWhole) {
    ASSERT_EQ(WriteTextFile(kBridgeServer, "MZ stand-in for the bridge"), "");
    ASSERT_EQ(WriteTextFile(kBridgeHost, "MZ stand-in for the bridge's host"), "");
    char shortBridge[MAX_PATH] = {};
    const DWORD shortLength = GetShortPathNameA(kBridgeServer, shortBridge, MAX_PATH);
    ASSERT_TRUE(shortLength > 0 && shortLength < MAX_PATH);
    ASSERT_STRCASENE(shortBridge, kBridgeServer) << "the system made no short name";

    struct Shape {
        const char* what;
        std::function<void(BeanOptions&)> vary;                // before registration
        std::function<std::string(const BeanOptions&)> after;  // "" or what failed
    };
    const auto servedByBridge = [](BeanOptions& b) {
        b.server = kBridgeServer;
        b.propPageServer = kBridgeServer;
    };
    const auto nothing = [](const BeanOptions&) { return std::string(); };
    const Shape shapes[] = {
        {"bean and page served by one bridge in the system folder", servedByBridge, nothing},
        {"bridge named through %SystemRoot% by the class, in capitals by the page",
         [](BeanOptions& b) {
             b.server = kBridgeServer;
             b.propPageServer = Upper(kBridgeServer);
         },
         [](const BeanOptions& b) {
             return SetExpandableDefault("CLSID\\" + b.clsid + "\\InprocServer32",
                                         "%SystemRoot%\\system32\\beanbridge.dll");
         }},
        {"bridge named by its bare name by the class, in quotes by the page",
         [](BeanOptions& b) {
             b.server = "beanbridge.dll";
             b.propPageServer = std::string("\"") + kBridgeServer + "\"";
         },
         nothing},
        {"bridge named by its short name by the page",
         [&shortBridge](BeanOptions& b) {
             b.server = kBridgeServer;
             b.propPageServer = shortBridge;
         },
         nothing},
        {"bean and page served by one local server in the Windows folder too", servedByBridge,
         [](const BeanOptions& b) {
             return SetDefault("CLSID\\" + b.clsid + "\\LocalServer32",
                               std::string("\"") + kBridgeHost + "\" /automation") +
                    SetDefault("CLSID\\" + b.propPage + "\\LocalServer32", Upper(kBridgeHost));
         }},
        {"library in a folder under the Windows folder", [](BeanOptions& b) { b.folder = kUnderWindows; }, nothing},
        {"library in the system folder", [](BeanOptions& b) { b.folder = "C:\\windows\\system32"; }, nothing},
        {"bridge in the system folder, library without extension deep under the Windows folder",
         [&servedByBridge](BeanOptions& b) {
             servedByBridge(b);
             b.folder = "C:\\windows\\Downloaded Program Files\\beans.v2\\lib";
             b.typeLibFileName.erase(b.typeLibFileName.rfind('.'));
         },
         nothing},
    };
    std::vector<Removal> runs;
    int number = 20;
    for (const Shape& shape : shapes) {
        BeanOptions bean = BeanNumber(number++);
        shape.vary(bean);
        ASSERT_EQ(RegisterBean(bean), "") << shape.what;
        ASSERT_EQ(shape.after(bean), "") << shape.what;
        runs.push_back(
            {shape.what, bean.progId, Render(AllOk(bean)), OwnKeys(bean), {TypeLibPath(bean), RegFilePath(bean)}});
    }
    RunAll(runs);
}

// A ProgID or version-independent ProgID value that is no ProgID: the
// names of the branches at the top of HKEY_CLASSES_ROOT, with and without
// a planted CLSID subkey there that names the bean (which once let the
// whole branch go), key paths, file-type keys, a branch of GUIDs under an
// unlisted name. The step fails and its key stays; everything else of the
// bean goes as usual. The bean's real ProgID key, no longer named by its
// class, stays too.
std::string PrepareNameRuns(bool versionIndependent, std::vector<Removal>* runs) {
    struct NameCase {
        std::string text;
        bool plant;         // HKCR\<text>\CLSID names the bean
        std::string extra;  // one more key to create first, "" for none
    };
    std::vector<NameCase> cases;
    const char* const reserved[] = {"CLSID",  "Interface", "TypeLib", "AppID", "Component Categories",
                                    "Record", "Licenses",  "*"};
    for (const char* name : reserved) {
        cases.push_back({name, false, ""});
        cases.push_back({name, true, ""});
    }
    cases.push_back({"typelib", true, ""});  // any case
    // A key path into another bean's class key, which is given a CLSID
    // subkey naming this bean.
    cases.push_back({"CLSID\\" + BeanNumber(1).clsid, true, ""});
    cases.push_back({"Sample.Bean2\\CurVer", true, ""});
    cases.push_back({".skvbean", true, ""});
    // Not listed, but its children are GUIDs: no ProgID key.
    cases.push_back({"Sample.Registry.Branch", true, "Sample.Registry.Branch\\" + BeanNumber(2).clsid});

    int number = versionIndependent ? 40 : 10;
    for (const NameCase& c : cases) {
        const BeanOptions bean = BeanNumber(number++);
        std::string failure = RegisterBean(bean);
        const char* const subkey = versionIndependent ? "\\VersionIndependentProgID" : "\\ProgID";
        failure += SetDefault("CLSID\\" + bean.clsid + subkey, c.text);
        if (!c.extra.empty()) {
            failure += SetDefault(c.extra, "branch");
        }
        if (c.plant) {
            failure += SetDefault(c.text + "\\CLSID", bean.clsid);
        }
        if (!failure.empty()) {
            return c.text + ": " + failure;
        }
        Outcomes expected = AllOk(bean);
        const int step = versionIndependent ? kVersionIndependentStep : kProgIdStep;
        expected[step] = {true, c.text, false};
        const std::string& unnamed = versionIndependent ? bean.versionIndependentProgId : bean.progId;
        runs->push_back({(versionIndependent ? "version-independent ProgID '" : "ProgID '") + c.text + "'" +
                             (c.plant ? " with a CLSID subkey naming the bean" : ""),
                         versionIndependent ? bean.progId : bean.versionIndependentProgId,
                         Render(expected),
                         Without(OwnKeys(bean), {"HKCR\\" + unnamed}),
                         {TypeLibPath(bean), RegFilePath(bean)}});
    }
    return "";
}

TEST_F(Ownership, ProgIdThatIsNoProgIdNameRemovesNothingOfIt) {
    std::vector<Removal> runs;
    ASSERT_EQ(PrepareNameRuns(false, &runs), "");
    RunAll(runs);
}

TEST_F(Ownership, VersionIndependentProgIdThatIsNoProgIdNameRemovesNothingOfIt) {
    std::vector<Removal> runs;
    ASSERT_EQ(PrepareNameRuns(true, &runs), "");
    RunAll(runs);
}

// The property page class goes only when it is the bean's own: not the
// bean, no class of the system, no control, served from the Windows folder
// by nothing but the bean's own server, and named as a page by no other
// class. Otherwise the step fails and the class stays whole; the rest of
// the bean goes as usual.
TEST_F(Ownership, PropertyPageClassRemovedOnlyWhenTheBeansOwn) {
    std::vector<Removal> runs;
    int number = 60;
    // The page is some other class, registered already.
    struct OtherClass {
        const char* what;
        std::string clsid;
    };
    const OtherClass others[] = {
        {"another bean", BeanNumber(1).clsid},
        {"a plain control", kPlainControl},
        {"the component categories manager", kCategoriesManager},
        {"the bean itself", BeanNumber(number + 3).clsid},
    };
    for (const OtherClass& other : others) {
        BeanOptions bean = BeanNumber(number++);
        bean.propPage = other.clsid;
        bean.propPageClassKey = false;
        ASSERT_EQ(RegisterBean(bean), "") << other.what;
        Outcomes expected = AllOk(bean);
        expected[kPropPageStep].ok = false;
        const std::vector<std::string> taken =
            other.clsid == bean.clsid ? OwnKeys(bean) : Without(OwnKeys(bean), {ClassKey(other.clsid)});
        runs.push_back({std::string("page is ") + other.what,
                        bean.progId,
                        Render(expected),
                        taken,
                        {TypeLibPath(bean), RegFilePath(bean)}});
    }

    // The bean's own page class, served from here or there.
    struct Server {
        const char* what;
        const char* subkey;  // InprocServer32 or LocalServer32
        std::string value;
        bool expandable;  // REG_EXPAND_SZ
        bool removed;
    };
    const Server servers[] = {
        {"server under %SystemRoot%", "InprocServer32", "%SystemRoot%\\system32\\beanpage.dll", true, false},
        {"bare name of a system library", "InprocServer32", "ole32.dll", false, false},
        {"bare name of a system library without extension", "InprocServer32", "oleaut32", false, false},
        {"path leading into the Windows folder", "InprocServer32", "C:\\Beans\\..\\WINDOWS\\System32\\beanpage.dll",
         false, false},
        {"quoted local server in the Windows folder", "LocalServer32", "\"C:\\windows\\beanpage.exe\" /automation",
         false, false},
        {"bare name found nowhere", "InprocServer32", "beanpage.dll", false, true},
        {"folder named like the Windows folder", "InprocServer32", "C:\\Beans\\windows\\beanpage.dll", false, true},
    };
    for (const Server& server : servers) {
        const BeanOptions bean = BeanNumber(number++);
        ASSERT_EQ(RegisterBean(bean), "") << server.what;
        const std::string path = "CLSID\\" + bean.propPage + "\\" + server.subkey;
        ASSERT_EQ(server.expandable ? SetExpandableDefault(path, server.value) : SetDefault(path, server.value), "")
            << server.what;
        Outcomes expected = AllOk(bean);
        expected[kPropPageStep].ok = server.removed;
        runs.push_back({std::string("page with a ") + server.what,
                        bean.progId,
                        Render(expected),
                        server.removed ? OwnKeys(bean) : Without(OwnKeys(bean), {ClassKey(bean.propPage)}),
                        {TypeLibPath(bean), RegFilePath(bean)}});
    }

    // A page that two beans share stays until the last of them goes.
    const BeanOptions first = BeanNumber(number++);
    BeanOptions second = BeanNumber(number++);
    second.propPage = first.propPage;
    second.propPageClassKey = false;
    ASSERT_EQ(RegisterBean(first), "");
    ASSERT_EQ(RegisterBean(second), "");
    Outcomes firstExpected = AllOk(first);
    firstExpected[kPropPageStep].ok = false;
    runs.push_back({"first of two beans sharing a page",
                    first.progId,
                    Render(firstExpected),
                    Without(OwnKeys(first), {ClassKey(first.propPage)}),
                    {TypeLibPath(first), RegFilePath(first)}});
    runs.push_back({"last of two beans sharing a page",
                    second.progId,
                    Render(AllOk(second)),
                    OwnKeys(second),
                    {TypeLibPath(second), RegFilePath(second)}});

    // The bean has a server of its own in the system folder, as a bridge
    // registers it: that proves only a page served by that very file. A
    // system file other than the bean's server, a class of the system or a
    // control still keeps the page.
    ASSERT_EQ(WriteTextFile(kBridgeServer, "MZ stand-in for the bridge"), "");
    ASSERT_EQ(WriteTextFile("C:\\windows\\beanbridge.dll", "MZ stand-in of the same name"), "");
    const std::string categoriesServer = ReadDefault("CLSID\\" + std::string(kCategoriesManager) + "\\InprocServer32");
    ASSERT_NE(categoriesServer, "") << "the categories manager has no server";
    BeanOptions bridgeBean = BeanNumber(number++);
    bridgeBean.server = kBridgeServer;
    bridgeBean.propPageServer = kBridgeServer;
    ASSERT_EQ(RegisterBean(bridgeBean), "");
    struct Served {
        const char* what;
        std::string beanServer;       // the bean's InprocServer32
        std::string page;             // another class as the page; "": its own page class
        std::string pageServer;       // its own page's InprocServer32
        std::string pageLocalServer;  // and LocalServer32, "" for none
    };
    const Served served[] = {
        {"page served by another system DLL than the bean's bridge", kBridgeServer, "", "C:\\windows\\system32\\oleaut32.dll",
         ""},
        {"page served by a DLL of the bridge's name in the Windows folder", kBridgeServer, "", "C:\\windows\\beanbridge.dll",
         ""},
        {"page served by the bean's bridge and by a local server in the Windows folder", kBridgeServer, "", kBridgeServer,
         kBridgeHost},
        {"page is the categories manager, the bean served by the DLL that serves it", categoriesServer,
         kCategoriesManager, "", ""},
        {"page is a class of the platform's range, served by the bean's own server", categoriesServer, kClassMoniker,
         "", ""},
        {"page is the system's font object, the bean served by its bridge", kBridgeServer, kStdFont, "", ""},
        // The bean names the system DLL that serves the page as its own
        // server: that DLL serves classes of the platform's range too.
        {"page is the system's font object, the bean naming the DLL that serves it",
         "C:\\windows\\system32\\oleaut32.dll", kStdFont, "", ""},
        {"page is another bean served by the same bridge", kBridgeServer, bridgeBean.clsid, "", ""},
    };
    for (const Served& c : served) {
        BeanOptions bean = BeanNumber(number++);
        bean.server = c.beanServer;
        if (!c.page.empty()) {
            bean.propPage = c.page;
            bean.propPageClassKey = false;
        } else {
            bean.propPageServer = c.pageServer;
        }
        ASSERT_EQ(RegisterBean(bean), "") << c.what;
        if (!c.pageLocalServer.empty()) {
            ASSERT_EQ(SetDefault("CLSID\\" + bean.propPage + "\\LocalServer32", c.pageLocalServer), "") << c.what;
        }
        Outcomes expected = AllOk(bean);
        expected[kPropPageStep].ok = false;
        runs.push_back({std::string("bean served by a system DLL: ") + c.what,
                        bean.progId,
                        Render(expected),
                        Without(OwnKeys(bean), {ClassKey(bean.propPage)}),
                        {TypeLibPath(bean), RegFilePath(bean)}});
    }
    // A page that two beans of one bridge share stays until the last of
    // them goes.
    BeanOptions firstOfBridge = BeanNumber(number++);
    BeanOptions secondOfBridge = BeanNumber(number++);
    firstOfBridge.server = kBridgeServer;
    firstOfBridge.propPageServer = kBridgeServer;
    secondOfBridge.server = kBridgeServer;
    secondOfBridge.propPage = firstOfBridge.propPage;
    secondOfBridge.propPageClassKey = false;
    ASSERT_EQ(RegisterBean(firstOfBridge), "");
    ASSERT_EQ(RegisterBean(secondOfBridge), "");
    Outcomes firstOfBridgeExpected = AllOk(firstOfBridge);
    firstOfBridgeExpected[kPropPageStep].ok = false;
    runs.push_back({"first of two beans of one bridge sharing a page",
                    firstOfBridge.progId,
                    Render(firstOfBridgeExpected),
                    Without(OwnKeys(firstOfBridge), {ClassKey(firstOfBridge.propPage)}),
                    {TypeLibPath(firstOfBridge), RegFilePath(firstOfBridge)}});
    runs.push_back({"last of two beans of one bridge sharing a page",
                    secondOfBridge.progId,
                    Render(AllOk(secondOfBridge)),
                    OwnKeys(secondOfBridge),
                    {TypeLibPath(secondOfBridge), RegFilePath(secondOfBridge)}});
    RunAll(runs);
}

// The type library goes (its file, key and interface keys, and the script
// beside it) only when no other class names it and, when it loads and
// holds coclasses, one of them is the bean; without that proof a library
// in the Windows folder is the system's. Otherwise steps 3, 4 and 5 fail
// and nothing of it goes.
TEST_F(Ownership, TypeLibraryRemovedOnlyWhenTheBeansOwn) {
    std::vector<Removal> runs;
    int number = 80;
    const std::string windows = "C:\\windows\\system32\\";

    // The class names a library that is not its own at all; the bean has no
    // library of its own here, so all that may go are its class, ProgID and
    // page keys.
    struct Foreign {
        const char* what;
        std::string libId;
        std::string libraryPath;  // as registered for that library
        // The registry script beside that library names this bean's class
        // too: it still goes only with its library.
        bool scriptNamesBean;
    };
    const BeanOptions otherBean = BeanNumber(2);
    const BeanOptions scriptSharer = BeanNumber(79);
    ASSERT_EQ(RegisterBean(scriptSharer), "");
    const Foreign foreign[] = {
        {"another bean's library", otherBean.libId, TypeLibPath(otherBean), false},
        {"OLE Automation's library", kOleAutomationLibrary, windows + "stdole32.tlb", false},
        {"the scripting runtime's library", kScriptingLibrary, windows + "scrrun.dll", false},
        {"another bean's library, whose script names this bean too", scriptSharer.libId, TypeLibPath(scriptSharer),
         true},
        {"OLE Automation's library, with a script beside it naming this bean", kOleAutomationLibrary,
         windows + "stdole32.tlb", true},
    };
    for (const Foreign& f : foreign) {
        BeanOptions bean = BeanNumber(number++);
        bean.libId.clear();
        ASSERT_EQ(RegisterBean(bean), "") << f.what;
        ASSERT_EQ(SetDefault("CLSID\\" + bean.clsid + "\\TypeLib", f.libId), "") << f.what;
        Outcomes expected = AllOk(bean);
        const std::string regPath = f.libraryPath.substr(0, f.libraryPath.rfind('.')) + ".reg";
        if (f.scriptNamesBean) {
            ASSERT_EQ(AppendToFile(regPath,
                                   "\r\n[HKEY_CLASSES_ROOT\\CLSID\\" + bean.clsid + "]\r\n@=\"" + bean.name + "\"\r\n"),
                      "")
                << f.what;
        }
        expected[kTypeLibFileStep] = {true, f.libraryPath, false};
        expected[kRegFileStep] = {true, regPath, false};
        expected[kTypeLibStep] = {true, f.libId, false};
        runs.push_back({std::string("class names ") + f.what, bean.progId, Render(expected), OwnKeys(bean), {}});
    }

    // The bean's own library, with another class beside it or without.
    struct Own {
        const char* what;
        bool fileThere;
        bool namedByAnother;
        bool coclassIsOther;  // its one coclass describes another class
        bool noCoclass;
        bool removed;
        std::string folder;  // "": the fixture's
    };
    // Under the Windows folder only the proof of a coclass makes a library
    // the bean's (the bean's own library there is removed whole in
    // BeansAsFoundOnMachinesRemovedWhole); once its file is gone, as after
    // a run that stopped after step 3, the library is judged by the other
    // rules alone.
    const Own own[] = {
        {"library named by another class too", true, true, false, false, false, ""},
        {"library describing another class only", true, false, true, false, false, ""},
        {"own library without a coclass", true, false, false, true, true, ""},
        {"library file gone", false, false, false, false, true, ""},
        {"library file gone, named by another class too", false, true, false, false, false, ""},
        {"library under the Windows folder without a coclass", true, false, false, true, false, kUnderWindows},
        {"library under the Windows folder describing another class only", true, false, true, false, false,
         kUnderWindows},
        {"library under the Windows folder named by another class too", true, true, false, false, false, kUnderWindows},
        {"library under the Windows folder, its file gone", false, false, false, false, true, kUnderWindows},
    };
    for (const Own& o : own) {
        BeanOptions bean = BeanNumber(number++);
        if (!o.folder.empty()) {
            bean.folder = o.folder;
        }
        bean.typeLibFile = o.fileThere;
        if (o.coclassIsOther) {
            bean.coclassClsid = kPlainControl;
        }
        if (o.noCoclass) {
            bean.shape = beanfixture::TypeLibShape::NoCoclass;
        }
        ASSERT_EQ(RegisterBean(bean), "") << o.what;
        if (o.namedByAnother) {
            const std::string other = beanfixture::GuidText(beanfixture::ParseGuid(bean.clsid)).replace(1, 4, "7C00");
            ASSERT_EQ(RegisterPlainClass(other, "", false), "") << o.what;
            ASSERT_EQ(SetDefault("CLSID\\" + other + "\\TypeLib", bean.libId), "") << o.what;
        }
        Outcomes expected = AllOk(bean);
        expected[kTypeLibFileStep].ok = o.removed && o.fileThere;
        // The script goes with the library or not at all.
        expected[kRegFileStep].ok = o.removed;
        expected[kTypeLibStep].ok = o.removed;
        std::vector<std::string> keys = KeysBesideLibrary(bean);
        if (o.removed) {
            keys.push_back("HKCR\\TypeLib\\" + bean.libId);
            // A library that does not load is known by the interfaces that
            // name it; one that loads without a coclass names none.
            if (!o.fileThere) {
                keys.push_back("HKCR\\Interface\\" + bean.defaultIid);
                keys.push_back("HKCR\\Interface\\" + bean.sourceIid);
            }
        }
        std::vector<std::string> files;
        if (o.removed) {
            files.push_back(RegFilePath(bean));
        }
        if (o.removed && o.fileThere) {
            files.push_back(TypeLibPath(bean));
        }
        runs.push_back({o.what, bean.progId, Render(expected), keys, files});
    }

    // A library that two beans share (it describes both) stays until the
    // last of them goes; the second bean reads the first's file and script.
    BeanOptions first = BeanNumber(number++);
    BeanOptions second = BeanNumber(number++);
    first.moreCoclasses = {second.clsid};
    second.libId.clear();
    ASSERT_EQ(RegisterBean(first), "");
    ASSERT_EQ(RegisterBean(second), "");
    ASSERT_EQ(SetDefault("CLSID\\" + second.clsid + "\\TypeLib", first.libId), "");
    Outcomes firstExpected = AllOk(first);
    firstExpected[kTypeLibFileStep].ok = false;
    firstExpected[kRegFileStep].ok = false;
    firstExpected[kTypeLibStep].ok = false;
    runs.push_back({"first of two beans sharing a library",
                    first.progId,
                    Render(firstExpected),
                    KeysBesideLibrary(first),
                    {}});
    // The library is the second bean's now, but the script beside it was
    // written for the first and does not name the second: it stays.
    Outcomes secondExpected = AllOk(second);
    secondExpected[kTypeLibFileStep].value = TypeLibPath(first);
    secondExpected[kRegFileStep] = {true, RegFilePath(first), false};
    secondExpected[kTypeLibStep].value = first.libId;
    std::vector<std::string> secondKeys = OwnKeys(second);
    for (const std::string& key : OwnKeys(first)) {
        if (key.find("\\TypeLib\\") != std::string::npos || key.find("\\Interface\\") != std::string::npos) {
            secondKeys.push_back(key);
        }
    }
    runs.push_back({"last of two beans sharing a library",
                    second.progId,
                    Render(secondExpected),
                    secondKeys,
                    {TypeLibPath(first)}});
    RunAll(runs);
}

// A ProgID value that is no terminated text comes back from the platform
// without a NUL inside its block; the tool takes it as no ProgID at all,
// in the report and in "-u", instead of reading past the block.
TEST_F(Ownership, ProgIdValueThatIsNoTextCountsAsAbsent) {
    struct ValueCase {
        const char* what;
        DWORD type;
        std::string data;
    };
    const DWORD number = 0x41424344;
    // UTF-16 letters with no terminator: the platform's lookup hands them
    // back in a block with room to spare that it does not clear.
    auto wideBytes = [](const std::string& letters) {
        std::string bytes;
        for (char c : letters) {
            bytes += c;
            bytes += '\0';
        }
        return bytes;
    };
    const ValueCase cases[] = {
        {"binary", REG_BINARY, "Evil"},
        {"binary UTF-16 letters without a NUL", REG_BINARY, wideBytes(std::string(130, 'A'))},
        {"untyped UTF-16 letters without a NUL", REG_NONE, wideBytes("Sample.Untyped.1")},
        {"number", REG_DWORD, std::string(reinterpret_cast<const char*>(&number), sizeof number)},
        {"empty string without its NUL", REG_SZ, ""},
    };
    std::vector<Removal> runs;
    int beanNumber = 90;
    for (const ValueCase& c : cases) {
        const BeanOptions bean = BeanNumber(beanNumber++);
        ASSERT_EQ(RegisterBean(bean), "") << c.what;
        ASSERT_EQ(SetRawDefault("CLSID\\" + bean.clsid + "\\ProgID", c.type, c.data.data(),
                                static_cast<DWORD>(c.data.size())),
                  "")
            << c.what;

        const std::string separator =
            "=-----------------------------------------------------------------------------=\r\n";
        const std::string block = separator + "Version Independent ProgID = " + bean.versionIndependentProgId +
                                  "\r\nType Library Path = " + TypeLibPath(bean) +
                                  "\r\nType Library CLSID = " + bean.libId + "\r\nJar File Path = " + bean.jarFileName +
                                  "\r\nProperty Page CLSID = " + bean.propPage + "\r\nBeans CLSID = " + bean.clsid +
                                  "\r\n" + separator + "Operation completed.\r\n";
        const auto info = RunProcess("Skolvane.exe", "-i " + bean.versionIndependentProgId);
        EXPECT_EQ(info.output, block) << c.what << ": -i";
        EXPECT_EQ(info.exitCode, 0u) << c.what << ": -i";

        Outcomes expected = AllOk(bean);
        expected[kProgIdStep].shown = false;
        // The ProgID key is no longer named by the class: it stays.
        runs.push_back({std::string("ProgID value ") + c.what,
                        bean.versionIndependentProgId,
                        Render(expected),
                        Without(OwnKeys(bean), {"HKCR\\" + bean.progId}),
                        {TypeLibPath(bean), RegFilePath(bean)}});
    }
    RunAll(runs);
}

}  // namespace
