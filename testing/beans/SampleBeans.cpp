// Registers the demo's sample classes in the current prefix:
//   SampleBeans clock      a complete bean with its type library (C:\Beans\Clock.tlb)
//   SampleBeans calendar   a bean registered without a type library
//   SampleBeans plain      a control that is no bean (no JavaClass subkey)
// Exit status 0 on success, 1 with a message otherwise.
#include <cstdio>
#include <cstring>
#include <string>

#include <objbase.h>

#include "BeanFixture.h"

namespace {

std::string Register(const char* which) {
    if (std::strcmp(which, "clock") == 0) {
        beanfixture::BeanOptions bean = beanfixture::BeanNumber(1);
        bean.name = "Sample Clock Bean";
        bean.javaClass = "sample.beans.Clock";
        bean.progId = "Sample.ClockBean.1";
        bean.versionIndependentProgId = "Sample.ClockBean";
        bean.jarFileName = "C:\\Beans\\clock.jar";
        bean.typeLibFileName = "Clock.tlb";
        return beanfixture::RegisterBean(bean);
    }
    if (std::strcmp(which, "calendar") == 0) {
        beanfixture::BeanOptions bean = beanfixture::BeanNumber(2);
        bean.name = "Sample Calendar Bean";
        bean.javaClass = "sample.beans.Calendar";
        bean.progId = "Sample.CalendarBean.1";
        bean.versionIndependentProgId = "Sample.CalendarBean";
        bean.jarFileName = "C:\\Beans\\calendar.jar";
        bean.libId.clear();
        return beanfixture::RegisterBean(bean);
    }
    if (std::strcmp(which, "plain") == 0) {
        return beanfixture::RegisterPlainClass("{6B0F3A10-5C2E-4D7B-8E11-2F4A00000003}", "Sample.PlainControl.1");
    }
    return std::string("unknown sample '") + which + "' (clock, calendar or plain)";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: SampleBeans clock|calendar|plain\n", stderr);
        return 1;
    }
    OleInitialize(nullptr);
    const std::string failure = Register(argv[1]);
    OleUninitialize();
    if (!failure.empty()) {
        std::fprintf(stderr, "SampleBeans %s: %s\n", argv[1], failure.c_str());
        return 1;
    }
    return 0;
}
