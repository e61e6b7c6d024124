// The bean registration record, loaded in process from beans that the
// fixture registers in this test's own prefix.
#include <gtest/gtest.h>

#include <objbase.h>

#include <cstring>
#include <string>

#include "BeanFixture.h"
#include "BeanRegistration.h"

namespace skolvane {

// The texts that have no getter.
struct BeanRegistrationTestAccess {
    // Hands out the record's own pointer, not a copy of the CLSID, so that a test can check it for
    // null on an empty record and compare its address with the caller's CLSID.
    static const CLSID* Clsid(const BeanRegistration& r) { return r.clsid; }
    static std::string JavaClass(const BeanRegistration& r) { return r.javaClass; }
    static std::string DefaultInterface(const BeanRegistration& r) { return r.defaultInterface; }
    static std::string SourceInterface(const BeanRegistration& r) { return r.sourceInterface; }
};

}  // namespace skolvane

namespace {

using beanfixture::BeanNumber;
using beanfixture::BeanOptions;
using beanfixture::RegisterBean;
using skolvane::BeanRegistration;
using skolvane::BeanRegistrationTestAccess;
using skolvane::kFieldSize;

class Record : public ::testing::Test {
protected:
    // OleInitialize answers S_FALSE when this thread is already initialized. Insisting on S_OK
    // therefore also shows that an earlier test left its initialization unbalanced.
    void SetUp() override { ASSERT_EQ(OleInitialize(nullptr), S_OK); }
    // GoogleTest runs this even after a fatal failure in SetUp, so a call that answered S_FALSE is
    // balanced too.
    void TearDown() override { OleUninitialize(); }
};

// Every text of a record; "" for an empty one.
struct Fields {
    // A field that was not found and one that is expected to be missing are both "", so a
    // default-constructed Fields describes an entirely empty record.
    std::string clsidText, jarFileName, javaClass, progId, versionIndependentProgId, propPage, typeLib,
        defaultInterface, sourceInterface, typeLibPath, regFilePath;
};

// Reads a record through its getters, checking on the way that each answers
// S_OK with the text or E_FAIL with the buffer untouched.
Fields Read(const BeanRegistration& record, const std::string& where) {
    using Getter = HRESULT (BeanRegistration::*)(char*) const;
    Fields f;
    // Pairs each getter with the member of f that takes its text. The name only serves the failure
    // messages. A new getter needs a row here, or its field stays "" and the comparison in
    // ExpectFields means nothing for it.
    struct {
        const char* name;
        Getter get;
        std::string* into;
    } const getters[] = {
        {"GetClsidText", &BeanRegistration::GetClsidText, &f.clsidText},
        {"GetJarFileName", &BeanRegistration::GetJarFileName, &f.jarFileName},
        {"GetProgId", &BeanRegistration::GetProgId, &f.progId},
        {"GetVersionIndependentProgId", &BeanRegistration::GetVersionIndependentProgId, &f.versionIndependentProgId},
        {"GetPropPage", &BeanRegistration::GetPropPage, &f.propPage},
        {"GetTypeLib", &BeanRegistration::GetTypeLib, &f.typeLib},
        {"GetTypeLibPath", &BeanRegistration::GetTypeLibPath, &f.typeLibPath},
        {"GetRegFilePath", &BeanRegistration::GetRegFilePath, &f.regFilePath},
    };
    for (const auto& g : getters) {
        // Exactly the size of a field, with no room to spare, because the getters take no length
        // and rely on the caller for a buffer of kFieldSize.
        char buffer[kFieldSize];
        // Filled with a character other than NUL, so that a write by a failing getter shows up and
        // a missing terminator can be told from a copied one.
        std::memset(buffer, '#', sizeof buffer);
        const HRESULT hr = (record.*g.get)(buffer);
        if (hr == E_FAIL) {
            // Compares all kFieldSize characters, not a C string, so a write anywhere in the
            // buffer is noticed. The member of f stays "".
            EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(kFieldSize, '#'))
                << where << ": " << g.name << " failed but wrote the buffer";
        } else {
            EXPECT_EQ(hr, S_OK) << where << ": " << g.name;
            // Must come before the assignment below: without a NUL in the buffer, building a
            // string from it would read past its end.
            if (std::memchr(buffer, '\0', sizeof buffer) == nullptr) {
                ADD_FAILURE() << where << ": " << g.name << " copied no NUL";
                continue;
            }
            *g.into = buffer;
            // A field left at "" otherwise stands for E_FAIL. Without this check, S_OK with an
            // empty text would look just like a proper failure when the fields are compared.
            EXPECT_NE(*g.into, "") << where << ": " << g.name << " gave S_OK for an empty field";
        }
    }
    // These three have no getter and come through the access struct, so nothing is checked here
    // about how the record would report them.
    f.javaClass = BeanRegistrationTestAccess::JavaClass(record);
    f.defaultInterface = BeanRegistrationTestAccess::DefaultInterface(record);
    f.sourceInterface = BeanRegistrationTestAccess::SourceInterface(record);
    return f;
}

// What a record loaded from the bean holds when every piece is found.
Fields Complete(const BeanOptions& bean) {
    // Copies the texts as the bean spells them. A test that registers GUIDs in lower case must not
    // compare the interface or CLSID fields with this, since the record holds those in the
    // platform's upper-case form.
    Fields f;
    f.clsidText = bean.clsid;
    f.jarFileName = bean.jarFileName;
    f.javaClass = bean.javaClass;
    f.progId = bean.progId;
    f.versionIndependentProgId = bean.versionIndependentProgId;
    f.propPage = bean.propPage;
    f.typeLib = bean.libId;
    f.defaultInterface = bean.defaultIid;
    f.sourceInterface = bean.sourceIid;
    f.typeLibPath = beanfixture::TypeLibPath(bean);
    f.regFilePath = beanfixture::RegFilePath(bean);
    return f;
}

// Uses EXPECT rather than ASSERT throughout, so one run lists every field that differs, each with
// the case it belongs to.
void ExpectFields(const Fields& actual, const Fields& expected, const std::string& where) {
    EXPECT_EQ(actual.clsidText, expected.clsidText) << where << ": clsidText";
    EXPECT_EQ(actual.jarFileName, expected.jarFileName) << where << ": jarFileName";
    EXPECT_EQ(actual.javaClass, expected.javaClass) << where << ": javaClass";
    EXPECT_EQ(actual.progId, expected.progId) << where << ": progId";
    EXPECT_EQ(actual.versionIndependentProgId, expected.versionIndependentProgId)
        << where << ": versionIndependentProgId";
    EXPECT_EQ(actual.propPage, expected.propPage) << where << ": propPage";
    EXPECT_EQ(actual.typeLib, expected.typeLib) << where << ": typeLib";
    EXPECT_EQ(actual.defaultInterface, expected.defaultInterface) << where << ": defaultInterface";
    EXPECT_EQ(actual.sourceInterface, expected.sourceInterface) << where << ": sourceInterface";
    EXPECT_EQ(actual.typeLibPath, expected.typeLibPath) << where << ": typeLibPath";
    EXPECT_EQ(actual.regFilePath, expected.regFilePath) << where << ": regFilePath";
}

// The interface IDs come out of the loaded type library, so they are missing whenever it cannot be
// loaded or has no coclass, even if its path is known.
void ClearInterfaces(Fields& f) {
    f.defaultInterface.clear();
    f.sourceInterface.clear();
}

// Everything that hangs on the TypeLib value: the value itself, the path looked up through it, the
// script path made from that path, and the interfaces read from the file. Cases in which the value
// was still read put typeLib back afterwards.
void ClearTypeLibrary(Fields& f) {
    f.typeLib.clear();
    f.typeLibPath.clear();
    f.regFilePath.clear();
    ClearInterfaces(f);
}

// Registers the bean and loads a fresh record from its CLSID.
Fields RegisterAndLoad(const BeanOptions& bean, const std::string& where) {
    // RegisterBean answers with a text, empty on success. The check is an EXPECT because ASSERT
    // macros need a function that returns void; after a failure the load still runs and the
    // comparison reports what is missing.
    const std::string failure = RegisterBean(bean);
    EXPECT_EQ(failure, "") << where << ": fixture";
    BeanRegistration record;
    const CLSID clsid = beanfixture::ParseGuid(bean.clsid);
    EXPECT_EQ(record.Load(&clsid), S_OK) << where;
    const CLSID* copy = BeanRegistrationTestAccess::Clsid(record);
    EXPECT_TRUE(copy != nullptr && IsEqualCLSID(*copy, clsid)) << where << ": clsid copy";
    // Equal contents alone would also hold if the record had kept the caller's pointer, which
    // would dangle once the caller's CLSID goes out of scope.
    EXPECT_NE(copy, &clsid) << where << ": clsid must be a copy";
    return Read(record, where);
}

std::string Repeat(char c, size_t n) { return std::string(n, c); }

// Plain function pointers, so the lambdas in the tables cannot capture anything. What an
// expectation needs from the bean reaches it through the second parameter of expect.
struct LoadCase {
    const char* name;
    void (*vary)(BeanOptions&);
    void (*expect)(Fields&, const BeanOptions&);
};

// Each case's bean (numbered apart) registered, loaded and compared.
template <size_t N>
void RunLoadCases(const LoadCase (&cases)[N]) {
    int number = 1;
    for (const LoadCase& c : cases) {
        BeanOptions bean = BeanNumber(number++);
        c.vary(bean);
        // Taken after vary, so changes to the bean's own texts are already in the expected record.
        // For example, a cleared javaClass gives an expected "" by itself, and expect only has to
        // state effects that do not follow from the options.
        Fields expected = Complete(bean);
        c.expect(expected, bean);
        ExpectFields(RegisterAndLoad(bean, c.name), expected, c.name);
    }
}

TEST_F(Record, LoadsWhatIsRegistered) {
    const LoadCase cases[] = {
        {"complete bean", [](BeanOptions&) {}, [](Fields&, const BeanOptions&) {}},
        {"no TypeLib subkey", [](BeanOptions& b) { b.typeLibSubkey = false; },
         [](Fields& f, const BeanOptions&) { ClearTypeLibrary(f); }},
        // The library can only be found through its win32 path.
        {"no win32 value", [](BeanOptions& b) { b.win32Value = false; },
         [](Fields& f, const BeanOptions&) {
             // typeLib stays as it is: the class still names its library, and only what lies
             // behind the path is lost.
             f.typeLibPath.clear();
             f.regFilePath.clear();
             ClearInterfaces(f);
         }},
        {"interfaces ahead of the coclass", [](BeanOptions& b) { b.shape = beanfixture::TypeLibShape::InterfaceFirst; },
         [](Fields&, const BeanOptions&) {}},
        {"two default source interfaces",
         [](BeanOptions& b) { b.shape = beanfixture::TypeLibShape::TwoDefaultSources; },
         [](Fields& f, const BeanOptions& b) { f.sourceInterface = b.secondSourceIid; }},
        {"non-default interfaces after the defaults", [](BeanOptions& b) { b.nonDefaultInterfaces = true; },
         [](Fields&, const BeanOptions&) {}},
        {"no coclass", [](BeanOptions& b) { b.shape = beanfixture::TypeLibShape::NoCoclass; },
         [](Fields& f, const BeanOptions&) { ClearInterfaces(f); }},
        {"type library file missing", [](BeanOptions& b) { b.typeLibFile = false; },
         [](Fields& f, const BeanOptions&) { ClearInterfaces(f); }},
        {"TypeLib names an unregistered library",
         [](BeanOptions& b) { b.typeLibSubkeyValue = "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000FFFF}"; },
         [](Fields& f, const BeanOptions& b) {
             // Clears first and then restores: the value is recorded as read, although no
             // registered library answers to it.
             ClearTypeLibrary(f);
             f.typeLib = b.typeLibSubkeyValue;
         }},
        {"TypeLib value is no GUID", [](BeanOptions& b) { b.typeLibSubkeyValue = "Sample Library"; },
         [](Fields& f, const BeanOptions& b) {
             // The text is kept even though it cannot be parsed as a GUID, so typeLib must not be
             // taken for a valid LIBID by its readers.
             ClearTypeLibrary(f);
             f.typeLib = b.typeLibSubkeyValue;
         }},
        // Stored exactly as read; the registry and the GUID parser still find it.
        {"LIBID in lower case",
         [](BeanOptions& b) {
             b.typeLibSubkeyValue = b.libId;
             for (char& c : b.typeLibSubkeyValue) {
                 // Only the hexadecimal letters change, for instance 'B' to 'b'. Digits, hyphens
                 // and braces pass through, so the text still names the same GUID.
                 c = static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
             }
         },
         [](Fields& f, const BeanOptions& b) { f.typeLib = b.typeLibSubkeyValue; }},
        {"no ProgIDs, jar file or property page",
         [](BeanOptions& b) {
             // No expectation is needed for these: Complete copies the empty texts, and the
             // remaining fields must load as usual without them.
             b.progId.clear();
             b.versionIndependentProgId.clear();
             b.jarFileName.clear();
             b.propPage.clear();
         },
         [](Fields&, const BeanOptions&) {}},
        {"no JavaClass subkey", [](BeanOptions& b) { b.javaClass.clear(); }, [](Fields&, const BeanOptions&) {}},
        {"\"%\" in the values",
         [](BeanOptions& b) {
             // These would come out changed, or worse, if a value were ever used as a printf
             // format instead of as an argument.
             b.jarFileName = "C:\\Beans\\100%\\%s%n%d.jar";
             b.javaClass = "sample.%s.Bean";
             b.progId = "Sample.%sBean.1";
         },
         [](Fields&, const BeanOptions&) {}},
    };
    RunLoadCases(cases);
}

// A registered library name that is relative and would not fit MAX_PATH
// after the system folder is never handed to the platform's reader, which
// overruns its stack on such names from 246 characters on and takes this
// whole process down. The record then holds the name, and nothing that
// comes from the library; a name just short of the limit still goes to the
// reader, which finds nothing.
TEST_F(Record, RelativeLibraryNameTooLongForAPathIsNotLoaded) {
    char system[MAX_PATH];
    const UINT systemLength = GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_GT(systemLength, 0u);
    // The 2 stands for the backslash after the folder and the closing NUL. With a system folder of
    // 19 characters this gives 260 - 19 - 2 = 239, and 19 + 1 + 239 + 1 fills MAX_PATH exactly.
    const size_t longestLoadable = MAX_PATH - systemLength - 2;
    int number = 70;
    // The first two lengths lie on either side of the limit. All of them stay within 255
    // characters, so the value itself is still read from the registry and the path field is
    // filled.
    for (const size_t length : {longestLoadable, longestLoadable + 1, size_t{246}, size_t{252}, size_t{255}}) {
        const std::string where = "bare library name of " + std::to_string(length) + " characters";
        BeanOptions bean = BeanNumber(number++);
        bean.win32ValueOverride = std::string(length, 'L');
        ASSERT_EQ(RegisterBean(bean), "") << where;
        const GUID clsid = beanfixture::ParseGuid(bean.clsid);
        BeanRegistration record;
        record.Load(&clsid);
        Fields expected = Complete(bean);
        // Only the interfaces go: the LIBID and both paths are found without opening the library.
        ClearInterfaces(expected);
        expected.typeLibPath = bean.win32ValueOverride;
        // The name has no extension, so ".reg" is added, not swapped in. Even the longest name
        // fits, since 255 + 4 = 259 characters leave room for the NUL.
        expected.regFilePath = length + 4 < kFieldSize ? bean.win32ValueOverride + ".reg" : "";
        ExpectFields(Read(record, where), expected, where);
    }
}

TEST_F(Record, CompleteBeanTexts) {
    // Spelled out once: the GUID texts in registry form, as the platform
    // writes them, whatever case the type library holds.
    const Fields f = RegisterAndLoad(BeanOptions(), "complete bean");
    EXPECT_EQ(f.clsidText, "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000001}");
    EXPECT_EQ(f.defaultInterface, "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000301}");
    EXPECT_EQ(f.sourceInterface, "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000401}");
    EXPECT_EQ(f.typeLibPath, "C:\\Beans\\bean1.tlb");
    EXPECT_EQ(f.regFilePath, "C:\\Beans\\bean1.reg");

    // The CLSID goes through ParseGuid and the interface IDs through the type library, so the
    // record has to turn binary GUIDs back into text. That is why the expected texts are in upper
    // case although the bean's are not.
    BeanOptions lower = BeanNumber(2);
    lower.clsid = "{6b0f3a10-5c2e-4d7b-8e11-2f4a0000aa02}";
    lower.defaultIid = "{6b0f3a10-5c2e-4d7b-8e11-2f4a0000ab02}";
    lower.sourceIid = "{6b0f3a10-5c2e-4d7b-8e11-2f4a0000ac02}";
    const Fields g = RegisterAndLoad(lower, "GUIDs registered in lower case");
    EXPECT_EQ(g.clsidText, "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000AA02}");
    EXPECT_EQ(g.defaultInterface, "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000AB02}");
    EXPECT_EQ(g.sourceInterface, "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000AC02}");
}

TEST_F(Record, LengthLimits) {
    // Registry values arrive through 256-byte buffers: 255 characters fit,
    // 256 do not. The ProgID lookup has no such limit, but the field has.
    const LoadCase cases[] = {
        {"four values of 255 characters",
         [](BeanOptions& b) {
             // 3 + 248 + 4 = 255 characters. The other three add up to the same: 7 + 248 twice,
             // and 1 + 254.
             b.jarFileName = "C:\\" + Repeat('j', 248) + ".jar";
             b.javaClass = "sample." + Repeat('c', 248);
             b.versionIndependentProgId = "Sample." + Repeat('v', 248);
             b.propPage = "{" + Repeat('p', 254);
             b.progIdKeys = false;
             b.propPageClassKey = false;
         },
         [](Fields&, const BeanOptions&) {}},
        {"four values of 256 characters",
         [](BeanOptions& b) {
             // One character more in each text: 3 + 249 + 4, 7 + 249 twice, and 1 + 255 make 256,
             // which with the NUL no longer fits a 256-byte buffer.
             b.jarFileName = "C:\\" + Repeat('j', 249) + ".jar";
             b.javaClass = "sample." + Repeat('c', 249);
             b.versionIndependentProgId = "Sample." + Repeat('v', 249);
             b.propPage = "{" + Repeat('p', 255);
             b.progIdKeys = false;
             b.propPageClassKey = false;
         },
         [](Fields& f, const BeanOptions&) {
             // A value that is too long leaves its field empty; it is not cut to fit. The other
             // fields must still load, so one bad value does not end the load.
             f.jarFileName.clear();
             f.javaClass.clear();
             f.versionIndependentProgId.clear();
             f.propPage.clear();
         }},
        {"ProgID of 259 characters",
         [](BeanOptions& b) {
             // 7 + 250 + 2 = 259 characters, which with the NUL fill the field. A registry key
             // name is limited to 255, so a ProgID this long cannot have a key of its own and
             // progIdKeys is off.
             b.progId = "Sample." + Repeat('p', 250) + ".1";
             b.progIdKeys = false;
         },
         [](Fields&, const BeanOptions&) {}},
        {"ProgID of 260 characters",
         [](BeanOptions& b) {
             // 7 + 251 + 2 = 260 characters, leaving no room for the NUL.
             b.progId = "Sample." + Repeat('p', 251) + ".1";
             b.progIdKeys = false;
         },
         [](Fields& f, const BeanOptions&) { f.progId.clear(); }},
        {"TypeLib value of 255 characters",
         [](BeanOptions& b) { b.typeLibSubkeyValue = "{" + Repeat('L', 254); },
         [](Fields& f, const BeanOptions& b) {
             // The value fits and is kept, but it is no GUID, so nothing can be looked up through
             // it.
             ClearTypeLibrary(f);
             f.typeLib = b.typeLibSubkeyValue;
         }},
        // Its key path with "\win32" would be 256 characters: not read.
        {"TypeLib value of 236 characters",
         [](BeanOptions& b) { b.typeLibSubkeyValue = b.libId + Repeat('L', 236 - 38); },
         [](Fields& f, const BeanOptions& b) {
             // The value itself, a GUID text of 38 characters and 198 more, is short enough to be
             // stored. It is the longer key path built from it that fails, so typeLib survives
             // while the paths and interfaces do not.
             ClearTypeLibrary(f);
             f.typeLib = b.typeLibSubkeyValue;
         }},
        {"TypeLib value of 256 characters",
         [](BeanOptions& b) { b.typeLibSubkeyValue = b.libId + Repeat('L', 256 - 38); },
         [](Fields& f, const BeanOptions&) { ClearTypeLibrary(f); }},
        {"type library path of 255 characters",
         [](BeanOptions& b) { b.typeLibFileName = Repeat('t', 255 - 9 - 4) + ".tlb"; },
         [](Fields&, const BeanOptions&) {}},
        // The script's path then has 259 characters: the field's limit.
        {"type library path of 255 characters without extension",
         [](BeanOptions& b) { b.typeLibFileName = Repeat('t', 255 - 9); },
         [](Fields&, const BeanOptions&) {}},
        {"type library path of 256 characters",
         [](BeanOptions& b) { b.win32ValueOverride = "C:\\Beans\\" + Repeat('t', 256 - 9 - 4) + ".tlb"; },
         [](Fields& f, const BeanOptions&) {
             // 9 + 243 + 4 = 256 characters. Without the path there is neither a script path nor a
             // library to load, but typeLib was read before it and remains.
             f.typeLibPath.clear();
             f.regFilePath.clear();
             ClearInterfaces(f);
         }},
    };
    RunLoadCases(cases);
}

TEST_F(Record, RegistryScriptPathFromTypeLibraryPath) {
    // The script path is the library path with the file's extension replaced by ".reg", or with
    // ".reg" added if it has none. Only a "." after the last "\" or "/" counts, and only the last
    // such "." does: "Timer.v2.tlb" becomes "Timer.v2.reg".
    struct Case {
        const char* folder;
        const char* fileName;   // a real library is made there
        const char* win32;      // or only this value is registered
        const char* regFilePath;
    };
    const Case cases[] = {
        {"C:\\Beans", "Clock.tlb", nullptr, "C:\\Beans\\Clock.reg"},
        // A "." in a folder name is no extension of the file.
        {"C:\\Beans.old", "Clock", nullptr, "C:\\Beans.old\\Clock.reg"},
        {"C:\\Beans.old", "Calendar.tlb", nullptr, "C:\\Beans.old\\Calendar.reg"},
        {"C:\\Beans", "Alarm", nullptr, "C:\\Beans\\Alarm.reg"},
        {"C:\\Beans", "Timer.v2.tlb", nullptr, "C:\\Beans\\Timer.v2.reg"},
        {"C:\\Beans", "unused.tlb", "C:\\Beans\\Watch.", "C:\\Beans\\Watch.reg"},
        {"C:\\Beans", "unused.tlb", "C:\\Beans.old/Watch", "C:\\Beans.old/Watch.reg"},
        {"C:\\Beans", "unused.tlb", "Watch", "Watch.reg"},
    };
    int number = 1;
    for (const Case& c : cases) {
        BeanOptions bean = BeanNumber(number++);
        bean.folder = c.folder;
        bean.typeLibFileName = c.fileName;
        if (c.win32 != nullptr) {
            bean.win32ValueOverride = c.win32;
            // No library is made for these rows, so they test the handling of the path text alone.
            bean.typeLibFile = false;
        }
        const std::string where = std::string("type library at ") + (c.win32 ? c.win32 : beanfixture::TypeLibPath(bean));
        const Fields f = RegisterAndLoad(bean, where);
        EXPECT_EQ(f.typeLibPath, c.win32 ? std::string(c.win32) : beanfixture::TypeLibPath(bean)) << where;
        EXPECT_EQ(f.regFilePath, c.regFilePath) << where;
        if (c.win32 == nullptr) {
            // Shows that the registered path led to a real library, even where the file has no
            // extension or its folder contains a ".".
            EXPECT_EQ(f.defaultInterface, bean.defaultIid) << where << ": library not loaded";
        }
    }
}

TEST_F(Record, SecondLoadLeavesNothingOfTheFirst) {
    BeanOptions first = BeanNumber(1);
    // This shape fills every field of the record, so anything that the second load fails to clear
    // will show.
    first.shape = beanfixture::TypeLibShape::TwoDefaultSources;
    ASSERT_EQ(RegisterBean(first), "");
    // The second class is not registered at all: only its CLSID text is found.
    const CLSID second = beanfixture::ParseGuid(BeanNumber(2).clsid);

    BeanRegistration record;
    const CLSID firstClsid = beanfixture::ParseGuid(first.clsid);
    record.Load(&firstClsid);
    Fields expected = Complete(first);
    expected.sourceInterface = first.secondSourceIid;
    ExpectFields(Read(record, "first load"), expected, "first load");

    // Load succeeds for a class that is not registered; what was not found shows only in the empty
    // fields.
    EXPECT_EQ(record.Load(&second), S_OK);
    Fields onlyClsid;
    onlyClsid.clsidText = BeanNumber(2).clsid;
    ExpectFields(Read(record, "second load"), onlyClsid, "second load");
    const CLSID* copy = BeanRegistrationTestAccess::Clsid(record);
    EXPECT_TRUE(copy != nullptr && IsEqualCLSID(*copy, second)) << "second load: clsid copy";

    // And back again: the first bean's record is whole once more.
    record.Load(&firstClsid);
    ExpectFields(Read(record, "third load"), expected, "third load");
}

TEST_F(Record, EmptyRecordAnswersEFail) {
    BeanRegistration fresh;
    // A null pointer marks a record without a CLSID, whether it was never loaded or has been
    // cleared.
    EXPECT_EQ(BeanRegistrationTestAccess::Clsid(fresh), nullptr) << "fresh record";
    // An empty Fields here means that every getter answered E_FAIL and left its buffer alone,
    // since Read reports S_OK with an empty text.
    ExpectFields(Read(fresh, "fresh record"), Fields(), "fresh record");

    ASSERT_EQ(RegisterBean(BeanOptions()), "");
    BeanRegistration cleared;
    const CLSID clsid = beanfixture::ParseGuid(BeanOptions().clsid);
    cleared.Load(&clsid);
    // Follows a load of a complete bean, so that Clear has something in every field to remove.
    cleared.Clear();
    EXPECT_EQ(BeanRegistrationTestAccess::Clsid(cleared), nullptr) << "cleared record";
    ExpectFields(Read(cleared, "cleared record"), Fields(), "cleared record");
}

}  // namespace
