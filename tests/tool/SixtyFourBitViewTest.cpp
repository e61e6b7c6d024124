// "-u" and "-e" on 64-bit Windows, where the 32-bit tool runs under WOW64:
// the class and interface keys have a view for 64-bit programs beside the
// tool's, while the ProgID and TypeLib keys are one key both views share.
// Each case registers a bean as a 32-bit registrar leaves it and puts into
// the 64-bit view what 64-bit programs may have registered there; "-u" must
// remove the bean's own pieces by today's rules, keep every shared piece a
// 64-bit registration relies on, and leave the 64-bit view as it was. "-e"
// must name each kept piece with the registration that keeps it, and its
// script, imported in each way an administrator may, must give both views
// back as they were. These run in a 64-bit prefix only.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/ClassesRoot.h"
#include "support/FileTree.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using testsupport::AllOk;
using testsupport::CompareExports;
using testsupport::ExportClassesRoot;
using testsupport::FilesOnDrive;
using testsupport::InOrder;
using testsupport::JoinLines;
using testsupport::LinesUnder;
using testsupport::LinesUnderAny;
using testsupport::Outcomes;
using testsupport::OwnKeys;
using testsupport::ProcessResult;
using testsupport::Render;
using testsupport::RemovedFiles;
using testsupport::RunProcess;
using testsupport::SplitAtCrLf;


// ---- The 64-bit view ----

// HKCR\path in the 64-bit view, with its default value; "" or what failed.
std::string PutSixtyFourBit(const std::string& path, const std::string& value) {
    return testsupport::SetDefault(path, value, KEY_WOW64_64KEY);
}

// A 64-bit program's class, as its registrar leaves it.
std::string SixtyFourBitClass(const std::string& clsid, const std::string& progId, const std::string& libId) {
    const std::string key = "CLSID\\" + clsid;
    return InOrder({PutSixtyFourBit(key, "A 64-bit class"),
                    PutSixtyFourBit(key + "\\InprocServer32", "C:\\Program Files\\Other\\other64.dll"),
                    progId.empty() ? "" : PutSixtyFourBit(key + "\\ProgID", progId),
                    libId.empty() ? "" : PutSixtyFourBit(key + "\\TypeLib", libId)});
}

// The lines of "-u" when every piece the bean has goes: a bean without a
// type library has no lines for the library's file, script and keys.
Outcomes AllOkOf(const BeanOptions& bean) {
    Outcomes outcomes = AllOk(bean);
    if (bean.libId.empty()) {
        for (int step : {testsupport::kTypeLibFileStep, testsupport::kRegFileStep, testsupport::kTypeLibStep}) {
            outcomes[step].shown = false;
        }
    }
    return outcomes;
}

// ---- The table: shapes of the 32-bit bean ----

struct Shape {
    const char* name;
    std::function<BeanOptions(int)> bean;
};

std::vector<Shape> Shapes() {
    return {
        {"a bean with its library in a folder of its own", [](int n) { return BeanNumber(n); }},
        {"a bean and its page served by one bridge in the system folder, its library deep under Program Files",
         testsupport::BeanServedByBridge},
        {"a bean without a type library",
         [](int n) {
             BeanOptions bean = BeanNumber(n);
             bean.libId.clear();
             return bean;
         }},
        // Its Interface keys are in both views, as the platform's registrar
        // writes them from a 32-bit registrar program.
        {"a bean whose library the platform's registrar registered",
         [](int n) {
             BeanOptions bean = BeanNumber(n);
             bean.platformRegistrar = true;
             bean.folder = "C:\\Program Files (x86)\\Vendor\\Beans\\typelib";
             return bean;
         }},
    };
}

// The 64-bit view's copies of the bean's interface keys, as export lines'
// key paths (none unless the platform's registrar registered the library).
std::vector<std::string> SixtyFourBitCopies(const BeanOptions& bean) {
    if (!bean.platformRegistrar) {
        return {};
    }
    return {"HKCR64\\Interface\\" + bean.defaultIid, "HKCR64\\Interface\\" + bean.sourceIid};
}

// ---- ... and what the 64-bit view holds ----

// The pieces a case keeps, the words that say why in "-e"'s comment, and
// the registration it names (below HKEY_CLASSES_ROOT).
struct Kept {
    bool progIds = false;
    std::string progIdsFor;
    bool library = false;
    const char* libraryBecause = "";
    std::string libraryFor;
    // A 64-bit view's copy of one of the bean's interface keys that stays
    // while the library goes (its IID), because a 64-bit program changed it.
    std::string copyOf;
};

struct ViewCase {
    const char* name;
    // Registers what the 64-bit view holds beside the bean; what it keeps.
    std::function<std::string(const BeanOptions& bean, int n, Kept* kept)> put;
};

const char kByLibrary[] = "a class registered for 64-bit programs names the same library";
const char kByPlatform[] = "the library is also registered for a platform other than win32";
const char kByClass[] = "a class registered for 64-bit programs has this bean's CLSID, and the key serves it too";
const char kCopyDiffers[] =
    "this copy in the 64-bit view holds what the 32-bit view's key of the same name does not, so it may be "
    "another program's";

// A CLSID of no bean's, made from n.
std::string OtherClsid(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000A%03d}", n);
    return text;
}

std::vector<ViewCase> ViewCases() {
    return {
        {"nothing", [](const BeanOptions&, int, Kept*) { return std::string(); }},
        {"a 64-bit class naming the bean's LIBID",
         [](const BeanOptions& bean, int n, Kept* kept) {
             if (bean.libId.empty()) {
                 return SixtyFourBitClass(OtherClsid(n), "", BeanNumber(n).libId);
             }
             kept->library = true;
             kept->libraryBecause = kByLibrary;
             kept->libraryFor = "CLSID\\" + OtherClsid(n) + "\\TypeLib in the 64-bit view";
             return SixtyFourBitClass(OtherClsid(n), "", bean.libId);
         }},
        {"a win64 registration under the bean's LIBID",
         [](const BeanOptions& bean, int, Kept* kept) {
             if (bean.libId.empty()) {
                 return std::string();
             }
             kept->library = true;
             kept->libraryBecause = kByPlatform;
             kept->libraryFor = "TypeLib\\" + bean.libId + "\\1.0\\0\\win64";
             return testsupport::SetDefault(kept->libraryFor, "C:\\Program Files\\Vendor\\lib64\\bean.olb");
         }},
        {"a 64-bit class key with the bean's CLSID, its ProgID and its TypeLib",
         [](const BeanOptions& bean, int, Kept* kept) {
             kept->progIds = true;
             kept->progIdsFor = "CLSID\\" + bean.clsid + " in the 64-bit view";
             if (!bean.libId.empty()) {
                 kept->library = true;
                 kept->libraryBecause = kByLibrary;
                 kept->libraryFor = "CLSID\\" + bean.clsid + "\\TypeLib in the 64-bit view";
             }
             return SixtyFourBitClass(bean.clsid, bean.progId, bean.libId);
         }},
        {"a 64-bit class key with the bean's CLSID, without its ProgID",
         [](const BeanOptions& bean, int, Kept* kept) {
             kept->progIds = true;
             kept->progIdsFor = "CLSID\\" + bean.clsid + " in the 64-bit view";
             return SixtyFourBitClass(bean.clsid, "", "");
         }},
        {"a 64-bit program's own proxy in the 64-bit copy of the bean's default interface",
         [](const BeanOptions& bean, int, Kept* kept) {
             if (!bean.platformRegistrar) {
                 return std::string();
             }
             kept->copyOf = bean.defaultIid;
             return PutSixtyFourBit("Interface\\" + bean.defaultIid + "\\ProxyStubClsid32",
                                    "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000B001}");
         }},
        {"a 64-bit bean of its own beside the 32-bit one",
         [](const BeanOptions&, int n, Kept*) {
             BeanOptions other = BeanNumber(n + 50);
             other.sixtyFourBit = true;
             other.folder = "C:\\Program Files\\Vendor\\Beans64";
             return beanfixture::RegisterBean(other);
         }},
    };
}

// "-e"'s comments on kept pieces: "<piece> <value>" and the line after it.
struct KeptComment {
    std::string piece;
    std::string because;
};

std::vector<KeptComment> KeptComments(const std::string& script) {
    static const std::string kKept = "; Kept, not removed by \"-u\": ";
    std::vector<KeptComment> comments;
    const std::vector<std::string> lines = SplitAtCrLf(script);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, kKept.size(), kKept) == 0) {
            comments.push_back({lines[i].substr(kKept.size()), i + 1 < lines.size() ? lines[i + 1] : ""});
        }
    }
    return comments;
}

class SixtyFourBitView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testsupport::RunsUnderWow64()) {
            GTEST_SKIP() << "a 32-bit prefix has no 64-bit view";
        }
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    }
    void TearDown() override {
        if (testsupport::RunsUnderWow64()) {
            OleUninitialize();
        }
    }

    // Every case of the table for one shape, each with a bean of its own.
    static void RunShape(const Shape& shape, int firstNumber) {
        int n = firstNumber;
        for (const ViewCase& view : ViewCases()) {
            const std::string name = std::string(shape.name) + ", the 64-bit view holding " + view.name;
            const BeanOptions bean = shape.bean(n);
            ASSERT_EQ(beanfixture::RegisterBean(bean), "") << name;
            Kept kept;
            ASSERT_EQ(view.put(bean, n, &kept), "") << name;
            ++n;

            const std::vector<std::string> before = ExportClassesRoot();
            const std::vector<std::string> filesBefore = FilesOnDrive();
            const ProcessResult exported = RunProcess("Skolvane.exe", "-e " + bean.progId);
            ASSERT_TRUE(exported.finished && exported.exitCode == 0) << name << ": -e";

            Outcomes expected = AllOkOf(bean);
            std::vector<std::string> keptKeys;
            std::vector<std::string> keptPieces;
            if (kept.progIds) {
                expected[testsupport::kProgIdStep].ok = false;
                expected[testsupport::kVersionIndependentStep].ok = false;
                keptKeys.push_back("HKCR\\" + bean.progId);
                keptKeys.push_back("HKCR\\" + bean.versionIndependentProgId);
                keptPieces.push_back("ProgID " + bean.progId);
                keptPieces.push_back("VersionIndependentProgID " + bean.versionIndependentProgId);
            }
            if (kept.library) {
                expected[testsupport::kTypeLibFileStep].ok = false;
                expected[testsupport::kRegFileStep].ok = false;
                expected[testsupport::kTypeLibStep].ok = false;
                keptKeys.push_back("HKCR\\TypeLib\\" + bean.libId);
                keptKeys.push_back("HKCR\\Interface\\" + bean.defaultIid);
                keptKeys.push_back("HKCR\\Interface\\" + bean.sourceIid);
                keptPieces.push_back("Type Library file " + beanfixture::TypeLibPath(bean));
                keptPieces.push_back("Registry file " + beanfixture::RegFilePath(bean));
                keptPieces.push_back("Type Library " + bean.libId);
            }
            EXPECT_EQ(testsupport::Unregister(bean.progId), Render(expected)) << name;

            // The 32-bit view as today's rules say: the bean's own keys go
            // but for the pieces kept; nothing else goes, nothing comes.
            std::vector<std::string> ownKeys;
            for (const std::string& key : OwnKeys(bean)) {
                if (std::find(keptKeys.begin(), keptKeys.end(), key) == keptKeys.end()) {
                    ownKeys.push_back(key);
                }
            }
            // The 64-bit view's copies of its interface keys go with the
            // library, unless a 64-bit program changed one.
            std::vector<std::string> copies;
            if (!kept.library) {
                for (const std::string& copy : SixtyFourBitCopies(bean)) {
                    if (kept.copyOf.empty() || copy != "HKCR64\\Interface\\" + kept.copyOf) {
                        copies.push_back(copy);
                    }
                }
                ownKeys.insert(ownKeys.end(), copies.begin(), copies.end());
            }
            const std::vector<std::string> after = ExportClassesRoot();
            const auto keys = CompareExports(before, after);
            EXPECT_EQ(JoinLines(keys.removed), JoinLines(LinesUnderAny(before, ownKeys))) << name << ": removed";
            EXPECT_EQ(JoinLines(keys.added), "") << name << ": added";
            // The 64-bit view, key for key and value for value, but for
            // those copies.
            const std::vector<std::string> copyLines = LinesUnderAny(before, copies);
            std::vector<std::string> sixtyFourBitLeft;
            for (const std::string& line : LinesUnder(before, "HKCR64")) {
                if (std::find(copyLines.begin(), copyLines.end(), line) == copyLines.end()) {
                    sixtyFourBitLeft.push_back(line);
                }
            }
            EXPECT_EQ(JoinLines(LinesUnder(after, "HKCR64")), JoinLines(sixtyFourBitLeft))
                << name << ": the 64-bit view changed";
            if (bean.platformRegistrar) {
                EXPECT_FALSE(LinesUnder(before, SixtyFourBitCopies(bean)[0]).empty())
                    << name << ": the platform's registrar wrote no 64-bit copy";
            }
            EXPECT_FALSE(LinesUnder(before, "HKCR64\\CLSID").empty()) << name << ": no 64-bit view seen";

            std::vector<std::string> deleted;
            if (!bean.libId.empty() && !kept.library) {
                deleted = {beanfixture::RegFilePath(bean), beanfixture::TypeLibPath(bean)};
                std::sort(deleted.begin(), deleted.end());
            }
            EXPECT_EQ(JoinLines(RemovedFiles(filesBefore, FilesOnDrive())), JoinLines(deleted)) << name << ": files";

            // "-e" named exactly the kept pieces, each with what keeps it.
            if (!kept.copyOf.empty() && !kept.library) {
                keptPieces.push_back("HKEY_CLASSES_ROOT\\Interface\\" + kept.copyOf + " in the 64-bit view");
            }
            std::vector<std::string> named;
            for (const KeptComment& comment : KeptComments(exported.output)) {
                named.push_back(comment.piece);
                if (comment.piece.compare(0, 28, "HKEY_CLASSES_ROOT\\Interface\\") == 0) {
                    EXPECT_NE(comment.because.find(kCopyDiffers), std::string::npos)
                        << name << ", " << comment.piece << ": " << comment.because;
                    continue;
                }
                const bool progId = comment.piece.find("ProgID ") != std::string::npos;
                const std::string because = progId ? kByClass : kept.libraryBecause;
                const std::string keptFor = "HKEY_CLASSES_ROOT\\" + (progId ? kept.progIdsFor : kept.libraryFor) + ".";
                EXPECT_TRUE(comment.because.find(because) != std::string::npos &&
                            comment.because.find(keptFor) != std::string::npos)
                    << name << ", " << comment.piece << ": " << comment.because << "\nnot naming: " << because
                    << ": " << keptFor;
            }
            EXPECT_EQ(JoinLines(named), JoinLines(keptPieces)) << name << ": pieces -e names as kept";
        }
    }
};

TEST_F(SixtyFourBitView, BeanInAFolderOfItsOwn) { RunShape(Shapes()[0], 1); }
TEST_F(SixtyFourBitView, BeanServedByABridgeInTheSystemFolder) { RunShape(Shapes()[1], 11); }
TEST_F(SixtyFourBitView, BeanWithoutATypeLibrary) { RunShape(Shapes()[2], 21); }
TEST_F(SixtyFourBitView, BeanWhoseLibraryThePlatformRegistered) { RunShape(Shapes()[3], 1); }

// ---- The system folder as a 32-bit program sees it ----

// Under WOW64 a 32-bit program that names the system folder opens the
// 32-bit system folder, so a page served from either, or through either
// variable, is served by the bean's own server; "Sysnative" names the
// 64-bit system folder, a file that is not the bean's.
TEST_F(SixtyFourBitView, PageServedByTheBeansServerUnderEitherNameOfTheSystemFolder) {
    const std::string system = "C:\\windows\\system32\\skolvm.dll";
    const std::string wow64 = "C:\\windows\\SysWOW64\\skolvm.dll";
    struct Case {
        std::string beanServer;
        std::string pageServer;
        bool pageGoes;
    };
    const Case cases[] = {
        {system, wow64, true},
        {wow64, system, true},
        {"%SystemRoot%\\system32\\skolvm.dll", "%windir%\\SysWOW64\\skolvm.dll", true},
        {"%windir%\\SysWOW64\\skolvm.dll", "%SystemRoot%\\System32\\SKOLVM.DLL", true},
        {wow64, "skolvm.dll", true},
        {"\"" + system + "\"", "\"" + wow64 + "\"", true},
        {system, "C:\\windows\\Sysnative\\skolvm.dll", false},
        {"C:\\windows\\Sysnative\\skolvm.dll", wow64, false},
    };
    // The 32-bit system folder holds the server, as on a machine.
    ASSERT_EQ(testsupport::WriteTextFile(wow64, "MZ stand-in for the bridge"), "");
    int n = 1;
    for (const Case& c : cases) {
        const std::string name = "bean served by " + c.beanServer + ", its page by " + c.pageServer;
        BeanOptions bean = BeanNumber(n++);
        bean.server = c.beanServer;
        bean.propPageServer = c.pageServer;
        ASSERT_EQ(beanfixture::RegisterBean(bean), "") << name;

        const ProcessResult exported = RunProcess("Skolvane.exe", "-e " + bean.progId);
        ASSERT_TRUE(exported.finished && exported.exitCode == 0) << name << ": -e";
        const bool keptInScript =
            exported.output.find("; Kept, not removed by \"-u\": Property Page CLSID " + bean.propPage + "\r\n"
                                 ";   because a system file that is not the bean's own server serves it.\r\n") !=
            std::string::npos;
        EXPECT_EQ(keptInScript, !c.pageGoes) << name << ":\n" << exported.output;

        Outcomes expected = AllOk(bean);
        expected[testsupport::kPropPageStep].ok = c.pageGoes;
        EXPECT_EQ(testsupport::Unregister(bean.progId), Render(expected)) << name;
        EXPECT_EQ(testsupport::KeyExists("CLSID\\" + bean.propPage), !c.pageGoes) << name;
        EXPECT_FALSE(testsupport::KeyExists("CLSID\\" + bean.clsid)) << name;
        if (!c.pageGoes) {
            testsupport::RemoveKey("CLSID\\" + bean.propPage);
        }
    }
}

// ---- The round trip: "-e", "-u", and the script imported back ----

struct Importer {
    const char* name;
    const char* program;  // below the Windows folder
    const char* arguments;
    // A 32-bit registry editor cannot reach the 64-bit view: the 64-bit
    // copies of interface keys stay gone, and nothing else changes.
    bool sixtyFourBit;
    // Started with the file system's redirection off: the file system sends
    // a 32-bit program that starts the Windows folder's regedit.exe to the
    // 32-bit one, while a double-click in the 64-bit shell starts this one.
    bool unredirected = false;
};

// Every way the README names. A double-click on the file runs the 64-bit
// registry editor as "regedit /s" does, once the user has confirmed.
const Importer kImporters[] = {
    {"reg import from an ordinary (64-bit) command prompt", "sysnative\\reg.exe", "import", true},
    {"reg import from a 32-bit command prompt", "syswow64\\reg.exe", "import", false},
    {"regedit /s, the 64-bit registry editor", "regedit.exe", "/s", true, true},
    {"regedit /s, the 32-bit registry editor", "syswow64\\regedit.exe", "/s", false},
};

std::string WindowsFolder() {
    char folder[MAX_PATH];
    const UINT length = GetSystemWindowsDirectoryA(folder, MAX_PATH);
    return std::string(folder, length < MAX_PATH ? length : 0);
}

// One round trip for the importer, with bean n of each shape.
void RoundTrip(const Importer& importer, int n) {
    const std::string scriptPath = testsupport::TempFilePath("bean.reg");
    for (const Shape& shape : Shapes()) {
        const std::string name = std::string(importer.name) + ", " + shape.name;
        const BeanOptions bean = shape.bean(n);
        // A 64-bit program's bean beside it, as on a machine with both.
        BeanOptions other = BeanNumber(n + 50);
        other.sixtyFourBit = true;
        other.folder = "C:\\Program Files\\Vendor\\Beans64";
        ++n;
        ASSERT_EQ(beanfixture::RegisterBean(bean), "") << name;
        ASSERT_EQ(beanfixture::RegisterBean(other), "") << name;

        const std::vector<std::string> before = ExportClassesRoot();
        const ProcessResult exported = RunProcess("Skolvane.exe", "-e " + bean.progId);
        ASSERT_TRUE(exported.finished && exported.exitCode == 0) << name << ": -e";
        ASSERT_EQ(testsupport::WriteTextFile(scriptPath, exported.output), "") << name;
        EXPECT_EQ(testsupport::Unregister(bean.progId), Render(AllOkOf(bean))) << name;
        ASSERT_EQ(RunProcess("Skolvane.exe", "-d").output.find("Beans CLSID = " + bean.clsid), std::string::npos)
            << name << ": -d still lists the bean";

        PVOID redirection = nullptr;
        const bool unredirected = importer.unredirected && Wow64DisableWow64FsRedirection(&redirection) != FALSE;
        const ProcessResult imported = RunProcess(WindowsFolder() + "\\" + importer.program,
                                                  std::string(importer.arguments) + " \"" + scriptPath + "\"");
        if (unredirected) {
            Wow64RevertWow64FsRedirection(redirection);
        }
        EXPECT_TRUE(imported.finished && imported.exitCode == 0)
            << name << ": exit " << imported.exitCode << ", " << imported.output << imported.errors;
        const auto keys = CompareExports(before, ExportClassesRoot());
        const std::string unreachable =
            importer.sixtyFourBit ? "" : JoinLines(LinesUnderAny(before, SixtyFourBitCopies(bean)));
        EXPECT_EQ(JoinLines(keys.removed), unreachable) << name << ": not given back";
        EXPECT_EQ(JoinLines(keys.added), "") << name << ": added (into the other view?)";
        const std::string listing = RunProcess("Skolvane.exe", "-d").output;
        EXPECT_NE(listing.find("Beans CLSID = " + bean.clsid + "\r\n"), std::string::npos)
            << name << ": -d does not list the bean again";
        // A bean of 64-bit programs alone is none a 32-bit host can create.
        EXPECT_EQ(listing.find(other.clsid), std::string::npos) << name << ": -d lists the 64-bit bean";
    }
}

TEST_F(SixtyFourBitView, ScriptGivesBothViewsBackThroughReg64) { RoundTrip(kImporters[0], 31); }
TEST_F(SixtyFourBitView, ScriptGivesBothViewsBackThroughReg32) { RoundTrip(kImporters[1], 34); }
TEST_F(SixtyFourBitView, ScriptGivesBothViewsBackThroughRegedit64) { RoundTrip(kImporters[2], 37); }
TEST_F(SixtyFourBitView, ScriptGivesBothViewsBackThroughRegedit32) { RoundTrip(kImporters[3], 40); }

}  // namespace
