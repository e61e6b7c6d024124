// The "-i" block of one bean and the "-d" listing of all of them.
#include <windows.h>

#include "BeanEnumerator.h"
#include "BeanRegistration.h"
#include "ComPtr.h"
#include "Operations.h"

namespace skolvane {
namespace {

void WriteSeparator(OutputStream& out) {
    out << "=----------------------------------------";
    out << "-------------------------------------=\n";
}

}  // namespace

// The order of the lines, whatever order the registry holds the values in.
const BeanField kBeanFields[kBeanFieldCount] = {
    {"ProgID", &BeanRegistration::GetProgId},
    {"Version Independent ProgID", &BeanRegistration::GetVersionIndependentProgId},
    {"Type Library Path", &BeanRegistration::GetTypeLibPath},
    {"Type Library CLSID", &BeanRegistration::GetTypeLib},
    {"Jar File Path", &BeanRegistration::GetJarFileName},
    {"Property Page CLSID", &BeanRegistration::GetPropPage},
    {"Beans CLSID", &BeanRegistration::GetClsidText},
};

void PrintBeanInfo(OutputStream& out, const CLSID* clsid) {
    BeanRegistration bean;
    bean.Load(clsid);  // whatever could be read is shown; the rest is left out
    WriteSeparator(out);
    for (const BeanField& field : kBeanFields) {
        char value[kFieldSize];
        if (SUCCEEDED((bean.*field.get)(value))) {
            // Written as stored, never used as a format.
            out << field.name << " = " << value << '\n';
            out.Flush();
        }
    }
    WriteSeparator(out);
}

void PrintAllBeans(OutputStream& out) {
    ComPtr<IEnumBeanClsid> beans;
    CreateBeanEnumerator(&beans);
    out << "Information about all JavaBeans ProgIDs in the system:\n\n";
    // Without an enumerator the listing ends as if there were no beans.
    if (!beans) {
        return;
    }
    CLSID clsid;
    while (beans->Next(1, &clsid, nullptr) == S_OK) {
        PrintBeanInfo(out, &clsid);
        out << '\n';
        out.Flush();
    }
}

}  // namespace skolvane
