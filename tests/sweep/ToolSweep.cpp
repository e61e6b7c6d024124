/*
 * Runs one sweep case from start to finish and judges what the tool did to the registry and the
 * disk. RunToolCase registers the case's beans, applies its changes in order and works out the
 * expected answers from what is then stored. It takes snapshots, runs "-i", "-d" and "-u",
 * compares the snapshots with the state afterwards and clears up. Problems are collected as texts,
 * so one failed check does not hide the next. The state lives in the real registry and under
 * C:\Sweep, so cases depend on the clearing between them, and phaseTimes adds up over all runs.
 */
#include "ToolSweep.h"

#include "support/ChildProcess.h"

#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace sweep {
namespace {

// Folds only A to Z, whatever the locale, and leaves bytes beyond ASCII as they are.
std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// GetFullPathNameA returns the size it needs when the buffer is too small, so a result of sizeof
// full or more means that nothing usable was written. In that case, and on failure, the path comes
// back unchanged. The file need not exist.
std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 2] = "";
    const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return n > 0 && n < sizeof full ? std::string(full, n) : path;
}

bool SamePath(const std::string& a, const std::string& b) { return Lower(FullPath(a)) == Lower(FullPath(b)); }

// A 16-bit hash in four hex digits, which fills the second half of a GUID's first group in
// CaseBean. Each step multiplies by 31 and adds the next byte: "AB" gives 65 * 31 + 66 = 2081, so
// "0821". The mask keeps the result at four digits however long the part is.
std::string PartNumber(const std::string& part) {
    unsigned h = 0;
    for (char c : part) {
        h = (h * 31 + static_cast<unsigned char>(c)) & 0xFFFF;
    }
    char text[8];
    std::snprintf(text, sizeof text, "%04X", h);
    return text;
}

// Carries out one staged change and returns "" or the reason it failed. Dropping a value and
// removing a tree report nothing, so they count as done even when there was nothing to remove.
std::string Apply(const Change& change) {
    switch (change.kind) {
    case Change::kSet:
        return PutValue(change.path, change.type, change.bytes);
    case Change::kKeyOnly:
        return PutKeyOnly(change.path);
    case Change::kDropValue:
        DropDefaultValue(change.path);
        return "";
    case Change::kRemove:
        RemoveTree(change.path);
        return "";
    case Change::kFile:
        return WriteBytes(change.path, change.bytes);
    case Change::kFileCopy:
        // For a copy, bytes holds the path of the source file, not its contents.
        return WriteBytes(change.path, ReadBytes(change.bytes));
    // Cuts the file, flips bytes in what is left, then appends change.bytes, so the flips never
    // touch the appended part. Both limits apply and the smaller wins: of 1000 bytes, keepPerMille
    // 500 and keepBytes 300 leave 300.
    case Change::kFileEdit: {
        std::string data = ReadBytes(change.path);
        // Multiplied in 64 bits because a 32-bit size_t would overflow for a file of about 4.3
        // million bytes at 1000 per mille.
        size_t keep = static_cast<size_t>(static_cast<uint64_t>(data.size()) * change.keepPerMille / 1000);
        keep = std::min<size_t>(keep, change.keepBytes);
        data.resize(std::min(keep, data.size()));
        for (const auto& flip : change.flips) {
            if (!data.empty()) {
                // Offsets wrap round the shortened data: with 300 bytes left, offset 310 changes
                // byte 10. A mask of 0 would change nothing, so it stands for 0xFF. The check for
                // empty data keeps the remainder from dividing by zero.
                data[flip.first % data.size()] ^= static_cast<char>(flip.second == 0 ? 0xFF : flip.second);
            }
        }
        return WriteBytes(change.path, data + change.bytes);
    }
    }
    return "";
}

// Asks COM which class a typed ProgID leads to, so the answer depends on the registry at the time
// of the call and the case must be staged first. Returns "" when the text cannot be converted or
// names no class.
std::string ClassOf(const std::string& typed) {
    CLSID clsid = CLSID_NULL;
    std::wstring wide(typed.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, typed.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    if (n <= 0 || FAILED(CLSIDFromProgID(wide.c_str(), &clsid))) {
        return "";
    }
    return beanfixture::GuidText(clsid);
}

// Checks in order of weight: output that could not be caught, then a nonzero status, then anything
// on the error stream. Only the first is reported, and "" means the output is fit to be checked.
std::string RunProblem(const ToolRun& run, const char* step) {
    if (!run.finished) {
        return std::string(step) + ": the tool's output could not be caught: '" + Shown(run.errors, 200) + "'";
    }
    if (run.exitCode != 0) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(run.exitCode));
        return std::string(step) + ": exit status " + code + ", output '" + Shown(run.output, 200) + "'";
    }
    if (!run.errors.empty()) {
        return std::string(step) + ": wrote to the error stream: '" + Shown(run.errors, 200) + "'";
    }
    return "";
}

}  // namespace

std::string ToolCase::Name() const {
    return part + " #" + std::to_string(index) + " (seed " + Hex64(seed) + ", " + what + ")";
}

std::string CaseFolder(const ToolCase& c) { return "C:\\Sweep\\" + c.part + "\\" + std::to_string(c.index); }

// Builds the options from the three arguments alone and registers nothing, so the same arguments
// always give the same bean. The folder must stay the one CaseFolder gives for this part and
// index, since ClearCase removes that one.
beanfixture::BeanOptions CaseBean(const std::string& part, uint32_t index, int n) {
    const std::string p = PartNumber(part);
    auto guid = [&](int kind) {
        char text[48];
        // The GUID's groups carry the part, the index, the bean's number and the kind of
        // identifier. Part "AB", index 10, bean 1, kind 2 gives
        // {5EE90821-000A-4001-8002-5EE900000000}. The masks keep each group at its fixed width, so
        // indexes that are 65536 apart repeat.
        std::snprintf(text, sizeof text, "{5EE9%s-%04X-4%03X-8%03X-5EE900000000}", p.c_str(), index & 0xFFFF,
                      n & 0xFFF, kind & 0xFFF);
        return std::string(text);
    };
    const std::string stem = "Sweep." + part + "." + std::to_string(index) + "." + std::to_string(n);
    beanfixture::BeanOptions bean;
    bean.clsid = guid(0);
    bean.name = "Sweep Bean " + std::to_string(n);
    bean.javaClass = "sweep.beans.Bean" + std::to_string(n);
    bean.progId = stem + ".1";
    bean.versionIndependentProgId = stem;
    bean.jarFileName = "C:\\Sweep\\bean" + std::to_string(n) + ".jar";
    bean.propPage = guid(1);
    bean.libId = guid(2);
    bean.defaultIid = guid(3);
    bean.sourceIid = guid(4);
    bean.secondSourceIid = guid(5);
    bean.plainIid = guid(6);
    bean.nonDefaultSourceIid = guid(7);
    bean.folder = "C:\\Sweep\\" + part + "\\" + std::to_string(index);
    bean.typeLibFileName = "bean" + std::to_string(n) + ".tlb";
    return bean;
}

// Lists the keys from the options, not from the registry, so ClearCase still finds them after a
// change or the tool has altered the stored values. Empty ProgIDs are left out because an empty
// name would otherwise reach RemoveTree.
std::vector<std::string> BeanKeys(const beanfixture::BeanOptions& bean) {
    std::vector<std::string> keys = {"CLSID\\" + bean.clsid};
    for (const std::string* name : {&bean.progId, &bean.versionIndependentProgId}) {
        if (!name->empty()) {
            keys.push_back(*name);
        }
    }
    if (!bean.propPage.empty()) {
        keys.push_back("CLSID\\" + bean.propPage);
    }
    if (!bean.libId.empty()) {
        keys.push_back("TypeLib\\" + bean.libId);
        for (const std::string* iid : {&bean.defaultIid, &bean.sourceIid, &bean.secondSourceIid, &bean.plainIid,
                                       &bean.nonDefaultSourceIid}) {
            keys.push_back("Interface\\" + *iid);
        }
    }
    return keys;
}

// Length of the library name that the last change to a "\win32" value stores, or 0 if there is
// none or it has a drive letter. A later change replaces the result of an earlier one, as it does
// in the registry.
size_t RelativeLibraryName(const ToolCase& c) {
    size_t length = 0;
    for (const Change& change : c.changes) {
        const size_t n = change.path.size();
        if (change.kind != Change::kSet || n < 6 || change.path.compare(n - 6, 6, "\\win32") != 0) {
            continue;
        }
        // Counts only up to the first terminator; without one, find returns npos and substr takes
        // all the bytes.
        const std::string text = change.bytes.substr(0, change.bytes.find('\0'));
        const bool absolute = text.size() >= 2 && text[1] == ':';
        length = absolute ? 0 : text.size();
    }
    return length;
}

// Both ends are included: a relative name of 230 or 280 characters counts, one of 229 or 281 does
// not. An absolute path has length 0 here and never counts.
bool RisksPlatformFault(const ToolCase& c) {
    const size_t length = RelativeLibraryName(c);
    return length >= 230 && length <= 280;
}

namespace {

// Runs the probe on each library the bean names; true when it too ends
// abnormally or does not end, with what it was doing then.
bool ProbeFaults(const ExpectedBean& bean, std::string& note) {
    // Stops at the first library that fails; note is written only then.
    for (const std::string& lib : bean.typeLib) {
        const testsupport::ProcessResult probe =
            testsupport::RunProcess("TypeLibProbe.exe", Quoted(lib), {}, kRunLimitMs);
        if (!probe.finished || probe.exitCode != 0) {
            // The last step the probe began (the platform may add its own lines).
            std::string last = "its start";
            for (size_t at = probe.output.find("step: "); at != std::string::npos;
                 at = probe.output.find("step: ", at + 1)) {
                // Skips the six characters of "step: " and takes the rest of the line: for "step:
                // load\r\n" at 0 the line ends at 10, which leaves 10 - 0 - 6 = 4 characters,
                // "load". If the probe died in mid-line, the length becomes huge and substr cuts
                // it to the end of the output.
                last = probe.output.substr(at + 6, probe.output.find_first_of("\r\n", at) - at - 6);
            }
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(probe.exitCode));
            note = "the platform's type library reader, loading " + lib + " alone, " +
                   (probe.finished ? "ended with " + std::string(code)
                                   : "did not end within " + std::to_string(kRunLimitMs / 1000) + " s") +
                   " in " + last;
            return true;
        }
    }
    return false;
}

// How a run of the real exe ended, when not normally: "" when it ended
// with status 0 and the closing line (the tool always ends its answer
// with it; an exe that stops before it, whatever its status, ended
// abnormally).
std::string AbnormalEnd(const ToolRun& r) {
    if (!r.finished) {
        return "did not end within " + std::to_string(kRunLimitMs / 1000) + " s";
    }
    const std::string closing = "Operation completed.\r\n";
    const bool closed = r.output.size() >= closing.size() &&
                        r.output.compare(r.output.size() - closing.size(), closing.size(), closing) == 0;
    if (r.exitCode == 0 && closed) {
        return "";
    }
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(r.exitCode));
    return std::string("ended with ") + code + (closed ? "" : " before its closing line");
}

}  // namespace

// Also called after a registration that failed part way, so it must cope with keys and files that
// were never made. Everything it removes comes from the case's own lists and names.
void ClearCase(const ToolCase& c) {
    for (const beanfixture::BeanOptions& bean : c.beans) {
        for (const std::string& key : BeanKeys(bean)) {
            RemoveTree(key);
        }
    }
    for (const std::string& plain : c.plainControls) {
        RemoveTree("CLSID\\" + plain);
    }
    for (const std::string& key : c.cleanupKeys) {
        RemoveTree(key);
    }
    if (c.addressKey) {
        RemoveTree(c.typed);
    }
    for (const std::string& file : c.cleanupFiles) {
        DeleteFileA(file.c_str());
    }
    RemoveFolder(CaseFolder(c));
}

// Running totals in milliseconds, added to by the PhaseClock of each RunToolCase call.
PhaseTimes phaseTimes;

namespace {
// Adds the time since the last switch to the phase that was running.
class PhaseClock {
public:
    explicit PhaseClock(DWORD* phase) : phase_(phase) {}
    // Books the last phase on an early return too. After an explicit Switch(nullptr) no phase is
    // set, so nothing is counted twice.
    ~PhaseClock() { Switch(nullptr); }
    PhaseClock(const PhaseClock&) = delete;
    PhaseClock& operator=(const PhaseClock&) = delete;
    void Switch(DWORD* next) {
        // The subtraction is unsigned, so a span stays right when the tick count wraps to 0 during
        // it.
        const DWORD now = GetTickCount();
        if (phase_ != nullptr) {
            *phase_ += now - start_;
        }
        phase_ = next;
        start_ = now;
    }

private:
    DWORD* phase_;
    DWORD start_ = GetTickCount();
};
}  // namespace

CaseOutcome RunToolCase(const ToolCase& c) {
    CaseOutcome outcome;
    auto fail = [&](const std::string& problem) { outcome.problems.push_back(c.Name() + ": " + problem); };
    SetCurrentCase(c.Name());

    PhaseClock clock(&phaseTimes.registering);
    for (const beanfixture::BeanOptions& bean : c.beans) {
        const std::string failure = beanfixture::RegisterBean(bean);
        if (!failure.empty()) {
            fail("the fixture could not register " + bean.clsid + ": " + failure);
            // Beans registered before the failing one are already in the registry, so they are
            // cleared before giving up.
            ClearCase(c);
            return outcome;
        }
    }
    for (const std::string& plain : c.plainControls) {
        beanfixture::RegisterPlainClass(plain, "");
    }
    // CreateDirectoryA makes only the last folder of a path, so the parents come first. A folder
    // that already exists makes the call fail, which does no harm here.
    CreateDirectoryA("C:\\Sweep", nullptr);
    CreateDirectoryA(("C:\\Sweep\\" + c.part).c_str(), nullptr);
    CreateDirectoryA(CaseFolder(c).c_str(), nullptr);
    for (const Change& change : c.changes) {
        const std::string failure = Apply(change);
        if (!failure.empty()) {
            // Unlike a failed registration, this does not end the case: the remaining changes and
            // the tool's runs still follow.
            fail("cannot stage the case: " + failure);
        }
    }
    if (c.addressKey && !c.beans.empty()) {
        const std::string clsid = c.beans[0].clsid;
        // Makes the typed name itself lead to the first bean. It comes after the changes, so none
        // of them can overwrite it, and before ClassOf, which looks the name up. The size + 1
        // stores the terminator with the text.
        PutValue(c.typed + "\\CLSID", REG_SZ, std::string(clsid.c_str(), clsid.size() + 1));
    }

    clock.Switch(&phaseTimes.snapshots);
    std::vector<ExpectedBean> expected;
    for (const beanfixture::BeanOptions& bean : c.beans) {
        // Read back after staging, so the expectation follows the altered values rather than the
        // options the bean was registered with.
        expected.push_back(ExpectBean(bean.clsid));
    }
    const std::string named = ClassOf(c.typed);
    // Stays null when the typed name leads to none of the case's beans. Otherwise it points into
    // expected, which must not grow or shrink from here on.
    const ExpectedBean* target = nullptr;
    for (const ExpectedBean& b : expected) {
        if (named == b.clsidText) {
            target = &b;
        }
    }

    // What must survive on the disk beyond the case's folder: the files the
    // case names and every file the bean's values name.
    std::vector<std::string> watched = c.keepFiles;
    if (target != nullptr) {
        watched.insert(watched.end(), target->typeLibPath.begin(), target->typeLibPath.end());
        watched.insert(watched.end(), target->regFilePath.begin(), target->regFilePath.end());
    }
    std::vector<std::string> watchedBefore;
    for (const std::string& file : watched) {
        // Files missing before the runs are left out, since their absence afterwards would prove
        // nothing against the tool.
        if (FileExists(file)) {
            watchedBefore.push_back(file);
        }
    }
    const std::vector<std::string> filesBefore = FilesBelow("C:\\Sweep");
    // Both snapshots come before the first step, so the later comparison covers all three runs,
    // not "-u" alone.
    const RegistrySnapshot keysBefore = SnapshotClassesRoot();

    clock.Switch(&phaseTimes.running);
    // Each step is judged on its own: one that ends abnormally is the
    // case's problem, by name, unless the probe shows the platform's
    // reader failing on the bean's library alone; the other steps are
    // checked all the same.
    bool removalFaulted = false;  // "-u" met a fault of the platform's: it may have stopped part way
    auto step = [&](const char* name, const std::vector<std::string>& arguments,
                    const std::function<std::string(const std::string&)>& check) {
        const ToolRun r = c.throughExe ? RunToolExe(arguments) : RunToolHere(arguments);
        if (r.processes > 1) {
            fail(std::string(name) + ": Skolvane.exe started " + std::to_string(r.processes - 1) +
                 " other processes (a debugger?)");
        }
        // A run inside this process has no such check; its exit status is judged by RunProblem
        // below.
        const std::string abnormal = c.throughExe ? AbnormalEnd(r) : std::string();
        if (!abnormal.empty()) {
            // At once, while the registration is as the run left it.
            const std::string what = c.Name() + ": Skolvane.exe " + name + " " + abnormal;
            std::string note;
            // Without a target there is no library to probe, so an abnormal end then counts as the
            // case's problem.
            if (target != nullptr && ProbeFaults(*target, note)) {
                outcome.platformFaults.push_back(what + "; " + note);
                removalFaulted = arguments[0] == "-u";
            } else {
                outcome.problems.push_back(what + ", and the platform's type library reader alone shows no fault "
                                           "on the bean's library");
            }
            return;
        }
        std::string problem = RunProblem(r, name);
        if (problem.empty()) {
            problem = check(r.output);
        }
        if (!problem.empty()) {
            fail(std::string(name) + ": " + problem);
        }
    };

    // What is stored now: the platform's reader may itself rewrite a
    // library's registration when it loads it.
    auto refresh = [&] {
        for (size_t n = 0; n < c.beans.size(); ++n) {
            // Assigns in place, so target keeps pointing at its bean and the next check sees the
            // fresh values.
            expected[n] = ExpectBean(c.beans[n].clsid);
        }
    };
    // "-u" must come last because it takes away the registration that the other two steps report
    // on.
    step("-i", {"-i", c.typed}, [&](const std::string& out) { return CheckInfo(out, c.typed, target); });
    refresh();
    step("-d", {"-d"}, [&](const std::string& out) { return CheckListing(out, expected); });
    refresh();
    step("-u", {"-u", c.typed}, [&](const std::string& out) { return CheckUnregistration(out, c.typed, target); });

    clock.Switch(&phaseTimes.snapshots);
    // "-u" removes nothing but the bean's own keys and files, and adds nothing.
    std::vector<std::string> own;
    for (const std::string& key : c.ownKeys) {
        own.push_back(SnapshotKey(key));
    }
    const Difference keys = Compare(keysBefore, SnapshotClassesRoot());
    std::vector<std::string> foreign;
    for (const std::string& line : keys.removed) {
        // Lines under the bean's own keys may go; whether the keys that had to go really did is
        // checked separately through goneKeys.
        if (!LiesUnder(line, own)) {
            foreign.push_back(line);
        }
    }
    if (!foreign.empty()) {
        std::string shown;
        for (size_t i = 0; i < foreign.size() && i < 4; ++i) {
            shown += "\n    " + Shown(foreign[i], 200);
        }
        fail("-u removed " + std::to_string(foreign.size()) + " registry lines that are not the bean's:" + shown);
    }
    for (const std::string& key : c.goneKeys) {
        // After a platform fault in "-u" the removal may be incomplete, so leftover keys are not
        // held against the tool. The checks for foreign losses still apply.
        if (!removalFaulted && KeyExists(key)) {
            fail("-u left the bean's key " + Shown(key));
        }
    }
    // Within the bean's own keys the platform's reader may have written
    // while the tool loaded the library (under WOW64 it registers the
    // interfaces in the 64-bit view as well); anywhere else nothing may
    // appear.
    std::vector<std::string> ownOfReader = own;
    for (const std::string& key : c.ownKeys) {
        ownOfReader.push_back(SnapshotKey(key, true));
    }
    for (const std::string& line : keys.added) {
        if (!LiesUnder(line, ownOfReader)) {
            fail("the registry gained a line outside the bean: " + Shown(line, 200));
            break;
        }
    }
    const Difference files = Compare(filesBefore, FilesBelow("C:\\Sweep"));
    for (const std::string& file : files.removed) {
        const bool mine = std::any_of(c.ownFiles.begin(), c.ownFiles.end(),
                                      [&](const std::string& f) { return SamePath(f, file); });
        if (!mine) {
            fail("-u deleted a file that is not the bean's: " + Shown(file));
        }
    }
    if (!files.added.empty()) {
        fail("a file appeared: " + Shown(files.added.front()));
    }
    // Covers watched files outside C:\Sweep, which the folder listings cannot show.
    for (const std::string& file : watchedBefore) {
        const bool mine = std::any_of(c.ownFiles.begin(), c.ownFiles.end(),
                                      [&](const std::string& f) { return SamePath(f, file); });
        if (!mine && !FileExists(file)) {
            fail("-u deleted a file that is not the bean's: " + Shown(file));
        }
    }

    clock.Switch(&phaseTimes.clearing);
    // Only now, since clearing earlier would remove the very keys and files the comparisons look
    // at.
    ClearCase(c);
    clock.Switch(nullptr);
    SetCurrentCase("(between cases)");
    return outcome;
}

}  // namespace sweep
