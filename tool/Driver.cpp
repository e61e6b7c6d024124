#include "Driver.h"

#include <windows.h>
#include <ole2.h>

#include "BeanDetection.h"
#include "ComError.h"
#include "Operations.h"
#include "RegistryHelpers.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

enum class Option { None, List, Info, Unregister };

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

void RunOperation(Option option, const char* progId, OutputStream& out) {
    if (option == Option::List) {
        PrintAllBeans(out);
        return;
    }
    CLSID clsid = ClsidFromProgIdText(progId);
    if (!IsJavaBean(&clsid)) {
        out << "Error: '" << progId << "' is not a valid JavaBean ProgID.\n";
        return;
    }
    if (option == Option::Info) {
        PrintBeanInfo(out, &clsid);
    } else {
        UnregisterBean(out, &clsid);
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
    return out;
}

void PrintOutcome(OutputStream& out, int succeeded) {
    out << (succeeded != 0 ? "OK.\n" : "Failed.\n");
}

int RunCommandLine(int argc, char** argv, OutputStream& out) {
    if (argc < 2 || argc > 3) {
        PrintUsage(out);
        return -1;
    }
    const Option option = ParseOption(argv[1]);
    if (option == Option::None || (option != Option::List && argc != 3)) {
        PrintUsage(out);
        return 0;
    }

    OleInitialize(nullptr);
    try {
        RunOperation(option, argc == 3 ? argv[2] : nullptr, out);
        out << "Operation completed.\n";
    } catch (const _com_error& error) {
        // Only an interface that a successful call left empty gets here;
        // one clear line instead of an abnormal end.
        char code[16];
        wsprintfA(code, "0x%08lX", static_cast<unsigned long>(error.Error()));
        out << "Error: unexpected COM failure " << code << ".\n";
    }
    OleUninitialize();
    return 0;
}

}  // namespace skolvane
