// "-u" stopped part way, then run again. One uninterrupted "-u" of a
// complete bean, in process, gives the list of its deletions (registry keys
// and files). For every point k of that list, on a fresh registration of
// the same bean, a run in process stops there: deletion k and every one
// after it are refused, as when the process ends just before k. Then the
// real Skolvane.exe must still list the bean with "-d" (until the first of
// the class key's two bean marks has gone), and "-u" with the bean's ProgID,
// the same command line, must finish the job: the whole of HKEY_CLASSES_ROOT and the disk as the
// uninterrupted run left them. The one exception is a stop between the
// deletion of a proof subkey and that of its key: there the key may stay,
// holding nothing but its own values and what is left of its proof, as no
// later run can prove it the bean's.
//
// The bean is registered as on machines: it and its page are served by one
// bridge DLL in the system folder, and its library lies in a folder under
// the Windows folder. Two other beans served by the same bridge, with
// their libraries in the same folder, and a plain control stand beside it.
// The points are split by range over several test cases, which run in
// parallel.
#include <gtest/gtest.h>

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "DeletionWatch.h"
#include "support/ChildProcess.h"
#include "support/ClassesRoot.h"
#include "support/CommandPrompt.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using testsupport::EndsWith;

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using testsupport::AllOk;
using testsupport::CompareExports;
using testsupport::ExportClassesRoot;
using testsupport::FilesOnDrive;
using testsupport::JoinLines;
using testsupport::OwnKeys;
using testsupport::Render;
using testsupport::RunProcess;
using testsupport::UnregisterInProcess;
using tooltest::Deletion;
using tooltest::DeletionWatch;

using testsupport::kBridgeServer;
const char kLibraryFolder[] = "C:\\windows\\Java\\Beans Runtime\\1.2";
const char kPlainControl[] = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00008001}";
const char kControlMark[] = "Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}";

BeanOptions MachineBean(int n) {
    BeanOptions bean = BeanNumber(n);
    bean.server = kBridgeServer;
    bean.propPageServer = kBridgeServer;
    bean.folder = kLibraryFolder;
    return bean;
}

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SamePath(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

// True when path is key or lies below it.
bool IsUnder(const std::string& path, const std::string& key) {
    return SamePath(path, key) ||
           (path.size() > key.size() && path[key.size()] == '\\' && SamePath(path.substr(0, key.size()), key));
}

// A key of the bean whose removal keeps the subkeys that prove it the
// bean's for the end, and those subkeys (relative paths).
struct ProvenKey {
    std::string path;
    std::vector<std::string> proof;
};

std::vector<ProvenKey> ProvenKeys(const BeanOptions& bean) {
    return {
        {"HKCR\\" + bean.progId, {"CLSID"}},
        {"HKCR\\" + bean.versionIndependentProgId, {"CLSID"}},
        {"HKCR\\Interface\\" + bean.defaultIid, {"TypeLib"}},
        {"HKCR\\Interface\\" + bean.sourceIid, {"TypeLib"}},
        {"HKCR\\CLSID\\" + bean.propPage, {"InprocServer32", "LocalServer32"}},
        {"HKCR\\CLSID\\" + bean.clsid, {kControlMark, "ProgID", "VersionIndependentProgID", "JavaClass"}},
    };
}

// The proven key whose window holds point k: one of its proof subkeys went
// before k, the key itself was to go at k or later. Null when none.
const ProvenKey* WindowAt(const std::vector<Deletion>& run, size_t k, const std::vector<ProvenKey>& keys) {
    for (const ProvenKey& key : keys) {
        size_t firstProof = run.size();
        size_t own = run.size();
        for (size_t j = 0; j < run.size(); ++j) {
            if (SamePath(run[j].path, key.path)) {
                own = j;
            }
            for (const std::string& proof : key.proof) {
                if (IsUnder(run[j].path, key.path + "\\" + proof)) {
                    firstProof = std::min(firstProof, j);
                }
            }
        }
        if (firstProof < k && k <= own && own < run.size()) {
            return &key;
        }
    }
    return nullptr;
}

// The key named by an export line, "[HKCR\...]" with or without a value.
std::string KeyOfLine(const std::string& line) { return line.substr(1, line.find(']') - 1); }

// What may remain of a proven key: its own line and values, the keys on the
// way to a proof subkey, and whatever was under a proof subkey.
bool IsAllowedRemnant(const std::string& line, const ProvenKey& key) {
    const std::string name = KeyOfLine(line);
    if (!IsUnder(name, key.path)) {
        return false;
    }
    for (const std::string& proof : key.proof) {
        const std::string full = key.path + "\\" + proof;
        if (IsUnder(full, name) || IsUnder(name, full)) {
            return true;
        }
    }
    return false;
}

std::string Describe(const std::vector<Deletion>& run, size_t k) {
    return "stop at deletion " + std::to_string(k) + " of " + std::to_string(run.size()) + " (" +
           (run[k].file ? "file " : "key ") + run[k].path + ")";
}

std::string Differences(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
    const auto change = CompareExports(expected, actual);
    if (change.removed.empty() && change.added.empty()) {
        return "";
    }
    return "missing:\n" + JoinLines(change.removed) + "\nextra:\n" + JoinLines(change.added);
}

// The files on the drive but for the backups' folder.
std::vector<std::string> FilesOutsideBackups() {
    std::vector<std::string> files = FilesOnDrive();
    files.erase(std::remove_if(files.begin(), files.end(),
                               [](const std::string& file) { return file.rfind("C:\\backups", 0) == 0; }),
                files.end());
    return files;
}

class InterruptedUnregistration : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        // The bridge DLL is a file that exists, as on a machine.
        ASSERT_EQ(testsupport::WriteTextFile(kBridgeServer, "MZ stand-in for the bridge"), "");
        for (int n = 1; n <= 3; ++n) {
            ASSERT_EQ(beanfixture::RegisterBean(MachineBean(n)), "") << "bean " << n;
        }
        ASSERT_EQ(beanfixture::RegisterPlainClass(kPlainControl, "Sample.PlainControl.1"), "");
        ASSERT_TRUE(CreateDirectoryA("C:\\backups", nullptr));
    }
    void TearDown() override { OleUninitialize(); }

    // Removes whatever a stop and the run after it left of the bean, then
    // registers it again.
    static std::string RegisterAfresh(const BeanOptions& bean) {
        for (const std::string& key : OwnKeys(bean)) {
            if (testsupport::KeyExists(key.substr(5))) {
                testsupport::RemoveKey(key.substr(5));
            }
        }
        DeleteFileA(beanfixture::TypeLibPath(bean).c_str());
        DeleteFileA(beanfixture::RegFilePath(bean).c_str());
        return beanfixture::RegisterBean(bean);
    }

    // The points from first to last (exclusive; DeletionWatch::kNone: to
    // the end of the list). With refusedOnce, the system refuses deletion k
    // alone (no rights, a file in use) and the run goes on: it must then
    // remove nothing more, so that it leaves what a stop at k leaves. With
    // hollow too, key removal k reports success and removes nothing: its
    // step must say "Failed.", and again nothing more goes.
    static void RunPoints(size_t first, size_t last, bool refusedOnce = false, bool hollow = false) {
        const BeanOptions bean = MachineBean(1);
        const std::vector<ProvenKey> proven = ProvenKeys(bean);
        const std::string classKey = "HKCR\\CLSID\\" + bean.clsid;
        const std::vector<std::string> registeredKeys = ExportClassesRoot();
        const std::vector<std::string> registeredFiles = FilesOutsideBackups();

        DeletionWatch watch;
        ASSERT_TRUE(watch.Ready()) << "the deleting calls are not in the import table";
        watch.Restart();
        std::string expectedLines = Render(AllOk(bean));
        expectedLines.erase(expectedLines.rfind("Operation completed."));
        ASSERT_EQ(UnregisterInProcess(bean.clsid), expectedLines) << "the uninterrupted run";
        const std::vector<Deletion> whole = watch.Deletions();
        const std::vector<std::string> finalKeys = ExportClassesRoot();
        const std::vector<std::string> finalFiles = FilesOutsideBackups();
        std::string list;
        for (const Deletion& deletion : whole) {
            list += deletion.path + "\n";
        }
        ASSERT_GT(whole.size(), first) << "fewer deletions than this range starts at:\n" << list;

        const size_t end = std::min(last, whole.size());
        for (size_t k = first; k < end; ++k) {
            if (hollow && whole[k].file) {
                continue;
            }
            const std::string point =
                (hollow ? "removed in word only, " : refusedOnce ? "refused alone, " : "") + Describe(whole, k);
            ASSERT_EQ(RegisterAfresh(bean), "") << point;
            ASSERT_EQ(Differences(registeredKeys, ExportClassesRoot()), "") << point << ": registered again";
            ASSERT_EQ(Differences(registeredFiles, FilesOutsideBackups()), "") << point << ": registered again";

            watch.Restart(k, refusedOnce, hollow);
            const std::string stoppedLines = UnregisterInProcess(bean.clsid);
            const std::vector<Deletion> stopped = watch.Deletions();
            watch.Restart();
            if (refusedOnce) {
                EXPECT_NE(stoppedLines.find(".. Failed.\r\n"), std::string::npos)
                    << point << ": no step failed:\n" << stoppedLines;
            }
            // The stopped run went the same way up to its stop.
            ASSERT_GT(stopped.size(), k) << point << ": the stopped run never got there";
            if (refusedOnce) {
                EXPECT_EQ(stopped.size(), k + 1) << point << ": removals went on after the refused one";
            }
            for (size_t j = 0; j <= k; ++j) {
                ASSERT_EQ(stopped[j].path, whole[j].path) << point << ": deletion " << j;
            }

            bool marksGone = false;
            for (size_t j = 0; j < k; ++j) {
                marksGone = marksGone || IsUnder(whole[j].path, classKey + "\\" + kControlMark) ||
                            IsUnder(whole[j].path, classKey + "\\JavaClass");
            }
            const auto listing = RunProcess("Skolvane.exe", "-d");
            EXPECT_EQ(listing.output.find("Beans CLSID = " + bean.clsid + "\r\n") != std::string::npos, !marksGone)
                << point << ": -d " << (marksGone ? "lists a class without its bean marks" : "lost the bean") << ":\n"
                << listing.output;

            // The command line run again, by the ProgID; every other point
            // with a backup folder, whose status must say nothing is left
            // (the pieces the stopped run took are already gone).
            const bool withFolder = k % 2 == 1;
            const auto rerun = RunProcess("Skolvane.exe", "-u " + bean.progId + (withFolder ? " C:\\backups" : ""));
            const std::string& output = rerun.output;
            const std::string form = withFolder ? ", run again with a backup folder" : ", run again";
            if (marksGone) {
                EXPECT_EQ(output,
                          "Error: '" + bean.progId + "' is not a valid JavaBean ProgID.\r\nOperation completed.\r\n")
                    << point << form;
                EXPECT_EQ(rerun.exitCode, withFolder ? 2u : 0u) << point << form;
            } else {
                EXPECT_TRUE(
                    EndsWith(output, "Deleting Beans CLSID-->" + bean.clsid + ".. OK.\r\nOperation completed.\r\n"))
                    << point << form << ":\n"
                    << output;
                EXPECT_EQ(rerun.exitCode, 0u) << point << form << ":\n" << output;
            }

            const auto keys = CompareExports(finalKeys, ExportClassesRoot());
            EXPECT_EQ(JoinLines(keys.removed), "") << point << ": removed beyond the uninterrupted run";
            const ProvenKey* window = WindowAt(whole, k, proven);
            std::vector<std::string> remnant;
            for (const std::string& line : keys.added) {
                if (window == nullptr || !IsAllowedRemnant(line, *window)) {
                    remnant.push_back(line);
                }
            }
            EXPECT_EQ(JoinLines(remnant), "")
                << point << ": left behind"
                << (window != nullptr ? " (beyond what may remain of " + window->path + ")" : "");
            EXPECT_EQ(Differences(finalFiles, FilesOutsideBackups()), "") << point << ": files";
        }
        if (last == DeletionWatch::kNone) {
            std::printf("%u deletions in one uninterrupted run:\n%s", static_cast<unsigned>(whole.size()),
                        list.c_str());
        }
    }
};

// A file of the bean that another program holds open (a host still
// running the bean). Held without sharing, it does not even open: the plan
// knows before the first removal, and "-u" removes nothing at all, in each
// form: every line "Failed.", the registry and the disk as they were, with
// a backup folder no folder written and status 1. Held with read sharing,
// it opens but does not go: the pieces before it go, nothing after it. In
// both, once the file is free, the same command line removes the bean
// whole, as one uninterrupted run does, with status 0.
TEST_F(InterruptedUnregistration, FinishedOnceAFileHeldOpenIsFree) {
    const BeanOptions bean = MachineBean(1);
    ASSERT_EQ(UnregisterInProcess(bean.clsid).find("Failed."), std::string::npos) << "the uninterrupted run";
    const std::vector<std::string> finalKeys = ExportClassesRoot();
    const std::vector<std::string> finalFiles = FilesOutsideBackups();

    struct Case {
        const char* name;
        std::string path;
        testsupport::Step step;
        DWORD share;
    };
    const Case cases[] = {
        {"the library file, held without sharing", beanfixture::TypeLibPath(bean), testsupport::kTypeLibFileStep, 0},
        {"the registry script, held without sharing", beanfixture::RegFilePath(bean), testsupport::kRegFileStep, 0},
        {"the library file, held with read sharing", beanfixture::TypeLibPath(bean), testsupport::kTypeLibFileStep,
         FILE_SHARE_READ},
        {"the registry script, held with read sharing", beanfixture::RegFilePath(bean), testsupport::kRegFileStep,
         FILE_SHARE_READ},
    };
    for (const Case& c : cases) {
        for (const bool withFolder : {false, true}) {
            const std::string name = std::string(c.name) + (withFolder ? ", -u with a backup folder" : ", -u");
            const std::string arguments = "-u " + bean.progId + (withFolder ? " C:\\backups" : "");
            ASSERT_EQ(RegisterAfresh(bean), "") << name;
            const std::vector<std::string> registeredKeys = ExportClassesRoot();
            const std::vector<std::string> registeredFiles = FilesOutsideBackups();
            const std::vector<std::string> folders = testsupport::FolderEntries("C:\\backups");
            HANDLE held = CreateFileA(c.path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE) << name;

            testsupport::Outcomes expected = AllOk(bean);
            for (int step = c.share == 0 ? 0 : c.step; step < testsupport::kStepCount; ++step) {
                expected[step].ok = false;
            }
            const auto stopped = RunProcess("Skolvane.exe", arguments);
            const std::vector<std::string> keysWhileHeld = ExportClassesRoot();
            const std::vector<std::string> filesWhileHeld = FilesOutsideBackups();
            const std::vector<std::string> foldersWhileHeld = testsupport::FolderEntries("C:\\backups");
            const std::string script =
                c.share == 0 && !withFolder ? RunProcess("Skolvane.exe", "-e " + bean.progId).output : "";
            CloseHandle(held);
            EXPECT_EQ(stopped.exitCode, withFolder ? 1u : 0u) << name << ":\n" << stopped.output;
            if (withFolder) {
                // Each line of the backup form is followed by its reason.
                std::string lines;
                for (size_t at = 0; at < stopped.output.size();) {
                    const size_t end = stopped.output.find("\r\n", at);
                    const std::string line = stopped.output.substr(at, end - at);
                    if (line.rfind("  ", 0) != 0 && line.rfind("Backup written", 0) != 0 &&
                        line.rfind("No backup written", 0) != 0) {
                        lines += line + "\r\n";
                    }
                    at = end == std::string::npos ? stopped.output.size() : end + 2;
                }
                EXPECT_EQ(lines, Render(expected)) << name << ":\n" << stopped.output;
            } else {
                EXPECT_EQ(stopped.output, Render(expected)) << name;
            }
            if (c.share == 0) {
                EXPECT_EQ(Differences(registeredKeys, keysWhileHeld), "") << name << ": keys changed";
                EXPECT_EQ(Differences(registeredFiles, filesWhileHeld), "") << name << ": files changed";
                EXPECT_EQ(JoinLines(foldersWhileHeld), JoinLines(folders)) << name << ": a backup folder was written";
                if (!withFolder) {
                    EXPECT_NE(script.find("; Kept, not removed by \"-u\": Beans CLSID " + bean.clsid),
                              std::string::npos)
                        << name << ": -e does not say the class stays:\n"
                        << script;
                    EXPECT_NE(script.find("removes nothing of the bean"), std::string::npos)
                        << name << ": -e does not say why:\n"
                        << script;
                }
            } else {
                // Nothing after the held file went.
                for (const std::string& key :
                     {"HKCR\\CLSID\\" + bean.clsid + "\\JavaClass", "HKCR\\TypeLib\\" + bean.libId,
                      "HKCR\\Interface\\" + bean.defaultIid, "HKCR\\CLSID\\" + bean.propPage}) {
                    EXPECT_FALSE(testsupport::LinesUnder(keysWhileHeld, key).empty()) << name << ": " << key << " went";
                }
            }

            const auto finished = RunProcess("Skolvane.exe", arguments);
            EXPECT_TRUE(EndsWith(finished.output,
                                 "Deleting Beans CLSID-->" + bean.clsid + ".. OK.\r\nOperation completed.\r\n"))
                << name << ", run again:\n"
                << finished.output;
            EXPECT_EQ(finished.exitCode, 0u) << name << ", run again:\n" << finished.output;
            EXPECT_EQ(Differences(finalKeys, ExportClassesRoot()), "") << name << ": keys after the second run";
            EXPECT_EQ(Differences(finalFiles, FilesOutsideBackups()), "") << name << ": files after the second run";
        }
    }
}

TEST_F(InterruptedUnregistration, FinishedAfterAStopAtDeletions0To7) { RunPoints(0, 8); }
TEST_F(InterruptedUnregistration, FinishedAfterAStopAtDeletions8To15) { RunPoints(8, 16); }
TEST_F(InterruptedUnregistration, FinishedAfterAStopAtDeletions16To23) { RunPoints(16, 24); }
TEST_F(InterruptedUnregistration, FinishedAfterAStopAtDeletions24On) { RunPoints(24, DeletionWatch::kNone); }
TEST_F(InterruptedUnregistration, FinishedAfterOneRefusalAtDeletions0To15) { RunPoints(0, 16, true); }
TEST_F(InterruptedUnregistration, FinishedAfterOneRefusalAtDeletions16On) { RunPoints(16, DeletionWatch::kNone, true); }
TEST_F(InterruptedUnregistration, FinishedAfterOneHollowKeyRemovalAtDeletions0To15) { RunPoints(0, 16, true, true); }
TEST_F(InterruptedUnregistration, FinishedAfterOneHollowKeyRemovalAtDeletions16On) {
    RunPoints(16, DeletionWatch::kNone, true, true);
}

}  // namespace
