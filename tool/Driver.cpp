#include "Driver.h"

#include <windows.h>
#include <ole2.h>

#include "Backup.h"
#include "BeanDetection.h"
#include "ComError.h"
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

// The ProgID, or a CLSID text in braces as the listing shows it.
CLSID ClsidFromProgIdText(const char* progId) {
    CLSID clsid = CLSID_NULL;
    if (ParseGuidText(progId, &clsid)) {
        return clsid;
    }
    clsid = CLSID_NULL;
    TaskMemory<wchar_t> wide;
    AnsiToWide(progId, wide.Receive());
    if (wide) {
        CLSIDFromProgID(wide.Get(), &clsid);
    }
    return clsid;
}

const char kClosingLine[] = "Operation completed.\n";

// Runs the operation; returns the closing line to write after it. The forms
// added for deployment systems (a backup folder, "-r") tell their outcome
// in *status as well; every other form leaves it 0.
const char* RunOperation(Option option, const char* progId, const char* folder, OutputStream& out, int* status) {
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
    CLSID clsid = ClsidFromProgIdText(progId);
    if (!IsJavaBean(&clsid)) {
        out << "Error: '" << progId << "' is not a valid JavaBean ProgID.\n";
        *status = folder != nullptr ? kNoBean : 0;
        return kClosingLine;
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
    return out;
}

void PrintOutcome(OutputStream& out, int succeeded) {
    out << (succeeded != 0 ? "OK.\n" : "Failed.\n");
}

int RunCommandLine(int argc, char** argv, OutputStream& out) {
    // Only "-u" takes a third argument: its backup folder.
    const Option option = argc >= 2 ? ParseOption(argv[1]) : Option::None;
    if (argc < 2 || argc > 4 || (argc == 4 && option != Option::Unregister)) {
        PrintUsage(out);
        return -1;
    }
    // "-d" needs no ProgID (one given is passed over), "-c" takes none or a
    // file, the others need one.
    const bool countFits = option == Option::List || option == Option::Inventory || argc >= 3;
    if (option == Option::None || !countFits) {
        PrintUsage(out);
        return 0;
    }

    int status = 0;
    OleInitialize(nullptr);
    try {
        out << RunOperation(option, argc >= 3 ? argv[2] : nullptr, argc == 4 ? argv[3] : nullptr, out, &status);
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
