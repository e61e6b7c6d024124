#include "Driver.h"

#include <windows.h>
#include <ole2.h>

#include "Backup.h"
#include "BeanDetection.h"
#include "BeanLookup.h"
#include "ComError.h"
#include "DeploymentForms.h"
#include "Operations.h"
#include "RegistryHelpers.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

enum class Option { None, List, Info, Unregister, Export, Inventory, Restore };

Option ParseOption(const char* text) {
    if (EqualsIgnoringAsciiCase(text, "-d")) {
        return Option::List;
    }
    if (EqualsIgnoringAsciiCase(text, "-h")) {
        return Option::None;  // help is what every unknown option gets too
    }
    if (EqualsIgnoringAsciiCase(text, "-i")) {
        return Option::Info;
    }
    if (EqualsIgnoringAsciiCase(text, "-u")) {
        return Option::Unregister;
    }
    if (EqualsIgnoringAsciiCase(text, "-e")) {
        return Option::Export;
    }
    if (EqualsIgnoringAsciiCase(text, "-c")) {
        return Option::Inventory;
    }
    if (EqualsIgnoringAsciiCase(text, "-r")) {
        return Option::Restore;
    }
    return Option::None;
}

const char kClosingLine[] = "Operation completed.\n";

// Runs the operation; returns the closing line to write after it. The forms
// added for deployment systems (a backup folder, "-r", "-e") tell their
// outcome in *status as well; every other form leaves it 0. "-e" writes its
// error on errors, so that its output is a script or nothing.
const char* RunOperation(Option option, const char* progId, const char* folder, OutputStream& out, OutputStream& errors,
                         int* status) {
    if (option == Option::List) {
        PrintAllBeans(out);
        return kClosingLine;
    }
    if (option == Option::Inventory) {
        // The output is the table and nothing else; with a file, nothing
        // but a line when it could not be written.
        if (progId != nullptr) {
            *status = WriteInventory(out, progId);
        } else {
            PrintInventory(out);
        }
        return nullptr;
    }
    if (option == Option::Restore) {
        *status = RestoreBackup(out, progId);
        return kClosingLine;
    }
    CLSID clsid = CLSID_NULL;
    const LookupResult lookup = FindClassOfText(progId, &clsid);
    if (lookup != LookupResult::Found || !IsJavaBean(&clsid)) {
        OutputStream& to = option == Option::Export ? errors : out;
        to << "Error: '" << progId << "' is not a valid JavaBean ProgID.\n";
        if (lookup == LookupResult::Ambiguous) {
            PrintAmbiguousProgId(to, progId);
        }
        to.Flush();
        *status = folder != nullptr || option == Option::Export ? kNoBean : 0;
        return option == Option::Export ? nullptr : kClosingLine;
    }
    switch (option) {
        case Option::Info:
            PrintBeanInfo(out, &clsid);
            return kClosingLine;
        case Option::Unregister:
            if (folder != nullptr) {
                *status = UnregisterWithBackup(out, &clsid, progId, folder);
            } else {
                UnregisterBean(out, &clsid);
            }
            return kClosingLine;
        default:
            ExportBean(out, &clsid);
            return kScriptClosingLine;
    }
}

}  // namespace

OutputStream& PrintUsage(OutputStream& out) {
    out << "Usage: Skolvane <options> <ProgID>\n\n";
    out << "where options include:\n";
    out << "   -h      print out this message\n";
    out << "   -d      print out all JavaBean ProgIDs in the system\n";
    out << "   -i      print out information about a " << "particular JavaBean ProgID\n";
    out << "   -u      unregister a JavaBean from the system" << " using ProgID\n\n";
    out << "Skolvane unregisters a JavaBean from the Windows registry.\n";
    out << "ProgID can be either version-dependent or version-independent" << " program ID.\n";
    out << "\nFurther options:\n";
    out << "   -c      print out all JavaBeans in the system as CSV, one row each\n";
    out << "   -c <file>  write that table to <file>, whole or not at all\n";
    out << "   -e      print out a registry script of what -u would remove\n";
    out << "   -u <ProgID> <folder>  unregister, first saving all it removes in a new folder inside <folder>\n";
    out << "   -r <folder>  put back what such a folder holds\n";
    out << "\nThe deployment scripts' work, with their arguments and exit statuses:\n";
    out << "   -unregister <ProgID> <folder>  as unregister-bean.cmd: -u <ProgID> <folder>\\<COMPUTERNAME>,"
           " its lines also appended to <folder>\\<COMPUTERNAME>.log\n";
    out << "   -restore <folder>  as restore-bean.cmd\n";
    out << "   -inventory <folder>  as inventory-beans.cmd: the -c table written whole to"
           " <folder>\\<COMPUTERNAME>.csv\n";
    out << "   -from <script> <file>  as <script>.cmd, with the arguments it kept in <file>\n";
    out << "   -check <script> <file>  only the checks of <script>.cmd on those arguments\n";
    return out;
}

void PrintOutcome(OutputStream& out, int succeeded) {
    out << (succeeded != 0 ? "OK.\n" : "Failed.\n");
}

namespace {

// The argument counts (argc) each option takes. A specified option given a
// count it does not take prints the usage text with status 0, or -1 past its
// largest; an option the tool added, -1 either way, so that a script that
// left out its folder or added a word never passes for a run.
struct Form {
    Option option;
    int fewest;
    int most;
    bool added;
};
// clang-format off
const Form kForms[] = {
    {Option::List,       2, 3, false},  // a ProgID given is passed over
    {Option::Info,       3, 3, false},
    {Option::Unregister, 3, 4, false},  // the fourth: a backup folder
    {Option::Export,     3, 3, true},
    {Option::Inventory,  2, 3, true},   // the third: a file for the table
    {Option::Restore,    3, 3, true},
};
// clang-format on

// True when the option takes argc arguments; otherwise *status is the
// usage text's status.
bool TakesCount(Option option, int argc, int* status) {
    *status = -1;
    if (argc < 2 || argc > 4) {
        return false;
    }
    for (const Form& form : kForms) {
        if (form.option == option) {
            if (argc >= form.fewest && argc <= form.most) {
                return true;
            }
            *status = form.added || argc > form.most ? -1 : 0;
            return false;
        }
    }
    *status = argc == 4 ? -1 : 0;  // help, and every unknown option
    return false;
}

}  // namespace

int RunCommandLine(int argc, char** argv, OutputStream& out) {
    return RunCommandLine(argc, argv, out, StandardError());
}

int RunCommandLine(int argc, char** argv, OutputStream& out, OutputStream& errors) {
    if (argc >= 2 && IsDeploymentOption(argv[1])) {
        return RunDeploymentForm(argc, argv, out);
    }
    const Option option = argc >= 2 ? ParseOption(argv[1]) : Option::None;
    int usageStatus = 0;
    if (!TakesCount(option, argc, &usageStatus)) {
        PrintUsage(out);
        return usageStatus;
    }

    int status = 0;
    OleInitialize(nullptr);
    try {
        out << RunOperation(option, argc >= 3 ? argv[2] : nullptr, argc == 4 ? argv[3] : nullptr, out, errors, &status);
    } catch (const _com_error& error) {
        // Only an interface that a successful call left empty gets here;
        // one clear line instead of an abnormal end.
        char code[16];
        wsprintfA(code, "0x%08lX", static_cast<unsigned long>(error.Error()));
        out << "Error: unexpected COM failure " << code << ".\n";
    }
    OleUninitialize();
    return status;
}

}  // namespace skolvane
