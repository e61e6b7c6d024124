// "-u" with a backup folder, and "-r": for each shape of bean the other
// tables have, "-u <bean> <folder>" then "-r <the folder it made>" must
// leave both views of the registry and every file on the disk as they were
// before "-u", byte for byte, with the type library loadable again. Every
// fault while the backup is written (no folder, a file in its place, a
// file of the bean that does not read, a process that stops part way)
// must leave the registry and the disk as they were. "-r" never writes
// over a file or key that is there again.
#include <gtest/gtest.h>

#include <objbase.h>
#include <oleauto.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Backup.h"
#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/CommandPrompt.h"
#include "support/FileTree.h"
#include "support/ImportHook.h"
#include "support/RegistryExport.h"
#include "support/ToolStream.h"
#include "support/Unregistration.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using testsupport::CompareExports;
using testsupport::EndsWith;
using testsupport::ExportClassesRoot;
using testsupport::JoinLines;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::StartsWith;

const char kBackups[] = "C:\\backups";

// What the machine holds: both views of the registry, and every file of
// the folders the cases put files in.
using testsupport::Machine;
using testsupport::MachineDifferences;
Machine Snapshot() {
    return testsupport::SnapshotMachine({"C:\\Beans", "C:\\Program Files (x86)\\Vendor", "C:\\Odd"});
}

// The folders inside kBackups.
std::vector<std::string> BackupFolders() { return testsupport::FolderEntries(kBackups); }

std::string LibraryLoads(const BeanOptions& bean) {
    ITypeLib* library = nullptr;
    const HRESULT hr = LoadRegTypeLib(beanfixture::ParseGuid(bean.libId), 1, 0, 0, &library);
    if (library != nullptr) {
        library->Release();
    }
    return SUCCEEDED(hr) ? "" : "LoadRegTypeLib failed";
}

class Backup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_TRUE(CreateDirectoryA(kBackups, nullptr));
        ASSERT_EQ(testsupport::WriteTextFile(testsupport::kBridgeServer, "MZ stand-in for the bridge"), "");
    }
    void TearDown() override { OleUninitialize(); }
};

// ---- Round trips ----

struct Shape {
    const char* name;
    std::function<BeanOptions(int)> bean;
    // What else the machine holds, registered after the bean; "" or what failed.
    std::function<std::string(const BeanOptions&)> beside;
    bool sixtyFourBitOnly;
};

std::vector<Shape> Shapes() {
    auto nothing = [](const BeanOptions&) { return std::string(); };
    return {
        {"a bean with its library and script in a folder of its own", [](int n) { return BeanNumber(n); }, nothing,
         false},
        {"a bean and its page served by one bridge in the system folder, its library deep under Program Files (x86)",
         testsupport::BeanServedByBridge, nothing, false},
        {"a bean without a type library",
         [](int n) {
             BeanOptions bean = BeanNumber(n);
             bean.libId.clear();
             return bean;
         },
         nothing, false},
        {"a bean whose library a 64-bit class names too (the library stays)", [](int n) { return BeanNumber(n); },
         [](const BeanOptions& bean) {
             return testsupport::InOrder(
                 {testsupport::SetDefault("CLSID\\{6B0F3A10-5C2E-4D7B-8E11-2F4A0000C001}", "A 64-bit class",
                                          KEY_WOW64_64KEY),
                  testsupport::SetDefault("CLSID\\{6B0F3A10-5C2E-4D7B-8E11-2F4A0000C001}\\TypeLib", bean.libId,
                                          KEY_WOW64_64KEY)});
         },
         true},
        {"a bean whose library the platform's registrar registered (interface keys in both views)",
         [](int n) {
             BeanOptions bean = BeanNumber(n);
             bean.platformRegistrar = true;
             return bean;
         },
         nothing, false},
    };
}

TEST_F(Backup, RemovedAndPutBackAsItWas) {
    int n = 1;
    for (const Shape& shape : Shapes()) {
        if (shape.sixtyFourBitOnly && !testsupport::RunsUnderWow64()) {
            continue;
        }
        const BeanOptions bean = shape.bean(n++);
        ASSERT_EQ(beanfixture::RegisterBean(bean), "") << shape.name;
        ASSERT_EQ(shape.beside(bean), "") << shape.name;
        const Machine before = Snapshot();

        const ProcessResult removed = RunProcess("Skolvane.exe", "-u " + bean.progId + " " + kBackups);
        EXPECT_TRUE(removed.finished) << shape.name;
        // A piece kept for another user leaves nothing to do.
        EXPECT_EQ(removed.exitCode, 0u) << shape.name << ":\n" << removed.output;
        const std::string folder = std::string(kBackups) + "\\" + bean.progId;
        EXPECT_TRUE(StartsWith(removed.output, "Backup written to " + folder + ".\r\n")) << shape.name << ":\n"
                                                                                    << removed.output;
        // After the backup's line, the very lines of "-u".
        EXPECT_TRUE(
            EndsWith(removed.output, "Deleting Beans CLSID-->" + bean.clsid + ".. OK.\r\nOperation completed.\r\n"))
            << shape.name;
        EXPECT_NE(MachineDifferences(before, Snapshot()), "") << shape.name << ": -u removed nothing";
        // The script in the folder is what "-e" prints, and imports by hand.
        EXPECT_FALSE(testsupport::ReadFileBytes(folder + "\\registry.reg").empty()) << shape.name;

        const ProcessResult restored = RunProcess("Skolvane.exe", "-r \"" + folder + "\"");
        EXPECT_TRUE(restored.finished) << shape.name;
        EXPECT_EQ(restored.exitCode, 0u) << shape.name << ":\n" << restored.output;
        EXPECT_EQ(restored.output.find("Failed."), std::string::npos) << shape.name << ":\n" << restored.output;
        EXPECT_EQ(MachineDifferences(before, Snapshot()), "") << shape.name << ": not as it was";
        if (!bean.libId.empty()) {
            EXPECT_EQ(LibraryLoads(bean), "") << shape.name;
        }
        EXPECT_NE(RunProcess("Skolvane.exe", "-d").output.find("Beans CLSID = " + bean.clsid + "\r\n"),
                  std::string::npos)
            << shape.name << ": -d does not list the bean again";
    }
}

// The backup's script is "-e"'s output for the same bean, byte for byte.
TEST_F(Backup, ScriptIsWhatMinusEPrints) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string exported = RunProcess("Skolvane.exe", "-e " + bean.progId).output;
    const ProcessResult removed = RunProcess("Skolvane.exe", "-u " + bean.clsid + " " + kBackups);
    ASSERT_EQ(removed.exitCode, 0u) << removed.output;
    EXPECT_EQ(testsupport::ReadFileBytes(std::string(kBackups) + "\\" + bean.clsid + "\\registry.reg"), exported);
}

// ---- Hostile paths ----

// Library files whose paths a command prompt would expand or misread, and
// letters outside ASCII: backed up and put back at exactly that path.
TEST_F(Backup, FilesGoBackAtPathsACommandPromptWouldMisread) {
    struct Place {
        std::string folder;
        std::string file;
    };
    std::vector<Place> places = {
        {"C:\\Odd\\%PATH% and %WINDIR%", "lib ^&!%x%.tlb"},
        {"C:\\Odd\\caret ^ and amp & bang ! (parens)", "lib ^&!%x%.tlb"},
    };
    // Letters of the ANSI code page outside ASCII; under a double-byte
    // code page, characters whose second byte is a backslash.
    if (GetEnvironmentVariableA("SKOLVANE_DOUBLE_BYTE", nullptr, 0) > 0) {
        ASSERT_TRUE(IsDBCSLeadByte(0x95)) << "code page " << GetACP() << " is not double-byte";
        places.push_back({"C:\\Odd\\\x82\xa0\x82\xa2 folder", "\x95\x5C\x83\x5C \x82\xa0 (lib).tlb"});
    } else {
        places.push_back({"C:\\Odd\\\xC4rger \xE9t\xE9 \xDF", "\xE9t\xE9.tlb"});
    }
    int n = 1;
    for (const Place& place : places) {
        const std::string& folder = place.folder;
        BeanOptions bean = BeanNumber(n++);
        bean.folder = folder;
        bean.typeLibFileName = place.file;
        ASSERT_EQ(beanfixture::RegisterBean(bean), "") << folder;
        const Machine before = Snapshot();
        ASSERT_EQ(RunProcess("Skolvane.exe", "-u " + bean.progId + " " + kBackups).exitCode, 0u) << folder;
        EXPECT_FALSE(testsupport::FileExists(beanfixture::TypeLibPath(bean))) << folder;
        const ProcessResult restored =
            RunProcess("Skolvane.exe", "-r \"" + std::string(kBackups) + "\\" + bean.progId + "\"");
        EXPECT_EQ(restored.exitCode, 0u) << folder << ":\n" << restored.output;
        EXPECT_NE(restored.output.find("Restoring file-->" + beanfixture::TypeLibPath(bean) + ".. OK.\r\n"),
                  std::string::npos)
            << folder << ":\n"
            << restored.output;
        EXPECT_EQ(MachineDifferences(before, Snapshot()), "") << folder;
    }
}

// ---- "-r" over what is there again ----

// "-r" completes what it finds partly there and never changes what is
// there: a value or file with the same data counts as put back, one with
// other data stays, and its line says "Failed." and why.
TEST_F(Backup, WhatIsThereIsCompletedNeverChanged) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const Machine original = Snapshot();
    ASSERT_EQ(RunProcess("Skolvane.exe", "-u " + bean.progId + " " + kBackups).exitCode, 0u);
    const std::string folder = std::string(kBackups) + "\\" + bean.progId;
    const std::string library = beanfixture::TypeLibPath(bean);
    const std::string classLine = "Restoring key-->HKEY_CLASSES_ROOT\\CLSID\\" + bean.clsid + ".. ";
    const std::string libraryLine = "Restoring file-->" + library + ".. ";

    struct Case {
        const char* name;
        std::function<std::string()> makeThere;
        DWORD exitCode;
        std::string line;  // a line of the output, with the one after it
        bool asOriginal;   // the machine as before "-u"; else only what was missing added
    };
    const Case cases[] = {
        {"the bean registered again as it was", [&] { return beanfixture::RegisterBean(bean); }, 0,
         classLine + "OK.\r\n", true},
        {"its ProgID key left by a stopped run, without its CLSID subkey",
         [&] { return testsupport::SetDefault(bean.progId, bean.name); }, 0,
         "Restoring key-->HKEY_CLASSES_ROOT\\" + bean.progId + ".. OK.\r\n", true},
        {"the bean registered again under another name",
         [&] {
             BeanOptions renamed = bean;
             renamed.name = "Sample Bean, renamed";
             return beanfixture::RegisterBean(renamed);
         },
         1,
         classLine + "Failed.\r\n  the default value of HKEY_CLASSES_ROOT\\CLSID\\" + bean.clsid +
             " is there with other data, and is left as it is.\r\n",
         false},
        {"its library file put back by hand", [&] { return testsupport::WriteTextFile(library, "by hand"); }, 1,
         libraryLine + "Failed.\r\n  a file with other bytes is there, and is left as it is.\r\n", false},
        {"a folder in its library file's place",
         [&] { return CreateDirectoryA(library.c_str(), nullptr) ? "" : "no folder made"; }, 1,
         libraryLine + "Failed.\r\n  a folder is there in its place.\r\n", false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.makeThere(), "") << c.name;
        const Machine before = Snapshot();
        const std::string libraryThere = testsupport::ReadFileBytes(library);
        const ProcessResult restored = RunProcess("Skolvane.exe", "-r " + folder);
        EXPECT_EQ(restored.exitCode, c.exitCode) << c.name << ":\n" << restored.output;
        EXPECT_NE(restored.output.find(c.line), std::string::npos) << c.name << ":\n" << restored.output;
        const Machine after = Snapshot();
        if (c.asOriginal) {
            EXPECT_EQ(MachineDifferences(original, after), "") << c.name;
        } else {
            // What was there stays as it was; only what was missing came back.
            const auto keys = CompareExports(before.keys, after.keys);
            EXPECT_EQ(JoinLines(keys.removed), "") << c.name;
            EXPECT_EQ(testsupport::ReadFileBytes(library), libraryThere) << c.name;
        }
        // Clean for the next case.
        RunProcess("Skolvane.exe", "-u " + bean.clsid);
        RemoveDirectoryA(library.c_str());
        DeleteFileA(library.c_str());
        DeleteFileA(beanfixture::RegFilePath(bean).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, bean.progId.c_str());
    }
}

TEST_F(Backup, AFolderOfNoBackupIsNoBackup) {
    const std::string folder = std::string(kBackups) + "\\empty";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    struct Case {
        const char* name;
        const char* manifest;  // null: none
        std::string line;
    };
    const Case cases[] = {
        {"no manifest", nullptr, "Error: '" + folder + "' holds no backup of Skolvane.\r\n"},
        {"a manifest of another program", "Another program's backup\r\nend\r\n",
         "Error: '" + folder + "' holds no backup of Skolvane.\r\n"},
        // Names in the ANSI code page and no digests: it cannot be checked.
        {"a manifest of the first version", "Skolvane backup 1\r\ncomputer 41\r\nend\r\n",
         "Error: the backup in '" + folder +
             "' cannot be used (an earlier version of Skolvane wrote it, and this one cannot check it: import its "
             "registry.reg with reg import and copy its files back by hand, as its manifest names them). Nothing "
             "was restored.\r\n"},
    };
    for (const Case& c : cases) {
        DeleteFileA((folder + "\\backup.txt").c_str());
        if (c.manifest != nullptr) {
            ASSERT_EQ(testsupport::WriteTextFile(folder + "\\backup.txt", c.manifest), "") << c.name;
        }
        const Machine before = Snapshot();
        const ProcessResult restored = RunProcess("Skolvane.exe", "-r " + folder);
        EXPECT_EQ(restored.exitCode, 2u) << c.name;
        EXPECT_EQ(restored.output, c.line + "Operation completed.\r\n") << c.name;
        EXPECT_EQ(MachineDifferences(before, Snapshot()), "") << c.name;
    }
}

// ---- Faults while the backup is written ----

TEST_F(Backup, NothingRemovedWhenTheBackupCannotBeWritten) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    ASSERT_EQ(testsupport::WriteTextFile("C:\\a file", "not a folder"), "");
    struct Case {
        const char* name;
        std::string folder;
        std::string line;
        DWORD exitCode;
    };
    const Case cases[] = {
        {"a folder that does not exist", "C:\\no such folder",
         "Error: no backup folder could be made in 'C:\\no such folder' (it does not exist). Nothing was "
         "removed.\r\n",
         3},
        {"a file in the folder's place", "C:\\a file",
         "Error: no backup folder could be made in 'C:\\a file' (it is no folder). Nothing was removed.\r\n", 3},
        {"a text that names no bean", kBackups, "Error: 'No.Such.Bean' is not a valid JavaBean ProgID.\r\n", 2},
    };
    for (const Case& c : cases) {
        const Machine before = Snapshot();
        const std::string given = c.exitCode == 2 ? "No.Such.Bean" : bean.progId;
        const ProcessResult run = RunProcess("Skolvane.exe", "-u " + given + " \"" + c.folder + "\"");
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(run.output, c.line + "Operation completed.\r\n") << c.name;
        EXPECT_EQ(MachineDifferences(before, Snapshot()), "") << c.name;
        EXPECT_TRUE(BackupFolders().empty()) << c.name << ": something was written";
    }
}

// Small file systems of their own, mapped as drives (tests/harness/
// small-drives): S: with less room than one bean's backup, filled before
// the run to leave no room, one page, or its 16 KiB (part of the backup),
// and R: that cannot be written. The disk as it was, and nothing of the
// run left on the drive.
TEST_F(Backup, NothingRemovedOnAFullOrReadOnlyDrive) {
    const char* drives = std::getenv("SKOLVANE_EXTRA_DRIVES");
    if (drives == nullptr || std::string(drives).find("s=") == std::string::npos ||
        std::string(drives).find("r=") == std::string::npos) {
        GTEST_SKIP() << "no small file systems mounted for this run (tests/harness/small-drives needs the right to "
                        "mount)";
    }
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const char kFiller[] = "S:\\filler";
    struct Case {
        const char* name;
        const char* folder;
        long long room;  // bytes left free by a filler file; -1: no filler
    };
    const Case cases[] = {
        {"a drive with no room at all", "S:\\", 0},
        {"a drive with one page of room", "S:\\", 4096},
        {"a drive with room for part of the backup", "S:\\", -1},
        {"a drive that cannot be written", "R:\\", -1},
    };
    for (const Case& c : cases) {
        if (c.room >= 0) {
            ULARGE_INTEGER free = {};
            ASSERT_TRUE(GetDiskFreeSpaceExA("S:\\", &free, nullptr, nullptr)) << c.name;
            const long long fill = static_cast<long long>(free.QuadPart) - c.room;
            ASSERT_EQ(testsupport::WriteTextFile(kFiller, std::string(fill > 0 ? static_cast<size_t>(fill) : 0, 'f')),
                      "")
                << c.name;
        }
        const Machine before = Snapshot();
        const ProcessResult run = RunProcess("Skolvane.exe", "-u " + bean.progId + " " + c.folder);
        EXPECT_EQ(run.exitCode, 3u) << c.name << ":\n" << run.output;
        EXPECT_NE(run.output.find("Nothing was removed.\r\n"), std::string::npos) << c.name << ":\n" << run.output;
        EXPECT_EQ(MachineDifferences(before, Snapshot()), "") << c.name;
        DeleteFileA(kFiller);
        std::vector<std::string> left;
        testsupport::ListFileTree(c.folder, false, left);
        EXPECT_EQ(JoinLines(left), "") << c.name << ": what was written of the backup stayed";
        std::vector<std::string> entries = testsupport::FolderEntries(c.folder);
        EXPECT_TRUE(entries.empty()) << c.name << ": " << (entries.empty() ? "" : entries[0]) << " stayed";
    }
}

// A name taken: the next number, and the folder that is there untouched.
TEST_F(Backup, ATakenNameGetsTheNextNumber) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const std::string taken = std::string(kBackups) + "\\" + bean.progId;
    ASSERT_TRUE(CreateDirectoryA(taken.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((taken + ".2").c_str(), nullptr));
    const ProcessResult run = RunProcess("Skolvane.exe", "-u " + bean.progId + " " + kBackups);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_TRUE(StartsWith(run.output, "Backup written to " + taken + ".3.\r\n")) << run.output;
    std::vector<std::string> inTaken;
    testsupport::ListFileTree(taken, false, inTaken);
    testsupport::ListFileTree(taken + ".2", false, inTaken);
    EXPECT_TRUE(inTaken.empty()) << "a folder that was there was written into";
}

// In process, the system's calls staged: a file of the bean that does not
// read, a write that fails (a full disk), and a process that stops part
// way (the hook ends the run there, as an end of the process would: no
// cleanup of the tool runs after it).
struct Stop {};

// Armed only while the tool's code runs: the test's own reads and writes
// go through the same import table.
bool g_armRead = false;
bool g_armWrite = false;
int g_callsLeft = 0;
bool g_stop = false;
testsupport::ImportHook<decltype(&ReadFile)>* g_readFile = nullptr;
testsupport::ImportHook<decltype(&WriteFile)>* g_writeFile = nullptr;

BOOL WINAPI FailingReadFile(HANDLE file, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED overlapped) {
    if (g_armRead && --g_callsLeft < 0) {
        SetLastError(ERROR_READ_FAULT);
        return FALSE;
    }
    return g_readFile->Real()(file, data, size, read, overlapped);
}

BOOL WINAPI FailingWriteFile(HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped) {
    if (g_armWrite && --g_callsLeft < 0) {
        if (g_stop) {
            throw Stop();
        }
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return g_writeFile->Real()(file, data, size, written, overlapped);
}

TEST_F(Backup, StagedFaultsRemoveNothing) {
    BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    const GUID clsid = beanfixture::ParseGuid(bean.clsid);
    testsupport::ImportHook<decltype(&ReadFile)> readFile("kernel32.dll", "ReadFile", FailingReadFile);
    testsupport::ImportHook<decltype(&WriteFile)> writeFile("kernel32.dll", "WriteFile", FailingWriteFile);
    ASSERT_TRUE(readFile.Installed() && writeFile.Installed()) << "the calls are not in the import table";
    g_readFile = &readFile;
    g_writeFile = &writeFile;

    struct Case {
        std::string name;
        bool read;  // ReadFile fails (else WriteFile)
        bool stop;  // the run ends there
        int after;  // calls that go through first
    };
    std::vector<Case> cases;
    for (int after : {0, 1}) {
        cases.push_back(
            {"a file of the bean that does not read, after " + std::to_string(after) + " reads", true, false, after});
    }
    for (int after : {0, 1, 2, 3, 5, 8, 12}) {
        cases.push_back({"a full disk after " + std::to_string(after) + " writes", false, false, after});
        cases.push_back({"a stop after " + std::to_string(after) + " writes", false, true, after});
    }
    for (const Case& c : cases) {
        const Machine before = Snapshot();
        const std::vector<std::string> foldersBefore = BackupFolders();
        g_callsLeft = c.after;
        g_stop = c.stop;
        bool stopped = false;
        int status = -1;
        std::string lines;
        g_armRead = c.read;
        g_armWrite = !c.read;
        lines = testsupport::WrittenBy([&](skolvane::OutputStream& out) {
            try {
                status = skolvane::UnregisterWithBackup(out, &clsid, bean.progId.c_str(), kBackups);
            } catch (const Stop&) {
                stopped = true;
            }
        });
        g_armRead = false;
        g_armWrite = false;
        EXPECT_EQ(MachineDifferences(before, Snapshot()), "") << c.name << ": removed";
        if (c.stop) {
            EXPECT_TRUE(stopped) << c.name << ": never got there";
            // What the stop left is no backup to "-r".
            for (const std::string& name : BackupFolders()) {
                if (std::find(foldersBefore.begin(), foldersBefore.end(), name) == foldersBefore.end()) {
                    EXPECT_EQ(RunProcess("Skolvane.exe", "-r \"" + std::string(kBackups) + "\\" + name + "\"").exitCode,
                              2u)
                        << c.name;
                }
            }
        } else {
            EXPECT_EQ(status, skolvane::kBackupUnwritten) << c.name << ":\n" << lines;
            EXPECT_NE(lines.find("Nothing was removed."), std::string::npos) << c.name << ":\n" << lines;
            EXPECT_EQ(BackupFolders(), foldersBefore) << c.name << ": the partial backup stayed";
        }
    }
}

}  // namespace
