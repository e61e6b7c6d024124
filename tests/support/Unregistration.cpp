/*
 * Sets up registered beans, runs their unregistration in a child process or in this one, and
 * compares the registry and the disk before and after. The helpers that prepare a case return an
 * empty string for success and a text for failure, so InOrder can chain them. Exports and
 * snapshots are kept sorted, because the comparisons and the set operations here work on sorted
 * lists.
 */
#include "support/Unregistration.h"

#include <algorithm>
#include <iterator>

#include "Operations.h"
#include "support/ChildProcess.h"
#include "support/FileTree.h"
#include "support/RegistryExport.h"
#include "support/ToolStream.h"

namespace testsupport {
namespace {

// Indexed by Step, so the order must follow the enum: a label out of place would be printed with
// another step's value, and a missing one would leave a null pointer for Render.
const char* const kLabels[kStepCount] = {
    "Deleting ProgID-->",        "Deleting VersionIndependentProgID-->", "Deleting Type Library file-->",
    "Deleting Registry file-->", "Deleting Type Library-->",             "Deleting Property Page CLSID-->",
    "Deleting Beans CLSID-->",
};

}  // namespace

// *bean is overwritten first and keeps the varied options even when the registration fails, so a
// caller can still build its expected values from it.
std::string RegisterVaried(int number, const std::function<void(beanfixture::BeanOptions&)>& vary,
                           const std::function<std::string(const beanfixture::BeanOptions&)>& damage,
                           beanfixture::BeanOptions* bean) {
    *bean = beanfixture::BeanNumber(number);
    vary(*bean);
    const std::string failed = beanfixture::RegisterBean(*bean);
    return failed.empty() ? damage(*bean) : failed;
}

// Sets values only and leaves shown and ok at their defaults of true; a case then changes just the
// steps it affects.
Outcomes AllOk(const beanfixture::BeanOptions& bean) {
    Outcomes o;
    o[kProgIdStep].value = bean.progId;
    o[kVersionIndependentStep].value = bean.versionIndependentProgId;
    o[kTypeLibFileStep].value = beanfixture::TypeLibPath(bean);
    o[kRegFileStep].value = beanfixture::RegFilePath(bean);
    o[kTypeLibStep].value = bean.libId;
    o[kPropPageStep].value = bean.propPage;
    o[kClsidStep].value = bean.clsid;
    return o;
}

// A progId of "Bean.1" gives "Deleting ProgID-->Bean.1.. OK." and CR LF. An empty value still
// gives its line; only shown = false drops it.
std::string Render(const Outcomes& outcomes) {
    std::string text;
    for (int step = 0; step < kStepCount; ++step) {
        const Outcome& o = outcomes[step];
        if (o.shown) {
            text += std::string(kLabels[step]) + o.value + ".. " + (o.ok ? "OK.\r\n" : "Failed.\r\n");
        }
    }
    return text + "Operation completed.\r\n";
}

beanfixture::BeanOptions BeanServedByBridge(int n) {
    beanfixture::BeanOptions bean = beanfixture::BeanNumber(n);
    bean.server = kBridgeServer;
    bean.propPageServer = kBridgeServer;
    bean.folder = "C:\\Program Files (x86)\\Vendor\\Beans 2.1\\lib\\ext";
    bean.typeLibFileName = "bean" + std::to_string(n) + ".olb";
    return bean;
}

std::string Unregister(const std::string& progId) {
    const auto run = RunProcess("Skolvane.exe", "-u " + progId);
    // Text on the error stream counts as a failure even with exit status 0. The "<exit" prefix
    // keeps the result from equalling any Render text, so a plain comparison fails and shows the
    // cause.
    if (!run.finished || run.exitCode != 0 || !run.errors.empty()) {
        return "<exit " + std::to_string(run.exitCode) + ", errors '" + run.errors + "'> " + run.output;
    }
    return run.output;
}

std::string UnregisterInProcess(const std::string& clsidText) {
    const GUID clsid = beanfixture::ParseGuid(clsidText);
    // Capturing clsid by reference holds because WrittenBy runs the operation before it returns.
    return WrittenBy([&clsid](skolvane::OutputStream& out) { skolvane::UnregisterBean(out, &clsid); });
}

std::string SetDefault(const std::string& path, const std::string& value, REGSAM view) {
    HKEY key = nullptr;
    // Opens the key if it is there and otherwise creates it with any missing parents.
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return "cannot create HKCR\\" + path;
    }
    // A null value name addresses the key's default value. The size of a REG_SZ includes the
    // terminator, so "abc" is stored as 4 bytes.
    const LONG status = RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? "" : "cannot set HKCR\\" + path;
}

// All steps have run before this is entered, so a failed one does not stop those after it; each
// failure is kept in the text.
std::string InOrder(std::initializer_list<std::string> failures) {
    std::string all;
    for (const std::string& failure : failures) {
        all += failure;
    }
    return all;
}

// A key that does not exist is reported as a failure too, so a caller learns when there was
// nothing to remove.
std::string RemoveKey(const std::string& path) {
    const LONG status = RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    return status == ERROR_SUCCESS ? "" : "cannot remove HKCR\\" + path;
}

std::string WriteTextFile(const std::string& path, const std::string& content) {
    // CREATE_ALWAYS empties an existing file, so no old bytes remain behind shorter content.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "cannot create " + path;
    }
    DWORD written = 0;
    WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    return written == content.size() ? "" : "cannot write " + path;
}

// A folder has attributes as well, so this is true for one.
bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::string> FilesOnDrive() {
    std::vector<std::string> files;
    ListFileTree("C:", true, files);
    if (RunsUnderWow64()) {
        // This process sees the 32-bit system folder at both names: as
        // system32 (redirected there) and as itself. It is listed once,
        // as the tool names it.
        char windows[MAX_PATH];
        const UINT length = GetSystemWindowsDirectoryA(windows, MAX_PATH);
        // If the folder's name could not be read, the prefix is just "\syswow64\", which no path
        // starting with "C:" matches, and nothing is dropped.
        const std::string twice = std::string(windows, length < MAX_PATH ? length : 0) + "\\syswow64\\";
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [&twice](const std::string& file) {
                                       // At most the prefix's length of each path is compared:
                                       // with "C:\windows\syswow64\" that is 20 characters. A
                                       // shorter path cannot match.
                                       return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, file.c_str(),
                                                             static_cast<int>(std::min(file.size(), twice.size())),
                                                             twice.c_str(), static_cast<int>(twice.size())) == CSTR_EQUAL;
                                   }),
                    files.end());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<std::string> RemovedFiles(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    std::vector<std::string> removed;
    for (const std::string& line : CompareExports(before, after).removed) {
        // Cuts at the last " (", where the size begins, so "C:\Program Files (x86)\a.olb (5
        // bytes)" keeps its "(x86)".
        removed.push_back(line.substr(0, line.rfind(" (")));
    }
    return removed;
}

std::vector<std::string> ExportClassesRoot() { return ExportClassesRootViews("HKCR"); }

Machine SnapshotMachine(const std::vector<std::string>& folders) {
    Machine machine;
    machine.keys = ExportClassesRoot();
    std::vector<std::string> paths;
    for (const std::string& folder : folders) {
        ListFileTree(folder, false, paths);
    }
    for (const std::string& path : paths) {
        // With the bytes in the line, a file whose content changed shows up as one line missing
        // and one extra.
        machine.files.push_back(path + " = " + ReadFileBytes(path));
    }
    std::sort(machine.files.begin(), machine.files.end());  // as CompareExports needs
    return machine;
}

std::string MachineDifferences(const Machine& before, const Machine& after) {
    const auto keys = CompareExports(before.keys, after.keys);
    const auto files = CompareExports(before.files, after.files);
    std::string text;
    if (!keys.removed.empty() || !keys.added.empty()) {
        text += "keys missing:\n" + JoinLines(keys.removed) + "keys extra:\n" + JoinLines(keys.added);
    }
    if (!files.removed.empty() || !files.added.empty()) {
        text += "files missing:\n" + JoinLines(files.removed) + "files extra:\n" + JoinLines(files.added);
    }
    return text;
}

std::vector<std::string> OwnKeys(const beanfixture::BeanOptions& bean) {
    std::vector<std::string> keys = {"HKCR\\CLSID\\" + bean.clsid};
    for (const std::string* name : {&bean.progId, &bean.versionIndependentProgId}) {
        // An empty name would give "HKCR\", which is no key of the bean.
        if (!name->empty()) {
            keys.push_back("HKCR\\" + *name);
        }
    }
    if (!bean.propPage.empty()) {
        keys.push_back("HKCR\\CLSID\\" + bean.propPage);
    }
    // The interface keys are counted only together with a library.
    if (!bean.libId.empty()) {
        keys.push_back("HKCR\\TypeLib\\" + bean.libId);
        keys.push_back("HKCR\\Interface\\" + bean.defaultIid);
        keys.push_back("HKCR\\Interface\\" + bean.sourceIid);
    }
    return keys;
}

std::vector<std::string> LinesUnderAny(const std::vector<std::string>& lines, const std::vector<std::string>& keys) {
    std::vector<std::string> selected;
    for (const std::string& key : keys) {
        const std::vector<std::string> part = LinesUnder(lines, key);
        selected.insert(selected.end(), part.begin(), part.end());
    }
    // Keys may repeat or lie inside one another, so a line can be selected twice; unique drops
    // only neighbours, hence the sort before it.
    std::sort(selected.begin(), selected.end());
    selected.erase(std::unique(selected.begin(), selected.end()), selected.end());
    return selected;
}

std::vector<std::string> LinesOutside(const std::vector<std::string>& lines, const std::vector<std::string>& keys) {
    const std::vector<std::string> inside = LinesUnderAny(lines, keys);
    std::vector<std::string> outside;
    // set_difference needs both lists in the same order: inside comes sorted from LinesUnderAny,
    // and lines must be a sorted export.
    std::set_difference(lines.begin(), lines.end(), inside.begin(), inside.end(), std::back_inserter(outside));
    return outside;
}

}  // namespace testsupport
