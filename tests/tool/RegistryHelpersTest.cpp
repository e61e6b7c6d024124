// The registry and text helpers against the real registry, under a scratch
// key of HKEY_CLASSES_ROOT (each test case has a prefix of its own).
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <string>
#include <vector>

#include "RegistryHelpers.h"
#include "support/ClassesRoot.h"
#include "support/RegistryExport.h"

namespace {

using skolvane::AnsiToWide;
using skolvane::DeleteKeyTree;
using skolvane::DeleteSubtree;
using skolvane::IsTerminatedInTaskBlock;
using skolvane::ReadSubkeyDefault;
using skolvane::WideToAnsi;
using testsupport::CompareExports;
using testsupport::ExportRegistry;
using testsupport::JoinLines;
using testsupport::LinesUnder;

const char kScratch[] = "SkolvaneScratch";
const char kScratchShown[] = "HKEY_CLASSES_ROOT\\SkolvaneScratch";

// Creates HKCR\path; with data, also its default value of that type.
void PutKey(const std::string& path, DWORD type = REG_NONE, const void* data = nullptr, DWORD size = 0) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << path;
    if (data != nullptr) {
        EXPECT_EQ(RegSetValueExA(key, nullptr, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS) << path;
    }
    RegCloseKey(key);
}

void PutText(const std::string& path, const std::string& text) {
    PutKey(path, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

using testsupport::KeyExists;

std::vector<std::string> ExportScratch() { return ExportRegistry(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", kScratch); }

// Size of a block of task memory as the allocator knows it.
SIZE_T TaskMemorySize(void* block) {
    IMalloc* malloc = nullptr;
    if (FAILED(CoGetMalloc(1, &malloc))) {
        return static_cast<SIZE_T>(-1);
    }
    const SIZE_T size = malloc->GetSize(block);
    malloc->Release();
    return size;
}

class RegistryHelpers : public ::testing::Test {
protected:
    void SetUp() override { PutKey(kScratch); }
};

// The value buffer is larger than the helper may use, so that a write past
// its 256 bytes shows in the guard bytes behind it.
constexpr size_t kValueSize = 256;
constexpr size_t kGuardSize = 64;

struct ReadCase {
    const char* name;
    DWORD type;            // REG_NONE: the subkey gets no default value
    std::string data;      // stored exactly, no NUL added
    bool createSubkey;
    HRESULT expected;
    std::string text;      // what the buffer holds, up to its NUL, on S_OK
};

TEST_F(RegistryHelpers, ReadSubkeyDefaultDeliversWhatFitsWithItsNul) {
    const std::string dword("abc\0", 4);
    const ReadCase cases[] = {
        {"text of 255 characters", REG_SZ, std::string(255, 'a') + '\0', true, S_OK, std::string(255, 'a')},
        {"text of 256 characters", REG_SZ, std::string(256, 'b') + '\0', true, E_FAIL, ""},
        {"empty text", REG_SZ, std::string(1, '\0'), true, S_OK, ""},
        {"percent signs kept", REG_SZ, std::string("100%s %n%%") + '\0', true, S_OK, "100%s %n%%"},
        {"text stored without NUL", REG_SZ, "no terminator", true, S_OK, "no terminator"},
        {"255 bytes without NUL", REG_BINARY, std::string(255, 'c'), true, S_OK, std::string(255, 'c')},
        {"256 bytes without NUL", REG_BINARY, std::string(256, 'd'), true, E_FAIL, ""},
        {"256 bytes ending in NUL", REG_BINARY, std::string(255, 'e') + '\0', true, S_OK, std::string(255, 'e')},
        {"a number", REG_DWORD, dword, true, S_OK, "abc"},
        {"subkey without default value", REG_NONE, "", true, E_FAIL, ""},
        {"missing subkey", REG_NONE, "", false, E_FAIL, ""},
    };
    int index = 0;
    for (const ReadCase& c : cases) {
        const std::string keyPath = std::string(kScratch) + "\\case" + std::to_string(index++);
        PutKey(keyPath);
        if (c.createSubkey) {
            PutKey(keyPath + "\\JavaClass", c.type, c.type == REG_NONE ? nullptr : c.data.data(),
                   static_cast<DWORD>(c.data.size()));
        }
        char buffer[kValueSize + kGuardSize];
        std::memset(buffer, '#', sizeof buffer);

        const HRESULT hr = ReadSubkeyDefault(HKEY_CLASSES_ROOT, keyPath.c_str(), "JavaClass", buffer);

        EXPECT_EQ(hr, c.expected) << c.name;
        if (hr == S_OK && c.expected == S_OK) {
            const void* nul = std::memchr(buffer, '\0', kValueSize);
            ASSERT_NE(nul, nullptr) << c.name << ": no NUL inside the 256 bytes";
            const size_t length = static_cast<size_t>(static_cast<const char*>(nul) - buffer);
            EXPECT_EQ(std::string(buffer, length), c.text) << c.name;
        }
        EXPECT_EQ(std::string(buffer + kValueSize, kGuardSize), std::string(kGuardSize, '#'))
            << c.name << ": written past 256 bytes";
    }
}

struct PathCase {
    const char* name;
    size_t keyNameLength;  // of the one key below the scratch key
    HRESULT expected;
};

// The subkey's path is built in 256 bytes: a path that does not fit is
// refused, never cut short to the path of some other key.
TEST_F(RegistryHelpers, ReadSubkeyDefaultRefusesPathsLongerThan255) {
    // Scratch key (15), backslash, key name, backslash, "JavaClass" (9).
    const PathCase cases[] = {
        {"path of 255 characters", 255 - 26, S_OK},
        {"path of 256 characters", 256 - 26, E_FAIL},
        // Cut to 255 characters this path would end in "\Java", which exists.
        {"path of 260 characters", 260 - 26, E_FAIL},
    };
    for (const PathCase& c : cases) {
        const std::string keyPath = std::string(kScratch) + "\\" + std::string(c.keyNameLength, 'k');
        PutText(keyPath + "\\JavaClass", "right");
        PutText(keyPath + "\\Java", "cut short");
        ASSERT_TRUE(KeyExists(keyPath + "\\JavaClass")) << c.name;
        char buffer[kValueSize] = {};

        const HRESULT hr = ReadSubkeyDefault(HKEY_CLASSES_ROOT, keyPath.c_str(), "JavaClass", buffer);

        EXPECT_EQ(hr, c.expected) << c.name << " (" << keyPath.size() + 10 << " characters)";
        if (c.expected == S_OK) {
            EXPECT_STREQ(buffer, "right") << c.name;
        }
    }
}

// Builds a tree of the given depth below path, with `children` subkeys per
// key and a default and a named value on every key.
void PutTree(const std::string& path, int depth, int children) {
    PutText(path, "node");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_SET_VALUE, &key), ERROR_SUCCESS) << path;
    const DWORD number = 7;
    RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
    RegCloseKey(key);
    if (depth == 0) {
        return;
    }
    for (int i = 0; i < children; ++i) {
        // Names in descending order, mixed case: the order of creation is
        // not the order of enumeration.
        const char name[] = {static_cast<char>((i % 2 ? 'a' : 'A') + children - i), '\0'};
        PutTree(path + "\\" + name + std::to_string(depth), depth - 1, children);
    }
}

// path\L...L\M...M, names of 255 characters; made one level at a time
// because an ANSI key path of more than 260 characters is refused.
void PutLongNames(const std::string& path) {
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS) << path;
    for (char letter : {'L', 'M'}) {
        HKEY child = nullptr;
        const LONG status = RegCreateKeyExA(parent, std::string(255, letter).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, &child, nullptr);
        RegCloseKey(parent);
        ASSERT_EQ(status, ERROR_SUCCESS) << path << ": name of 255 " << letter;
        parent = child;
    }
    RegCloseKey(parent);
}

struct TreeCase {
    const char* name;
    std::string path;     // below the scratch key
    int depth;            // -1: nothing is created
    int children;
    bool longNames;       // also two levels of subkeys with 255-character names
};

TEST_F(RegistryHelpers, DeleteKeyTreeRemovesTheKeyAndAllBelowItOnly) {
    const TreeCase cases[] = {
        {"key without subkeys", "Leaf", 0, 0, false},
        {"three levels, three children each", "Tree", 3, 3, false},
        {"one chain forty levels deep", "Chain", 40, 1, false},
        {"subkey names of 255 characters", "Long", 1, 2, true},
        {"missing key", "Missing", -1, 0, false},
        {"below a missing key", "Absent\\Child", -1, 0, false},
    };
    for (const TreeCase& c : cases) {
        const std::string path = std::string(kScratch) + "\\" + c.path;
        if (c.depth >= 0) {
            PutTree(path, c.depth, c.children);
        }
        if (c.longNames) {
            PutLongNames(path);
        }
        // Neighbours that share the name's beginning must stay.
        PutTree(path + "Sibling", 1, 2);
        const std::vector<std::string> before = ExportScratch();

        const HRESULT hr = DeleteKeyTree(HKEY_CLASSES_ROOT, path.c_str());

        const std::vector<std::string> after = ExportScratch();
        const auto difference = CompareExports(before, after);
        const std::vector<std::string> tree = LinesUnder(before, std::string(kScratchShown) + "\\" + c.path);
        EXPECT_EQ(hr, c.depth >= 0 ? S_OK : E_FAIL) << c.name;
        EXPECT_EQ(difference.removed, tree) << c.name << ": removed\n" << JoinLines(difference.removed);
        EXPECT_TRUE(difference.added.empty()) << c.name << ": added\n" << JoinLines(difference.added);
        if (c.depth >= 0) {
            EXPECT_FALSE(tree.empty()) << c.name << ": the tree was not built";
            EXPECT_FALSE(KeyExists(path)) << c.name;
        }
    }
}

// DeleteSubtree hands the Win32 code up as it is.
TEST_F(RegistryHelpers, DeleteSubtreeReturnsWin32Codes) {
    PutTree(std::string(kScratch) + "\\Parent\\Tree", 2, 3);
    HKEY parent = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (std::string(kScratch) + "\\Parent").c_str(), 0, KEY_ALL_ACCESS,
                            &parent),
              ERROR_SUCCESS);
    struct {
        const char* name;
        LONG expected;
    } const cases[] = {
        {"Tree", ERROR_SUCCESS},
        {"Tree", ERROR_FILE_NOT_FOUND},  // gone now
        {"Missing", ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeleteSubtree(parent, c.name), c.expected) << "subkey " << c.name;
    }
    RegCloseKey(parent);
    EXPECT_TRUE(LinesUnder(ExportScratch(), std::string(kScratchShown) + "\\Parent\\Tree").empty());
    EXPECT_TRUE(KeyExists(std::string(kScratch) + "\\Parent"));
}

struct AnsiCase {
    const char* name;
    const char* text;         // null: a null text
    const wchar_t* expected;  // null: a null result
    SIZE_T size;              // of the allocation
};

TEST_F(RegistryHelpers, AnsiToWideAllocatesTwoBytesPerCharacterAndNul) {
    const std::string longText(255, 'x');
    const std::wstring longWide(255, L'x');
    const AnsiCase cases[] = {
        {"null", nullptr, nullptr, 0},
        {"empty", "", L"", 2},
        {"ProgID", "Sample.Bean1.1", L"Sample.Bean1.1", 30},
        {"255 characters", longText.c_str(), longWide.c_str(), 512},
        {"upper half of the code page", "caf\xE9", L"caf\u00E9", 10},
    };
    ASSERT_EQ(GetACP(), 1252u) << "the cases assume the Western code page";
    for (const AnsiCase& c : cases) {
        wchar_t* result = reinterpret_cast<wchar_t*>(1);  // must be overwritten

        const HRESULT hr = AnsiToWide(c.text, &result);

        EXPECT_EQ(hr, S_OK) << c.name;
        if (c.expected == nullptr) {
            EXPECT_EQ(result, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_EQ(std::wstring(result), c.expected) << c.name;
        EXPECT_EQ(TaskMemorySize(result), c.size) << c.name;
        CoTaskMemFree(result);
    }
}

struct WideCase {
    const char* name;
    const wchar_t* text;
    const char* expected;
    SIZE_T size;
};

TEST_F(RegistryHelpers, WideToAnsiLeavesRoomForTwoBytesPerCharacter) {
    const WideCase cases[] = {
        {"null", nullptr, nullptr, 0},
        {"empty", L"", "", 2},
        {"ten code units", L"0123456789", "0123456789", 22},
        {"CLSID text", L"{40FC6ED4-2438-11CF-A3DB-080036F12502}", "{40FC6ED4-2438-11CF-A3DB-080036F12502}", 78},
        {"upper half of the code page", L"caf\u00E9", "caf\xE9", 10},
    };
    ASSERT_EQ(GetACP(), 1252u) << "the cases assume the Western code page";
    for (const WideCase& c : cases) {
        char* result = reinterpret_cast<char*>(1);  // must be overwritten

        const HRESULT hr = WideToAnsi(c.text, &result);

        EXPECT_EQ(hr, S_OK) << c.name;
        if (c.expected == nullptr) {
            EXPECT_EQ(result, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(result, nullptr) << c.name;
        EXPECT_STREQ(result, c.expected) << c.name;
        EXPECT_EQ(TaskMemorySize(result), c.size) << c.name;
        CoTaskMemFree(result);
    }
}

// Blocks of the real task allocator holding the bytes given: a text is
// terminated only by a whole NUL code unit inside its block.
TEST_F(RegistryHelpers, TaskMemoryTextIsTerminatedOnlyInsideItsBlock) {
    struct BlockCase {
        const char* name;
        std::string bytes;
        bool terminated;
    };
    const BlockCase cases[] = {
        {"text and its NUL", std::string("a\0b\0\0\0", 6), true},
        {"only a NUL", std::string(2, '\0'), true},
        {"NUL ahead of more text", std::string("\0\0x\0", 4), true},
        {"text without NUL", std::string("E\0v\0i\0l\0", 8), false},
        {"binary without a zero unit", "Evil", false},
        {"zero bytes across two units", std::string("a\0\0b", 4), false},
        {"odd size, NUL only in the half unit", std::string("a\0\0", 3), false},
        {"empty block", "", false},
    };
    for (const BlockCase& c : cases) {
        const SIZE_T size = c.bytes.size();
        char* block = static_cast<char*>(CoTaskMemAlloc(size));
        ASSERT_NE(block, nullptr) << c.name;
        std::memcpy(block, c.bytes.data(), size);
        const SIZE_T room = TaskMemorySize(block);
        ASSERT_NE(room, static_cast<SIZE_T>(-1)) << c.name;
        // Should the allocator round the block up, its rest holds no NUL.
        std::memset(block + size, 'z', room - size);
        EXPECT_EQ(IsTerminatedInTaskBlock(reinterpret_cast<wchar_t*>(block)), c.terminated)
            << c.name << " (block of " << room << " bytes)";
        CoTaskMemFree(block);
    }
    EXPECT_FALSE(IsTerminatedInTaskBlock(nullptr)) << "null";
}

}  // namespace
