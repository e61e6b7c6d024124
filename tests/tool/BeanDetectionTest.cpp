// The bean test against the real registry and the real component categories
// manager, with classes registered by the test in its own prefix.
#include <gtest/gtest.h>

#include <objbase.h>
#include <ole2.h>

#include <cstring>
#include <string>

#include "BeanDetection.h"
#include "BeanFixture.h"
#include "support/ClassesRoot.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using beanfixture::ParseGuid;
using skolvane::IsJavaBean;

const char kControl[] = "{40FC6ED4-2438-11CF-A3DB-080036F12502}";
const char kProgrammable[] = "{40FC6ED5-2438-11CF-A3DB-080036F12502}";

using testsupport::PutKey;

// RegDeleteKeyA refuses a key that still has subkeys, so this works for leaf keys only. A failed
// ASSERT leaves just this helper, and the calling test goes on.
void RemoveKey(const std::string& path) { ASSERT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str()), ERROR_SUCCESS) << path; }

// A bean without type library, which the bean test does not look at.
BeanOptions Bean(int n) {
    BeanOptions bean = BeanNumber(n);
    bean.libId.clear();
    return bean;
}

void Register(const BeanOptions& bean) { ASSERT_EQ(beanfixture::RegisterBean(bean), "") << bean.clsid; }

class BeanDetection : public ::testing::Test {
protected:
    // OleInitialize answers S_FALSE on a thread that is already initialized, so demanding S_OK
    // also shows that the test before balanced its call in TearDown.
    void SetUp() override { ASSERT_EQ(OleInitialize(nullptr), S_OK); }
    void TearDown() override { OleUninitialize(); }
};

struct ClassCase {
    const char* name;
    std::string clsid;
    int expected;
};

// All classes are registered before the first question, so each answer has to come from the keys
// of the CLSID asked about while its neighbours exist.
TEST_F(BeanDetection, BeansNeedAReadableJavaClassAndCategoryControl) {
    Register(Bean(1));

    // This class and the next bracket the length limit. With a terminator, 255 characters fill 256
    // bytes and are accepted; 256 characters need 257 bytes and are refused.
    BeanOptions javaClass255 = Bean(2);
    javaClass255.javaClass = std::string(255, 'j');
    Register(javaClass255);

    BeanOptions javaClass256 = Bean(3);
    javaClass256.javaClass = std::string(256, 'j');
    Register(javaClass256);

    BeanOptions notControl = Bean(4);
    notControl.controlCategory = false;
    Register(notControl);

    // Differs from the class before by a category key put in by hand: an entry for some other
    // category must not be enough.
    BeanOptions otherCategory = Bean(5);
    otherCategory.controlCategory = false;
    Register(otherCategory);
    PutKey("CLSID\\" + otherCategory.clsid + "\\Implemented Categories\\" + kProgrammable);

    // The JavaClass subkey exists but gets no default value. The table expects 0, so the presence
    // of the subkey alone does not make a bean.
    BeanOptions noJavaClassValue = Bean(6);
    noJavaClassValue.javaClass.clear();
    Register(noJavaClassValue);
    PutKey("CLSID\\" + noJavaClassValue.clsid + "\\JavaClass");

    BeanOptions emptyJavaClass = Bean(7);
    emptyJavaClass.javaClass.clear();
    Register(emptyJavaClass);
    PutKey("CLSID\\" + emptyJavaClass.clsid + "\\JavaClass", "");

    const std::string plainControl = Bean(8).clsid;
    ASSERT_EQ(beanfixture::RegisterPlainClass(plainControl, "Sample.Plain8"), "");

    // Registrars do write the hexadecimal digits in lower case.
    BeanOptions lowerCase = Bean(10);
    // Changes the CLSID in place, so it has to run before Register. 'C' becomes 'C' - 'A' + 'a' =
    // 'c'; digits, hyphens and braces stay as they are.
    for (char& c : lowerCase.clsid) {
        c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
    }
    Register(lowerCase);

    // The row for Bean(9) holds only as long as nothing in this test registers that number.
    const ClassCase cases[] = {
        {"complete bean", Bean(1).clsid, 1},
        {"JavaClass of 255 characters", javaClass255.clsid, 1},
        {"JavaClass of 256 characters", javaClass256.clsid, 0},
        {"JavaClass, no categories", notControl.clsid, 0},
        {"JavaClass, category Programmable only", otherCategory.clsid, 0},
        {"JavaClass subkey without default value", noJavaClassValue.clsid, 0},
        {"JavaClass of an empty text", emptyJavaClass.clsid, 1},
        {"control without JavaClass", plainControl, 0},
        {"class key in lower case", lowerCase.clsid, 1},
        {"class not registered", Bean(9).clsid, 0},
        {"null CLSID", "{00000000-0000-0000-0000-000000000000}", 0},
    };
    for (const ClassCase& c : cases) {
        const CLSID clsid = ParseGuid(c.clsid);
        EXPECT_EQ(IsJavaBean(&clsid), c.expected) << c.name << " " << c.clsid;
    }
    EXPECT_EQ(IsJavaBean(nullptr), 0) << "null pointer";
}

// Nothing is remembered between calls: each answer is the registry's now.
TEST_F(BeanDetection, AnswersFromTheRegistryAsItIsNow) {
    // Each step adds or removes one requirement while the other stays in place, so a changed
    // answer has a single cause.
    const BeanOptions bean = Bean(1);
    const CLSID clsid = ParseGuid(bean.clsid);
    const std::string categoryKey = "CLSID\\" + bean.clsid + "\\Implemented Categories\\" + kControl;
    const std::string javaClassKey = "CLSID\\" + bean.clsid + "\\JavaClass";

    EXPECT_EQ(IsJavaBean(&clsid), 0) << "before registration";
    Register(bean);
    EXPECT_EQ(IsJavaBean(&clsid), 1) << "registered";
    RemoveKey(categoryKey);
    EXPECT_EQ(IsJavaBean(&clsid), 0) << "category Control removed";
    // The category has to be back before JavaClass is removed, otherwise the last 0 could still
    // come from the missing category.
    PutKey(categoryKey);
    EXPECT_EQ(IsJavaBean(&clsid), 1) << "category Control back";
    RemoveKey(javaClassKey);
    EXPECT_EQ(IsJavaBean(&clsid), 0) << "JavaClass removed";
}

}  // namespace
