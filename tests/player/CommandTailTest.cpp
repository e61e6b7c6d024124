// The process entry's cut of the program name from the command line.
#include <gtest/gtest.h>

#include <string>

#include "Player.h"

namespace {

struct TailCase {
    const char* name;
    const char* commandLine;
    const char* tail;
};

TEST(CommandTail, CutsTheProgramName) {
    // A leading quote moves the cut to just past the closing quote, otherwise the name ends at the
    // first blank. Whatever compares at or below a space is then skipped, so \x01 and \x1f vanish
    // with the tabs. Bytes such as \xe9 and \xa0 are negative in a signed char and would pass for
    // blanks in a signed comparison; those rows pin that they count as text.
    const TailCase cases[] = {
        {"quoted path with blanks", "\"C:\\Program Files\\Demo Player\\QXDPLY07.exe\"   KA_MOD x 1", "KA_MOD x 1"},
        {"unquoted path", "C:\\Demo\\QXDPLY07.exe KA_MOD x 1", "KA_MOD x 1"},
        {"bare program name", "QXDPLY07", ""},
        {"quoted program name only", "\"C:\\Program Files\\QXDPLY07.exe\"", ""},
        {"closing quote missing", "\"C:\\Program Files\\QXDPLY07.exe KA_MOD x 1", ""},
        {"empty line", "", ""},
        {"tabs and control characters", "QXDPLY07.exe\t\x01\x1f \tKA_MOD\tx 1", "KA_MOD\tx 1"},
        {"nothing between quote and tail", "\"C:\\Demo Player\\QXDPLY07.exe\"KA_MOD x 1", "KA_MOD x 1"},
        {"unquoted path cut at its first blank", "C:\\Program Files\\QXDPLY07.exe KA_MOD", "Files\\QXDPLY07.exe KA_MOD"},
        {"code page characters in the name", "C:\\D\xe9mo\\QXDPLY07.exe KA_MOD", "KA_MOD"},
        {"code page character begins the tail", "QXDPLY07.exe \xa0KA_MOD", "\xa0KA_MOD"},
        {"blanks at the end kept", "QXDPLY07.exe  KA_MOD x 1  ", "KA_MOD x 1  "},
        {"blanks only after the name", "QXDPLY07.exe   ", ""},
    };
    for (const TailCase& c : cases) {
        const char* tail = CommandTail(c.commandLine);
        EXPECT_EQ(std::string(tail), c.tail) << "case: " << c.name;
        // The tail is the rest of the line itself, not a copy.
        size_t length = std::string(c.commandLine).size();
        // The upper bound is inclusive because an empty tail may point at the line's terminating
        // zero, as with "QXDPLY07".
        EXPECT_TRUE(tail >= c.commandLine && tail <= c.commandLine + length) << "case: " << c.name;
    }
}

}  // namespace
