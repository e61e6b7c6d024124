// "-c": every bean "-d" lists, as one CSV row each, with whether the files
// its registration names are there, for a table of many machines.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "BeanEnumerator.h"
#include "BeanRegistration.h"
#include "ComPtr.h"
#include "Operations.h"
#include "RegistryHelpers.h"
#include "TaskArray.h"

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
    const bool quoted =
        std::strpbrk(text, ",\"\r\n") != nullptr ||
        (length > 0 && (text[0] == ' ' || text[0] == '\t' || text[length - 1] == ' ' || text[length - 1] == '\t'));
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

// What a file column says.
const char kYes[] = "yes";
const char kNo[] = "no";
const char kNone[] = "";

// A name the system reads as a device in any folder, whatever it ends in.
bool IsDeviceName(const char* name) {
    size_t base = 0;
    while (name[base] != '\0' && name[base] != '.') {
        ++base;
    }
    while (base > 0 && name[base - 1] == ' ') {
        --base;
    }
    char upper[8] = "";
    if (base < 3 || base >= sizeof upper) {
        return false;
    }
    for (size_t i = 0; i < base; ++i) {
        upper[i] = FoldAsciiCase(name[i]);
    }
    upper[base] = '\0';
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
        if (std::strcmp(upper, device) == 0) {
            return true;
        }
    }
    return base == 4 && (std::strncmp(upper, "COM", 3) == 0 || std::strncmp(upper, "LPT", 3) == 0) && upper[3] >= '0' &&
           upper[3] <= '9';
}

// The names of the folders in which a file was not found, each folder
// listed once. Under Wine a name that is not there costs a read of its
// whole folder (it is looked for there in every case), so in a folder of
// many beans' files each missing one cost as much as the folder is long;
// the listing answers "not there" for the later ones at once. Only "not
// there" comes from the listing: a name it holds is still looked at by
// the system, so that a folder, or a file that cannot be looked at, is
// told as before. A path is left to the system alone unless it is a plain
// one on a drive and its name plain printable ASCII, so that the case of
// a letter is all that a match may pass over.
class FolderListings {
public:
    FolderListings() = default;
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;
    ~FolderListings() {
        for (const Folder& folder : folders_) {
            CoTaskMemFree(folder.names);
        }
    }

    // False when the listing of path's folder has no such name.
    bool MayHold(const char* path) const {
        char folderKey[kExpandedSize];
        char name[MAX_PATH];
        if (!Split(path, folderKey, name)) {
            return true;
        }
        const Folder* folder = Find(folderKey);
        if (folder == nullptr || folder->names == nullptr) {
            return true;
        }
        const char* text = text_.begin();
        return std::binary_search(
            folder->names, folder->names + folder->count, kProbe, [text, &name](size_t left, size_t right) {
                return std::strcmp(left == kProbe ? name : text + left, right == kProbe ? name : text + right) < 0;
            });
    }

    // After the system found no file at path: lists its folder, once.
    void NotFound(const char* path) {
        char folderKey[kExpandedSize];
        char name[MAX_PATH];
        if (!Split(path, folderKey, name) || Find(folderKey) != nullptr) {
            return;
        }
        Folder folder = {text_.Size(), nullptr, 0};
        if (!AppendText(folderKey)) {
            return;
        }
        List(folderKey, &folder);
        if (!folders_.Append(folder)) {
            CoTaskMemFree(folder.names);
        }
    }

private:
    struct Folder {
        size_t key;     // where its text begins in text_
        size_t* names;  // where its names begin in text_, sorted; null when not listed
        size_t count;
    };
    // Stands for the name looked up in the search of a folder's names.
    static constexpr size_t kProbe = static_cast<size_t>(-1);

    // path's full path split in its folder (ending in a backslash) and its
    // name, both with ASCII letters upper-cased; false for a path the
    // listing does not answer for.
    static bool Split(const char* path, char (&folderKey)[kExpandedSize], char (&name)[MAX_PATH]) {
        char* namePart = nullptr;
        const DWORD length = GetFullPathNameA(path, kExpandedSize, folderKey, &namePart);
        if (length == 0 || length >= kExpandedSize || namePart == nullptr ||
            !(FoldAsciiCase(folderKey[0]) >= 'A' && FoldAsciiCase(folderKey[0]) <= 'Z') || folderKey[1] != ':' ||
            folderKey[2] != '\\') {
            return false;
        }
        const size_t nameLength = std::strlen(namePart);
        if (nameLength == 0 || nameLength >= MAX_PATH || namePart[nameLength - 1] == '.' ||
            namePart[nameLength - 1] == ' ' || IsDeviceName(namePart)) {
            return false;
        }
        for (size_t i = 0; i < nameLength; ++i) {
            const char c = namePart[i];
            if (c < 0x20 || c > 0x7e || std::strchr("\"*/:<>?\\|", c) != nullptr) {
                return false;
            }
            name[i] = FoldAsciiCase(c);
        }
        name[nameLength] = '\0';
        *namePart = '\0';
        for (char* p = folderKey; *p != '\0'; ++p) {
            *p = FoldAsciiCase(*p);
        }
        return true;
    }

    const Folder* Find(const char* folderKey) const {
        for (const Folder& folder : folders_) {
            if (std::strcmp(text_.begin() + folder.key, folderKey) == 0) {
                return &folder;
            }
        }
        return nullptr;
    }

    // False when there was no memory for all of it (what was appended is
    // then never looked at).
    bool AppendText(const char* text) {
        do {
            if (!text_.Append(FoldAsciiCase(*text))) {
                return false;
            }
        } while (*text++ != '\0');
        return true;
    }

    // The folder's names, its long and short ones, upper-cased; the folder
    // left unlisted when it cannot be read to its end.
    void List(const char* folderKey, Folder* folder) {
        char pattern[kExpandedSize];
        if (!BuildKeyPath(pattern, folderKey, "*", "")) {
            return;
        }
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(pattern, &found);
        if (search == INVALID_HANDLE_VALUE) {
            return;
        }
        TaskArray<size_t> names;
        bool complete = true;
        do {
            for (const char* name : {found.cFileName, found.cAlternateFileName}) {
                if (name[0] != '\0') {
                    const size_t at = text_.Size();
                    complete = complete && AppendText(name) && names.Append(at);
                }
            }
        } while (complete && FindNextFileA(search, &found));
        complete = complete && GetLastError() == ERROR_NO_MORE_FILES;
        FindClose(search);
        if (!complete || names.Size() == 0) {
            return;
        }
        size_t* sorted = static_cast<size_t*>(CoTaskMemAlloc(names.Size() * sizeof(size_t)));
        if (sorted == nullptr) {
            return;
        }
        std::copy(names.begin(), names.end(), sorted);
        const char* text = text_.begin();
        std::sort(sorted, sorted + names.Size(),
                  [text](size_t left, size_t right) { return std::strcmp(text + left, text + right) < 0; });
        folder->names = sorted;
        folder->count = names.Size();
    }

    TaskArray<char> text_;  // the folders' and the names' text, each ending in '\0'
    TaskArray<Folder> folders_;
};

// True when path names a file (not a folder) that is there, or one that
// is there but cannot be looked at.
bool FileIsThere(const char* path, FolderListings& listings) {
    if (!listings.MayHold(path)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) {
        listings.NotFound(path);
    }
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
}

// The file at path, or at path with the extension added when its name has
// none.
bool PathIsThere(const char* path, const char* extension, FolderListings& listings) {
    if (FileIsThere(path, listings)) {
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
           FileIsThere(withExtension, listings);
}

// A name without a folder, found where the loader finds a system library.
bool FoundInSystemFolders(const char* name, const char* extension, FolderListings& listings) {
    char found[MAX_PATH];
    const DWORD length = SearchPathA(nullptr, name, extension, MAX_PATH, found, nullptr);
    return length > 0 && length < MAX_PATH && FileIsThere(found, listings);
}

// Whether the file a registration names is there, as the system would
// find it: its environment variables expanded, taken from inside quotes, a
// bare name looked for where the loader looks. A command line (a local
// server's) without quotes names the file its first words name, tried from
// the shortest, as the system starts it; ".exe" is added to a name without
// one.
const char* FileColumn(const char* value, bool commandLine, FolderListings& listings) {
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
        const bool there = std::strpbrk(text, "\\/:") == nullptr ? FoundInSystemFolders(text, extension, listings)
                                                                 : PathIsThere(text, extension, listings);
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

// The files, in the order the summary looks at them.
const char* const kFileColumns[] = {"Type Library File", "Registry File", "Jar File", "Server File"};
constexpr size_t kFileCount = sizeof kFileColumns / sizeof kFileColumns[0];

const char kRowEnd[] = "\r\n";

void WriteHeader(OutputStream& out) {
    out << "Computer";
    for (const BeanField& field : kBeanFields) {
        out << ',' << field.name;
    }
    for (const char* file : kFileColumns) {
        out << ',' << file;
    }
    out << ",Status" << kRowEnd;
}

void WriteRow(OutputStream& out, const char* computer, const CLSID* clsid, FolderListings& listings) {
    BeanRegistration bean;
    bean.Load(clsid);
    WriteField(out, computer);
    for (const BeanField& field : kBeanFields) {
        char value[kFieldSize] = "";
        if (FAILED((bean.*field.get)(value))) {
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
    const char* const files[kFileCount] = {
        FileColumn(typeLibPath, false, listings), FileColumn(regFilePath, false, listings),
        FileColumn(jarFile, false, listings), FileColumn(server, commandLine, listings)};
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
    FolderListings listings;
    CLSID clsid;
    while (beans->Next(1, &clsid, nullptr) == S_OK) {
        WriteRow(out, computer, &clsid, listings);
        out.Flush();
    }
}

}  // namespace skolvane
