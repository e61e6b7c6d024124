// The command line and the driver, through the real Skolvane.exe.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"
#include "support/RegistryExport.h"
#include "support/Unregistration.h"

namespace {

using testsupport::EndsWith;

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
    "ProgID can be either version-dependent or version-independent program ID.\r\n"
    // The options the tool has beyond those, after them.
    "\r\n"
    "Further options:\r\n"
    "   -c      print out all JavaBeans in the system as CSV, one row each\r\n"
    "   -c <file>  write that table to <file>, whole or not at all\r\n"
    "   -e      print out a registry script of what -u would remove\r\n"
    "   -u <ProgID> <folder>  unregister, first saving all it removes in a new folder inside <folder>\r\n"
    "   -r <folder>  put back what such a folder holds\r\n"
    "\r\n"
    "The deployment scripts' work, with their arguments and exit statuses:\r\n"
    "   -unregister <ProgID> <folder>  as unregister-bean.cmd: -u <ProgID> <folder>\\<COMPUTERNAME>, its lines also "
    "appended to <folder>\\<COMPUTERNAME>.log\r\n"
    "   -restore <folder>  as restore-bean.cmd\r\n"
    "   -inventory <folder>  as inventory-beans.cmd: the -c table written whole to <folder>\\<COMPUTERNAME>.csv\r\n"
    "   -from <script> <file>  as <script>.cmd, with the arguments it kept in <file>\r\n"
    "   -check <script> <file>  only the checks of <script>.cmd on those arguments\r\n";

struct UsageCase {
    const char* arguments;
    DWORD exitCode;
};

TEST(Driver, UsageTextAndExitStatus) {
    const UsageCase cases[] = {
        {"", 0xFFFFFFFFu},
        {"-u Some.Bean folder extra", 0xFFFFFFFFu},
        {"-i Some.Bean extra", 0xFFFFFFFFu},
        {"-r folder extra", 0xFFFFFFFFu},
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
        // The forms the tool added, without what they need or with more:
        // a script must not take them for a run.
        {"-c table.csv extra", 0xFFFFFFFFu},
        {"-r", 0xFFFFFFFFu},
        {"-e", 0xFFFFFFFFu},
        {"-E Some.Bean extra", 0xFFFFFFFFu},
        // The scripts' hand-over names a script of this tool's own.
        {"-from", 0xFFFFFFFFu},
        {"-from unregister-bean", 0xFFFFFFFFu},
        {"-from other-script kept.txt", 0xFFFFFFFFu},
        {"-check unregister-bean kept.txt extra", 0xFFFFFFFFu},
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
    const std::vector<std::string> before = testsupport::ExportClassesRootViews("HKEY_CLASSES_ROOT");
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
        testsupport::CompareExports(before, testsupport::ExportClassesRootViews("HKEY_CLASSES_ROOT"));
    EXPECT_TRUE(difference.removed.empty() && difference.added.empty())
        << "-u changed the registry; removed\n"
        << testsupport::JoinLines(difference.removed) << "added\n" << testsupport::JoinLines(difference.added);
    for (const std::string& file : files) {
        EXPECT_NE(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << file << " deleted";
    }
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// "-i" and "-u" take the bean's CLSID text, as "-d" prints it after
// "Beans CLSID = ", in place of its ProgID, in either case of hexadecimal
// digits: the same bytes out, and "-u" leaves the registry and the disk as
// it does with the ProgID. With both ProgID keys gone (a "-u" that stopped
// after its first steps) the CLSID and the ProgID still find the bean.
TEST(Driver, TheBeansClsidTextWorksAsItsProgId) {
    const BeanOptions bean = BeanNumber(1);
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    ASSERT_EQ(beanfixture::RegisterBean(BeanNumber(2)), "");
    const std::string texts[] = {bean.progId, bean.clsid, Lower(bean.clsid)};

    const auto byProgId = RunProcess("Skolvane.exe", "-i " + bean.progId);
    ASSERT_NE(byProgId.output.find("Beans CLSID = " + bean.clsid + "\r\n"), std::string::npos) << byProgId.output;
    for (const std::string& text : texts) {
        const auto run = RunProcess("Skolvane.exe", "-i " + text);
        EXPECT_EQ(run.output, byProgId.output) << "-i " << text;
        EXPECT_EQ(run.exitCode, 0u) << "-i " << text;
        EXPECT_EQ(run.errors, "") << "-i " << text;
    }
    ASSERT_EQ(testsupport::RemoveKey(bean.progId), "");
    ASSERT_EQ(testsupport::RemoveKey(bean.versionIndependentProgId), "");
    for (const std::string& text : {bean.progId, bean.clsid, Lower(bean.clsid)}) {
        EXPECT_EQ(RunProcess("Skolvane.exe", "-i " + text).output, byProgId.output)
            << "-i " << text << " with the ProgID keys gone";
    }
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");

    // Each "-u" on a registration of its own, made the same way.
    const std::vector<std::string> registered = testsupport::ExportClassesRoot();
    const std::vector<std::string> registeredFiles = testsupport::FilesOnDrive();
    std::string firstOutput;
    std::vector<std::string> firstKeys;
    std::vector<std::string> firstFiles;
    for (const std::string& text : texts) {
        if (text != texts[0]) {
            ASSERT_EQ(beanfixture::RegisterBean(bean), "") << text;
            ASSERT_TRUE(testsupport::ExportClassesRoot() == registered) << "registered again for " << text;
            ASSERT_TRUE(testsupport::FilesOnDrive() == registeredFiles) << "registered again for " << text;
        }
        const std::string output = testsupport::Unregister(text);
        const std::vector<std::string> keys = testsupport::ExportClassesRoot();
        const std::vector<std::string> files = testsupport::FilesOnDrive();
        if (text == texts[0]) {
            EXPECT_EQ(output, testsupport::Render(testsupport::AllOk(bean))) << "-u " << text;
            firstOutput = output;
            firstKeys = keys;
            firstFiles = files;
            continue;
        }
        EXPECT_EQ(output, firstOutput) << "-u " << text;
        const auto keyChange = testsupport::CompareExports(firstKeys, keys);
        EXPECT_EQ(testsupport::JoinLines(keyChange.removed) + testsupport::JoinLines(keyChange.added), "")
            << "-u " << text << " left HKCR otherwise than -u " << bean.progId;
        const auto fileChange = testsupport::CompareExports(firstFiles, files);
        EXPECT_EQ(testsupport::JoinLines(fileChange.removed) + testsupport::JoinLines(fileChange.added), "")
            << "-u " << text << " left the disk otherwise than -u " << bean.progId;
    }
}

// A text that is neither a ProgID nor a bean's CLSID: the CLSID of a class
// that is no bean (a control, the bean's page, one not registered at all)
// in either case, and texts that are no CLSID in braces. The error line
// shows the text as typed, and "-u" changes nothing.
TEST(Driver, ClsidTextOfNoBeanGivesTheErrorLineAsTyped) {
    const BeanOptions bean = BeanNumber(1);
    const std::string control = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00008001}";
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    ASSERT_EQ(beanfixture::RegisterPlainClass(control, "Sample.PlainControl.1"), "");
    const std::string bare = bean.clsid.substr(1, bean.clsid.size() - 2);
    const std::string texts[] = {
        control,
        Lower(control),
        bean.propPage,
        "{6B0F3A10-5C2E-4D7B-8E11-2F4A00009999}",  // registered nowhere
        "{",
        "{}",
        bare,              // the bean's GUID without braces
        "{" + bare,        // without its closing brace
        bean.clsid + "}",  // one brace too many
        "(" + bare + ")",
        "{" + bare.substr(0, 35) + "}",  // a digit short
    };
    const std::vector<std::string> before = testsupport::ExportClassesRoot();
    const std::vector<std::string> filesBefore = testsupport::FilesOnDrive();
    for (const std::string& text : texts) {
        for (const char* option : {"-i", "-u"}) {
            const std::string arguments = std::string(option) + " " + text;
            const auto run = RunProcess("Skolvane.exe", arguments);
            EXPECT_EQ(run.output, "Error: '" + text + "' " + kNotABean + ".\r\n" + kCompleted) << arguments;
            EXPECT_EQ(run.exitCode, 0u) << arguments;
            EXPECT_EQ(run.errors, "") << arguments;
        }
    }
    const auto keys = testsupport::CompareExports(before, testsupport::ExportClassesRoot());
    EXPECT_EQ(testsupport::JoinLines(keys.removed) + testsupport::JoinLines(keys.added), "") << "-u changed HKCR";
    const auto files = testsupport::CompareExports(filesBefore, testsupport::FilesOnDrive());
    EXPECT_EQ(testsupport::JoinLines(files.removed) + testsupport::JoinLines(files.added), "") << "-u changed the disk";
}

// A bean whose ProgID keys are gone (a "-u" stopped after them) is still
// found by either ProgID its class key names, in any case of letters, by
// every form that takes one; "-u" of it then leaves the machine as "-u" of
// its CLSID does. Only beans of the listing are asked: a class that is no
// bean is never taken, and a text that two beans name is no bean's, with a
// line that says to give the CLSID.
TEST(Driver, AProgIdWhoseKeyIsGoneStillFindsItsOneBean) {
    BeanOptions bean = BeanNumber(1);
    bean.progIdKeys = false;
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    for (const char* option : {"-i", "-e"}) {
        const auto byClsid = RunProcess("Skolvane.exe", std::string(option) + " " + bean.clsid);
        ASSERT_EQ(byClsid.output.find(kNotABean), std::string::npos) << option << " by CLSID:\n" << byClsid.output;
        for (const std::string& text : {bean.progId, bean.versionIndependentProgId, Lower(bean.progId)}) {
            const auto run = RunProcess("Skolvane.exe", std::string(option) + " " + text);
            EXPECT_EQ(run.output, byClsid.output) << option << " " << text;
            EXPECT_EQ(run.exitCode, 0u) << option << " " << text;
        }
    }

    // "-u" by the ProgID, with and without a backup folder, ends as "-u" by
    // the CLSID of the same registration.
    ASSERT_NE(testsupport::Unregister(bean.clsid).find("Deleting Beans CLSID-->" + bean.clsid + ".. OK."),
              std::string::npos)
        << "-u by the CLSID";
    const std::vector<std::string> removedKeys = testsupport::ExportClassesRoot();
    const std::vector<std::string> removedFiles = testsupport::FilesOnDrive();
    CreateDirectoryA("C:\\backups", nullptr);
    for (const std::string& arguments : {"-u " + bean.progId, "-u " + bean.versionIndependentProgId + " C:\\backups"}) {
        ASSERT_EQ(beanfixture::RegisterBean(bean), "") << arguments;
        const auto run = RunProcess("Skolvane.exe", arguments);
        EXPECT_NE(run.output.find("Deleting Beans CLSID-->" + bean.clsid + ".. OK."), std::string::npos)
            << arguments << ":\n"
            << run.output;
        EXPECT_EQ(run.exitCode, 0u) << arguments << ":\n" << run.output;
        const auto keys = testsupport::CompareExports(removedKeys, testsupport::ExportClassesRoot());
        EXPECT_EQ(testsupport::JoinLines(keys.removed) + testsupport::JoinLines(keys.added), "") << arguments;
        std::vector<std::string> filesAfter = testsupport::FilesOnDrive();
        filesAfter.erase(std::remove_if(filesAfter.begin(), filesAfter.end(),
                                        [](const std::string& file) { return file.rfind("C:\\backups\\", 0) == 0; }),
                         filesAfter.end());
        const auto files = testsupport::CompareExports(removedFiles, filesAfter);
        EXPECT_EQ(testsupport::JoinLines(files.removed) + testsupport::JoinLines(files.added), "") << arguments;
    }

    // Classes that name a ProgID without its key but are found nowhere.
    BeanOptions twin = BeanNumber(2);
    twin.progId = bean.progId;
    twin.progIdKeys = false;
    BeanOptions outsideControl = BeanNumber(3);
    outsideControl.controlCategory = false;
    outsideControl.progIdKeys = false;
    ASSERT_EQ(beanfixture::RegisterBean(bean), "");
    ASSERT_EQ(beanfixture::RegisterBean(twin), "");
    ASSERT_EQ(beanfixture::RegisterBean(outsideControl), "");
    ASSERT_EQ(beanfixture::RegisterPlainClass("{6B0F3A10-5C2E-4D7B-8E11-2F4A00008001}", "Sample.PlainControl.1"), "");
    ASSERT_EQ(testsupport::RemoveKey("Sample.PlainControl.1"), "");
    const std::string twinLine = "More than one bean names '" + bean.progId +
                                 "' as its ProgID: give the CLSID of the one meant (\"Skolvane -d\" lists them).\r\n";
    struct Case {
        std::string what;
        std::string text;
        std::string extraLine;
    };
    const Case cases[] = {
        {"two beans name it", bean.progId, twinLine},
        {"a class outside category Control names it", outsideControl.progId, ""},
        {"a control without JavaClass names it", "Sample.PlainControl.1", ""},
    };
    const std::vector<std::string> before = testsupport::ExportClassesRoot();
    const std::vector<std::string> filesBefore = testsupport::FilesOnDrive();
    for (const Case& c : cases) {
        const std::string error = "Error: '" + c.text + "' " + kNotABean + ".\r\n" + c.extraLine;
        for (const char* option : {"-i", "-u"}) {
            const auto run = RunProcess("Skolvane.exe", std::string(option) + " " + c.text);
            EXPECT_EQ(run.output, error + kCompleted) << c.what << ": " << option;
        }
        const auto withFolder = RunProcess("Skolvane.exe", "-u " + c.text + " C:\\backups");
        EXPECT_EQ(withFolder.output, error + kCompleted) << c.what << ": -u with a folder";
        EXPECT_EQ(withFolder.exitCode, 2u) << c.what << ": -u with a folder";
        const auto script = RunProcess("Skolvane.exe", "-e " + c.text);
        EXPECT_EQ(script.output, "") << c.what << ": -e";
        EXPECT_EQ(script.errors, error) << c.what << ": -e";
        EXPECT_EQ(script.exitCode, 2u) << c.what << ": -e";
    }
    const auto keys = testsupport::CompareExports(before, testsupport::ExportClassesRoot());
    EXPECT_EQ(testsupport::JoinLines(keys.removed) + testsupport::JoinLines(keys.added), "") << "HKCR changed";
    const auto files = testsupport::CompareExports(filesBefore, testsupport::FilesOnDrive());
    EXPECT_EQ(testsupport::JoinLines(files.removed) + testsupport::JoinLines(files.added), "") << "the disk changed";
}

}  // namespace
