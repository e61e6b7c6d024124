// "-e": what "-u" would remove of one bean, as a registry script that puts
// it back. It reads the same plan "-u" carries out and changes nothing.
#include <cstring>
#include <initializer_list>

#include "Operations.h"
#include "RegistryHelpers.h"
#include "RegistryScript.h"
#include "UnregistrationSteps.h"

namespace skolvane {
namespace {

// True when path is key itself or lies below it (names without case).
bool IsAtOrBelow(const char* path, const char* key) {
    const size_t length = std::strlen(key);
    if (std::strlen(path) < length ||
        CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, path, static_cast<int>(length), key,
                       static_cast<int>(length)) != CSTR_EQUAL) {
        return false;
    }
    return path[length] == '\0' || path[length] == '\\';
}

// A key of the plan that another of its keys holds is written with that one:
// every key appears once, with all under it.
bool IsHeldByAnother(const RemovalPlan& plan, int stepIndex, size_t removalIndex) {
    const char* path = plan.steps[stepIndex].removals[removalIndex].path;
    for (int s = 0; s < kStepCount; ++s) {
        const TaskArray<Removal>& removals = plan.steps[s].removals;
        if (plan.steps[s].refusal != nullptr) {
            continue;
        }
        for (size_t r = 0; r < removals.Size(); ++r) {
            if ((s == stepIndex && r == removalIndex) || removals[r].kind != Removal::Kind::Key ||
                !IsAtOrBelow(path, removals[r].path)) {
                continue;
            }
            // Of two equal keys the first one is written.
            const bool equal = std::strlen(path) == std::strlen(removals[r].path);
            if (!equal || s < stepIndex || (s == stepIndex && r < removalIndex)) {
                return true;
            }
        }
    }
    return false;
}

// "Kept: <piece> <value>: <why>" and the like; the parts are stored texts,
// joined, never used as a format.
void Comment(OutputStream& out, const char* first, const char* second, const char* third, const char* fourth) {
    char text[4 * kFieldSize];
    text[0] = '\0';
    size_t used = 0;
    for (const char* part : {first, second, third, fourth}) {
        const size_t length = std::strlen(part);
        if (used + length < sizeof text) {
            std::memcpy(text + used, part, length + 1);
            used += length;
        }
    }
    WriteComment(out, text);
}

}  // namespace

void ExportBean(OutputStream& out, const CLSID* clsid) {
    BeanRegistration bean;
    bean.Load(clsid);
    const RemovalPlan& plan = bean.Plan();
    char clsidText[kFieldSize] = "";
    bean.GetClsidText(clsidText);

    WriteScriptHeader(out);
    Comment(out, "What \"Skolvane -u\" removes of the bean ", clsidText,
            ". Import this script to put its registration back.", "");
    for (int s = 0; s < kStepCount; ++s) {
        const UnregistrationStep& step = kUnregistrationSteps[s];
        char value[kFieldSize];
        if (FAILED((bean.*step.getField)(value))) {
            continue;
        }
        const StepPlan& planned = plan.steps[s];
        if (planned.refusal != nullptr) {
            Comment(out, "Kept, not removed by \"-u\": ", step.name, " ", value);
            Comment(out, "  because ", planned.refusal, ".", "");
            continue;
        }
        for (size_t r = 0; r < planned.removals.Size(); ++r) {
            const Removal& removal = planned.removals[r];
            if (removal.kind == Removal::Kind::File) {
                Comment(out, "File that \"-u\" deletes (not in this script): ", removal.path, "", "");
            } else if (!IsHeldByAnother(plan, s, r) &&
                       !WriteKeyTree(out, HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", removal.path)) {
                Comment(out, "Not there to save: HKEY_CLASSES_ROOT\\", removal.path, "", "");
            }
        }
        out.Flush();
    }
    Comment(out, "The bean's files are not in this script: only its registry keys are.", "", "", "");
}

}  // namespace skolvane
