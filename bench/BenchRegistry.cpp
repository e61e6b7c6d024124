// Builds the bench's synthetic registry in the current prefix:
//   BenchRegistry classes FROM TO   classes number FROM to TO-1, all of
//                                   category Control; every tenth one (the
//                                   numbers divisible by 10) a complete bean
//                                   with a type library of its own, the
//                                   others controls that are no beans
//                                   Under WOW64 (a 64-bit prefix) also as
//                                   many classes in the 64-bit view (see
//                                   RegisterSixtyFourBitClass)
//   BenchRegistry bean K            registers bean number K again, files
//                                   included (after "-u" removed it)
//   BenchRegistry names K           prints bean K's CLSID, LIBID and page
// The CLSIDs ascend with the number. Exit status 0, or 1 with a message.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BeanFixture.h"

namespace {

// A GUID of the given kind for class number n.
std::string Guid(unsigned kind, long n) {
    char text[48];
    std::snprintf(text, sizeof text, "{B3C1%04X-5EB0-4C8A-9D2E-%012lX}", kind, static_cast<unsigned long>(n));
    return text;
}

std::string RegisterBean(long n) {
    beanfixture::BeanOptions bean;
    const std::string number = std::to_string(n);
    bean.clsid = Guid(0, n);
    bean.name = "Bench Bean " + number;
    bean.javaClass = "bench.beans.Bean" + number;
    bean.progId = "Bench.Bean" + number + ".1";
    bean.versionIndependentProgId = "Bench.Bean" + number;
    bean.jarFileName = "C:\\BenchBeans\\bean" + number + ".jar";
    bean.propPage = Guid(1, n);
    bean.libId = Guid(2, n);
    bean.defaultIid = Guid(3, n);
    bean.sourceIid = Guid(4, n);
    bean.secondSourceIid = Guid(5, n);
    bean.plainIid = Guid(6, n);
    bean.nonDefaultSourceIid = Guid(7, n);
    bean.folder = "C:\\BenchBeans";
    bean.typeLibFileName = "bean" + number + ".tlb";
    return beanfixture::RegisterBean(bean);
}

std::string RegisterClass(long n) {
    if (n % 10 == 0) {
        return RegisterBean(n);
    }
    return beanfixture::RegisterPlainClass(Guid(0, n), "Bench.Control" + std::to_string(n) + ".1");
}

bool RunsUnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) != FALSE && wow64 != FALSE;
}

// HKCR\path in the 64-bit view, its default value and one more named
// value (either may be null); empty, or what failed.
std::string SetSixtyFourBit(const std::string& path, const char* value, const char* name = nullptr,
                            const char* named = nullptr) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return "cannot create the 64-bit view's " + path;
    }
    LONG status = ERROR_SUCCESS;
    if (value != nullptr) {
        status = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                static_cast<DWORD>(std::strlen(value) + 1));
    }
    if (status == ERROR_SUCCESS && name != nullptr) {
        status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(named),
                                static_cast<DWORD>(std::strlen(named) + 1));
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? "" : "cannot write a value of the 64-bit view's " + path;
}

// The 64-bit view as full as the 32-bit one: for class number n a control
// of 64-bit programs with a server, the category, a ProgID value and a
// TypeLib subkey, and for every tenth number also a page class, as the
// beans have. Their CLSIDs and LIBIDs are no bean's: a 64-bit class of a
// bean's CLSID, or one naming a bean's LIBID, would keep that bean's
// ProgID keys or library from "-u". Every class names a library, so that
// the tool's pass over this view opens and reads a subkey at every class
// key. No ProgID keys: those both views share.
std::string RegisterSixtyFourBitClass(long n) {
    const std::string classKey = "CLSID\\" + Guid(8, n);
    const std::string number = std::to_string(n);
    const std::string name = "Bench 64-bit Control " + number;
    const std::string progId = "Bench.Control64_" + number + ".1";
    const std::string libId = Guid(9, n);
    std::string failure = SetSixtyFourBit(classKey, name.c_str());
    if (failure.empty()) {
        failure = SetSixtyFourBit(classKey + "\\InprocServer32", "C:\\BenchBeans\\control64.dll", "ThreadingModel",
                                  "Both");
    }
    if (failure.empty()) {
        failure = SetSixtyFourBit(classKey + "\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}",
                                  nullptr);
    }
    if (failure.empty()) {
        failure = SetSixtyFourBit(classKey + "\\ProgID", progId.c_str());
    }
    if (failure.empty()) {
        failure = SetSixtyFourBit(classKey + "\\TypeLib", libId.c_str());
    }
    if (failure.empty() && n % 10 == 0) {
        const std::string pageKey = "CLSID\\" + Guid(10, n);
        failure = SetSixtyFourBit(pageKey, ("Bench 64-bit Page " + number).c_str());
        if (failure.empty()) {
            failure = SetSixtyFourBit(pageKey + "\\InprocServer32", "C:\\BenchBeans\\page64.dll",
                                      "ThreadingModel", "Both");
        }
    }
    return failure;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    long from = 0, to = 0;
    if (what == "classes" && argc == 4) {
        from = std::atol(argv[2]);
        to = std::atol(argv[3]);
    } else if (what == "names" && argc == 3) {
        const long n = std::atol(argv[2]);
        std::printf("%s %s %s\n", Guid(0, n).c_str(), Guid(2, n).c_str(), Guid(1, n).c_str());
        return 0;
    } else if (what == "bean" && argc == 3) {
        from = std::atol(argv[2]);
        to = from + 1;
        if (from % 10 != 0) {
            std::fprintf(stderr, "BenchRegistry: class %ld is no bean\n", from);
            return 1;
        }
    } else {
        std::fputs("Usage: BenchRegistry classes FROM TO | bean K | names K\n", stderr);
        return 1;
    }
    OleInitialize(nullptr);
    std::string failure;
    const bool sixtyFourBitView = what == "classes" && RunsUnderWow64();
    for (long n = from; n < to && failure.empty(); ++n) {
        failure = RegisterClass(n);
        if (failure.empty() && sixtyFourBitView) {
            failure = RegisterSixtyFourBitClass(n);
        }
    }
    OleUninitialize();
    if (!failure.empty()) {
        std::fprintf(stderr, "BenchRegistry: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
