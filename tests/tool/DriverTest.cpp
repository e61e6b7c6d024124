// The command line and the driver, through the real Skolvane.exe.
#include <gtest/gtest.h>

#include "support/ChildProcess.h"

namespace {

using testsupport::RunProcess;

const char kUsage[] =
    "Usage: Skolvane <options> <ProgID>\r\n"
    "\r\n"
    "where options include:\r\n"
    "   -h      print out this message\r\n"
    "   -d      print out all JavaBean ProgIDs in the system\r\n"
    "   -i      print out information about a particular JavaBean ProgID\r\n"
    "   -u      unregister a JavaBean from the system using ProgID\r\n"
    "\r\n"
    "Skolvane unregisters a JavaBean from the Windows registry.\r\n"
    "ProgID can be either version-dependent or version-independent program ID.\r\n";

struct UsageCase {
    const char* arguments;
    DWORD exitCode;
};

TEST(Driver, UsageTextAndExitStatus) {
    const UsageCase cases[] = {
        {"", 0xFFFFFFFFu},
        {"-u Some.Bean extra", 0xFFFFFFFFu},
        {"-d one two", 0xFFFFFFFFu},
        {"-h", 0},
        {"-H", 0},
        {"-h Some.Bean", 0},
        {"-x", 0},
        {"/d", 0},
        {"-dd", 0},
        {"-i", 0},
        {"-u", 0},
        {"-I", 0},
    };
    for (const UsageCase& c : cases) {
        auto run = RunProcess("Skolvane.exe", c.arguments);
        EXPECT_EQ(run.output, kUsage) << "arguments: '" << c.arguments << "'";
        EXPECT_EQ(run.exitCode, c.exitCode) << "arguments: '" << c.arguments << "'";
        EXPECT_EQ(run.errors, "") << "arguments: '" << c.arguments << "'";
    }
}

TEST(Driver, NotABeanShowsTheProgIdAsTyped) {
    const char* cases[][2] = {
        {"-i No.Such.Bean", "No.Such.Bean"},
        {"-U No.Such.BEAN", "No.Such.BEAN"},
        // Registered and of category Control in every fresh prefix, but no bean.
        {"-i Shell.Explorer", "Shell.Explorer"},
        {"-u Shell.Explorer.2", "Shell.Explorer.2"},
    };
    for (const auto& c : cases) {
        auto run = RunProcess("Skolvane.exe", c[0]);
        EXPECT_EQ(run.output, std::string("Error: '") + c[1] +
                                  "' is not a valid JavaBean ProgID.\r\nOperation completed.\r\n")
            << "arguments: " << c[0];
        EXPECT_EQ(run.exitCode, 0u) << "arguments: " << c[0];
        EXPECT_EQ(run.errors, "") << "arguments: " << c[0];
    }
}

}  // namespace
