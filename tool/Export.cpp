// "-e": what "-u" would remove of one bean, as a registry script that puts
// it back. It reads the same plan "-u" carries out and changes nothing.
#include <cstdio>
#include <cstring>

#include "Operations.h"
#include "RegistryHelpers.h"
#include "RegistryScript.h"
#include "RegistryViews.h"
#include "ScopedHandles.h"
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

// True when the UTF-16 text holds a character the ANSI code page has no
// form for (a REGEDIT4 script, being ANSI, cannot carry it). A look-alike
// the conversion would put in its place (a best fit) is no form of it.
bool NeedsUnicode(const wchar_t* text, int length) {
    return length > 0 && !ExactAnsi(text, length, nullptr, 0);
}

// True when a name or a text below the key (itself included) needs Unicode.
bool KeyTreeNeedsUnicode(HKEY key) {
    constexpr DWORD kNameSize = 16384;  // the registry's longest name, and its NUL
    LocalMemory nameBlock(LocalAlloc(LMEM_FIXED, kNameSize * sizeof(wchar_t)));
    wchar_t* name = static_cast<wchar_t*>(nameBlock.Get());
    if (name == nullptr) {
        return false;
    }
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kNameSize;
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
            break;
        }
        if (NeedsUnicode(name, static_cast<int>(nameLength))) {
            return true;
        }
        if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) {
            continue;
        }
        LocalMemory data(LocalAlloc(LMEM_FIXED, size + sizeof(wchar_t)));
        nameLength = kNameSize;
        if (data && RegEnumValueW(key, index, name, &nameLength, nullptr, &type, static_cast<BYTE*>(data.Get()),
                                  &size) == ERROR_SUCCESS &&
            NeedsUnicode(static_cast<const wchar_t*>(data.Get()), static_cast<int>(size / sizeof(wchar_t)))) {
            return true;
        }
    }
    for (DWORD index = 0;; ++index) {
        DWORD nameLength = kNameSize;
        ScopedRegKey child;
        if (RegEnumKeyExW(key, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return false;
        }
        if (NeedsUnicode(name, static_cast<int>(nameLength)) ||
            (RegOpenKeyExW(key, name, 0, KEY_READ, child.Receive()) == ERROR_SUCCESS &&
             KeyTreeNeedsUnicode(child.Get()))) {
            return true;
        }
    }
}

// A comment before a key the script cannot carry exactly.
void NoteUnicode(OutputStream& out, const Removal& removal) {
    ScopedRegKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, removal.path, 0, KEY_READ | removal.view, key.Receive()) == ERROR_SUCCESS &&
        KeyTreeNeedsUnicode(key.Get())) {
        Comment(out, "Below, names or texts hold characters this script cannot carry (they read as \"?\"); ",
                "\"Skolvane -r\" of the backup folder \"-u\" makes puts them back exactly.", "", "");
    }
}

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
                if (NeedsUnicode(removal.file, lstrlenW(removal.file))) {
                    Comment(out, "  Its name holds characters this script cannot carry (it reads otherwise above); ",
                            "\"Skolvane -r\" of the backup folder \"-u\" makes puts it back at its very name.", "",
                            "");
                }
            } else if (!IsHeldByAnother(plan, s, r)) {
                const char* root = ScriptRootOf(removal);
                NoteUnicode(out, removal);
                if (!WriteKeyTree(out, HKEY_CLASSES_ROOT, root, removal.path, removal.view)) {
                    Comment(out, "Not there to save: ", root, "\\", removal.path, ViewNote(removal.view));
                }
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
