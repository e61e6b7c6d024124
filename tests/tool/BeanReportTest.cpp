// The "-i" and "-d" reports through the real Skolvane.exe, byte for byte,
// on beans that the fixture registers in this test's own prefix.
#include <gtest/gtest.h>

#include <objbase.h>

#include <string>
#include <vector>

#include "BeanFixture.h"
#include "support/ChildProcess.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using beanfixture::RegisterBean;
using testsupport::RunProcess;

const char kSeparator[] = "=-----------------------------------------------------------------------------=\r\n";
const char kHeader[] = "Information about all JavaBeans ProgIDs in the system:\r\n\r\n";
const char kCompleted[] = "Operation completed.\r\n";

// A block: the separator, the lines given (each gets its CR LF), the separator.
std::string Block(const std::vector<std::string>& lines) {
    // Begins and ends with the same separator. The blank line between blocks in a listing is not
    // part of it; the tests for "-d" add that themselves.
    std::string text = kSeparator;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text + kSeparator;
}

// The block of a bean of which every piece was found.
std::string CompleteBlock(const BeanOptions& b) {
    // The order of the lines is part of the expected output. A bean with a piece missing cannot
    // use this helper, because the report leaves that line out altogether instead of printing an
    // empty value.
    return Block({"ProgID = " + b.progId, "Version Independent ProgID = " + b.versionIndependentProgId,
                  "Type Library Path = " + beanfixture::TypeLibPath(b), "Type Library CLSID = " + b.libId,
                  "Jar File Path = " + b.jarFileName, "Property Page CLSID = " + b.propPage,
                  "Beans CLSID = " + b.clsid});
}

void Register(const BeanOptions& bean) {
    const std::string failure = RegisterBean(bean);
    // A failed ASSERT leaves only this function. The calling test goes on to run the program and
    // is still counted as failed.
    ASSERT_EQ(failure, "") << "fixture, bean " << bean.clsid;
}

void ExpectRun(const std::string& arguments, const std::string& expected, const std::string& where) {
    // The report is made by a separate process, which sees the beans through the registry and the
    // files, not through anything held by the test.
    const auto run = RunProcess("Skolvane.exe", arguments);
    // Checked apart from the output, so that a run that did not end is told from one that ended
    // with the wrong text.
    EXPECT_TRUE(run.finished) << where;
    EXPECT_EQ(run.output, expected) << where << " (Skolvane " << arguments << ")";
    EXPECT_EQ(run.exitCode, 0u) << where;
    EXPECT_EQ(run.errors, "") << where;
}

class Report : public ::testing::Test {
protected:
    // Holds for this thread of the test only; the program started by ExpectRun gets nothing from
    // it.
    void SetUp() override { ASSERT_EQ(OleInitialize(nullptr), S_OK); }
    void TearDown() override { OleUninitialize(); }
};

TEST_F(Report, InfoOnOneBean) {
    // Spelled out once, in full.
    Register(BeanOptions());
    // Written out instead of built with CompleteBlock, so that a mistake in the helpers cannot
    // hide the same mistake in the report.
    const std::string complete =
        "=-----------------------------------------------------------------------------=\r\n"
        "ProgID = Sample.Bean1.1\r\n"
        "Version Independent ProgID = Sample.Bean1\r\n"
        "Type Library Path = C:\\Beans\\bean1.tlb\r\n"
        "Type Library CLSID = {6B0F3A10-5C2E-4D7B-8E11-2F4A00000201}\r\n"
        "Jar File Path = C:\\Beans\\bean1.jar\r\n"
        "Property Page CLSID = {6B0F3A10-5C2E-4D7B-8E11-2F4A00000101}\r\n"
        "Beans CLSID = {6B0F3A10-5C2E-4D7B-8E11-2F4A00000001}\r\n"
        "=-----------------------------------------------------------------------------=\r\n"
        "Operation completed.\r\n";

    BeanOptions bare = BeanNumber(2);
    // The report finds this bean by its ProgID, yet its block has no ProgID line: with
    // progIdSubkey off, the class does not lead back to the name.
    bare.progId = "Sample.BareBean.1";  // reached through its own key only
    bare.progIdSubkey = false;
    bare.versionIndependentProgId.clear();
    bare.jarFileName.clear();
    bare.propPage.clear();
    bare.libId.clear();
    Register(bare);

    BeanOptions noWin32 = BeanNumber(3);
    noWin32.win32Value = false;
    Register(noWin32);

    BeanOptions longWin32 = BeanNumber(4);
    // 9 + 243 + 4 = 256 characters, one more than is read. The report then leaves out the path
    // line, as it does for bean 3, which has no win32 value at all.
    longWin32.win32ValueOverride = "C:\\Beans\\" + std::string(256 - 9 - 4, 'x') + ".tlb";
    Register(longWin32);

    BeanOptions percent = BeanNumber(5);
    // The values have to be printed as plain text. Used as a format, "%s" and "%n" would read or
    // write through arguments that were never passed.
    percent.jarFileName = "C:\\Beans\\100%\\%s%n%d%%.jar";
    percent.progId = "Sample.%sBean5.1";
    percent.versionIndependentProgId = "Sample.%nBean5";
    Register(percent);

    // The library's CLSID is still listed, as it comes from the class and does not depend on the
    // path.
    const std::string noPath = Block({"ProgID = Sample.Bean3.1", "Version Independent ProgID = Sample.Bean3",
                                      "Type Library CLSID = " + noWin32.libId, "Jar File Path = C:\\Beans\\bean3.jar",
                                      "Property Page CLSID = " + noWin32.propPage, "Beans CLSID = " + noWin32.clsid});
    const std::string longPath = Block({"ProgID = Sample.Bean4.1", "Version Independent ProgID = Sample.Bean4",
                                        "Type Library CLSID = " + longWin32.libId,
                                        "Jar File Path = C:\\Beans\\bean4.jar",
                                        "Property Page CLSID = " + longWin32.propPage,
                                        "Beans CLSID = " + longWin32.clsid});
    struct Case {
        const char* what;
        std::string arguments;
        std::string expected;
    };
    const Case cases[] = {
        {"complete bean", "-i Sample.Bean1.1", complete},
        {"option in capitals", "-I Sample.Bean1.1", complete},
        {"version-independent ProgID", "-i Sample.Bean1", complete},
        {"nearly empty bean", "-i Sample.BareBean.1", Block({"Beans CLSID = " + bare.clsid}) + kCompleted},
        {"no win32 value", "-i Sample.Bean3.1", noPath + kCompleted},
        {"win32 value of 256 characters", "-i Sample.Bean4.1", longPath + kCompleted},
        {"\"%\" in the values", "-i Sample.%sBean5.1", CompleteBlock(percent) + kCompleted},
    };
    for (const Case& c : cases) {
        ExpectRun(c.arguments, c.expected, c.what);
    }
}

TEST_F(Report, ListingWithNoBean) {
    // The prefix has controls of its own, none of them a bean; and a class
    // with a JavaClass subkey that is no control is none either.
    BeanOptions notControl = BeanNumber(1);
    // Leaves out the control category but keeps the rest of the bean, so the category alone
    // decides that it is not listed.
    notControl.controlCategory = false;
    Register(notControl);
    ASSERT_EQ(beanfixture::RegisterPlainClass(BeanNumber(2).clsid, "Sample.Plain2.1", true), "");
    ExpectRun("-d", std::string(kHeader) + kCompleted, "no bean");
    // Covers two things at once: the option's letter may be a capital, and a further argument
    // changes nothing.
    ExpectRun("-D ignored", std::string(kHeader) + kCompleted, "no bean, -D with a second text");
}

TEST_F(Report, ListingWithOneBean) {
    const BeanOptions bean = BeanNumber(7);
    Register(bean);
    // In a listing each block is followed by an empty line, the last one too. The "-i" report has
    // no such line before its closing text.
    ExpectRun("-d", std::string(kHeader) + CompleteBlock(bean) + "\r\n" + kCompleted, "one bean");
}

TEST_F(Report, ListingInClsidOrder) {
    // Registered out of order, with non-beans in between: the listing goes by
    // ascending CLSID and shows beans only.
    BeanOptions third = BeanNumber(30);
    BeanOptions first = BeanNumber(10);
    // Without a LIBID both type library lines are missing from this bean's block; the bean is
    // listed all the same.
    first.libId.clear();
    BeanOptions second = BeanNumber(20);
    // A library without a coclass costs the record its interfaces, but the report prints none of
    // those, so this block is still complete.
    second.shape = beanfixture::TypeLibShape::NoCoclass;
    BeanOptions notControl = BeanNumber(15);
    // Bean 15 lies between 10 and 20, and the plain class 25 between 20 and 30, so the listing has
    // to step over a class before both the second and the third bean.
    notControl.controlCategory = false;
    Register(third);
    Register(first);
    Register(notControl);
    Register(second);
    ASSERT_EQ(beanfixture::RegisterPlainClass(BeanNumber(25).clsid, "Sample.Plain25.1", true), "");

    const std::string firstBlock = Block({"ProgID = Sample.Bean10.1", "Version Independent ProgID = Sample.Bean10",
                                          "Jar File Path = C:\\Beans\\bean10.jar",
                                          "Property Page CLSID = " + first.propPage, "Beans CLSID = " + first.clsid});
    ExpectRun("-d",
              std::string(kHeader) + firstBlock + "\r\n" + CompleteBlock(second) + "\r\n" + CompleteBlock(third) +
                  "\r\n" + kCompleted,
              "three beans");
}

TEST_F(Report, ListingWithoutCategoriesManager) {
    // With the manager's class unregistered no enumerator can be made: the
    // listing ends after its header, as on a machine without beans.
    Register(BeanNumber(1));
    // The subkey goes first because RegDeleteKeyA refuses a key that still has subkeys. Neither
    // key is put back, so the test depends on having a prefix to itself.
    ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{0002E005-0000-0000-C000-000000000046}\\InprocServer32"),
              ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{0002E005-0000-0000-C000-000000000046}"), ERROR_SUCCESS);
    // The bean registered above would be listed if the manager were there. ExpectRun also demands
    // exit code 0 and no error text, so a missing manager does not count as a failure of the
    // program.
    ExpectRun("-d", std::string(kHeader) + kCompleted, "no categories manager");
}

}  // namespace
