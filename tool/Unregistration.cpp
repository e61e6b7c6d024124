// "-u": one bean's registration removed piece by piece, one line each.
#include <cstring>

#include "ComError.h"
#include "Driver.h"
#include "Operations.h"
#include "RegistryHelpers.h"
#include "RegistryViews.h"
#include "ScopedHandles.h"
#include "UnregistrationSteps.h"

namespace skolvane {

// Fixed order: the CLSID key goes last, because the property page step
// removes a subkey under it and takes its path from the record.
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

namespace {

// True when the piece of the step named value is not on the machine: its
// file (file, its name as the registry holds it), or its key in the tool's
// view.
bool PieceIsGone(int step, const char* value, const wchar_t* file) {
    if (file != nullptr) {
        if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES) {
            return false;
        }
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    const char* prefix = step == kTypeLibStep                            ? "TypeLib\\"
                         : (step == kPropPageStep || step == kClsidStep) ? "CLSID\\"
                                                                         : "";
    char path[kFieldSize + 16];
    ScopedRegKey key;
    return BuildKeyPath(path, prefix, value, "") &&
           RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, key.Receive()) == ERROR_FILE_NOT_FOUND;
}

bool IsNotThere(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || hr == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
}

bool IsInUse(HRESULT hr) {
    return hr == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) || hr == HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION);
}

// The indented line after a "Failed." of the backup form. True when the
// piece may be the bean's own and is still there: a later run has work.
bool ExplainFailure(OutputStream& out, const StepPlan& planned, int step, const char* value, const wchar_t* file,
                    HRESULT hr) {
    if (planned.refusal != nullptr && planned.stops) {
        out << "  In use by another program, or access to it is denied: run again once it is free.\n";
        return true;
    }
    if (planned.refusal != nullptr && planned.forNow) {
        out << "  Not removed for now: " << planned.refusal << ".\n";
        return true;
    }
    if (planned.refusal != nullptr && PieceIsGone(step, value, file)) {
        out << "  Already gone.\n";
        return false;
    }
    if (planned.refusal != nullptr) {
        out << "  Kept: " << planned.refusal;
        if (planned.keptFor[0] != '\0') {
            out << ", HKEY_CLASSES_ROOT\\" << planned.keptFor
                << (IsRedirectedKeyPath(planned.keptFor) ? " in the 64-bit view" : "");
        }
        out << ".\n";
        return false;
    }
    if (IsNotThere(hr)) {
        out << "  Already gone.\n";
        return false;
    }
    if (hr == E_ABORT) {
        out << "  Not tried after the failure above: run again.\n";
        return true;
    }
    if (IsInUse(hr)) {
        out << "  In use by another program: run again once it is free.\n";
        return true;
    }
    char text[512];
    SystemTextOnOneLine(hr, text, sizeof text);
    out << "  " << text << '\n';
    return true;
}

}  // namespace

bool CarryOutUnregistration(OutputStream& out, BeanRegistration& bean, bool* ownLeft) {
    bool whole = true;
    const RemovalPlan& plan = bean.Plan();
    for (int s = 0; s < kStepCount; ++s) {
        const UnregistrationStep& step = kUnregistrationSteps[s];
        char value[kFieldSize];
        if (FAILED((bean.*step.getField)(value))) {
            continue;
        }
        out << step.line << value << ".. ";
        // Nothing is rolled back: a failed piece does not stop the others.
        const HRESULT hr = (bean.*step.removePiece)();
        const bool removed = SUCCEEDED(hr);
        PrintOutcome(out, removed ? 1 : 0);
        if (!removed && ownLeft != nullptr && ExplainFailure(out, plan.steps[s], s, value, bean.FileOf(static_cast<RemovalStep>(s)), hr)) {
            *ownLeft = true;
        }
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
