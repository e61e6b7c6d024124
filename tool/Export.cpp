// "-e": what "-u" would remove of one bean, as a registry script that puts
// it back. It reads the same plan "-u" carries out and changes nothing.
#include <cstdio>
#include <cstring>

#include "Operations.h"
#include "RegistryHelpers.h"
#include "RegistryScript.h"
#include "RegistryViews.h"
#include "UnregistrationSteps.h"

namespace skolvane {

bool IsHeldByAnother(const RemovalPlan& plan, int stepIndex, size_t removalIndex) {
    const Removal& removal = plan.steps[stepIndex].removals[removalIndex];
    const char* path = removal.path;
    for (int s = 0; s < kStepCount; ++s) {
        const TaskArray<Removal>& removals = plan.steps[s].removals;
        if (plan.steps[s].refusal != nullptr) {
            continue;
        }
        for (size_t r = 0; r < removals.Size(); ++r) {
            if ((s == stepIndex && r == removalIndex) || removals[r].kind != Removal::Kind::Key ||
                removals[r].view != removal.view || !StartsWithPath(path, removals[r].path, "\\")) {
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

namespace {

// "Kept: <piece> <value>: <why>" and the like; the parts are stored texts
// or fixed ones, joined, never used as a format. Each is at most a field
// long, so the joined text always fits.
void Comment(OutputStream& out, const char* first, const char* second, const char* third, const char* fourth,
             const char* fifth = "") {
    char text[5 * kFieldSize + 1];
    std::snprintf(text, sizeof text, "%s%s%s%s%s", first, second, third, fourth, fifth);
    WriteComment(out, text);
}

// Where a key is written in the script. Under WOW64 the class and interface
// keys "-u" removes are the 32-bit view's; written below Wow6432Node they go
// back there whichever registry editor imports the script, the 64-bit one
// included, which would put HKEY_CLASSES_ROOT\CLSID\{...} into its own
// view. The keys both views share keep their plain names.
// The 64-bit view's copies of the library's interface keys keep their plain
// names too: a 64-bit registry editor puts them back into its own view, and
// a 32-bit one into the 32-bit view, over the key they are a part of, which
// the script puts back as well: that changes nothing.
const char* ScriptRootOf(const Removal& removal) {
    return RunsUnderWow64() && removal.view == 0 && IsRedirectedKeyPath(removal.path)
               ? "HKEY_CLASSES_ROOT\\Wow6432Node"
               : "HKEY_CLASSES_ROOT";
}

const char* ViewNote(REGSAM view) { return view == kSixtyFourBitView ? " in the 64-bit view" : ""; }

}  // namespace

void ExportBean(OutputStream& out, const CLSID* clsid) {
    BeanRegistration bean;
    bean.Load(clsid);
    WriteExport(out, bean);
}

void WriteExport(OutputStream& out, BeanRegistration& bean) {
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
            if (planned.keptFor[0] != '\0') {
                Comment(out, "  because ", planned.refusal, ": HKEY_CLASSES_ROOT\\", planned.keptFor,
                        IsRedirectedKeyPath(planned.keptFor) ? " in the 64-bit view." : ".");
            } else {
                Comment(out, "  because ", planned.refusal, ".", "");
            }
            continue;
        }
        for (size_t r = 0; r < planned.removals.Size(); ++r) {
            const Removal& removal = planned.removals[r];
            if (removal.kind == Removal::Kind::File) {
                Comment(out, "File that \"-u\" deletes (not in this script): ", removal.path, "", "");
            } else if (const char* root = ScriptRootOf(removal);
                       !IsHeldByAnother(plan, s, r) &&
                       !WriteKeyTree(out, HKEY_CLASSES_ROOT, root, removal.path, removal.view)) {
                Comment(out, "Not there to save: ", root, "\\", removal.path, ViewNote(removal.view));
            }
        }
        for (const KeptKey& kept : planned.keptKeys) {
            Comment(out, "Kept, not removed by \"-u\": HKEY_CLASSES_ROOT\\", kept.path, ViewNote(kept.view), "");
            Comment(out, "  because ", kept.why, ".", "");
        }
        out.Flush();
    }
    Comment(out, "The bean's files are not in this script: only its registry keys are.", "", "", "");
    Comment(out, "\"Skolvane -u <ProgID> <backup folder>\" keeps the bean's files too, and ",
            "\"Skolvane -r <folder it made>\" puts all of it back.", "", "");
}

}  // namespace skolvane
