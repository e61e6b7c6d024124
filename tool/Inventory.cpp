// "-c": every bean "-d" lists, as one CSV row each, with whether the files
// its registration names are there, for a table of many machines.
#include <windows.h>

#include <cstring>

#include "BeanEnumerator.h"
#include "BeanRegistration.h"
#include "ComPtr.h"
#include "Operations.h"
#include "RegistryHelpers.h"

namespace skolvane {
namespace {

// Room for a path with its environment variables expanded.
constexpr DWORD kExpandedSize = 1024;

// One field as RFC 4180 has it: quoted when it holds a comma, a double
// quote or a line break (or begins or ends with a blank, which some
// readers would trim), its double quotes doubled. Written byte for byte:
// the stream is binary for this listing, so a line break in a registry
// text stays the very bytes it was.
void WriteField(OutputStream& out, const char* text) {
    const size_t length = std::strlen(text);
    const bool quoted = std::strpbrk(text, ",\"\r\n") != nullptr ||
                        (length > 0 && (text[0] == ' ' || text[0] == '\t' || text[length - 1] == ' ' ||
                                        text[length - 1] == '\t'));
    if (!quoted) {
        out << text;
        return;
    }
    out << '"';
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"') {
            out << '"';
        }
        out << *p;
    }
    out << '"';
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What a file column says.
const char kYes[] = "yes";
const char kNo[] = "no";
const char kNone[] = "";

// True when path names a file (not a folder) that is there, or one that
// is there but cannot be looked at.
bool FileIsThere(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// The file at path, or at path with the extension added when its name has
// none.
bool PathIsThere(const char* path, const char* extension) {
    if (FileIsThere(path)) {
        return true;
    }
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            name = p + 1;
        }
    }
    char withExtension[kExpandedSize];
    return std::strchr(name, '.') == nullptr && BuildKeyPath(withExtension, path, extension, "") &&
           FileIsThere(withExtension);
}

// A name without a folder, found where the loader finds a system library.
bool FoundInSystemFolders(const char* name, const char* extension) {
    char found[MAX_PATH];
    const DWORD length = SearchPathA(nullptr, name, extension, MAX_PATH, found, nullptr);
    return length > 0 && length < MAX_PATH && FileIsThere(found);
}

// Whether the file a registration names is there, as the system would
// find it: its environment variables expanded, taken from inside quotes, a
// bare name looked for where the loader looks. A command line (a local
// server's) without quotes names the file its first words name, tried from
// the shortest, as the system starts it; ".exe" is added to a name without
// one.
const char* FileColumn(const char* value, bool commandLine) {
    if (value[0] == '\0') {
        return kNone;
    }
    char expanded[kExpandedSize];
    const DWORD expandedLength = ExpandEnvironmentStringsA(value, expanded, kExpandedSize);
    if (expandedLength == 0 || expandedLength > kExpandedSize) {
        return kNone;
    }
    char* text = expanded;
    while (IsBlank(*text)) {
        ++text;
    }
    size_t length = std::strlen(text);
    if (*text == '"') {
        ++text;
        char* end = std::strchr(text, '"');
        length = end != nullptr ? static_cast<size_t>(end - text) : std::strlen(text);
        commandLine = false;
    }
    while (length > 0 && IsBlank(text[length - 1])) {
        --length;
    }
    text[length] = '\0';
    if (length == 0) {
        return kNone;
    }
    const char* extension = commandLine ? ".exe" : ".dll";
    for (size_t end = 0; end <= length; ++end) {
        if (end < length && (!commandLine || !IsBlank(text[end]))) {
            continue;
        }
        const char saved = text[end];
        text[end] = '\0';
        const bool there = std::strpbrk(text, "\\/:") == nullptr ? FoundInSystemFolders(text, extension)
                                                                  : PathIsThere(text, extension);
        text[end] = saved;
        if (there) {
            return kYes;
        }
    }
    return kNo;
}

// The bean's server as its class key names it: in process, else local.
void ReadServer(const char* clsidText, char (&value)[kRegistryTextSize], bool* commandLine) {
    char keyPath[kFieldSize];
    value[0] = '\0';
    *commandLine = false;
    if (clsidText[0] == '\0' || !BuildKeyPath(keyPath, "CLSID\\", clsidText, "")) {
        return;
    }
    if (SUCCEEDED(ReadSubkeyDefault(HKEY_CLASSES_ROOT, keyPath, "InprocServer32", value))) {
        return;
    }
    value[0] = '\0';
    if (SUCCEEDED(ReadSubkeyDefault(HKEY_CLASSES_ROOT, keyPath, "LocalServer32", value))) {
        *commandLine = true;
        return;
    }
    value[0] = '\0';
}

struct Column {
    const char* header;
    HRESULT (BeanRegistration::*get)(char*) const;
};

// The seven fields of "-i", under its names, in its order.
const Column kFieldColumns[] = {
    {"ProgID", &BeanRegistration::GetProgId},
    {"Version Independent ProgID", &BeanRegistration::GetVersionIndependentProgId},
    {"Type Library Path", &BeanRegistration::GetTypeLibPath},
    {"Type Library CLSID", &BeanRegistration::GetTypeLib},
    {"Jar File Path", &BeanRegistration::GetJarFileName},
    {"Property Page CLSID", &BeanRegistration::GetPropPage},
    {"Beans CLSID", &BeanRegistration::GetClsidText},
};

// The files, in the order the summary looks at them.
const char* const kFileColumns[] = {"Type Library File", "Registry File", "Jar File", "Server File"};
constexpr size_t kFileCount = sizeof kFileColumns / sizeof kFileColumns[0];

const char kRowEnd[] = "\r\n";

void WriteHeader(OutputStream& out) {
    out << "Computer";
    for (const Column& column : kFieldColumns) {
        out << ',' << column.header;
    }
    for (const char* file : kFileColumns) {
        out << ',' << file;
    }
    out << ",Status" << kRowEnd;
}

void WriteRow(OutputStream& out, const char* computer, const CLSID* clsid) {
    BeanRegistration bean;
    bean.Load(clsid);
    WriteField(out, computer);
    for (const Column& column : kFieldColumns) {
        char value[kFieldSize] = "";
        if (FAILED((bean.*column.get)(value))) {
            value[0] = '\0';
        }
        out << ',';
        WriteField(out, value);
    }
    char typeLibPath[kFieldSize] = "";
    char regFilePath[kFieldSize] = "";
    char jarFile[kFieldSize] = "";
    char clsidText[kFieldSize] = "";
    bean.GetTypeLibPath(typeLibPath);
    bean.GetRegFilePath(regFilePath);
    bean.GetJarFileName(jarFile);
    bean.GetClsidText(clsidText);
    char server[kRegistryTextSize];
    bool commandLine = false;
    ReadServer(clsidText, server, &commandLine);
    const char* const files[kFileCount] = {FileColumn(typeLibPath, false), FileColumn(regFilePath, false),
                                           FileColumn(jarFile, false), FileColumn(server, commandLine)};
    const char* missing = nullptr;
    for (size_t i = 0; i < kFileCount; ++i) {
        out << ',' << files[i];
        if (missing == nullptr && files[i] == kNo) {
            missing = kFileColumns[i];
        }
    }
    out << ',';
    if (missing == nullptr) {
        out << "complete";
    } else {
        out << missing << " missing";
    }
    out << kRowEnd;
}

}  // namespace

void PrintInventory(OutputStream& out) {
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD size = sizeof computer;
    if (!GetComputerNameA(computer, &size)) {
        computer[0] = '\0';
    }
    // Every byte of a field as it is: a line break inside a quoted field
    // must not become another, and rows end in CR LF as every other output.
    out.SetBinary();
    WriteHeader(out);
    ComPtr<IEnumBeanClsid> beans;
    CreateBeanEnumerator(&beans);
    if (!beans) {
        return;
    }
    CLSID clsid;
    while (beans->Next(1, &clsid, nullptr) == S_OK) {
        WriteRow(out, computer, &clsid);
        out.Flush();
    }
}

}  // namespace skolvane
