// Builds the bench's synthetic registry in the current prefix:
//   BenchRegistry classes FROM TO   classes number FROM to TO-1, all of
//                                   category Control; every tenth one (the
//                                   numbers divisible by 10) a complete bean
//                                   with a type library of its own, the
//                                   others controls that are no beans
//   BenchRegistry bean K            registers bean number K again, files
//                                   included (after "-u" removed it)
// The CLSIDs ascend with the number. Exit status 0, or 1 with a message.
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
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
    for (long n = from; n < to && failure.empty(); ++n) {
        failure = RegisterClass(n);
    }
    OleUninitialize();
    if (!failure.empty()) {
        std::fprintf(stderr, "BenchRegistry: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
