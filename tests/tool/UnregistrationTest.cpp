// "-u" through the real Skolvane.exe, against beans registered in this
// test's own prefix: the lines it writes, and that it removes the bean's
// pieces and nothing else.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "BeanRegistration.h"
#include "ComPtr.h"
#include "support/ChildProcess.h"
#include "support/ClassesRoot.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace skolvane {

// Puts texts into a record's fields that Load would never produce.
struct BeanRegistrationTestAccess {
    static void SetClsidText(BeanRegistration& bean, const std::string& text) {
        std::strncpy(bean.clsidText, text.c_str(), kFieldSize - 1);
        bean.clsidText[kFieldSize - 1] = '\0';
    }
};

}  // namespace skolvane

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using testsupport::CompareExports;
using testsupport::ExportRegistry;
using testsupport::JoinLines;
using testsupport::LinesUnder;
using testsupport::RunProcess;

const char kIDispatch[] = "{00020400-0000-0000-C000-000000000046}";
const char kStdOleLibId[] = "{00020430-0000-0000-C000-000000000046}";

using testsupport::AllOk;
using testsupport::ExportClassesRoot;
using testsupport::FileExists;
using testsupport::FilesOnDrive;
using testsupport::KeyExists;
using testsupport::LinesOutside;
using testsupport::LinesUnderAny;
using testsupport::Outcomes;
using testsupport::OwnKeys;
using testsupport::RegisterVaried;
using testsupport::RemoveKey;
using testsupport::RemovedFiles;
using testsupport::Render;
using testsupport::SetDefault;
using testsupport::Unregister;
using testsupport::WriteTextFile;
using testsupport::kClsidStep;
using testsupport::kProgIdStep;
using testsupport::kPropPageStep;
using testsupport::kRegFileStep;
using testsupport::kTypeLibFileStep;
using testsupport::kTypeLibStep;
using testsupport::kVersionIndependentStep;

// ---- A type library of our own for a bean: its coclass lists the
// system's IDispatch as its default interface ----

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

std::string WriteLibraryWithDispatchDefault(const BeanOptions& bean) {
    skolvane::ComPtr<ITypeLib> stdole;
    skolvane::ComPtr<ICreateTypeLib2> lib;
    skolvane::ComPtr<ICreateTypeInfo> coclass;
    skolvane::ComPtr<ITypeInfo> dispatch;
    HREFTYPE ref = 0;
    std::wstring path = Wide(beanfixture::TypeLibPath(bean));
    std::wstring libName = L"DispatchDefaultLib";
    std::wstring className = L"DispatchDefault";
    if (FAILED(LoadTypeLib(L"stdole2.tlb", stdole.Receive())) ||
        FAILED(stdole->GetTypeInfoOfGuid(IID_IDispatch, dispatch.Receive())) ||
        FAILED(CreateTypeLib2(SYS_WIN32, path.c_str(), lib.Receive())) || FAILED(lib->SetName(&libName[0])) ||
        FAILED(lib->SetGuid(beanfixture::ParseGuid(bean.libId))) || FAILED(lib->SetVersion(1, 0)) ||
        FAILED(lib->SetLcid(0)) || FAILED(lib->CreateTypeInfo(&className[0], TKIND_COCLASS, coclass.Receive())) ||
        FAILED(coclass->SetGuid(beanfixture::ParseGuid(bean.clsid))) ||
        FAILED(coclass->AddRefTypeInfo(dispatch.Get(), &ref)) || FAILED(coclass->AddImplType(0, ref)) ||
        FAILED(coclass->SetImplTypeFlags(0, IMPLTYPEFLAG_FDEFAULT)) || FAILED(coclass->LayOut()) ||
        FAILED(lib->SaveAllChanges())) {
        return "cannot write a type library with IDispatch as the default at " + beanfixture::TypeLibPath(bean);
    }
    return "";
}

class Unregistration : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

// ---- Tests ----

TEST_F(Unregistration, RemovesOneBeansKeysAndFilesAndNothingElse) {
    const BeanOptions gone = BeanNumber(1);
    const BeanOptions kept = BeanNumber(2);
    ASSERT_EQ(beanfixture::RegisterBean(gone), "");
    ASSERT_EQ(beanfixture::RegisterBean(kept), "");
    ASSERT_EQ(beanfixture::RegisterPlainClass("{6B0F3A10-5C2E-4D7B-8E11-2F4A00008001}", "Other.Control.1"), "");
    ASSERT_EQ(beanfixture::RegisterPlainClass("{6B0F3A10-5C2E-4D7B-8E11-2F4A00008002}", "Other.Server.1", false), "");
    // Files beside the bean's own that "-u" must leave: its jar, and a
    // file whose name differs from the library's only in its extension.
    ASSERT_EQ(WriteTextFile(gone.jarFileName, "jar"), "");
    ASSERT_EQ(WriteTextFile("C:\\Beans\\bean1.txt", "notes"), "");

    const std::vector<std::string> keysBefore = ExportClassesRoot();
    const std::vector<std::string> filesBefore = FilesOnDrive();
    const std::vector<std::string> ownLines = LinesUnderAny(keysBefore, OwnKeys(gone));
    // Each piece is there to be removed, or the comparison proves little.
    for (const std::string& key : OwnKeys(gone)) {
        EXPECT_FALSE(LinesUnder(keysBefore, key).empty()) << "the fixture did not register " << key;
    }

    EXPECT_EQ(Unregister(gone.progId), Render(AllOk(gone)));

    const auto keys = CompareExports(keysBefore, ExportClassesRoot());
    EXPECT_EQ(JoinLines(keys.removed), JoinLines(ownLines)) << "removed from HKCR other than the bean's own keys";
    EXPECT_EQ(JoinLines(keys.added), "") << "added to HKCR";
    const std::vector<std::string> filesAfter = FilesOnDrive();
    const auto files = CompareExports(filesBefore, filesAfter);
    EXPECT_EQ(JoinLines(RemovedFiles(filesBefore, filesAfter)),
              JoinLines({beanfixture::RegFilePath(gone), beanfixture::TypeLibPath(gone)}))
        << "files removed";
    EXPECT_EQ(JoinLines(files.added), "") << "files added";
}

TEST_F(Unregistration, EitherProgIdRemovesBothProgIdKeys) {
    struct Case {
        const char* name;
        int number;
        bool versionIndependent;  // the ProgID given on the command line
    };
    const Case cases[] = {
        {"version-dependent ProgID", 3, false},
        {"version-independent ProgID", 4, true},
    };
    for (const Case& c : cases) {
        const BeanOptions bean = BeanNumber(c.number);
        ASSERT_EQ(beanfixture::RegisterBean(bean), "") << c.name;
        EXPECT_EQ(Unregister(c.versionIndependent ? bean.versionIndependentProgId : bean.progId), Render(AllOk(bean)))
            << c.name;
        for (const std::string& key : OwnKeys(bean)) {
            EXPECT_FALSE(KeyExists(key.substr(5))) << c.name << ": " << key << " still there";
        }
    }
}

TEST_F(Unregistration, MissingPiecesFailOrAreLeftOut) {
    struct Case {
        const char* name;
        std::function<void(BeanOptions&)> vary;          // before registration
        std::function<std::string(const BeanOptions&)> damage;  // after it: "" or what failed
        std::function<void(Outcomes&)> expect;
        bool byVersionIndependentProgId;
    };
    const auto none = [](const BeanOptions&) { return std::string(); };
    const Case cases[] = {
        {"registry script missing", [](BeanOptions& b) { b.regFile = false; }, none,
         [](Outcomes& o) { o[kRegFileStep].ok = false; }, false},
        {"type library file missing", [](BeanOptions& b) { b.typeLibFile = false; }, none,
         [](Outcomes& o) { o[kTypeLibFileStep].ok = false; }, false},
        // The class still names the ProgID; its subkey goes with the class key.
        {"ProgID key missing", [](BeanOptions&) {},
         [](const BeanOptions& b) { return RemoveKey(b.progId); },
         [](Outcomes& o) { o[kProgIdStep].ok = false; }, true},
        {"version-independent ProgID key missing", [](BeanOptions&) {},
         [](const BeanOptions& b) { return RemoveKey(b.versionIndependentProgId); },
         [](Outcomes& o) { o[kVersionIndependentStep].ok = false; }, false},
        {"no version-independent ProgID", [](BeanOptions& b) { b.versionIndependentProgId.clear(); }, none,
         [](Outcomes& o) { o[kVersionIndependentStep].shown = false; }, false},
        {"no type library", [](BeanOptions& b) { b.libId.clear(); }, none,
         [](Outcomes& o) {
             o[kTypeLibFileStep].shown = false;
             o[kRegFileStep].shown = false;
             o[kTypeLibStep].shown = false;
         },
         false},
        // Only the TypeLib key decides step 5.
        {"default interface key missing", [](BeanOptions&) {},
         [](const BeanOptions& b) { return RemoveKey("Interface\\" + b.defaultIid); }, [](Outcomes&) {}, false},
        {"no property page", [](BeanOptions& b) { b.propPage.clear(); }, none,
         [](Outcomes& o) { o[kPropPageStep].shown = false; }, false},
        {"property page class key missing", [](BeanOptions& b) { b.propPageClassKey = false; }, none,
         [](Outcomes& o) { o[kPropPageStep].ok = false; }, false},
    };
    int number = 10;
    for (const Case& c : cases) {
        BeanOptions bean;
        ASSERT_EQ(RegisterVaried(number++, c.vary, c.damage, &bean), "") << c.name;
        Outcomes expected = AllOk(bean);
        c.expect(expected);
        EXPECT_EQ(Unregister(c.byVersionIndependentProgId ? bean.versionIndependentProgId : bean.progId),
                  Render(expected))
            << c.name;
        // Whatever failed on the way, the class key goes last with all under it.
        EXPECT_FALSE(KeyExists("CLSID\\" + bean.clsid)) << c.name;
    }
}

// Values of a registration that would point the removal at keys or files
// that are not the bean's: each case shows that its targets survive, and at
// the end nothing outside the beans' own keys is gone.
TEST_F(Unregistration, HostileValuesReachNothingOutsideTheBean) {
    const std::string other = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00008004}";
    ASSERT_EQ(beanfixture::RegisterPlainClass(other, "Other.App.1"), "");
    ASSERT_EQ(SetDefault("Other.App\\CLSID", other), "");
    ASSERT_EQ(SetDefault("Other.App\\CurVer", "Other.App.1"), "");
    ASSERT_EQ(SetDefault("Interface\\" + std::string(kIDispatch) + "\\TypeLib", kStdOleLibId), "");

    struct Case {
        const char* name;
        std::function<void(BeanOptions&)> vary;
        std::function<std::string(const BeanOptions&)> damage;
        std::function<void(Outcomes&, const BeanOptions&)> expect;
        // Keys (HKCR\...) and files (C:\...) that must come through untouched.
        std::function<std::vector<std::string>(const BeanOptions&)> targets;
    };
    const auto keep = [](BeanOptions&) {};
    const auto setClassSubkey = [](const char* subkey, std::string value) {
        return [subkey, value](const BeanOptions& b) { return SetDefault("CLSID\\" + b.clsid + "\\" + subkey, value); };
    };
    const auto failProgId = [](const char* value) {
        return [value](Outcomes& o, const BeanOptions&) { o[kProgIdStep] = {true, value, false}; };
    };
    const auto failVersionIndependent = [](const char* value) {
        return [value](Outcomes& o, const BeanOptions&) { o[kVersionIndependentStep] = {true, value, false}; };
    };
    // A TypeLib value that is no GUID: the library cannot be found through
    // it, so only its own line is left, and it fails.
    const auto failTypeLib = [](const char* value) {
        return [value](Outcomes& o, const BeanOptions&) {
            o[kTypeLibFileStep].shown = false;
            o[kRegFileStep].shown = false;
            o[kTypeLibStep] = {true, value, false};
        };
    };
    const auto failPropPage = [](const char* value) {
        return [value](Outcomes& o, const BeanOptions&) { o[kPropPageStep] = {true, value, false}; };
    };
    const auto allOk = [](Outcomes&, const BeanOptions&) {};
    const auto fixed = [](std::vector<std::string> targets) {
        return [targets](const BeanOptions&) { return targets; };
    };
    const std::string otherClass = "HKCR\\CLSID\\" + other;
    const std::string dispatchKey = "HKCR\\Interface\\" + std::string(kIDispatch);
    const std::string stdOleKey = "HKCR\\TypeLib\\" + std::string(kStdOleLibId);

    const Case cases[] = {
        {"ProgID 'CLSID'", keep, setClassSubkey("ProgID", "CLSID"), failProgId("CLSID"), fixed({otherClass})},
        {"ProgID 'Interface'", keep, setClassSubkey("ProgID", "Interface"), failProgId("Interface"),
         fixed({dispatchKey})},
        {"ProgID of another product", keep, setClassSubkey("ProgID", "Other.App.1"), failProgId("Other.App.1"),
         fixed({"HKCR\\Other.App.1", otherClass})},
        {"version-independent ProgID 'CLSID'", keep, setClassSubkey("VersionIndependentProgID", "CLSID"),
         failVersionIndependent("CLSID"), fixed({otherClass})},
        {"version-independent ProgID of another product", keep,
         setClassSubkey("VersionIndependentProgID", "Other.App"), failVersionIndependent("Other.App"),
         fixed({"HKCR\\Other.App"})},
        // "TypeLib\" + "\" opens the TypeLib key itself.
        {"type library '\\'", keep, setClassSubkey("TypeLib", "\\"), failTypeLib("\\"), fixed({stdOleKey})},
        {"type library as a path into another library", keep,
         setClassSubkey("TypeLib", std::string(kStdOleLibId) + "\\2.0"),
         failTypeLib("{00020430-0000-0000-C000-000000000046}\\2.0"), fixed({stdOleKey})},
        {"type library GUID with trailing text", keep, setClassSubkey("TypeLib", std::string(kStdOleLibId) + "x"),
         failTypeLib("{00020430-0000-0000-C000-000000000046}x"), fixed({stdOleKey})},
        {"type library ' '", keep, setClassSubkey("TypeLib", " "), failTypeLib(" "), fixed({stdOleKey})},
        // "CLSID\" + "\" opens the CLSID key itself: every class on the machine.
        {"property page '\\'", keep, setClassSubkey("PropPage", "\\"), failPropPage("\\"), fixed({otherClass})},
        {"property page as a path into another class", keep,
         setClassSubkey("PropPage", other + "\\InprocServer32"),
         failPropPage("{6B0F3A10-5C2E-4D7B-8E11-2F4A00008004}\\InprocServer32"), fixed({otherClass})},
        {"property page ' '", keep, setClassSubkey("PropPage", " "), failPropPage(" "), fixed({otherClass})},
        // The line does not change: only the TypeLib key decides step 5.
        {"default interface IDispatch", keep, WriteLibraryWithDispatchDefault, allOk, fixed({dispatchKey})},
        {"default interface claimed by another library", keep,
         [](const BeanOptions& b) { return SetDefault("Interface\\" + b.defaultIid + "\\TypeLib", kStdOleLibId); },
         allOk, [](const BeanOptions& b) { return std::vector<std::string>{"HKCR\\Interface\\" + b.defaultIid}; }},
        // The files named by the registration go only when they are the
        // bean's: a type library with its LIBID, a script naming its class.
        {"type library path naming another file",
         [](BeanOptions& b) { b.win32ValueOverride = b.folder + "\\other.dll"; },
         [](const BeanOptions& b) {
             const std::string other = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00008004}";
             return WriteTextFile(b.folder + "\\other.dll", "MZ: not a type library") +
                    WriteTextFile(b.folder + "\\other.reg", "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID\\" + other +
                                                                 "]\r\n@=\"Other\"\r\n");
         },
         [](Outcomes& o, const BeanOptions& b) {
             o[kTypeLibFileStep] = {true, b.folder + "\\other.dll", false};
             o[kRegFileStep] = {true, b.folder + "\\other.reg", false};
         },
         [](const BeanOptions& b) {
             return std::vector<std::string>{b.folder + "\\other.dll", b.folder + "\\other.reg"};
         }},
        {"type library path naming the system's type library",
         [](BeanOptions& b) { b.win32ValueOverride = "C:\\windows\\system32\\stdole2.tlb"; },
         [](const BeanOptions&) {
             return WriteTextFile("C:\\windows\\system32\\stdole2.reg", "Windows Registry Editor Version 5.00\r\n");
         },
         // The library that the path names is the system's: it holds
         // coclasses, none of them the bean, and lies in the Windows folder.
         // So the bean's library key stays too.
         [](Outcomes& o, const BeanOptions&) {
             o[kTypeLibFileStep] = {true, "C:\\windows\\system32\\stdole2.tlb", false};
             o[kRegFileStep] = {true, "C:\\windows\\system32\\stdole2.reg", false};
             o[kTypeLibStep].ok = false;
         },
         fixed({"C:\\windows\\system32\\stdole2.tlb", "C:\\windows\\system32\\stdole2.reg", stdOleKey})},
        // No extension in the file name, a "." in the folder's: the script
        // lies beside the library, never in the parent folder.
        {"library file name without extension",
         [](BeanOptions& b) {
             b.folder = "C:\\Beans.old";
             b.typeLibFileName = "bean55";
         },
         [](const BeanOptions&) { return WriteTextFile("C:\\Beans.reg", "REGEDIT4\r\n"); }, allOk,
         fixed({"C:\\Beans.reg"})},
    };

    // Everything is registered before the first run, so that the last
    // comparison covers every case.
    std::vector<BeanOptions> beans;
    std::vector<std::string> ownKeys;
    int number = 41;
    for (const Case& c : cases) {
        BeanOptions bean;
        ASSERT_EQ(RegisterVaried(number++, c.vary, c.damage, &bean), "") << c.name;
        const std::vector<std::string> own = OwnKeys(bean);
        ownKeys.insert(ownKeys.end(), own.begin(), own.end());
        beans.push_back(bean);
    }
    const std::vector<std::string> keysBefore = ExportClassesRoot();

    for (size_t at = 0; at < beans.size(); ++at) {
        const Case& c = cases[at];
        const BeanOptions& bean = beans[at];
        const std::vector<std::string> targets = c.targets(bean);
        std::vector<std::vector<std::string>> targetsBefore;
        for (const std::string& target : targets) {
            if (target.rfind("HKCR\\", 0) == 0) {
                targetsBefore.push_back(ExportRegistry(HKEY_CLASSES_ROOT, "HKCR", target.substr(5)));
                ASSERT_GT(targetsBefore.back().size(), 1u) << c.name << ": " << target << " is not registered";
            } else {
                ASSERT_TRUE(FileExists(target)) << c.name << ": " << target << " is missing";
                targetsBefore.push_back({});
            }
        }

        Outcomes expected = AllOk(bean);
        c.expect(expected, bean);
        EXPECT_EQ(Unregister(bean.progId), Render(expected)) << c.name;

        for (size_t i = 0; i < targets.size(); ++i) {
            const std::string& target = targets[i];
            if (target.rfind("HKCR\\", 0) == 0) {
                const auto change =
                    CompareExports(targetsBefore[i], ExportRegistry(HKEY_CLASSES_ROOT, "HKCR", target.substr(5)));
                EXPECT_EQ(JoinLines(change.removed), "") << c.name << ": removed from " << target;
                EXPECT_EQ(JoinLines(change.added), "") << c.name << ": added to " << target;
            } else {
                EXPECT_TRUE(FileExists(target)) << c.name << ": " << target << " deleted";
            }
        }
    }

    // Only the beans' own keys may be gone (some stay behind where a value
    // was refused), and nothing is new.
    const auto keys = CompareExports(keysBefore, ExportClassesRoot());
    EXPECT_EQ(JoinLines(LinesOutside(keys.removed, ownKeys)), "") << "removed from HKCR outside the beans' keys";
    EXPECT_EQ(JoinLines(keys.added), "") << "added to HKCR";
}

// A library of the bean's LIBID without a coclass (nothing proves it the
// bean's but where it lies) in the system folder, under a name of
// full-width dots and backslashes: its ANSI text climbs out of the system
// folder, its real name does not. The file, its key and the script beside
// it stay.
TEST_F(Unregistration, ALibraryInTheSystemFolderStaysWhateverItsAnsiTextNames) {
    const BeanOptions bean = BeanNumber(56);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    wchar_t system[MAX_PATH];
    ASSERT_NE(GetSystemDirectoryW(system, MAX_PATH), 0u);
    const std::wstring stem = std::wstring(system) + L"\\\xFF0E\xFF0E\xFF3C\xFF0E\xFF0E\xFF3Cskol56";
    const std::wstring library = stem + L".tlb";
    const std::wstring script = stem + L".reg";
    {
        skolvane::ComPtr<ICreateTypeLib2> lib;
        std::wstring name = L"NoCoclassLib";
        ASSERT_TRUE(SUCCEEDED(CreateTypeLib2(SYS_WIN32, library.c_str(), lib.Receive())) &&
                    SUCCEEDED(lib->SetName(&name[0])) && SUCCEEDED(lib->SetGuid(beanfixture::ParseGuid(bean.libId))) &&
                    SUCCEEDED(lib->SetVersion(1, 0)) && SUCCEEDED(lib->SetLcid(0)) && SUCCEEDED(lib->SaveAllChanges()))
            << "cannot write a type library without a coclass";
    }
    const std::string scriptText = "REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\CLSID\\" + bean.clsid + "]\r\n";
    HANDLE file = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, scriptText.data(), static_cast<DWORD>(scriptText.size()), &written, nullptr);
    CloseHandle(file);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, ("TypeLib\\" + bean.libId + "\\1.0\\0\\win32").c_str(), 0,
                            KEY_SET_VALUE | KEY_QUERY_VALUE, &key),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(library.c_str()),
                             static_cast<DWORD>((library.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    char ansi[MAX_PATH] = "";
    DWORD size = sizeof ansi - 1;
    ASSERT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(ansi), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string ansiLibrary = ansi;
    ASSERT_NE(ansiLibrary.find("\\..\\..\\skol56"), std::string::npos) << ansiLibrary << " does not climb";

    Outcomes expected = AllOk(bean);
    expected[kTypeLibFileStep] = {true, ansiLibrary, false};
    expected[kRegFileStep] = {true, ansiLibrary.substr(0, ansiLibrary.size() - 4) + ".reg", false};
    expected[kTypeLibStep].ok = false;
    EXPECT_EQ(Unregister(bean.progId), Render(expected));
    const struct {
        const char* name;
        std::wstring path;
    } kept[] = {{"the library", library}, {"the script", script}};
    for (const auto& k : kept) {
        EXPECT_NE(GetFileAttributesW(k.path.c_str()), INVALID_FILE_ATTRIBUTES) << k.name << " deleted";
        DeleteFileW(k.path.c_str());
    }
    EXPECT_TRUE(KeyExists("TypeLib\\" + bean.libId)) << "the library's key removed";
}

// A key path that would not fit its 260-byte buffer is not built, so no
// key named by its first 259 characters is touched.
TEST_F(Unregistration, OverlongClassKeyPathRemovesNothing) {
    const std::string stem(253, 'A');  // "CLSID\" + stem: 259 characters
    ASSERT_EQ(SetDefault("CLSID\\" + stem, "truncated path"), "");
    skolvane::BeanRegistration bean;
    skolvane::BeanRegistrationTestAccess::SetClsidText(bean, stem + "BCDEF");
    EXPECT_TRUE(FAILED(bean.DeleteClsidKey()));
    EXPECT_TRUE(KeyExists("CLSID\\" + stem));
    char text[skolvane::kFieldSize];
    EXPECT_EQ(bean.GetClsidText(text), S_OK) << "the field was emptied";
}

}  // namespace
