// The string table and version block, read back from the built player.
#include <gtest/gtest.h>

#include <string>

#include "support/ChildProcess.h"
#include "support/DataModule.h"

namespace {

// Packs the sublanguage above ten bits of primary language: 1 << 10 | 9 is 0x0409, the same number
// that opens the string block's name "040904E4" below.
const WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The built player, loaded as data.
class PlayerModule : public testsupport::DataModule {
public:
    PlayerModule() : DataModule(testsupport::ExeFolder() + "QXDPLY07.exe") {}
};

TEST(Resources, StringTable) {
    PlayerModule player;
    // Must stop here on failure: a null module handle would make the resource calls search the
    // test's own exe instead.
    ASSERT_NE(player.Get(), nullptr) << "error " << GetLastError();
    const struct {
        UINT id;
        const char* text;
    } cases[] = {
        {7, "Your computer does not have enough memory available. To make more memory available, close other "
            "Windows applications. If no other applications are open, close other windows in the product you are "
            "running."},
        {9, "Files you need to run demos are not installed on your system. In order to run demos, you will need to "
            "reinstall the product."},
        {13, "Error in Demo"},
    };
    for (const auto& c : cases) {
        char text[1024] = "";
        int n = LoadStringA(player.Get(), c.id, text, sizeof text);
        // LoadStringA returns the characters copied, 0 when the string is missing, so a missing
        // one compares as empty text and the loop goes on. It takes no language, hence the
        // separate lookup below; 7, 9 and 13 all fall in block 1, as 13 / 16 + 1 is 1.
        EXPECT_EQ(std::string(text, n > 0 ? n : 0), c.text) << "string " << c.id;
        // Strings are kept in blocks of 16, numbered from 1.
        EXPECT_NE(FindResourceExA(player.Get(), reinterpret_cast<LPCSTR>(RT_STRING),
                                  MAKEINTRESOURCEA(c.id / 16 + 1), kUsEnglish),
                  nullptr)
            << "string " << c.id << " in U.S. English";
    }
}

TEST(Resources, VersionBlock) {
    // VerQueryValueA hands out pointers into this block, so it has to live as long as they are
    // read.
    const std::string block = testsupport::VersionBlock(testsupport::ExeFolder() + "QXDPLY07.exe");
    const VS_FIXEDFILEINFO* fixed = testsupport::FixedFileInfo(block);
    ASSERT_NE(fixed, nullptr) << "no version block with its fixed part: error " << GetLastError();
    UINT length = 0;
    // Each half packs two numbers, the higher word first: 0x00010002 is 1.2 and 0x00000009 is 0.9,
    // together 1.2.0.9.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u) << "file version 1.2";
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000009u) << "file version .0.9";
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010002u) << "product version 1.2";
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000009u) << "product version .0.9";
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // The length is in bytes, so 4 is one pair of WORDs, language then code page; checked before
    // either is read.
    ASSERT_EQ(length, 4u) << "one translation";
    EXPECT_EQ(translation[0], kUsEnglish);
    EXPECT_EQ(translation[1], 1252);

    // The block's name is that pair in hexadecimal: 0409, then 04E4, which is 1252.
    char* productName = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\ProductName",
                               reinterpret_cast<void**>(&productName), &length));
    EXPECT_STREQ(productName, "QXDPLY07");
}

}  // namespace
