#pragma once

// What the tests of "-u" share: the beans of their tables, the lines it
// writes, its run through the real exe and in this process, and the
// registry and the disk as seen before and after.

#include <windows.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "BeanFixture.h"

namespace testsupport {

enum Step {
    kProgIdStep,
    kVersionIndependentStep,
    kTypeLibFileStep,
    kRegFileStep,
    kTypeLibStep,
    kPropPageStep,
    kClsidStep,
    kStepCount
};

struct Outcome {
    bool shown = true;
    std::string value;
    bool ok = true;
};
using Outcomes = std::array<Outcome, kStepCount>;

// Bean number n registered as a case of a table has it: changed by vary
// before its registration, damaged by damage after it. "" or what failed
// (the damage is not done when the registration failed).
std::string RegisterVaried(int number, const std::function<void(beanfixture::BeanOptions&)>& vary,
                           const std::function<std::string(const beanfixture::BeanOptions&)>& damage,
                           beanfixture::BeanOptions* bean);

// The bridge DLL in the system folder that serves many beans and their
// pages on machines.
constexpr char kBridgeServer[] = "C:\\windows\\system32\\beanbridge.dll";

// Bean number n as such a bridge registers it: it and its page served by
// the bridge, its library (".olb") deep under Program Files (x86).
beanfixture::BeanOptions BeanServedByBridge(int n);

// Every step of a complete registration, each ending "OK.".
Outcomes AllOk(const beanfixture::BeanOptions& bean);

// The lines of the steps shown, then the driver's closing line, CR LF each.
std::string Render(const Outcomes& outcomes);

// "Skolvane -u progId": its standard output, or a text saying how the run
// went wrong (exit status, error stream) ahead of it.
std::string Unregister(const std::string& progId);

// "-u" of the class (its CLSID as text) by the tool's code in this
// process: the operation's lines as standard output would carry them,
// without the driver's closing line.
std::string UnregisterInProcess(const std::string& clsidText);

// HKCR\path with its default value; "" or what failed. view is added to
// the access (KEY_WOW64_64KEY: the 64-bit view, as a 64-bit program writes).
std::string SetDefault(const std::string& path, const std::string& value, REGSAM view = 0);

// The failures of steps taken in order: "" when none failed. (The operands
// of + are evaluated in no fixed order; a braced list's elements are.)
std::string InOrder(std::initializer_list<std::string> failures);
// HKCR\path with all under it; "" or what failed.
std::string RemoveKey(const std::string& path);

std::string WriteTextFile(const std::string& path, const std::string& content);
bool FileExists(const std::string& path);

// Every file on C:, "path (size bytes)", sorted. Linked folders are shown,
// not entered: they lead out of the prefix's own disk.
std::vector<std::string> FilesOnDrive();

// The paths of the files that are in before and not in after.
std::vector<std::string> RemovedFiles(const std::vector<std::string>& before, const std::vector<std::string>& after);

// Both views of HKEY_CLASSES_ROOT, whole (ExportClassesRootViews), under
// "HKCR" and, for the 64-bit view of CLSID and Interface, "HKCR64".
std::vector<std::string> ExportClassesRoot();

// What a machine holds, for comparing it with itself: both views of the
// registry (ExportClassesRoot) and every file below the given folders with
// its bytes, "path = bytes" (the beans' files are small), sorted.
struct Machine {
    std::vector<std::string> keys;
    std::vector<std::string> files;
};
Machine SnapshotMachine(const std::vector<std::string>& folders);

// What differs between two snapshots, as text for a failure message: the
// keys and files missing and extra; empty when they are the same.
std::string MachineDifferences(const Machine& before, const Machine& after);

// The keys a bean's registration owns, in the export's spelling: its class
// key, ProgID keys, property page class, library key and interface keys.
std::vector<std::string> OwnKeys(const beanfixture::BeanOptions& bean);

// The lines of an export that lie under any of the keys, sorted, once each.
std::vector<std::string> LinesUnderAny(const std::vector<std::string>& lines, const std::vector<std::string>& keys);

// The lines of an export that lie under none of the keys.
std::vector<std::string> LinesOutside(const std::vector<std::string>& lines, const std::vector<std::string>& keys);

}  // namespace testsupport
