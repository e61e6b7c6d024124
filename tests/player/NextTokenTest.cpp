// The token reader of the command tail: what each call copies into the
// token block, where it leaves the scan, and that it writes nothing past
// the block or into it when there is no token.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Player.h"

namespace {

struct TokenCase {
    const char* name;
    std::string text;
    bool found;
    std::string token;
    size_t end;  // where the returned position points into the text
};

const char kGuard = '#';

TEST(NextToken, CopiesOneTokenAndStopsAtItsEnd) {
    const std::string longest(256, 'a');
    const std::string tooLong(257, 'b');
    const TokenCase cases[] = {
        {"three tokens", "KA_MOD demo 2", true, "KA_MOD", 6},
        {"leading blanks and tabs", "  \t KA_MOD demo", true, "KA_MOD", 10},
        {"tab ends a token", "demo\t2", true, "demo", 4},
        {"several blanks before the last", "   2", true, "2", 4},
        {"token ends at the terminator", "2", true, "2", 1},
        {"blanks and tabs only give the empty token", " \t  ", true, "", 4},
        {"empty text", "", false, "", 0},
        {"byte above 127 at the end", "ab\x82", true, "ab\x82", 3},
        {"256 characters fit", longest + " next", true, longest, 256},
        {"257 characters are refused, not cut", tooLong + " next", true, "", 257},
        {"refused at the terminator", " " + tooLong, true, "", 258},
    };
    for (const TokenCase& c : cases) {
        // The block with guard bytes behind it, all guard to begin with; the
        // text followed by bytes that must never be read as part of it.
        char area[kWorkBlockSize + 16];
        std::memset(area, kGuard, sizeof area);
        std::string text = c.text + std::string(1, '\0') + "X Y";
        const char* end = NextToken(text.c_str(), area);
        if (!c.found) {
            EXPECT_EQ(end, nullptr) << "case: " << c.name;
            EXPECT_EQ(std::string(area, sizeof area), std::string(sizeof area, kGuard))
                << "case: " << c.name << ": the block is untouched";
            continue;
        }
        ASSERT_NE(end, nullptr) << "case: " << c.name;
        EXPECT_EQ(static_cast<size_t>(end - text.c_str()), c.end) << "case: " << c.name;
        EXPECT_EQ(std::string(area), c.token) << "case: " << c.name;
        EXPECT_EQ(std::string(area + kWorkBlockSize, 16), std::string(16, kGuard))
            << "case: " << c.name << ": written past the block";
        EXPECT_EQ(text, c.text + std::string(1, '\0') + "X Y") << "case: " << c.name << ": the text changed";
    }
}

TEST(NextToken, ReadsTheTailAsTheLaunchDoes) {
    const struct {
        const char* tail;
        const char* tokens[3];  // null: not found
    } cases[] = {
        {"KA_MOD demo 2", {"KA_MOD", "demo", "2"}},
        {"\t KA_MOD \t demo\t\t2 ", {"KA_MOD", "demo", "2"}},
        {"KA_MOD demo 2 fourth", {"KA_MOD", "demo", "2"}},
        {"KA_MOD", {"KA_MOD", nullptr, nullptr}},
        {"KA_MOD demo", {"KA_MOD", "demo", nullptr}},
        {"KA_MOD ", {"KA_MOD", "", nullptr}},
        {"", {nullptr, nullptr, nullptr}},
    };
    for (const auto& c : cases) {
        const char* p = c.tail;
        for (int i = 0; i < 3; ++i) {
            char block[kWorkBlockSize] = "";
            p = p != nullptr ? NextToken(p, block) : nullptr;
            if (c.tokens[i] == nullptr) {
                EXPECT_EQ(p, nullptr) << "tail \"" << c.tail << "\", token " << i + 1;
                break;
            }
            ASSERT_NE(p, nullptr) << "tail \"" << c.tail << "\", token " << i + 1;
            EXPECT_STREQ(block, c.tokens[i]) << "tail \"" << c.tail << "\", token " << i + 1;
        }
    }
}

}  // namespace
