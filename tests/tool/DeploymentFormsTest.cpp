// What the tool reads of the arguments a deployment script kept: the
// command line as a command prompt echoes it, split as the prompt splits
// %1, %2 ... for a script, or the values one a line; and the checks the
// scripts' arguments and the computer's name get before anything runs.
// The echoed lines here are the ones Windows' own prompt writes for the
// texts a deployment system passes: that prompt is not at hand, so its
// part (the echo of a comment, which it never parses) is written out, and
// the tool's part is tested on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DeploymentForms.h"

namespace {

using skolvane::ParseKeptArguments;

struct Kept {
    bool whole;
    std::vector<std::string> arguments;
};

Kept Parse(const std::string& text) {
    std::vector<char> buffer(text.size() + 1);
    const char* arguments[8] = {};
    size_t count = 0;
    Kept kept;
    kept.whole = ParseKeptArguments(text.data(), text.size(), buffer.data(), arguments, 8, &count);
    for (size_t i = 0; kept.whole && i < count && i < 8; ++i) {
        kept.arguments.push_back(arguments[i]);
    }
    if (kept.whole && count > 8) {
        kept.arguments.push_back("(" + std::to_string(count - 8) + " more)");
    }
    return kept;
}

std::string Echoed(const std::string& commandLine) {
    return "\r\nrem * skolvane-arguments:" + commandLine + ":end \r\n";
}

std::string Values(const std::vector<std::string>& values) {
    std::string text = "skolvane-values\r\n";
    for (const std::string& value : values) {
        text += "skolvane_value=" + value + "\r\n";
    }
    return text + "skolvane-values-end\r\n";
}

std::string Joined(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        joined += "[" + text + "]";
    }
    return joined;
}

// Each kept file as the tool reads it: the arguments a script gets, each
// as %~1 gives it (one leading and one trailing double quote off), or no
// arguments at all when the file is not whole.
TEST(DeploymentForms, KeptArgumentsReadAsTheScriptGetsThem) {
    struct Case {
        const char* name;
        std::string text;
        bool whole;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"two in double quotes, with blanks and an ampersand",
         Echoed(R"("Sample.ClockBean.1" "\\server\beans$\Deploy Tools & Co")"), true,
         {"Sample.ClockBean.1", R"(\\server\beans$\Deploy Tools & Co)"}},
        {"the prompt's own text before the comment",
         "\r\nC:\\Windows\\system32>rem * skolvane-arguments:\"a\" \"b\":end \r\n", true, {"a", "b"}},
        {"no arguments", Echoed(""), true, {}},
        {"blanks only", Echoed("   \t "), true, {}},
        {"an empty one, then another", Echoed("\"\" \"\""), true, {"", ""}},
        {"separators outside double quotes", Echoed("a,b;c=d\te  f"), true, {"a", "b", "c", "d", "e", "f"}},
        {"separators inside double quotes", Echoed("\"a,b;c=d e\""), true, {"a,b;c=d e"}},
        // The text that, put into set "bean=%~1", ends the quoting and runs
        // ver: here it is one argument holding double quotes, which the
        // checks then refuse.
        {"a double quote inside, and what a prompt would run after it",
         Echoed(R"("Acc"&ver>C:\x"y" "C:\backups")"), true, {R"(Acc"&ver>C:\x"y)", R"(C:\backups)"}},
        {"a double quote that is never closed", Echoed(R"("C:\a b & c)"), true, {R"(C:\a b & c)"}},
        {"a lone double quote", Echoed("\""), true, {""}},
        {"characters a prompt acts on, as they are", Echoed(R"x("%PATH%!x!^&|<>()" ^ %1)x"), true,
         {"%PATH%!x!^&|<>()", "^", "%1"}},
        {"the end mark inside an argument", Echoed("\"a:end\" b:end"), true, {"a:end", "b:end"}},
        {"more than the caller takes, counted", Echoed("1 2 3 4 5 6 7 8 9 10"), true,
         {"1", "2", "3", "4", "5", "6", "7", "8", "(2 more)"}},
        {"the values, blanks and characters as they are", Values({" Sample.ClockBean.1 ", "C:\\a\"b&c%d%!e!"}), true,
         {" Sample.ClockBean.1 ", "C:\\a\"b&c%d%!e!"}},
        {"the values, an empty one among them", Values({"a", ""}), true, {"a", ""}},
        {"the values, none", Values({}), true, {}},
        {"nothing", "", false, {}},
        {"the probe only", "\r\nrem * skolvane-probe \r\nskolvane-written\r\n", false, {}},
        {"an echoed line without its end (cut short)", "\r\nrem * skolvane-arguments:\"a\" \"b", false, {}},
        {"an echoed line whose end is not last", "\r\nrem * skolvane-arguments:\"a\":end x\r\n", false, {}},
        {"two echoed lines", Echoed("a") + Echoed("b"), false, {}},
        {"a NUL in the file", Echoed(std::string("a\0b", 3)), false, {}},
        {"the values without their end", "skolvane-values\r\nskolvane_value=a\r\n", false, {}},
        {"the values with a stray line", "skolvane-values\r\nskolvane_value=a\r\nother\r\nskolvane-values-end\r\n",
         false, {}},
        {"the values with a line after their end", Values({"a"}) + "skolvane_value=b\r\n", false, {}},
    };
    for (const Case& c : cases) {
        const Kept kept = Parse(c.text);
        EXPECT_EQ(kept.whole, c.whole) << c.name;
        EXPECT_EQ(Joined(kept.arguments), Joined(c.arguments)) << c.name;
    }
}

// The checks of the scripts' arguments and of the computer's name, at and
// past each limit and for each character refused.
TEST(DeploymentForms, ArgumentChecks) {
    enum Check { Bean, Folder200, Folder243, Computer };
    struct Case {
        const char* name;
        Check check;
        std::string text;
        bool taken;
    };
    std::vector<Case> cases = {
        {"a ProgID", Bean, "Sample.ClockBean.1", true},
        {"a ProgID of 39 characters", Bean, std::string(39, 'A'), true},
        {"a ProgID of 40 characters", Bean, std::string(40, 'A'), false},
        {"an empty ProgID", Bean, "", false},
        {"a CLSID in braces, lower case", Bean, "{6b0f3a10-5c2e-4d7b-8e11-2f4a00000001}", true},
        {"a CLSID without braces", Bean, "6B0F3A10-5C2E-4D7B-8E11-2F4A00000001", false},
        {"a CLSID with a letter that is no hexadecimal digit", Bean, "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000000G}", false},
        {"a folder of 200 characters", Folder200, "C:\\" + std::string(197, 'a'), true},
        {"a folder of 201 characters", Folder200, "C:\\" + std::string(198, 'a'), false},
        {"a folder of 243 characters", Folder243, "C:\\" + std::string(240, 'a'), true},
        {"a folder of 244 characters", Folder243, "C:\\" + std::string(241, 'a'), false},
        {"an empty folder", Folder200, "", false},
        {"a folder with blanks, & and brackets", Folder200, "\\\\server\\beans$\\A & B (old)", true},
        {"a computer name", Computer, "PC0042", true},
        {"a computer name of 63 characters", Computer, std::string(63, 'P'), true},
        {"a computer name of 64 characters", Computer, std::string(64, 'P'), false},
        {"no computer name", Computer, "", false},
    };
    for (const char c : std::string("\"%!^<>|*?\t")) {
        cases.push_back({"a folder holding one refused character", Folder243, std::string("C:\\a") + c + "b", false});
        cases.push_back({"a computer name holding one refused character", Computer, std::string("PC") + c, false});
    }
    for (const char c : std::string("&()\"%!^ ,;=-_/\\")) {
        cases.push_back({"a ProgID holding one refused character", Bean, std::string("Sample.") + c + "Bean", false});
    }
    for (const char c : std::string("\\/:")) {
        cases.push_back({"a computer name holding a path separator", Computer, std::string("..") + c + "X", false});
    }
    for (const Case& c : cases) {
        bool taken = false;
        switch (c.check) {
            case Bean:
                taken = skolvane::IsScriptBeanText(c.text.c_str());
                break;
            case Folder200:
                taken = skolvane::IsScriptFolderText(c.text.c_str(), 200);
                break;
            case Folder243:
                taken = skolvane::IsScriptFolderText(c.text.c_str(), 243);
                break;
            case Computer:
                taken = skolvane::IsScriptComputerName(c.text.c_str());
                break;
        }
        EXPECT_EQ(taken, c.taken) << c.name << ": " << c.text;
    }
}

}  // namespace
