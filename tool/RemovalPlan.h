#pragma once

// What "-u" removes of one bean, decided once, before anything is removed:
// "-u" carries the plan out and "-e" writes it down. The values of a
// registration can name any key or file on the machine, so each piece is
// in the plan only when it is provably the bean's own; a piece refused
// stays, with the reason.

#include <windows.h>

#include "TaskArray.h"

namespace skolvane {

// Size of every text field of the record and of the callers' buffers.
constexpr size_t kFieldSize = 260;

// The seven pieces, in the order "-u" removes them.
enum RemovalStep {
    kProgIdStep,
    kVersionIndependentProgIdStep,
    kTypeLibFileStep,
    kRegFileStep,
    kTypeLibStep,
    kPropPageStep,
    kClsidStep,
    kStepCount
};

// One removal: a key below HKEY_CLASSES_ROOT with everything under it, or
// a file.
struct Removal {
    enum class Kind { Key, File };
    Kind kind = Kind::Key;
    char path[kFieldSize] = {};
    // For a file: its name as the registry holds it. path is its ANSI text,
    // for the lines; with a letter the code page lacks, that names another
    // file.
    wchar_t file[kFieldSize] = {};
    // KEY_WOW64_64KEY for the 64-bit view's key of that path; 0 for the
    // tool's own view.
    REGSAM view = 0;
    // Subkeys (paths relative to the key, null-terminated list) that prove
    // the key the bean's: removed last, just before the key itself, so that
    // a run that stops part way leaves what the next run can still prove.
    const char* const* proofLast = nullptr;
    // Made only when the removal before it succeeded.
    bool afterPrevious = false;
    // Its outcome is the step's outcome (the last such removal that ran).
    bool decides = true;
};

// A key of a piece that stays while the rest of the piece goes.
struct KeptKey {
    char path[kFieldSize] = {};  // below HKEY_CLASSES_ROOT
    REGSAM view = 0;             // as in Removal
    const char* why = nullptr;
};

struct StepPlan {
    // Why the piece stays; null when it is removed.
    const char* refusal = nullptr;
    // The registration that keeps it, when one does (a key path below
    // HKEY_CLASSES_ROOT); empty otherwise.
    char keptFor[kFieldSize] = {};
    // The piece stays because of what the machine does now, not because of
    // what the registration says (a file in use): "-u" removes nothing at
    // all, so that a run once the file is free finds the bean whole.
    bool stops = false;
    // The refusal may be gone on a later run (the piece may well be the
    // bean's own, and stays only for now): it counts as a piece left.
    bool forNow = false;
    TaskArray<Removal> removals;
    TaskArray<KeptKey> keptKeys;
};

struct RemovalPlan {
    StepPlan steps[kStepCount];

    // True when a piece stays for now and so nothing goes.
    bool Stops() const {
        for (const StepPlan& step : steps) {
            if (step.stops) {
                return true;
            }
        }
        return false;
    }

    void Clear() {
        for (StepPlan& step : steps) {
            step.refusal = nullptr;
            step.keptFor[0] = '\0';
            step.stops = false;
            step.forNow = false;
            step.removals.Clear();
            step.keptKeys.Clear();
        }
    }
};

// True when the key of removal removalIndex of step stepIndex lies in
// another key the plan removes (of a step that is not refused, in the same
// view), or is the same as one that comes earlier: saved and put back with
// that one, every key appears once, with all under it.
bool IsHeldByAnother(const RemovalPlan& plan, int stepIndex, size_t removalIndex);

}  // namespace skolvane
