// The command line and the driver, through the real Skolvane.exe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/RegistryExport.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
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
    ASSERT_EQ(beanfixture::RegisterPlainClass(BeanNumber(1).clsid, "Sample.Plain1"), "");
    const char* cases[][2] = {
        {"-i No.Such.Bean", "No.Such.Bean"},
        {"-U No.Such.BEAN", "No.Such.BEAN"},
        // A control without JavaClass, registered by the test as Sample.Plain1.
        {"-I SAMPLE.plain1", "SAMPLE.plain1"},
        // Registered in every fresh prefix, but neither a control nor a bean.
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

const char kNotABean[] = "is not a valid JavaBean ProgID";
const char kCompleted[] = "Operation completed.\r\n";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The option is compared without regard to case, and either ProgID of a
// bean gets past the bean test; what the report says is not looked at here.
TEST(Driver, ABeanGetsPastTheBeanTestWithEitherProgIdAndEitherCase) {
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(1)), "");
    const char* const progIds[] = {"Sample.Bean1.1", "Sample.Bean1", "SAMPLE.BEAN1.1"};
    for (const char* progId : progIds) {
        std::string outputs[2];
        const char* const options[] = {"-i", "-I"};
        for (int i = 0; i < 2; ++i) {
            const std::string arguments = std::string(options[i]) + " " + progId;
            auto run = RunProcess("Skolvane.exe", arguments);
            EXPECT_EQ(run.output.find(kNotABean), std::string::npos) << arguments << ":\n" << run.output;
            EXPECT_TRUE(EndsWith(run.output, kCompleted)) << arguments << ":\n" << run.output;
            EXPECT_EQ(run.exitCode, 0u) << arguments;
            EXPECT_EQ(run.errors, "") << arguments;
            outputs[i] = run.output;
        }
        EXPECT_EQ(outputs[1], outputs[0]) << "-I and -i differ for " << progId;
    }
}

// Registered classes that are no beans: the not-a-bean line, and "-u" on
// them leaves the registry and the files as they were.
TEST(Driver, RegisteredNonBeansAreRefusedAndNothingIsDeleted) {
    ASSERT_EQ(beanfixture::RegisterPlainClass(BeanNumber(1).clsid, "Sample.Plain1"), "");
    ASSERT_EQ(beanfixture::RegisterPlainClass(BeanNumber(2).clsid, "Sample.Plain2", false), "");
    BeanOptions notControl = BeanNumber(3);
    notControl.controlCategory = false;
    ASSERT_EQ(beanfixture::RegisterBean(notControl), "");
    BeanOptions overLong = BeanNumber(4);
    overLong.javaClass = std::string(256, 'j');
    ASSERT_EQ(beanfixture::RegisterBean(overLong), "");
    const std::string files[] = {beanfixture::TypeLibPath(notControl), beanfixture::RegFilePath(notControl),
                                 beanfixture::TypeLibPath(overLong), beanfixture::RegFilePath(overLong)};

    struct {
        const char* progId;
        const char* what;
    } const cases[] = {
        {"Sample.Plain1", "control without JavaClass"},
        {"Sample.Plain2", "class without JavaClass, not a control"},
        {"Sample.Bean3.1", "JavaClass outside category Control"},
        {"Sample.Bean3", "JavaClass outside category Control, version-independent ProgID"},
        {"Sample.Bean4.1", "JavaClass of 256 characters"},
    };
    const std::vector<std::string> before = testsupport::ExportRegistry(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT");
    for (const auto& c : cases) {
        for (const char* option : {"-i", "-u"}) {
            const std::string arguments = std::string(option) + " " + c.progId;
            auto run = RunProcess("Skolvane.exe", arguments);
            EXPECT_EQ(run.output, std::string("Error: '") + c.progId + "' " + kNotABean + ".\r\n" + kCompleted)
                << c.what << ": " << arguments;
            EXPECT_EQ(run.exitCode, 0u) << c.what << ": " << arguments;
        }
    }
    // The keys in the lines name the case that changed something.
    const auto difference =
        testsupport::CompareExports(before, testsupport::ExportRegistry(HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"));
    EXPECT_TRUE(difference.removed.empty() && difference.added.empty())
        << "-u changed the registry; removed\n"
        << testsupport::JoinLines(difference.removed) << "added\n" << testsupport::JoinLines(difference.added);
    for (const std::string& file : files) {
        EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file << " deleted";
    }
}

}  // namespace
