#include "DeploymentForms.h"

#include <windows.h>


#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Backup.h"
#include "Driver.h"
#include "Operations.h"
#include "RegistryHelpers.h"
#include "ScopedHandles.h"
#include "TaskArray.h"

namespace skolvane {
namespace {

// A command prompt takes at most 8191 characters in a line; a file of
// kept arguments larger than this is none.
constexpr size_t kKeptFileLimit = 65536;
// The folder and the computer's name joined with a separator and ".log"
// or ".csv.<n>.tmp"; longer than any path the system opens without a
// prefix, so that a name too long fails at the system, not here.
constexpr size_t kPathSize = 512;
constexpr size_t kNameSize = 256;

const char kEnd[] = ":end";

const char* ScriptName(DeploymentScript script) {
    switch (script) {
        case DeploymentScript::Unregister:
            return "unregister-bean";
        case DeploymentScript::Restore:
            return "restore-bean";
        default:
            return "inventory-beans";
    }
}

// One line on standard error from its pieces, after what standard output
// holds so far: no piece is ever read as a format.
void Say(OutputStream& out, const char* a, const char* b = "", const char* c = "", const char* d = "",
         const char* e = "") {
    out.Flush();
    OutputStream& errors = StandardError();
    for (const char* piece : {a, b, c, d, e}) {
        errors << piece;
    }
    errors << "\n";
    errors.Flush();
}

int Refused(DeploymentScript script, OutputStream& out) {
    switch (script) {
        case DeploymentScript::Unregister:
            Say(out, "unregister-bean: refused. Usage: unregister-bean.cmd \"<ProgID or {CLSID}>\" \"<backup folder>\"");
            Say(out, "A ProgID holds letters, digits and periods only, at most 39 characters; the folder at most 200 "
                     "characters.");
            break;
        case DeploymentScript::Restore:
            Say(out, "restore-bean: refused. Usage: restore-bean.cmd \"<folder>\", one folder of at most 243 "
                     "characters that unregister-bean.cmd wrote.");
            break;
        default:
            Say(out, "inventory-beans: refused. Usage: inventory-beans.cmd \"<folder>\", one folder of at most 200 "
                     "characters.");
            break;
    }
    return kRefusedArgument;
}

bool IsFolder(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// path = folder \ name suffix; false when it does not fit.
bool JoinPath(char (&path)[kPathSize], const char* folder, const char* name, const char* suffix) {
    const size_t a = std::strlen(folder);
    const size_t b = std::strlen(name);
    const size_t c = std::strlen(suffix);
    if (a + 1 + b + c >= kPathSize) {
        return false;
    }
    std::memcpy(path, folder, a);
    path[a] = '\\';
    std::memcpy(path + a + 1, name, b);
    std::memcpy(path + a + 1 + b, suffix, c + 1);
    return true;
}

// COMPUTERNAME as the scripts take it: false when it is not set or is no
// name a folder or file can have.
bool ReadComputerName(char (&name)[kNameSize]) {
    const DWORD length = GetEnvironmentVariableA("COMPUTERNAME", name, kNameSize);
    return length > 0 && length < kNameSize && IsScriptComputerName(name);
}

bool HasAny(const char* text, const char* characters) {
    for (const char* c = text; *c != '\0'; ++c) {
        if (std::strchr(characters, *c) != nullptr) {
            return true;
        }
    }
    return false;
}

// Appends text to the file at path, line feeds made CR LF as in any text
// the tool writes, whole or not at all: a write that falls short is cut
// off again, and a file this call made is deleted. False when the file
// does not end with the whole text.
bool AppendWhole(const char* path, const TaskArray<char>& text) {
    TaskArray<char> bytes;
    for (char c : text) {
        if ((c == '\n' && !bytes.Append('\r')) || !bytes.Append(c)) {
            return false;
        }
    }
    ScopedHandle file(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    const bool madeHere = GetLastError() != ERROR_ALREADY_EXISTS;
    LARGE_INTEGER zero = {};
    LARGE_INTEGER before = {};
    if (!SetFilePointerEx(file.Get(), zero, &before, FILE_END)) {
        return false;
    }
    DWORD written = 0;
    bool whole = WriteFile(file.Get(), bytes.begin(), static_cast<DWORD>(bytes.Size()), &written, nullptr) &&
                 written == bytes.Size();
    whole = whole && FlushFileBuffers(file.Get());
    if (!whole) {
        SetFilePointerEx(file.Get(), before, nullptr, FILE_BEGIN);
        SetEndOfFile(file.Get());
    }
    file.Reset();
    if (!whole && madeHere) {
        DeleteFileA(path);
    }
    return whole;
}

// The tool's own two- and three-argument forms, run as from a command line.
int RunToolForm(OutputStream& out, const char* option, const char* first, const char* second) {
    char optionText[4];
    char firstText[kPathSize];
    char secondText[kPathSize];
    lstrcpynA(optionText, option, sizeof optionText);
    lstrcpynA(firstText, first, sizeof firstText);
    lstrcpynA(secondText, second != nullptr ? second : "", sizeof secondText);
    char program[] = "Skolvane";
    char* argv[] = {program, optionText, firstText, secondText, nullptr};
    const int status = RunCommandLine(second != nullptr ? 4 : 3, argv, out);
    out.Flush();
    return status;
}

int Unregister(const char* bean, const char* folder, OutputStream& out) {
    if (!IsScriptBeanText(bean) || !IsScriptFolderText(folder, 200)) {
        return Refused(DeploymentScript::Unregister, out);
    }
    char computer[kNameSize];
    if (!ReadComputerName(computer)) {
        Say(out, "unregister-bean: COMPUTERNAME is not a name a folder can have; nothing was written or removed.");
        return kNothingWritten;
    }
    if (!IsFolder(folder)) {
        Say(out, "unregister-bean: the backup folder \"", folder,
            "\" does not exist; nothing was written or removed.");
        return kNothingWritten;
    }
    char machine[kPathSize];
    char log[kPathSize];
    const bool fits = JoinPath(machine, folder, computer, "") && JoinPath(log, folder, computer, ".log");
    bool made = false;
    if (fits && !IsFolder(machine)) {
        made = CreateDirectoryA(machine, nullptr) != FALSE;
    }
    if (!fits || !IsFolder(machine)) {
        Say(out, "unregister-bean: the folder \"", machine, "\" could not be made; nothing was written or removed.");
        return kNothingWritten;
    }

    // The lines reach the console as they come and are kept in memory
    // too, so that the log gets them whole whatever the console or the
    // disks do, with no file of their own anywhere.
    TaskArray<char> lines;
    out.CopyTo(&lines);
    const int code = RunToolForm(out, "-u", bean, machine);
    out.CopyTo(nullptr);
    // A status "-u" does not give may have removed some of it.
    const int status = code >= kWhole && code <= kBackupUnwritten ? code : kNotWhole;
    if (status >= kNoBean) {
        // Nothing was removed, and nothing of this run is left: no log
        // lines, and the machine's folder only when it was there before.
        if (made) {
            RemoveDirectoryA(machine);
        }
        if (status == kNoBean) {
            Say(out, "unregister-bean: \"", bean, "\" names no bean on this machine; nothing was written or removed.");
        } else {
            Say(out, "unregister-bean: the backup could not be written in \"", machine, "\"; nothing was removed.");
        }
        return status;
    }
    // A run is not whole without its record.
    if (!out.CopyIsWhole() || !AppendWhole(log, lines)) {
        Say(out, "unregister-bean: \"", log, "\" could not be appended to; the lines above are not in the log.");
        return kNotWhole;
    }
    return status;
}

int Restore(const char* folder, OutputStream& out) {
    if (!IsScriptFolderText(folder, 243)) {
        return Refused(DeploymentScript::Restore, out);
    }
    const int code = RunToolForm(out, "-r", folder, nullptr);
    // A status "-r" does not give may have put back some of it.
    const int status = code == kWhole || code == kNoBean ? code : kNotWhole;
    if (status == kNotWhole) {
        Say(out, "restore-bean: not everything was put back from \"", folder, "\".");
    } else if (status == kNoBean) {
        Say(out, "restore-bean: \"", folder, "\" holds no backup; nothing was written.");
    }
    return status;
}

int Inventory(const char* folder, OutputStream& out) {
    if (!IsScriptFolderText(folder, 200)) {
        return Refused(DeploymentScript::Inventory, out);
    }
    char computer[kNameSize];
    if (!ReadComputerName(computer)) {
        Say(out, "inventory-beans: COMPUTERNAME is not a name a file can have; nothing was written.");
        return kNothingWritten;
    }
    if (!IsFolder(folder)) {
        Say(out, "inventory-beans: the folder \"", folder, "\" does not exist; nothing was written.");
        return kNothingWritten;
    }
    // "-c <file>" writes the table beside the target and gives it the
    // name only when whole; it says why it could not on the error stream.
    // (Moved onto a folder the table would land inside it.)
    char target[kPathSize];
    const bool fits = JoinPath(target, folder, computer, ".csv");
    if (!fits || IsFolder(target) || RunToolForm(StandardError(), "-c", target, nullptr) != 0) {
        Say(out, "inventory-beans: \"", fits ? target : folder,
            "\" could not be written; nothing of this run is left.");
        return kNothingWritten;
    }
    out << "inventory-beans: \"" << target << "\" written.\n";
    out.Flush();
    return 0;
}

// The arguments a script kept in a file, split as the script gets them
// into *line (at most max go to arguments); false when the file holds none.
bool ReadKeptArguments(const char* path, TaskMemory<char>* line, const char** arguments, size_t max,
                       size_t* count) {
    ScopedHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > static_cast<LONGLONG>(kKeptFileLimit)) {
        return false;
    }
    const DWORD expected = static_cast<DWORD>(size.QuadPart);
    TaskMemory<char> text(static_cast<char*>(CoTaskMemAlloc(expected + 1)));
    line->Reset(static_cast<char*>(CoTaskMemAlloc(expected + 1)));
    DWORD read = 0;
    return text && *line && ReadFile(file.Get(), text.Get(), expected, &read, nullptr) && read == expected &&
           ParseKeptArguments(text.Get(), read, line->Get(), arguments, max, count);
}

const char* const kOptions[] = {"-unregister", "-restore", "-inventory", "-from", "-check"};

}  // namespace

DeploymentScript ScriptNamed(const char* name) {
    for (DeploymentScript script :
         {DeploymentScript::Unregister, DeploymentScript::Restore, DeploymentScript::Inventory}) {
        if (EqualsIgnoringAsciiCase(name, ScriptName(script))) {
            return script;
        }
    }
    return DeploymentScript::None;
}

bool IsDeploymentOption(const char* text) {
    for (const char* option : kOptions) {
        if (EqualsIgnoringAsciiCase(text, option)) {
            return true;
        }
    }
    return false;
}

int RunDeploymentForm(int argc, char** argv, OutputStream& out) {
    DeploymentScript script = DeploymentScript::None;
    const char* const* arguments = argv + 2;
    size_t count = static_cast<size_t>(argc - 2);
    const char* kept[4] = {};
    TaskMemory<char> line;
    const bool handedOver = EqualsIgnoringAsciiCase(argv[1], "-from") || EqualsIgnoringAsciiCase(argv[1], "-check");
    if (handedOver) {
        // The script's name is this program's own text: a wrong one is a
        // wrong command line, as any unknown option.
        script = argc == 4 ? ScriptNamed(argv[2]) : DeploymentScript::None;
        if (script == DeploymentScript::None) {
            PrintUsage(out);
            return -1;
        }
        if (!ReadKeptArguments(argv[3], &line, kept, 4, &count)) {
            Say(out, ScriptName(script), ": the arguments were not kept whole in \"", argv[3],
                "\" (TEMP full or not writable?); nothing was written.");
            return kNothingWritten;
        }
        arguments = kept;
    } else if (EqualsIgnoringAsciiCase(argv[1], "-unregister")) {
        script = DeploymentScript::Unregister;
    } else if (EqualsIgnoringAsciiCase(argv[1], "-restore")) {
        script = DeploymentScript::Restore;
    } else {
        script = DeploymentScript::Inventory;
    }
    const size_t wanted = script == DeploymentScript::Unregister ? 2 : 1;
    if (count != wanted) {
        return Refused(script, out);
    }
    if (EqualsIgnoringAsciiCase(argv[1], "-check")) {
        const bool fit = script == DeploymentScript::Unregister
                             ? IsScriptBeanText(arguments[0]) && IsScriptFolderText(arguments[1], 200)
                             : IsScriptFolderText(arguments[0], script == DeploymentScript::Restore ? 243 : 200);
        if (!fit) {
            return Refused(script, out);
        }
        for (size_t i = 0; i < count; ++i) {
            out << arguments[i] << "\n";
        }
        out.Flush();
        return 0;
    }
    switch (script) {
        case DeploymentScript::Unregister:
            return Unregister(arguments[0], arguments[1], out);
        case DeploymentScript::Restore:
            return Restore(arguments[0], out);
        default:
            return Inventory(arguments[0], out);
    }
}

namespace {

// One line of text: [start, last) without its CR and the blanks an echo
// adds; next is where the following line starts.
struct TextLine {
    size_t start;
    size_t last;
    size_t next;
};

TextLine LineAt(const char* text, size_t size, size_t start) {
    size_t stop = start;
    while (stop < size && text[stop] != '\n') {
        ++stop;
    }
    size_t last = stop;
    while (last > start && (text[last - 1] == '\r' || IsBlank(text[last - 1]))) {
        --last;
    }
    return {start, last, stop + 1};
}

bool LineIs(const char* text, const TextLine& line, const char* expected) {
    const size_t length = std::strlen(expected);
    return line.last - line.start == length && std::memcmp(text + line.start, expected, length) == 0;
}

// The echoed command line: its text after the marker, in line; false when
// text holds no such line or more than one.
bool FindEchoedLine(const char* text, size_t size, char* line) {
    const char kEcho[] = "rem * skolvane-arguments:";
    const size_t echoLength = sizeof kEcho - 1;
    const size_t endLength = sizeof kEnd - 1;
    bool found = false;
    for (size_t start = 0; start < size;) {
        const TextLine at = LineAt(text, size, start);
        start = at.next;
        // After whatever the prompt wrote.
        for (size_t i = at.start; i + echoLength <= at.last; ++i) {
            if (std::memcmp(text + i, kEcho, echoLength) != 0) {
                continue;
            }
            const size_t from = i + echoLength;
            if (found || at.last < from + endLength || std::memcmp(text + at.last - endLength, kEnd, endLength) != 0) {
                return false;
            }
            const size_t length = at.last - endLength - from;
            std::memcpy(line, text + from, length);
            line[length] = '\0';
            found = true;
            break;
        }
    }
    return found;
}

}  // namespace

bool ParseKeptArguments(const char* text, size_t size, char* buffer, const char** arguments, size_t max,
                        size_t* count) {
    if (std::memchr(text, '\0', size) != nullptr) {
        return false;
    }
    *count = 0;
    TextLine at = LineAt(text, size, 0);
    if (!LineIs(text, at, "skolvane-values")) {
        if (!FindEchoedLine(text, size, buffer)) {
            return false;
        }
        *count = SplitScriptArguments(buffer, arguments, max);
        return true;
    }
    // One argument a line, as the script got it, up to the closing line
    // and nothing after it.
    const char kValue[] = "skolvane_value=";
    const size_t valueLength = sizeof kValue - 1;
    char* next = buffer;
    for (size_t start = at.next; start < size;) {
        at = LineAt(text, size, start);
        start = at.next;
        if (LineIs(text, at, "skolvane-values-end")) {
            return at.next >= size || LineAt(text, size, at.next).last == at.next;
        }
        // The value, blanks and all: only the line's end goes.
        size_t end = at.next <= size ? at.next - 1 : size;
        if (end > at.start && text[end - 1] == '\r') {
            --end;
        }
        if (end - at.start < valueLength || std::memcmp(text + at.start, kValue, valueLength) != 0) {
            return false;
        }
        const size_t length = end - at.start - valueLength;
        std::memcpy(next, text + at.start + valueLength, length);
        next[length] = '\0';
        if (*count < max) {
            arguments[*count] = next;
        }
        ++*count;
        next += length + 1;
    }
    return false;
}

size_t SplitScriptArguments(char* line, const char** arguments, size_t max) {
    const auto separates = [](char c) {
        return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '=' || c == '\v' || c == '\f';
    };
    size_t count = 0;
    char* at = line;
    while (true) {
        while (*at != '\0' && separates(*at)) {
            ++at;
        }
        if (*at == '\0') {
            return count;
        }
        char* start = at;
        bool quoted = false;
        while (*at != '\0' && (quoted || !separates(*at))) {
            quoted = *at == '"' ? !quoted : quoted;
            ++at;
        }
        char* end = at;
        if (*at != '\0') {
            ++at;
        }
        // As %~1: a leading and a trailing double quote go.
        if (*start == '"') {
            ++start;
        }
        if (end > start && end[-1] == '"') {
            --end;
        }
        *end = '\0';
        if (count < max) {
            arguments[count] = start;
        }
        ++count;
    }
}

bool IsScriptBeanText(const char* text) {
    const size_t length = std::strlen(text);
    bool progId = length >= 1 && length <= 39;
    for (const char* c = text; progId && *c != '\0'; ++c) {
        progId = (*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '.';
    }
    return progId || (length == 38 && IsGuidText(text));
}

bool IsScriptFolderText(const char* text, size_t limit) {
    const size_t length = std::strlen(text);
    return length >= 1 && length <= limit && !HasAny(text, "\"%!^<>|*?\t");
}

bool IsScriptComputerName(const char* text) {
    const size_t length = std::strlen(text);
    return length >= 1 && length <= 63 && !HasAny(text, "\"%!^<>|*?\t\\/:");
}

}  // namespace skolvane
