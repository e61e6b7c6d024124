// The launch's texts under a double-byte ANSI code page (932): scans step by
// characters, so a second byte that looks like a letter or a backslash is
// left alone, and a lead byte just before the terminator does not carry a
// scan past it. The build runs this program under a Japanese locale.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineFiles.h"
#include "Player.h"

namespace {

using playertest::EngineFiles;
using playertest::Lines;
using playertest::Show;

// Two-byte characters of code page 932: one whose second byte is 'a', one
// whose second byte is a backslash, and a plain one.
const char kTrailLetter[] = "\x82\x61";
const char kTrailBackslash[] = "\x95\x5C";
const char kPlain[] = "\x82\xA0";

class DoubleByte : public ::testing::Test {
protected:
    void SetUp() override {
        if (GetACP() != 932) {
            GTEST_SKIP() << "ANSI code page " << GetACP() << ": the locale for code page 932 was not made";
        }
        files_.UseHere();
    }

    void Restart() {
        files_.Prepare("");
        LoadAllLibraries();
        playerState = PlayerState{};
        playerState.engine = GetVXIhInstance();
        files_.Prepare("");
    }

    EngineFiles files_;
};

TEST_F(DoubleByte, TokensEndOnlyAtWholeCharacters) {
    const struct {
        const char* name;
        std::string text;
        std::string token;
        size_t end;
    } cases[] = {
        {"lead byte before the terminator", std::string("ab\x82"), std::string("ab\x82"), 3},
        {"lone lead byte", std::string("\x82"), std::string("\x82"), 1},
        {"two-byte characters", std::string(kPlain) + kTrailLetter + " x", std::string(kPlain) + kTrailLetter, 4},
    };
    for (const auto& c : cases) {
        std::string text = c.text + std::string(1, '\0') + "XYZ";
        char block[kWorkBlockSize + 8];
        std::memset(block, '#', sizeof block);
        const char* end = NextToken(text.c_str(), block);
        ASSERT_NE(end, nullptr) << "case: " << c.name;
        EXPECT_EQ(static_cast<size_t>(end - text.c_str()), c.end) << "case: " << c.name;
        EXPECT_EQ(std::string(block), c.token) << "case: " << c.name;
    }

    // A token of 128 two-byte characters is 256 bytes and fits; one more
    // character does not fit and is refused.
    std::string fits;
    for (int i = 0; i < 128; ++i) {
        fits += kPlain;
    }
    for (const std::string& token : {fits, fits + kPlain}) {
        char block[kWorkBlockSize + 8];
        std::memset(block, '#', sizeof block);
        const char* end = NextToken((token + " next").c_str(), block);
        ASSERT_NE(end, nullptr) << token.size() << " bytes";
        EXPECT_EQ(std::string(block), token.size() <= 256 ? token : "") << token.size() << " bytes";
        EXPECT_EQ(std::string(block + kWorkBlockSize, 8), std::string(8, '#')) << token.size() << " bytes";
    }
}

TEST_F(DoubleByte, LaunchTextsKeepTheirCharacters) {
    // The module code: only single-byte letters are upper-cased. The
    // show-me name: a second byte that is a backslash is no folder.
    Restart();
    std::string code = std::string("kz") + kTrailLetter;
    std::string name = std::string("demo") + kTrailBackslash;
    ProcessArgs((code + " " + name + " 5").c_str());
    Lines journal = files_.Journal();
    ASSERT_GE(journal.size(), 2u) << Show(journal);
    EXPECT_EQ(journal[0], "SetShowMeFile(\"" + name + "\")");
    EXPECT_EQ(journal[1], std::string("SetClientModName(\"KZ") + kTrailLetter + "\")");
}

TEST_F(DoubleByte, ModuleNameAfterTheLastBackslash) {
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {std::string("C:\\dir\\") + kTrailBackslash, kTrailBackslash},
        {std::string("C:\\") + kTrailBackslash + "\\demo", "demo"},
        {std::string(kPlain) + kTrailBackslash, std::string(kPlain) + kTrailBackslash},
    };
    for (const auto& c : cases) {
        Restart();
        playerState.sharedScript = "x";
        EXPECT_EQ(PrepareModule(c.path.c_str(), kCompileMemory), 0);
        EXPECT_EQ(std::string(playerState.moduleFileName), c.name) << "path " << c.path;
    }
}

}  // namespace
