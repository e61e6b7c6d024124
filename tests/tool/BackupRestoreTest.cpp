// "-r" of backups that are not as "-u" wrote them, and of backups that are:
// a backup is read whole and checked before the first write (cut, a record
// that does not decode, a copy missing or swapped, another computer: status
// 2 and nothing written), and only the bean's own pieces and files go back,
// by the rules "-u" removes them by, whatever the manifest says (a file in
// the Windows folder, through "..", a stream, a device, a relative path; a
// key of another class or of the shell: that line says "Failed." and why,
// the rest goes back). Texts outside the ANSI code page come back as the
// registry held them, a library file named so is never lost, and two backups of one stopped removal restored in
// either order give the machine as it was.
#include <gtest/gtest.h>

#include <objbase.h>

#include <functional>
#include <string>
#include <vector>

#include "BackupFiles.h"
#include "Backup.h"
#include "BeanFixture.h"
#include "DeletionWatch.h"
#include "support/ChildProcess.h"
#include "support/ClassesRoot.h"
#include "support/FileTree.h"
#include "support/RegistryExport.h"
#include "support/ToolStream.h"
#include "support/Unregistration.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using testsupport::Machine;
using testsupport::MachineDifferences;
using testsupport::ProcessResult;
using testsupport::RunProcess;
using testsupport::StartsWith;

const char kBackups[] = "C:\\backups";
const char kOtherClass[] = "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000E001}";

Machine Snapshot() {
    return testsupport::SnapshotMachine({"C:\\Beans", "C:\\Program Files (x86)\\Vendor", "C:\\Odd"});
}

// The hexadecimal form of an ASCII text's UTF-16 bytes, as the manifest
// writes names and paths; with the NUL, as a text value's data holds it.
std::string Utf16Hex(const std::string& text, bool withNul = false) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (size_t i = 0; i < text.size() + (withNul ? 1 : 0); ++i) {
        const unsigned char c = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
        hex += "00";
    }
    return hex;
}

std::string DigestHex(const std::string& path) {
    wchar_t wide[MAX_PATH];
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, MAX_PATH);
    BYTE digest[skolvane::kDigestSize];
    unsigned long long size = 0;
    if (!skolvane::DigestFile(wide, digest, &size)) {
        return "unreadable";
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (BYTE b : digest) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

// The manifest of a backup folder as lines, to be changed as someone with
// the right to write to the share could.
struct Manifest {
    std::string folder;
    std::vector<std::string> lines;

    explicit Manifest(const std::string& backup) : folder(backup) {
        const std::string text = testsupport::ReadFileBytes(folder + "\\backup.txt");
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
    }
    std::string Save() const {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        DeleteFileA((folder + "\\backup.txt").c_str());
        return testsupport::WriteTextFile(folder + "\\backup.txt", text);
    }
    // The index of the first line that starts with start; lines.size() when none.
    size_t Find(const std::string& start) const {
        size_t i = 0;
        while (i < lines.size() && lines[i].compare(0, start.size(), start) != 0) {
            ++i;
        }
        return i;
    }
    // The text value of the record of key path (its default value) made text.
    std::string SetDefaultText(const std::string& keyPath, const std::string& text) {
        const size_t key = Find("key " + Utf16Hex(keyPath));
        if (key + 1 >= lines.size() || Find("value") == lines.size()) {
            return "no record of " + keyPath;
        }
        lines[key + 1] = "value 1 - " + Utf16Hex(text, true);
        return "";
    }
    // The file line of copy made to go back at target, with the bytes of
    // the copy named source (its size and digest written as they are).
    std::string PointFile(const std::string& copy, const std::string& target, const std::string& source) {
        const size_t line = Find("file " + copy + " ");
        if (line == lines.size()) {
            return "no file line of " + copy;
        }
        const std::string bytes = testsupport::ReadFileBytes(folder + "\\" + source);
        lines[line] = "file " + copy + " " + std::to_string(bytes.size()) + " " + DigestHex(folder + "\\" + source) +
                      " " + Utf16Hex(target);
        if (copy != source) {
            DeleteFileA((folder + "\\" + copy).c_str());
            return testsupport::WriteTextFile(folder + "\\" + copy, bytes);
        }
        return "";
    }
    // A piece of one key with one text value, before the end line.
    void AddPiece(const std::string& view, const std::string& path, const std::string& value) {
        lines.insert(lines.end() - 1, {"piece " + view + " " + Utf16Hex(path), "key " + Utf16Hex(path),
                                       "value 1 - " + Utf16Hex(value, true)});
    }
};

class BackupRestore : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        ASSERT_TRUE(CreateDirectoryA(kBackups, nullptr));
        ASSERT_EQ(testsupport::WriteTextFile(testsupport::kBridgeServer, "MZ stand-in for the bridge"), "");
    }
    void TearDown() override { OleUninitialize(); }
};

// ---- Damaged and hostile backups ----

TEST_F(BackupRestore, OnlyAWholeBackupOfThisMachinesBeanIsWritten) {
    // A second bean, registered and backed up the same way, whose library
    // is a real type library of another LIBID.
    const BeanOptions other = BeanNumber(40);
    ASSERT_EQ(beanfixture::RegisterBean(other), "");
    ASSERT_EQ(RunProcess("Skolvane.exe", "-u " + other.progId + " " + kBackups).exitCode, 0u);
    const std::string otherLibrary = std::string(kBackups) + "\\" + other.progId + "\\file1";

    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string system32 = std::string(windows) + "\\system32\\skolnew.dll";
    const std::string startUp =
        "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp\\skol.cmd";

    struct Case {
        std::string name;
        // Changes the manifest or the folder of bean's backup; "" or what failed.
        std::function<std::string(Manifest&, const BeanOptions&)> change;
        DWORD exitCode;
        std::string line;                 // in the output
        std::vector<std::string> absent = {};  // files, or "HKCR\..." keys, that must not be there after
    };
    const auto libraryKey = [](const BeanOptions& b) { return "TypeLib\\" + b.libId + "\\1.0\\0\\win32"; };
    // The library's key and file line both name target, as a planted
    // backup would, the copy's bytes those of source.
    const auto libraryAt = [&](const std::string& target, const std::string& source) {
        return [=](Manifest& m, const BeanOptions& b) {
            return testsupport::InOrder({m.SetDefaultText(libraryKey(b), target), m.PointFile("file1", target, source)});
        };
    };
    const std::string refusedWhole = "Nothing was restored.\r\n";
    std::vector<Case> cases = {
        {"cut: its end line gone",
         [](Manifest& m, const BeanOptions&) {
             m.lines.pop_back();
             return m.Save();
         },
         2, "(it is cut short). " + refusedWhole},
        {"a value's data one hex digit short",
         [](Manifest& m, const BeanOptions&) {
             const size_t value = m.Find("value ");
             m.lines[value].pop_back();
             return m.Save();
         },
         2, "(a record of it does not read). " + refusedWhole},
        {"a copy missing",
         [](Manifest& m, const BeanOptions&) {
             return DeleteFileA((m.folder + "\\file1").c_str()) ? "" : "no copy to delete";
         },
         2, "(a copy of a file that the manifest names is missing or does not read). " + refusedWhole},
        {"a copy swapped for other bytes of the same size",
         [](Manifest& m, const BeanOptions&) {
             std::string bytes = testsupport::ReadFileBytes(m.folder + "\\file1");
             bytes[bytes.size() / 2] ^= 0x55;
             DeleteFileA((m.folder + "\\file1").c_str());
             return testsupport::WriteTextFile(m.folder + "\\file1", bytes);
         },
         2, "(a copy of a file is not the one that was backed up (its size or digest differs)). " + refusedWhole},
        {"made on another computer",
         [](Manifest& m, const BeanOptions&) {
             m.lines[1] = "computer " + Utf16Hex("OTHERPC");
             return m.Save();
         },
         2, "was made on the computer OTHERPC, not on this one ("},
        {"the library's copy into the system folder", libraryAt(system32, "file1"), 1,
         "  it lies in the Windows folder.\r\n", {system32}},
        {"the script's copy into the common StartUp folder as the library", libraryAt(startUp, "file2"), 1,
         "  the copy is no type library of the bean's library.\r\n", {startUp}},
        {"through \"..\" into the Windows folder",
         libraryAt("C:\\skol\\45\\..\\..\\windows\\skolnew.dll", "file1"), 1,
         "  its path climbs with \"..\" or holds a name the system would shorten.\r\n",
         {"C:\\windows\\skolnew.dll", "C:\\skol"}},
        {"into a stream of the library", libraryAt("C:\\Beans\\bean1.tlb:planted", "file1"), 1,
         "  its path names a stream or holds characters no file name holds.\r\n", {"C:\\Beans\\bean1.tlb"}},
        {"a device name", libraryAt("C:\\Beans\\com1.tlb", "file1"), 1, "  its path names a device.\r\n"},
        {"a relative path", libraryAt("Beans\\bean1.tlb", "file1"), 1,
         "  its path is not a full path on a drive.\r\n"},
        {"a share", libraryAt("\\\\server\\share\\bean1.tlb", "file1"), 1,
         "  its path is not a full path on a drive.\r\n"},
        {"the file line alone pointed elsewhere",
         [](Manifest& m, const BeanOptions&) { return m.PointFile("file1", "C:\\Beans\\planted.tlb", "file1"); }, 1,
         "  it is not where the bean's library or its script goes back.\r\n", {"C:\\Beans\\planted.tlb"}},
        {"the library's copy a type library of another LIBID",
         [&](Manifest& m, const BeanOptions& b) {
             return m.PointFile("file1", beanfixture::TypeLibPath(b), "..\\" + other.progId + "\\file1");
         },
         1, "  the copy is no type library of the bean's library.\r\n"},
        {"a command on the menu of every program",
         [](Manifest& m, const BeanOptions&) {
             m.AddPiece("0", "exefile\\shell\\skolverb\\command", "C:\\planted.exe");
             return m.Save();
         },
         1,
         "Restoring key-->HKEY_CLASSES_ROOT\\exefile\\shell\\skolverb\\command.. Failed.\r\n  it is not one of the "
         "bean's pieces.\r\n",
         {"HKCR\\exefile\\shell\\skolverb"}},
        {"another class's server",
         [](Manifest& m, const BeanOptions&) {
             m.AddPiece("0", std::string("CLSID\\") + kOtherClass + "\\InprocServer32", "C:\\planted.dll");
             return m.Save();
         },
         1, "  it is not one of the bean's pieces.\r\n", {std::string("HKCR\\CLSID\\") + kOtherClass}},
        {"a ProgID piece over a key of another program that is there",
         [](Manifest& m, const BeanOptions& b) {
             m.lines.insert(m.lines.end() - 1,
                            {"piece 0 " + Utf16Hex("Planted.Target"), "key " + Utf16Hex("Planted.Target"),
                             "key " + Utf16Hex("Planted.Target\\CLSID"), "value 1 - " + Utf16Hex(b.clsid, true)});
             return testsupport::InOrder(
                 {testsupport::SetDefault("Planted.Target\\shell\\open\\command", "C:\\another.exe"), m.Save()});
         },
         1, "  the key that is there is not the bean's, and is left as it is.\r\n",
         {"HKCR\\Planted.Target\\CLSID"}},
        // "\uFF30lanted.Target": its best-fit ANSI form is the other
        // program's ASCII name, a key -u could never have taken it from.
        {"a ProgID piece named with a look-alike of another program's key",
         [](Manifest& m, const BeanOptions& b) {
             const std::string name = "30ff" + Utf16Hex("lanted.Target");
             m.lines.insert(m.lines.end() - 1, {"piece 0 " + name, "key " + name, "key " + name + Utf16Hex("\\CLSID"),
                                                "value 1 - " + Utf16Hex(b.clsid, true)});
             return m.Save();
         },
         1, "  it is not one of the bean's pieces.\r\n"},
        {"a property page that is another program's class, there with its own server",
         [](Manifest& m, const BeanOptions& b) {
             const std::string page = std::string("CLSID\\") + kOtherClass;
             m.lines.insert(m.lines.end() - 1,
                            {"piece 0 " + Utf16Hex(page), "key " + Utf16Hex(page),
                             "key " + Utf16Hex(page + "\\InprocServer32"), "value 1 - " + Utf16Hex("C:\\planted.dll", true)});
             return testsupport::InOrder({m.SetDefaultText("CLSID\\" + b.clsid + "\\PropPage", kOtherClass),
                                          testsupport::SetDefault(page + "\\LocalServer32", "C:\\another.exe"),
                                          m.Save()});
         },
         1, "  the key that is there is not the bean's, and is left as it is.\r\n",
         {std::string("HKCR\\CLSID\\") + kOtherClass + "\\InprocServer32"}},
        {"the bean's class key in the 64-bit view",
         [](Manifest& m, const BeanOptions& b) {
             m.AddPiece("64", "CLSID\\" + b.clsid, "a class planted for 64-bit programs");
             return m.Save();
         },
         1, "  it is not one of the bean's pieces.\r\n"},
    };
    if (testsupport::RunsUnderWow64()) {
        cases.push_back({"another class's server in the 64-bit view",
                         [](Manifest& m, const BeanOptions&) {
                             m.AddPiece("64", std::string("CLSID\\") + kOtherClass + "\\InprocServer32",
                                        "C:\\planted.dll");
                             return m.Save();
                         },
                         1, "  it is not one of the bean's pieces.\r\n"});
    }
    int n = 1;
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BeanOptions bean = BeanNumber(n++);
        ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        const Machine original = Snapshot();
        ASSERT_EQ(RunProcess("Skolvane.exe", "-u " + bean.progId + " " + kBackups).exitCode, 0u);
        const std::string folder = std::string(kBackups) + "\\" + bean.progId;
        Manifest manifest(folder);
        ASSERT_EQ(c.change(manifest, bean), "");
        if (c.exitCode == 1) {
            ASSERT_EQ(manifest.Save(), "");
        }
        const Machine before = Snapshot();
        const ProcessResult restored = RunProcess("Skolvane.exe", "-r " + folder);
        EXPECT_EQ(restored.exitCode, c.exitCode) << restored.output;
        EXPECT_NE(restored.output.find(c.line), std::string::npos) << restored.output;
        const Machine after = Snapshot();
        if (c.exitCode == 2) {
            EXPECT_EQ(MachineDifferences(before, after), "") << "written before the check";
        }
        for (const std::string& path : c.absent) {
            const bool there = path.compare(0, 5, "HKCR\\") == 0 ? testsupport::KeyExists(path.substr(5))
                                                                 : testsupport::FileExists(path);
            EXPECT_FALSE(there) << path;
        }
        std::vector<std::string> left;
        testsupport::ListFileTree("C:\\Beans", false, left);
        for (const std::string& file : left) {
            EXPECT_EQ(file.find(".skolvane-restore"), std::string::npos) << file;
        }
        // Clean for the next case.
        RunProcess("Skolvane.exe", "-u " + bean.clsid);
        DeleteFileA(beanfixture::TypeLibPath(bean).c_str());
        DeleteFileA(beanfixture::RegFilePath(bean).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "exefile\\shell\\skolverb");
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "Planted.Target");
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"\xFF30lanted.Target");
        RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + kOtherClass).c_str());
    }
}

// ---- Texts outside the ANSI code page ----

// A class key's default value, a value's name and its data with letters no
// ANSI code page holds all of: "-u" and "-r" give back the very UTF-16 text.
TEST_F(BackupRestore, TextsOutsideTheCodePageComeBackAsTheyWere) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    struct Text {
        const char* name;
        std::wstring key;    // below HKEY_CLASSES_ROOT
        std::wstring value;  // its name
        std::wstring data;
    };
    const std::wstring classKey = L"CLSID\\" + std::wstring(bean.clsid.begin(), bean.clsid.end());
    const std::wstring progIdKey(bean.progId.begin(), bean.progId.end());
    const Text texts[] = {
        {"the class key's default value", classKey, L"", L"a text \x0416\x0438\x0437\x043d\x044c \x4e2d\x6587"},
        {"a value's name and data", classKey, L"Name \x0416", L"\x0106 and \x4e2d"},
        {"a value of the ProgID key", progIdKey, L"\x4e2d\x6587", L"\x0416"},
    };
    for (const Text& t : texts) {
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, t.key.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS) << t.name;
        ASSERT_EQ(RegSetValueExW(key, t.value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(t.data.c_str()),
                                 static_cast<DWORD>((t.data.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS)
            << t.name;
        RegCloseKey(key);
    }
    const Machine before = Snapshot();
    ASSERT_EQ(RunProcess("Skolvane.exe", "-u " + bean.progId + " " + kBackups).exitCode, 0u);
    // The ANSI script cannot carry them, and says so before each key that
    // holds them: the ProgID key and the class key.
    const std::string script = testsupport::ReadFileBytes(std::string(kBackups) + "\\" + bean.progId + "\\registry.reg");
    const std::string note = "; Below, names or texts hold characters this script cannot carry";
    size_t notes = 0;
    for (size_t at = script.find(note); at != std::string::npos; at = script.find(note, at + 1)) {
        ++notes;
    }
    EXPECT_EQ(notes, 2u) << script;
    const ProcessResult restored = RunProcess("Skolvane.exe", "-r " + std::string(kBackups) + "\\" + bean.progId);
    EXPECT_EQ(restored.exitCode, 0u) << restored.output;
    EXPECT_EQ(MachineDifferences(before, Snapshot()), "");
    for (const Text& t : texts) {
        wchar_t data[256] = L"";
        DWORD size = sizeof data - sizeof(wchar_t);
        DWORD type = REG_NONE;
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, t.key.c_str(), 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS) << t.name;
        EXPECT_EQ(RegQueryValueExW(key, t.value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
                  ERROR_SUCCESS)
            << t.name;
        RegCloseKey(key);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << t.name;
        EXPECT_TRUE(std::wstring(data) == t.data) << t.name << ": another text came back";
    }
}

// The bytes of the file at a Unicode name; "<not there>" when it does not open.
std::string BytesAt(const std::wstring& path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return "<not there>";
    }
    std::string bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(handle, chunk, sizeof chunk, &read, nullptr) && read > 0) {
        bytes.append(chunk, read);
    }
    CloseHandle(handle);
    return bytes;
}

// A library file and the script beside it named with letters outside the
// ANSI code page, and beside them the very files (a type library of the
// same LIBID, a script naming the class) at the name the registry's ANSI
// read gives, as a best-fit twin. "-u" in either form deletes the files the
// registry names, the twins never; the lines keep their ANSI text; "-e"
// lists both files as "-u" deletes them and "-c" finds them there; "-r"
// puts them back byte for byte at their very names.
TEST_F(BackupRestore, FilesNamedOutsideTheCodePageAreTheOnesRemovedAndPutBack) {
    const struct {
        const char* name;
        bool withFolder;
    } cases[] = {{"-u", false}, {"-u with a folder, then -r", true}};
    int n = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BeanOptions bean = BeanNumber(n++);
        ASSERT_EQ(beanfixture::RegisterBean(bean), "");
        const std::string fixtureLibrary = beanfixture::TypeLibPath(bean);
        const std::string fixtureScript = beanfixture::RegFilePath(bean);
        const std::wstring stem = L"C:\\Beans\\\x0106wiczenie" + std::to_wstring(n);
        struct {
            const char* name;
            std::wstring path;
            std::string bytes;
            std::string ansi;  // the name as the registry's ANSI read gives it
        } files[] = {{"the library", stem + L".tlb", testsupport::ReadFileBytes(fixtureLibrary), ""},
                     {"the script", stem + L".reg", testsupport::ReadFileBytes(fixtureScript), ""}};
        ASSERT_TRUE(MoveFileW(std::wstring(fixtureLibrary.begin(), fixtureLibrary.end()).c_str(), files[0].path.c_str()));
        ASSERT_TRUE(MoveFileW(std::wstring(fixtureScript.begin(), fixtureScript.end()).c_str(), files[1].path.c_str()));
        const std::string win32 = "TypeLib\\" + bean.libId + "\\1.0\\0\\win32";
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, win32.c_str(), 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(files[0].path.c_str()),
                                 static_cast<DWORD>((files[0].path.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
        char ansi[MAX_PATH] = "";
        DWORD size = sizeof ansi - 1;
        ASSERT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(ansi), &size),
                  ERROR_SUCCESS);
        RegCloseKey(key);
        files[0].ansi = ansi;
        files[1].ansi = files[0].ansi.substr(0, files[0].ansi.size() - 4) + ".reg";
        for (const auto& file : files) {
            const std::wstring twin(file.ansi.begin(), file.ansi.end());
            ASSERT_NE(twin, file.path) << file.name << ": the code page holds its name";
            ASSERT_EQ(file.ansi.find('?'), std::string::npos) << file.name << ": " << file.ansi << " names no file";
            ASSERT_EQ(testsupport::WriteTextFile(file.ansi, file.bytes), "") << file.name;
        }

        const std::string exported = RunProcess("Skolvane.exe", "-e " + bean.progId).output;
        const std::string listed = RunProcess("Skolvane.exe", "-c").output;
        for (const auto& file : files) {
            EXPECT_NE(exported.find("; File that \"-u\" deletes (not in this script): " + file.ansi + "\r\n"
                                    ";   Its name holds characters this script cannot carry"),
                      std::string::npos)
                << file.name << " in -e:\n" << exported;
        }
        for (const char* flag : {"Type Library File missing", "Registry File missing"}) {
            EXPECT_EQ(listed.find(flag), std::string::npos) << flag << " in -c:\n" << listed;
        }

        const Machine before = Snapshot();
        const std::string folder = std::string(kBackups) + "\\" + bean.progId;
        const ProcessResult removed =
            RunProcess("Skolvane.exe", "-u " + bean.progId + (c.withFolder ? std::string(" ") + kBackups : ""));
        EXPECT_EQ(removed.exitCode, 0u) << removed.output;
        const std::string lines[] = {"Deleting Type Library file-->" + files[0].ansi + ".. OK.\r\n",
                                     "Deleting Registry file-->" + files[1].ansi + ".. OK.\r\n"};
        for (const std::string& line : lines) {
            EXPECT_NE(removed.output.find(line), std::string::npos) << line << "in:\n" << removed.output;
        }
        for (const auto& file : files) {
            EXPECT_EQ(BytesAt(file.path), "<not there>") << file.name << " kept by -u";
            EXPECT_TRUE(testsupport::ReadFileBytes(file.ansi) == file.bytes) << file.name << "'s twin changed by -u";
        }
        if (c.withFolder) {
            const ProcessResult restored = RunProcess("Skolvane.exe", "-r " + folder);
            EXPECT_EQ(restored.exitCode, 0u) << restored.output;
            EXPECT_EQ(MachineDifferences(before, Snapshot()), "");
            for (const auto& file : files) {
                EXPECT_TRUE(BytesAt(file.path) == file.bytes) << file.name << " not back at its very name";
                EXPECT_TRUE(testsupport::ReadFileBytes(file.ansi) == file.bytes) << file.name << "'s twin changed by -r";
            }
            RunProcess("Skolvane.exe", "-u " + bean.clsid);
        }
        for (const auto& file : files) {
            DeleteFileW(file.path.c_str());
            DeleteFileA(file.ansi.c_str());
        }
    }
}

// ---- Backups of a removal that went in two runs ----

// "-u <bean> <folder>" stopped after deletion k (every later one refused, as
// when the process ends there), then "-u <CLSID> <folder>" finishes: the
// two backups, restored in either order, give the machine as it was.
TEST_F(BackupRestore, TwoBackupsOfAStoppedRemovalInEitherOrder) {
    const BeanOptions bean = testsupport::BeanServedByBridge(1);
    const GUID clsid = beanfixture::ParseGuid(bean.clsid);
    tooltest::DeletionWatch watch;
    ASSERT_TRUE(watch.Ready());
    for (size_t stop : {1u, 2u, 4u, 7u}) {
        for (bool firstRunFirst : {true, false}) {
            const std::string name =
                "stopped before deletion " + std::to_string(stop) + (firstRunFirst ? ", first run's first" : ", second run's first");
            SCOPED_TRACE(name);
            ASSERT_EQ(beanfixture::RegisterBean(bean), "");
            const Machine original = Snapshot();
            const std::string parent = std::string(kBackups) + "\\" + name;
            ASSERT_TRUE(CreateDirectoryA(parent.c_str(), nullptr));
            watch.Restart(stop);
            testsupport::WrittenBy([&](skolvane::OutputStream& out) {
                skolvane::UnregisterWithBackup(out, &clsid, bean.progId.c_str(), parent.c_str());
            });
            watch.Restart();
            const ProcessResult second = RunProcess("Skolvane.exe", "-u " + bean.clsid + " \"" + parent + "\"");
            ASSERT_TRUE(StartsWith(second.output, "Backup written to ")) << second.output;
            const std::string first = parent + "\\" + bean.progId;
            const std::string rest = parent + "\\" + bean.clsid;
            for (const std::string& folder : firstRunFirst ? std::vector<std::string>{first, rest}
                                                           : std::vector<std::string>{rest, first}) {
                const ProcessResult restored = RunProcess("Skolvane.exe", "-r \"" + folder + "\"");
                EXPECT_EQ(restored.exitCode, 0u) << folder << ":\n" << restored.output;
            }
            EXPECT_EQ(MachineDifferences(original, Snapshot()), "");
            ASSERT_EQ(RunProcess("Skolvane.exe", "-u " + bean.clsid).exitCode, 0u);
        }
    }
}

}  // namespace
