// How often "-u" and "-i" read a bean's type library, in process, with the
// loads counted where they leave for the platform's reader: the test exe's
// import table. A damaged library file can cost the reader seconds on
// every load that is not served from its cache of open libraries, so a run
// makes one load of the bean's library, and another only of a different
// file.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>
#define PSAPI_VERSION 2
#include <psapi.h>

#include <functional>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "ComPtr.h"
#include "Operations.h"
#include "OutputStream.h"
#include "support/ImportHook.h"
#include "support/RegistryExport.h"
#include "support/ToolStream.h"
#include "support/Unregistration.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using testsupport::AllOk;
using testsupport::CompareExports;
using testsupport::ExportClassesRoot;
using testsupport::FilesOnDrive;
using testsupport::ImportHook;
using testsupport::JoinLines;
using testsupport::LinesUnderAny;
using testsupport::Outcomes;
using testsupport::OwnKeys;
using testsupport::RegisterVaried;
using testsupport::RemovedFiles;
using testsupport::Render;
using testsupport::UnregisterInProcess;
using testsupport::WrittenBy;

// About 0.8 GB of GUID table claimed in a file of under 2 KB.
const DWORD kClaimedGuidTable = 0x30000000;

// A text in the ANSI code page, as the registry's ANSI functions give it;
// *lost tells whether a letter had no place in it.
std::string Narrow(const wchar_t* text, bool* lost = nullptr) {
    if (text == nullptr) {
        return "(null)";
    }
    char buffer[MAX_PATH * 2] = {};
    BOOL defaulted = FALSE;
    WideCharToMultiByte(CP_ACP, 0, text, -1, buffer, sizeof buffer - 1, nullptr, &defaulted);
    if (lost != nullptr) {
        *lost = defaulted != FALSE;
    }
    return buffer;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// HKCR\path with a default value that may hold any letter; "" or what failed.
std::string SetWideDefault(const std::string& path, const std::wstring& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, Wide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return "cannot create HKCR\\" + path;
    }
    const LONG status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? "" : "cannot set HKCR\\" + path;
}

// Every call of the platform's type library loads that the code in this
// exe makes while the watch lives, one text each: the function and what
// it was asked to load. One watch at a time.
class LoadWatch {
public:
    LoadWatch() { Current() = this; }
    ~LoadWatch() { Current() = nullptr; }
    LoadWatch(const LoadWatch&) = delete;
    LoadWatch& operator=(const LoadWatch&) = delete;

    // All three are hooked, and the exe imports no other load of a type
    // library that would pass the watch by.
    std::string Unwatched() const {
        std::string missing;
        for (const std::string& name : testsupport::ImportedNames("oleaut32.dll")) {
            const bool load = name.compare(0, 4, "Load") == 0 && name.find("TypeLib") != std::string::npos;
            const bool hooked = (name == "LoadRegTypeLib" && regTypeLib_.Installed()) ||
                                (name == "LoadTypeLib" && typeLib_.Installed()) ||
                                (name == "LoadTypeLibEx" && typeLibEx_.Installed());
            if (load && !hooked) {
                missing += name + " ";
            }
        }
        return missing;
    }
    const std::vector<std::string>& Loads() const { return loads_; }

private:
    static LoadWatch*& Current() {
        static LoadWatch* current = nullptr;
        return current;
    }

    static HRESULT WINAPI WatchedLoadRegTypeLib(REFGUID libId, WORD major, WORD minor, LCID lcid, ITypeLib** lib) {
        LoadWatch* w = Current();
        w->loads_.push_back("LoadRegTypeLib " + beanfixture::GuidText(libId));
        return w->regTypeLib_.Real()(libId, major, minor, lcid, lib);
    }
    static HRESULT WINAPI WatchedLoadTypeLib(LPCOLESTR file, ITypeLib** lib) {
        LoadWatch* w = Current();
        w->loads_.push_back("LoadTypeLib " + Narrow(file));
        return w->typeLib_.Real()(file, lib);
    }
    static HRESULT WINAPI WatchedLoadTypeLibEx(LPCOLESTR file, REGKIND kind, ITypeLib** lib) {
        LoadWatch* w = Current();
        w->loads_.push_back("LoadTypeLibEx " + Narrow(file));
        return w->typeLibEx_.Real()(file, kind, lib);
    }

    ImportHook<decltype(&LoadRegTypeLib)> regTypeLib_{"oleaut32.dll", "LoadRegTypeLib", WatchedLoadRegTypeLib};
    ImportHook<decltype(&LoadTypeLib)> typeLib_{"oleaut32.dll", "LoadTypeLib", WatchedLoadTypeLib};
    ImportHook<decltype(&LoadTypeLibEx)> typeLibEx_{"oleaut32.dll", "LoadTypeLibEx", WatchedLoadTypeLibEx};
    std::vector<std::string> loads_;
};

// The private memory the process has committed.
SIZE_T CommittedBytes() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PagefileUsage;
}

std::string ReportOf(const BeanOptions& b, const std::string& typeLibPath) {
    const std::string separator = "=-----------------------------------------------------------------------------=\r\n";
    return separator + "ProgID = " + b.progId + "\r\nVersion Independent ProgID = " + b.versionIndependentProgId +
           "\r\nType Library Path = " + typeLibPath + "\r\nType Library CLSID = " + b.libId +
           "\r\nJar File Path = " + b.jarFileName + "\r\nProperty Page CLSID = " + b.propPage +
           "\r\nBeans CLSID = " + b.clsid + "\r\n" + separator;
}

class LibraryLoads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr))); }
    void TearDown() override { OleUninitialize(); }
};

// The fixture's damaged library is the reader's slow case, not a refused
// file: every call succeeds, the coclass is found with its interfaces, and
// while the library is open the reader holds entries for the whole claimed
// table (hundreds of megabytes for a file of under 2 KB).
TEST_F(LibraryLoads, DamagedLibraryStillLoadsWithItsCoclass) {
    BeanOptions bean = BeanNumber(1);
    bean.claimedGuidTableBytes = kClaimedGuidTable;
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    WIN32_FILE_ATTRIBUTE_DATA file = {};
    ASSERT_TRUE(GetFileAttributesExA(beanfixture::TypeLibPath(bean).c_str(), GetFileExInfoStandard, &file));
    EXPECT_LT(file.nFileSizeLow, 2048u) << "library file size";

    const SIZE_T committedBefore = CommittedBytes();
    skolvane::ComPtr<ITypeLib> library;
    ASSERT_EQ(LoadRegTypeLib(beanfixture::ParseGuid(bean.libId), 1, 0, 0, library.Receive()), S_OK);
    ASSERT_TRUE(library);
    const SIZE_T committedLoaded = CommittedBytes();
    EXPECT_GT(committedLoaded, committedBefore + kClaimedGuidTable / 2)
        << "committed before " << committedBefore << ", with the library open " << committedLoaded;

    TLIBATTR* libAttr = nullptr;
    ASSERT_EQ(library->GetLibAttr(&libAttr), S_OK);
    EXPECT_EQ(beanfixture::GuidText(libAttr->guid), bean.libId);
    library->ReleaseTLibAttr(libAttr);
    EXPECT_EQ(library->GetTypeInfoCount(), 3u);
    skolvane::ComPtr<ITypeInfo> coclass;
    ASSERT_EQ(library->GetTypeInfoOfGuid(beanfixture::ParseGuid(bean.clsid), coclass.Receive()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(coclass->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->cImplTypes, 2);
    coclass->ReleaseTypeAttr(attr);
}

// "-i" and "-u" of one bean, each with its loads counted. "-u" keeps the
// library that its record read for the ownership verdict and the proof of
// the file, so it loads nothing twice; it loads the file by the name it
// would delete only when that differs from the name the library was read
// from. The registry and the disk lose the bean's own pieces as its rules
// allow, and nothing else.
TEST_F(LibraryLoads, ReportAndUnregistrationLoadTheLibraryOnce) {
    using Files = std::vector<std::string>;
    struct Case {
        const char* name;
        std::function<void(BeanOptions&)> vary;                 // before registration
        std::function<std::string(const BeanOptions&)> damage;  // after it: "" or what failed
        std::function<void(Outcomes&)> expect;
        const char* shownTypeLibPath;                           // null: the fixture's path
        std::function<Files(const BeanOptions&)> removedFiles;  // sorted
        // Those of "-u" besides the one LoadRegTypeLib of the bean's LIBID.
        std::vector<std::string> moreLoads;
    };
    // Devanagari letters: no ANSI code page holds them.
    const std::wstring foreignPath = L"C:\\Beans\\\u0915\u0916\u0917.tlb";
    bool lost = false;
    const std::string foreignAsAnsiLibrary = Narrow(foreignPath.c_str(), &lost);
    ASSERT_TRUE(lost) << "the ANSI code page holds " << foreignAsAnsiLibrary;
    const std::string foreignAsAnsi = foreignAsAnsiLibrary.substr(0, foreignAsAnsiLibrary.rfind('.'));

    const auto none = [](const BeanOptions&) { return std::string(); };
    const auto libraryAndScript = [](const BeanOptions& b) {
        return Files{beanfixture::RegFilePath(b), beanfixture::TypeLibPath(b)};
    };
    const Case cases[] = {
        {"library whose GUID table claims 0.8 GB", [](BeanOptions& b) { b.claimedGuidTableBytes = kClaimedGuidTable; },
         none, [](Outcomes&) {}, nullptr, libraryAndScript, {}},
        // What could not be read is not read again for the file's proof.
        {"library file missing", [](BeanOptions& b) { b.typeLibFile = false; }, none,
         [](Outcomes& o) { o[testsupport::kTypeLibFileStep].ok = false; }, nullptr,
         [](const BeanOptions& b) { return Files{beanfixture::RegFilePath(b)}; }, {}},
        // The registered name holds letters outside the ANSI code page: the
        // reader loads the library from it, and "-u" deletes the file of that
        // very name (its line shows the ANSI text), proven by that one load.
        // The script was not moved: none is at the name made from it.
        {"library path outside the ANSI code page", [](BeanOptions&) {},
         [&](const BeanOptions& b) {
             if (!MoveFileW(Wide(beanfixture::TypeLibPath(b)).c_str(), foreignPath.c_str())) {
                 return "cannot rename " + beanfixture::TypeLibPath(b);
             }
             return SetWideDefault("TypeLib\\" + b.libId + "\\1.0\\0\\win32", foreignPath);
         },
         [&](Outcomes& o) {
             o[testsupport::kTypeLibFileStep] = {true, foreignAsAnsi + ".tlb", true};
             o[testsupport::kRegFileStep] = {true, foreignAsAnsi + ".reg", false};
         },
         foreignAsAnsiLibrary.c_str(), [&](const BeanOptions&) { return Files{foreignAsAnsiLibrary}; }, {}},
    };

    // Everything is registered first: each case's comparison covers the
    // beans of the others.
    std::vector<BeanOptions> beans;
    int number = 21;
    for (const Case& c : cases) {
        BeanOptions bean;
        ASSERT_EQ(RegisterVaried(number++, c.vary, c.damage, &bean), "") << c.name;
        beans.push_back(bean);
    }

    for (size_t at = 0; at < beans.size(); ++at) {
        const Case& c = cases[at];
        const BeanOptions& bean = beans[at];
        const CLSID clsid = beanfixture::ParseGuid(bean.clsid);
        const std::string registeredLoad = "LoadRegTypeLib " + bean.libId;

        {
            LoadWatch watch;
            ASSERT_EQ(watch.Unwatched(), "") << c.name << ": loads the watch does not see";
            EXPECT_EQ(WrittenBy([&](skolvane::OutputStream& out) { skolvane::PrintBeanInfo(out, &clsid); }),
                      ReportOf(bean, c.shownTypeLibPath != nullptr ? c.shownTypeLibPath
                                                                   : beanfixture::TypeLibPath(bean)))
                << c.name;
            EXPECT_EQ(JoinLines(watch.Loads()), JoinLines({registeredLoad})) << c.name << ": loads of -i";
        }

        const std::vector<std::string> keysBefore = ExportClassesRoot();
        const std::vector<std::string> filesBefore = FilesOnDrive();
        Outcomes expected = AllOk(bean);
        c.expect(expected);
        std::string lines = Render(expected);
        lines.erase(lines.rfind("Operation completed.\r\n"));  // the driver's line, not the operation's
        {
            LoadWatch watch;
            EXPECT_EQ(UnregisterInProcess(bean.clsid), lines) << c.name;
            std::vector<std::string> loads = {registeredLoad};
            loads.insert(loads.end(), c.moreLoads.begin(), c.moreLoads.end());
            EXPECT_EQ(JoinLines(watch.Loads()), JoinLines(loads)) << c.name << ": loads of -u";
        }

        const auto keys = CompareExports(keysBefore, ExportClassesRoot());
        EXPECT_EQ(JoinLines(keys.removed), JoinLines(LinesUnderAny(keysBefore, OwnKeys(bean))))
            << c.name << ": removed from HKCR other than the bean's own keys";
        EXPECT_EQ(JoinLines(keys.added), "") << c.name << ": added to HKCR";
        const std::vector<std::string> filesAfter = FilesOnDrive();
        EXPECT_EQ(JoinLines(RemovedFiles(filesBefore, filesAfter)), JoinLines(c.removedFiles(bean)))
            << c.name << ": files removed";
        EXPECT_EQ(JoinLines(CompareExports(filesBefore, filesAfter).added), "") << c.name << ": files added";
    }
}

}  // namespace
