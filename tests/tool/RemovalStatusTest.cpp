// The status of "-u <bean> <folder>" tells a deployment system whether
// anything is left to do: 0 when nothing of the bean's own is left, a piece
// kept for another user or one that was already gone counting for nothing;
// 1 when a piece of its own is still there. After each "Failed." line an
// indented one says why. The tool's code runs in this process, so that a
// refusal of the system is staged on the test exe's import table.
#include <gtest/gtest.h>

#include <objbase.h>

#include <functional>
#include <string>
#include <vector>

#include "Backup.h"
#include "BackupStatus.h"
#include "BeanFixture.h"
#include "support/ClassesRoot.h"
#include "support/ImportHook.h"
#include "support/RegistryExport.h"
#include "support/ToolStream.h"
#include "support/Unregistration.h"

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;

const char kBackups[] = "C:\\backups";
const char kSixtyFourBitClass[] = "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000C001}";

// The key whose deletion the system refuses (a path ending in it), or
// empty: every deletion goes through.
std::string g_refusedKey;
testsupport::ImportHook<decltype(&RegDeleteKeyA)>* g_deleteKey = nullptr;

LONG WINAPI RefusingRegDeleteKeyA(HKEY parent, const char* name) {
    const std::string text = name != nullptr ? name : "";
    if (!g_refusedKey.empty() && text.size() >= g_refusedKey.size() &&
        lstrcmpiA(text.c_str() + text.size() - g_refusedKey.size(), g_refusedKey.c_str()) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    return g_deleteKey->Real()(parent, name);
}

// The system's own text of an error, on one line, as the tool writes it.
std::string SystemText(DWORD error) {
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, sizeof text,
                   nullptr);
    std::string line(text);
    for (char& c : line) {
        c = (c == '\r' || c == '\n') ? ' ' : c;
    }
    while (!line.empty() && line.back() == ' ') {
        line.pop_back();
    }
    return line;
}

TEST(RemovalStatus, NothingOfItsOwnLeftIsZeroAPieceOfItsOwnLeftIsOne) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    ASSERT_TRUE(CreateDirectoryA(kBackups, nullptr));
    testsupport::ImportHook<decltype(&RegDeleteKeyA)> deleteKey("advapi32.dll", "RegDeleteKeyA", RefusingRegDeleteKeyA);
    ASSERT_TRUE(deleteKey.Installed()) << "RegDeleteKeyA is not in the import table";
    g_deleteKey = &deleteKey;

    const auto alone = [](const BeanOptions&, const BeanOptions&) { return std::string(); };
    const auto noRefusal = [](const BeanOptions&) { return std::string(); };
    const std::string kept = "  Kept: another class names the same library.\r\n";
    struct Case {
        const char* name;
        std::function<void(BeanOptions&, const BeanOptions& other)> vary;
        std::function<std::string(const BeanOptions&, const BeanOptions& other)> beside;
        std::function<std::string(const BeanOptions&)> refusedKey;  // "" for none
        unsigned status;
        // Lines that follow the step lines they name, in the output.
        std::function<std::vector<std::string>(const BeanOptions&)> reasons;
        bool sixtyFourBitOnly;
    };
    const Case cases[] = {
        {"a library another bean names too",
         [](BeanOptions& b, const BeanOptions& other) { b.moreCoclasses = {other.clsid}; },
         [](const BeanOptions& b, const BeanOptions& other) {
             BeanOptions second = other;
             second.libId.clear();
             return testsupport::InOrder({beanfixture::RegisterBean(second),
                                          testsupport::SetDefault("CLSID\\" + second.clsid + "\\TypeLib", b.libId)});
         },
         noRefusal, 0,
         [kept](const BeanOptions& b) {
             return std::vector<std::string>{
                 "Deleting Type Library file-->" + beanfixture::TypeLibPath(b) + ".. Failed.\r\n" + kept,
                 "Deleting Registry file-->" + beanfixture::RegFilePath(b) + ".. Failed.\r\n" + kept,
                 "Deleting Type Library-->" + b.libId + ".. Failed.\r\n" + kept};
         },
         false},
        {"a library file that was already missing", [](BeanOptions& b, const BeanOptions&) { b.typeLibFile = false; },
         alone, noRefusal, 0,
         [](const BeanOptions& b) {
             return std::vector<std::string>{"Deleting Type Library file-->" + beanfixture::TypeLibPath(b) +
                                             ".. Failed.\r\n  Already gone.\r\n"};
         },
         false},
        {"a library a 64-bit class names too", [](BeanOptions&, const BeanOptions&) {},
         [](const BeanOptions& b, const BeanOptions&) {
             return testsupport::InOrder(
                 {testsupport::SetDefault(std::string("CLSID\\") + kSixtyFourBitClass, "A 64-bit class",
                                          KEY_WOW64_64KEY),
                  testsupport::SetDefault(std::string("CLSID\\") + kSixtyFourBitClass + "\\TypeLib", b.libId,
                                          KEY_WOW64_64KEY)});
         },
         noRefusal, 0,
         [](const BeanOptions& b) {
             return std::vector<std::string>{"Deleting Type Library-->" + b.libId +
                                             ".. Failed.\r\n  Kept: a class registered for 64-bit programs names the "
                                             "same library, HKEY_CLASSES_ROOT\\CLSID\\" +
                                             kSixtyFourBitClass + "\\TypeLib in the 64-bit view.\r\n"};
         },
         true},
        {"a key whose deletion the system refuses", [](BeanOptions&, const BeanOptions&) {}, alone,
         [](const BeanOptions& b) { return b.propPage; }, 1,
         [](const BeanOptions& b) {
             return std::vector<std::string>{"Deleting Property Page CLSID-->" + b.propPage + ".. Failed.\r\n  " +
                                                 SystemText(ERROR_ACCESS_DENIED) + "\r\n",
                                             "Deleting Beans CLSID-->" + b.clsid +
                                                 ".. Failed.\r\n  Not tried after the failure above: run again.\r\n"};
         },
         false},
    };
    int n = 1;
    for (const Case& c : cases) {
        if (c.sixtyFourBitOnly && !testsupport::RunsUnderWow64()) {
            continue;
        }
        BeanOptions bean = BeanNumber(n);
        const BeanOptions other = BeanNumber(n + 50);
        ++n;
        c.vary(bean, other);
        ASSERT_EQ(beanfixture::RegisterBean(bean), "") << c.name;
        ASSERT_EQ(c.beside(bean, other), "") << c.name;
        const GUID clsid = beanfixture::ParseGuid(bean.clsid);

        g_refusedKey = c.refusedKey(bean);
        int status = -1;
        const std::string lines = testsupport::WrittenBy([&](skolvane::OutputStream& out) {
            status = skolvane::UnregisterWithBackup(out, &clsid, bean.progId.c_str(), kBackups);
        });
        g_refusedKey.clear();
        EXPECT_EQ(static_cast<unsigned>(status), c.status) << c.name << ":\n" << lines;
        for (const std::string& reason : c.reasons(bean)) {
            EXPECT_NE(lines.find(reason), std::string::npos) << c.name << ": no\n" << reason << "in\n" << lines;
        }
        // Every "Failed." is followed by its reason.
        for (size_t at = lines.find(".. Failed.\r\n"); at != std::string::npos;
             at = lines.find(".. Failed.\r\n", at + 1)) {
            EXPECT_EQ(lines.compare(at + 12, 2, "  "), 0) << c.name << ": a Failed. line without its reason:\n"
                                                          << lines;
        }
        EXPECT_EQ(testsupport::KeyExists("CLSID\\" + bean.clsid), c.status != 0) << c.name;
    }
    g_deleteKey = nullptr;
    OleUninitialize();
}

}  // namespace
