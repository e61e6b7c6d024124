// "-u": one bean's registration removed piece by piece, one line each.
#include "Driver.h"
#include "Operations.h"
#include "UnregistrationSteps.h"

namespace skolvane {

// Fixed order: the CLSID key goes last, because the ProgID and property
// page steps remove subkeys under it and take its path from the record.
const UnregistrationStep kUnregistrationSteps[kStepCount] = {
    {"Deleting ProgID-->", "ProgID", &BeanRegistration::GetProgId, &BeanRegistration::DeleteProgId},
    {"Deleting VersionIndependentProgID-->", "VersionIndependentProgID",
     &BeanRegistration::GetVersionIndependentProgId, &BeanRegistration::DeleteVersionIndependentProgId},
    {"Deleting Type Library file-->", "Type Library file", &BeanRegistration::GetTypeLibPath,
     &BeanRegistration::DeleteTypeLibFile},
    {"Deleting Registry file-->", "Registry file", &BeanRegistration::GetRegFilePath,
     &BeanRegistration::DeleteRegFile},
    {"Deleting Type Library-->", "Type Library", &BeanRegistration::GetTypeLib, &BeanRegistration::DeleteTypeLibKeys},
    {"Deleting Property Page CLSID-->", "Property Page CLSID", &BeanRegistration::GetPropPage,
     &BeanRegistration::DeletePropPage},
    {"Deleting Beans CLSID-->", "Beans CLSID", &BeanRegistration::GetClsidText, &BeanRegistration::DeleteClsidKey},
};

bool CarryOutUnregistration(OutputStream& out, BeanRegistration& bean) {
    bool whole = true;
    for (const UnregistrationStep& step : kUnregistrationSteps) {
        char value[kFieldSize];
        if (FAILED((bean.*step.getField)(value))) {
            continue;
        }
        out << step.line << value << ".. ";
        // Nothing is rolled back: a failed piece does not stop the others.
        const bool removed = SUCCEEDED((bean.*step.removePiece)());
        PrintOutcome(out, removed ? 1 : 0);
        whole = whole && removed;
        // Each piece shows as it goes, and a run that stops leaves the
        // lines of what it did.
        out.Flush();
    }
    return whole;
}

void UnregisterBean(OutputStream& out, const CLSID* clsid) {
    BeanRegistration bean;
    // What Load cannot find stays empty, and its step is left out.
    bean.Load(clsid);
    CarryOutUnregistration(out, bean);
}

}  // namespace skolvane
