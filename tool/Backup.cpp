/*
 * Copies what an unregistration is about to remove into a new folder, and puts it back from such a
 * folder on request. UnregisterWithBackup plans the removal, has WriteBackup store an export
 * script, the file copies and then a text manifest, and goes on to the removal once the manifest
 * is finished. RestoreBackup works from the manifest and the copies, not from the script. Both
 * halves share one line format, blank-separated words with paths, names and data in hexadecimal,
 * so a change to the writing side needs the same change in the reading side.
 */
#include "Backup.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Driver.h"
#include "Operations.h"
#include "RegistryHelpers.h"
#include "RegistryViews.h"
#include "RemovalPlan.h"
#include "ScopedHandles.h"
#include "TaskArray.h"

namespace skolvane {
namespace {

// The manifest's name and first line; its last line is kEnd, so that a
// manifest cut short is no backup.
const char kManifestName[] = "backup.txt";
const char kScriptName[] = "registry.reg";
// Manifest::Read compares this text exactly, so changing it makes folders written earlier
// unreadable to RestoreBackup.
const char kHeader[] = "Skolvane backup 1";
// ForEachLine stops at a line with this first word, so no record type may use it.
const char kEnd[] = "end";

// Room for a key path below HKEY_CLASSES_ROOT, however deep.
constexpr size_t kKeyPathSize = 2048;
// Folders named after a bean that are tried before giving up.
constexpr int kMostFolderNumbers = 9999;

// ---- Writing ----

// A new file, written whole or reported as failed: every write, the flush
// to the disk and the close are checked.
class NewFile {
public:
    // CREATE_NEW makes the open fail when the file exists, so nothing is overwritten; the share
    // mode 0 keeps others out while it is written.
    explicit NewFile(const char* path)
        : file_(CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)),
          ok_(static_cast<bool>(file_)) {}
    bool Opened() const { return static_cast<bool>(file_); }
    void Write(const void* data, DWORD size) {
        DWORD written = 0;
        // ok_ only ever goes from true to false: after one failed or short write the later ones
        // are skipped. Callers can therefore write a whole file without checks and ask Finish
        // once.
        ok_ = ok_ && (size == 0 || (WriteFile(file_.Get(), data, size, &written, nullptr) && written == size));
    }
    void Write(const char* text) { Write(text, static_cast<DWORD>(std::strlen(text))); }
    // Hexadecimal digits, or "-" for nothing, so that a line's words are
    // never empty.
    void WriteHex(const void* data, size_t size) {
        static const char kDigits[] = "0123456789abcdef";
        if (size == 0) {
            Write("-");
            return;
        }
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        // The size must stay even, because digits go in by pairs and the buffer is emptied only
        // when exactly full. At 512 it holds 256 bytes of data.
        char chunk[512];
        size_t used = 0;
        for (size_t i = 0; i < size; ++i) {
            chunk[used++] = kDigits[bytes[i] >> 4];
            chunk[used++] = kDigits[bytes[i] & 15];
            if (used == sizeof chunk) {
                Write(chunk, static_cast<DWORD>(used));
                used = 0;
            }
        }
        Write(chunk, static_cast<DWORD>(used));
    }
    void WriteHexText(const char* text) { WriteHex(text, std::strlen(text)); }
    // The last word: flushed to the disk and closed.
    bool Finish() {
        // A file that could not be opened has no handle to flush or close.
        if (!file_) {
            return false;
        }
        ok_ = ok_ && FlushFileBuffers(file_.Get());
        // Release hands the handle over so that the destructor does not close it again. The close
        // stands before "&& ok_" so that it happens after a failed write as well.
        ok_ = CloseHandle(file_.Release()) && ok_;
        return ok_;
    }
    DWORD Error() const { return ok_ ? 0 : GetLastError(); }

private:
    // Must stay declared before ok_, whose initial value is taken from it.
    ScopedHandle file_;
    bool ok_;
};

// Why the backup could not be written; the first reason counts.
struct Failure {
    char text[3 * MAX_PATH] = "";
    void Set(const char* what, const char* path) {
        // A later call leaves the text alone, so the message names the cause and not what followed
        // from it.
        if (text[0] == '\0') {
            std::snprintf(text, sizeof text, "%s %s", what, path);
        }
    }
    bool Any() const { return text[0] != '\0'; }
};

// The files the backup has written, for taking them away again.
struct Written {
    char folder[MAX_PATH] = "";
    // Room for two copies a step, plus the script and the manifest. Each name has 15 characters at
    // most, which "registry.reg" and "file1" keep to.
    char names[kStepCount * 2 + 2][16] = {};
    int count = 0;

    void Remember(const char* name) {
        if (count < static_cast<int>(sizeof names / sizeof names[0])) {
            std::snprintf(names[count++], sizeof names[0], "%s", name);
        }
    }
    // Deletes the remembered names, then the folder. RemoveDirectoryA takes only an empty folder,
    // so a file not remembered here keeps the folder in place.
    void RemoveAll() {
        for (int i = 0; i < count; ++i) {
            char path[MAX_PATH];
            if (BuildKeyPath(path, folder, "\\", names[i])) {
                DeleteFileA(path);
            }
        }
        count = 0;
        RemoveDirectoryA(folder);
    }
};

// The folder's name from the text the bean was given as: the characters a
// file name cannot hold become '_'.
void FolderNameFor(const char* given, char (&name)[kFieldSize]) {
    size_t length = 0;
    for (const char* p = given; *p != '\0' && length + 1 < kFieldSize; ++p) {
        // Unsigned, so that bytes from 0x80 up are kept; as negative chars they would pass for
        // control characters below 0x20.
        const unsigned char c = static_cast<unsigned char>(*p);
        name[length++] = (c < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr) ? '_' : *p;
    }
    // A name may not end in a period or a blank.
    if (length > 0 && (name[length - 1] == '.' || name[length - 1] == ' ')) {
        // One replacement is enough, since only the last character matters: "a/b." becomes "a_b_",
        // and "a.." becomes "a._".
        name[length - 1] = '_';
    }
    name[length] = '\0';
    if (length == 0) {
        // The five bytes are the four letters and the closing NUL.
        std::memcpy(name, "bean", 5);
    }
}

// Makes a new folder inside parent, named after the bean; never one that
// is there. False with *error when none could be made.
bool MakeBackupFolder(const char* parent, const char* given, char (&folder)[MAX_PATH], DWORD* error) {
    char name[kFieldSize];
    FolderNameFor(given, name);
    // The parent is looked at first so that *error speaks of the parent itself, whether missing or
    // no folder, and not of the folder to be made in it.
    const DWORD attributes = GetFileAttributesA(parent);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        *error = attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_DIRECTORY;
        return false;
    }
    for (int number = 1; number <= kMostFolderNumbers; ++number) {
        char suffix[16] = "";
        // The first try has no number, so the names run "name", "name.2", "name.3" and so on.
        if (number > 1) {
            std::snprintf(suffix, sizeof suffix, ".%d", number);
        }
        char withSuffix[kFieldSize + 16];
        std::snprintf(withSuffix, sizeof withSuffix, "%s%s", name, suffix);
        // The 16 leaves room for a backslash and a file name below the folder. The longest folder
        // allowed has 243 characters; with "\registry.reg" that makes 256, still below MAX_PATH
        // with its NUL.
        if (!BuildKeyPath(folder, parent, "\\", withSuffix) || std::strlen(folder) + 16 >= MAX_PATH) {
            *error = ERROR_FILENAME_EXCED_RANGE;
            return false;
        }
        // Creating is itself the test for a free name: of two runs at once only one can succeed
        // with it, and the other moves on to the next number.
        if (CreateDirectoryA(folder, nullptr)) {
            return true;
        }
        *error = GetLastError();
        // Only a taken name is worth another number; any other error would meet the next name too.
        if (*error != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    // Here *error is still ERROR_ALREADY_EXISTS from the last try.
    return false;
}

// The -e script of the plan into the folder, as "-e" prints it.
bool WriteScript(BeanRegistration& bean, const char* path) {
    // A name in a folder just made: nothing is there to write over.
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        return false;
    }
    {
        // The inner block ends the stream's life before the file is checked and closed, so it
        // never outlives the FILE it writes to.
        OutputStream out(file);
        WriteExport(out, bean);
        out << kScriptClosingLine;
    }
    bool ok = std::ferror(file) == 0 && std::fflush(file) == 0;
    // The flush above moves the C library's buffer to the system, and only then can _commit bring
    // it to the disk. Both this call and fclose stand before "&& ok", so they run even after an
    // earlier failure.
    ok = _commit(_fileno(file)) == 0 && ok;  // to the disk, as FlushFileBuffers
    return std::fclose(file) == 0 && ok;
}

// A byte-for-byte copy of source into a new file at target.
bool CopyWhole(const char* source, const char* target, DWORD share, unsigned long long* size, bool* unreadable) {
    // *unreadable tells the caller which side failed: true for opening or reading the source,
    // false for the target or the buffer.
    ScopedHandle from(CreateFileA(source, GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    *unreadable = !from;
    if (!from) {
        return false;
    }
    NewFile to(target);
    if (!to.Opened()) {
        return false;
    }
    LocalMemory buffer(LocalAlloc(LMEM_FIXED, 64 * 1024));
    if (!buffer) {
        return false;
    }
    *size = 0;
    for (;;) {
        DWORD read = 0;
        // A successful read of 0 bytes is the end of the file, while a failed read must not be
        // taken for it, or a cut-off copy would count as whole.
        if (!ReadFile(from.Get(), buffer.Get(), 64 * 1024, &read, nullptr)) {
            *unreadable = true;
            return false;
        }
        if (read == 0) {
            break;
        }
        to.Write(buffer.Get(), read);
        *size += read;
    }
    // Failed writes in the loop show up here, as NewFile keeps them. *size is the number of bytes
    // read, which equals the bytes written when this is true.
    return to.Finish();
}

// The key's tree as manifest lines: "key" with its path, a "value" line for
// each value, then each subkey the same way.
bool WriteKeyRecords(NewFile& manifest, HKEY key, char (&path)[kKeyPathSize], REGSAM view) {
    // The path buffer is shared by the whole recursion: each level appends its child's name, and
    // cuts it off again after the call. A value named "A" of type REG_SZ with the text "B" becomes
    // "value 1 41 4200", the last 00 being the stored NUL.
    manifest.Write("key ");
    manifest.WriteHexText(path);
    manifest.Write("\r\n");
    DWORD subkeys = 0, longestName = 0, largestData = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, &longestName,
                         &largestData, nullptr, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // The longest name is counted without its NUL, so the 2 makes room for it. It also keeps both
    // sizes above zero for a key without values.
    LocalMemory name(LocalAlloc(LMEM_FIXED, longestName + 2));
    LocalMemory data(LocalAlloc(LMEM_FIXED, largestData + 2));
    if (!name || !data) {
        return false;
    }
    for (DWORD index = 0;; ++index) {
        // RegEnumValueA overwrites both sizes with what it used, so they are set to the full room
        // again for each value.
        DWORD nameLength = longestName + 2;
        DWORD size = largestData + 2;
        DWORD type = REG_NONE;
        const LONG status = RegEnumValueA(key, index, static_cast<char*>(name.Get()), &nameLength, nullptr, &type,
                                          static_cast<BYTE*>(data.Get()), &size);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        // A value that has grown beyond the measured sizes ends up here with ERROR_MORE_DATA. The
        // backup then fails rather than hold part of the value.
        if (status != ERROR_SUCCESS) {
            return false;
        }
        char typeText[16];
        std::snprintf(typeText, sizeof typeText, "%lu", static_cast<unsigned long>(type));
        manifest.Write("value ");
        manifest.Write(typeText);
        manifest.Write(" ");
        // The default value has an empty name, which WriteHex turns into "-"; the line keeps its
        // four words that way.
        manifest.WriteHex(name.Get(), nameLength);
        manifest.Write(" ");
        manifest.WriteHex(data.Get(), size);
        manifest.Write("\r\n");
    }
    const size_t length = std::strlen(path);
    for (DWORD index = 0;; ++index) {
        char child[kRegistryTextSize];
        DWORD childLength = kRegistryTextSize;
        const LONG status = RegEnumKeyExA(key, index, child, &childLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            return true;
        }
        ScopedRegKey childKey;
        // The sum is the present path, a backslash, the child's name and the NUL. The child is
        // opened in the same view as its parent, or a 32-bit and a 64-bit tree could get mixed.
        if (status != ERROR_SUCCESS || length + 1 + childLength + 1 > kKeyPathSize ||
            RegOpenKeyExA(key, child, 0, KEY_READ | view, childKey.Receive()) != ERROR_SUCCESS) {
            return false;
        }
        path[length] = '\\';
        // The extra byte copies the NUL that ends the longer path.
        std::memcpy(path + length + 1, child, childLength + 1);
        const bool written = WriteKeyRecords(manifest, childKey.Get(), path, view);
        // Cut back before the result is looked at, so the next sibling starts from this key's own
        // path.
        path[length] = '\0';
        if (!written) {
            return false;
        }
    }
}

// Writes the whole backup into folder; false with *failure when any part
// could not be written (what was written is in *written).
bool WriteBackup(BeanRegistration& bean, const char* folder, Written* written, Failure* failure) {
    const RemovalPlan& plan = bean.Plan();
    char path[MAX_PATH];
    if (!BuildKeyPath(path, folder, "\\", kScriptName) || !WriteScript(bean, path)) {
        failure->Set("cannot write", path);
        return false;
    }
    written->Remember(kScriptName);

    char manifestPath[MAX_PATH];
    if (!BuildKeyPath(manifestPath, folder, "\\", kManifestName)) {
        failure->Set("cannot write", folder);
        return false;
    }
    // The copies first; the manifest names them, and goes last.
    struct Copy {
        char name[16];
        unsigned long long size;
        // Points into the plan, which belongs to the bean and must stay unchanged until the
        // manifest lines are written.
        const char* source;
    };
    Copy copies[kStepCount * 2];
    int copyCount = 0;
    for (const StepPlan& step : plan.steps) {
        // A step with a refusal gives nothing to the backup, neither files here nor keys below.
        if (step.refusal != nullptr) {
            continue;
        }
        for (const Removal& removal : step.removals) {
            if (removal.kind != Removal::Kind::File || copyCount == kStepCount * 2) {
                continue;
            }
            Copy& copy = copies[copyCount];
            // Copies get plain numbers because files from different folders may share a name; the
            // manifest ties "file1" to its full source path.
            std::snprintf(copy.name, sizeof copy.name, "file%d", copyCount + 1);
            copy.source = removal.path;
            char target[MAX_PATH];
            bool unreadable = false;
            if (!BuildKeyPath(target, folder, "\\", copy.name)) {
                failure->Set("cannot write", folder);
                return false;
            }
            const bool copied = CopyWhole(removal.path, target, FILE_SHARE_READ, &copy.size, &unreadable);
            // Asked before the result is checked: a copy that broke off halfway leaves a file too,
            // and RemoveAll has to know of it.
            if (GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) {
                written->Remember(copy.name);
            }
            if (!copied) {
                failure->Set(unreadable ? "cannot read" : "cannot write", unreadable ? removal.path : target);
                return false;
            }
            ++copyCount;
        }
    }

    NewFile manifest(manifestPath);
    if (!manifest.Opened()) {
        failure->Set("cannot write", manifestPath);
        return false;
    }
    written->Remember(kManifestName);
    char computer[MAX_COMPUTERNAME_LENGTH + 1] = "";
    DWORD computerSize = sizeof computer;
    if (!GetComputerNameA(computer, &computerSize)) {
        // An empty name is written as "-". RestoreBackup does not act on the computer line, so a
        // failed call is no reason to give up the backup.
        computer[0] = '\0';
    }
    // From here on write errors are only gathered in manifest, and Finish at the end reports them.
    manifest.Write(kHeader);
    manifest.Write("\r\ncomputer ");
    manifest.WriteHexText(computer);
    manifest.Write(RunsUnderWow64() ? "\r\nwow64 1\r\n" : "\r\nwow64 0\r\n");
    for (int i = 0; i < copyCount; ++i) {
        // The size goes in so that PutFileBack can tell a copy that was cut short later. The path
        // is in hexadecimal because its blanks would split it into more words.
        char size[32];
        std::snprintf(size, sizeof size, "%llu", copies[i].size);
        manifest.Write("file ");
        manifest.Write(copies[i].name);
        manifest.Write(" ");
        manifest.Write(size);
        manifest.Write(" ");
        manifest.WriteHexText(copies[i].source);
        manifest.Write("\r\n");
    }
    for (int s = 0; s < kStepCount; ++s) {
        const StepPlan& step = plan.steps[s];
        if (step.refusal != nullptr) {
            continue;
        }
        for (size_t r = 0; r < step.removals.Size(); ++r) {
            const Removal& removal = step.removals[r];
            // Files have their lines already. Keys for which IsHeldByAnother is true get no piece
            // of their own.
            if (removal.kind != Removal::Kind::Key || IsHeldByAnother(plan, s, r)) {
                continue;
            }
            ScopedRegKey key;
            const LONG status =
                RegOpenKeyExA(HKEY_CLASSES_ROOT, removal.path, 0, KEY_READ | removal.view, key.Receive());
            if (status == ERROR_FILE_NOT_FOUND) {
                continue;  // nothing to put back; its removal will say "Failed."
            }
            char keyPath[kKeyPathSize];
            // WriteKeyRecords lengthens the path while it goes down the tree, so it gets a copy in
            // a larger buffer and the plan's own path stays as it is.
            std::snprintf(keyPath, sizeof keyPath, "%s", removal.path);
            // A piece line opens a group: the key and value lines after it belong to it until the
            // next piece line or the end. The number keeps the registry view, as the same path can
            // mean different keys in the two views.
            manifest.Write(removal.view == kSixtyFourBitView ? "piece 64 " : "piece 0 ");
            manifest.WriteHexText(removal.path);
            manifest.Write("\r\n");
            // A key that exists but cannot be opened or read in full fails the whole backup, since
            // its removal could not be undone.
            if (status != ERROR_SUCCESS || !WriteKeyRecords(manifest, key.Get(), keyPath, removal.view)) {
                failure->Set("cannot read the key HKEY_CLASSES_ROOT\\", removal.path);
                return false;
            }
        }
    }
    // Written after all records, so a manifest that stops early lacks it and Read turns it down.
    manifest.Write(kEnd);
    manifest.Write("\r\n");
    if (!manifest.Finish()) {
        failure->Set("cannot write", manifestPath);
        return false;
    }
    return true;
}

}  // namespace

int UnregisterWithBackup(OutputStream& out, const CLSID* clsid, const char* given, const char* folder) {
    BeanRegistration bean;
    bean.Load(clsid);
    bean.Plan();

    Written written;
    DWORD error = 0;
    Failure failure;
    if (!MakeBackupFolder(folder, given, written.folder, &error)) {
        char number[32];
        // Points at the buffer that the default case fills; the other cases put a fixed text in
        // its place.
        const char* why = number;
        switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            why = "it does not exist";
            break;
        case ERROR_DIRECTORY:
            why = "it is no folder";
            break;
        case ERROR_ACCESS_DENIED:
            why = "access is denied";
            break;
        case ERROR_WRITE_PROTECT:
            why = "it cannot be written to";
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            why = "the disk is full";
            break;
        case ERROR_FILENAME_EXCED_RANGE:
            why = "its path is too long";
            break;
        default:
            std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(error));
        }
        out << "Error: no backup folder could be made in '" << folder << "' (" << why << "). Nothing was removed.\n";
        return kBackupUnwritten;
    }
    // Nothing has been removed up to this point, so a failure only needs the new folder cleared.
    if (!WriteBackup(bean, written.folder, &written, &failure)) {
        written.RemoveAll();
        out << "Error: the backup could not be written (" << failure.text << "). Nothing was removed.\n";
        return kBackupUnwritten;
    }
    out << "Backup written to " << written.folder << ".\n";
    // Flushed before the removal begins, so the user has the folder's name even if the program is
    // stopped halfway.
    out.Flush();
    return CarryOutUnregistration(out, bean) ? kWhole : kNotWhole;
}

namespace {

// ---- Reading ----

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Decodes the hexadecimal text [begin, end) into out (size bytes at most,
// NUL added when text is set). False when it is no such text or too long.
bool DecodeHex(const char* begin, const char* end, BYTE* out, size_t size, size_t* length, bool text) {
    // The single "-" that WriteHex puts for nothing. One digit alone would fail the even-count
    // test below, so the two cannot be confused.
    if (end - begin == 1 && *begin == '-') {
        *length = 0;
        if (text && size > 0) {
            out[0] = '\0';
        }
        return size > 0 || !text;
    }
    const size_t digits = static_cast<size_t>(end - begin);
    // Two digits make a byte, and text needs one more for the NUL: "4142" as text needs 3 bytes
    // and gives "AB". On false, out may already be partly filled.
    if (digits % 2 != 0 || digits / 2 + (text ? 1 : 0) > size) {
        return false;
    }
    for (size_t i = 0; i < digits / 2; ++i) {
        const int high = HexDigit(begin[2 * i]);
        const int low = HexDigit(begin[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        out[i] = static_cast<BYTE>(high * 16 + low);
    }
    *length = digits / 2;
    if (text) {
        out[*length] = '\0';
        // A NUL inside the text would silently shorten a path or a name, so such a line is
        // refused.
        return std::memchr(out, '\0', *length) == nullptr;
    }
    return true;
}

// One line of the manifest, split at blanks into at most four words.
struct Line {
    // The words point into the manifest's memory and have no NUL of their own; ends[i] is one past
    // the last character of words[i]. They stay valid as long as the Manifest does.
    const char* words[4] = {};
    const char* ends[4] = {};
    int count = 0;
    bool Is(const char* word) const {
        // The lengths are compared first, so that neither "keys" nor "ke" passes for "key".
        return count > 0 && static_cast<size_t>(ends[0] - words[0]) == std::strlen(word) &&
               std::strncmp(words[0], word, std::strlen(word)) == 0;
    }
};

Line SplitLine(const char* begin, const char* end) {
    Line line;
    const char* p = begin;
    // Anything after the fourth word is dropped, so a count of 4 means four words or more.
    while (p < end && line.count < 4) {
        while (p < end && *p == ' ') {
            ++p;
        }
        if (p == end) {
            break;
        }
        line.words[line.count] = p;
        while (p < end && *p != ' ') {
            ++p;
        }
        line.ends[line.count++] = p;
    }
    return line;
}

// The manifest in memory, and its lines one by one.
class Manifest {
public:
    // False when folder holds no whole manifest of this tool.
    bool Read(const char* folder) {
        char path[MAX_PATH];
        if (!BuildKeyPath(path, folder, "\\", kManifestName)) {
            return false;
        }
        ScopedHandle file(
            CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD high = 0;
        const DWORD size = file ? GetFileSize(file.Get(), &high) : INVALID_FILE_SIZE;
        // The high part must be 0 and the size at most 256 MB, as the whole file is held in one
        // block of memory.
        if (size == INVALID_FILE_SIZE || high != 0 || size > 256 * 1024 * 1024) {
            return false;
        }
        text_.Reset(LocalAlloc(LMEM_FIXED, size + 1));
        DWORD read = 0;
        if (!text_ || !ReadFile(file.Get(), text_.Get(), size, &read, nullptr) || read != size) {
            return false;
        }
        begin_ = static_cast<const char*>(text_.Get());
        end_ = begin_ + size;
        // The first line and the last say it is whole.
        const size_t headerLength = std::strlen(kHeader);
        // The 2 is for the line break. The least whole manifest is 17 characters of header, 2 of
        // line break and 5 for "end" with its own, 24 in all; testing that size first keeps the
        // comparisons inside the buffer. The last condition asks for a line break before "end", so
        // that a line merely ending in those letters does not count.
        const size_t endLength = std::strlen(kEnd) + 2;
        return size >= headerLength + 2 + endLength && std::strncmp(begin_, kHeader, headerLength) == 0 &&
               std::strncmp(begin_ + headerLength, "\r\n", 2) == 0 &&
               std::strncmp(end_ - endLength, "end\r\n", endLength) == 0 &&
               (end_ - endLength == begin_ + headerLength + 2 || end_[-endLength - 1] == '\n');
    }
    // Calls visit(line) for each line after the header, until the end.
    template <class Visit>
    void ForEachLine(Visit visit) const {
        // Relies on a successful Read, which has made sure of the closing line. RestoreBackup goes
        // through the same text twice, so nothing is changed here.
        const char* p = begin_;
        while (p < end_) {
            const char* lineEnd = p;
            while (lineEnd < end_ && *lineEnd != '\r') {
                ++lineEnd;
            }
            // The line at begin_ is the header, which is no record.
            if (p != begin_) {
                const Line line = SplitLine(p, lineEnd);
                if (line.Is(kEnd)) {
                    return;
                }
                visit(line);
            }
            // Skips the two characters of the line break.
            p = lineEnd + 2;
        }
    }

private:
    LocalMemory text_;
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
};

void WriteKeyName(OutputStream& out, const char* path, REGSAM view) {
    out << "HKEY_CLASSES_ROOT\\" << path << (view == kSixtyFourBitView ? " (64-bit view)" : "");
}

const char kThereAlready[] = "  It is there already, and is left as it is.\n";

// Makes the folders on the way to path that are not there.
void MakeFoldersFor(const char* path) {
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%s", path);
    // Starts behind a drive root such as "C:\". For "C:\A\B\x.dll" it makes "C:\A" and then
    // "C:\A\B"; the last part has no separator after it and is left alone.
    for (char* p = folder + 3; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            const char saved = *p;
            *p = '\0';
            // The result is not looked at: the call fails for each folder that exists, and a
            // folder truly missing makes the copy fail afterwards.
            CreateDirectoryA(folder, nullptr);
            *p = saved;
        }
    }
}

// The copy name back at target: written beside it under a name of its
// own, then moved into place, never over a file that is there.
bool PutFileBack(const char* folder, const char* copyName, unsigned long long size, const char* target) {
    char source[MAX_PATH];
    char temporary[MAX_PATH];
    // BuildKeyPath serves here as a plain joiner that checks the length, adding a suffix to the
    // target. The temporary file thus lies in the target's own folder, and the move is a mere
    // rename.
    if (!BuildKeyPath(source, folder, "\\", copyName) || !BuildKeyPath(temporary, target, ".skolvane-restore", "")) {
        return false;
    }
    MakeFoldersFor(target);
    unsigned long long copied = 0;
    bool unreadable = false;
    // The move comes last and only for a copy of the recorded size, so a partial file never
    // carries the target's name. Without MOVEFILE_REPLACE_EXISTING it fails if a file has appeared
    // there meanwhile.
    const bool whole = CopyWhole(source, temporary, FILE_SHARE_READ, &copied, &unreadable) && copied == size &&
                       MoveFileExA(temporary, target, MOVEFILE_WRITE_THROUGH);
    if (!whole) {
        DeleteFileA(temporary);
    }
    return whole;
}

}  // namespace

int RestoreBackup(OutputStream& out, const char* folder) {
    Manifest manifest;
    if (!manifest.Read(folder)) {
        out << "Error: '" << folder << "' holds no backup of Skolvane.\n";
        return kNoBean;
    }
    // Turns false for anything not put back, including what was there already, and decides the
    // return value.
    bool whole = true;
    // The files first, so that the keys never name a file not yet back.
    manifest.ForEachLine([&](const Line& line) {
        if (!line.Is("file") || line.count != 4) {
            return;
        }
        char copyName[16];
        char target[MAX_PATH];
        size_t length = 0;
        const size_t nameLength = static_cast<size_t>(line.ends[1] - line.words[1]);
        // The copy's name must leave room for its NUL in 16 bytes. A line that does not read is
        // reported and passed over, and the other files are still tried.
        if (nameLength >= sizeof copyName ||
            !DecodeHex(line.words[3], line.ends[3], reinterpret_cast<BYTE*>(target), sizeof target, &length, true)) {
            out << "Restoring file-->(a line of the backup does not read).. Failed.\n";
            whole = false;
            return;
        }
        std::memcpy(copyName, line.words[1], nameLength);
        copyName[nameLength] = '\0';
        // The word has no NUL, but a blank follows it because a fourth word exists, and the
        // conversion stops there.
        const unsigned long long size = std::strtoull(line.words[2], nullptr, 10);
        out << "Restoring file-->" << target << ".. ";
        if (GetFileAttributesA(target) != INVALID_FILE_ATTRIBUTES) {
            PrintOutcome(out, 0);
            out << kThereAlready;
            whole = false;
        } else {
            const bool back = PutFileBack(folder, copyName, size, target);
            PrintOutcome(out, back ? 1 : 0);
            whole = whole && back;
        }
        out.Flush();
    });

    // Then each piece: its key and everything under it, unless the key is
    // there (the bean registered again since).
    bool inPiece = false;
    bool pieceOk = false;
    REGSAM view = 0;
    char piecePath[kKeyPathSize] = "";
    // Prints the outcome of the open piece. That is known only when the next piece line or the end
    // of the manifest comes, so it is called at both.
    auto endPiece = [&]() {
        if (inPiece) {
            PrintOutcome(out, pieceOk ? 1 : 0);
            out.Flush();
            whole = whole && pieceOk;
            inPiece = false;
        }
    };
    ScopedRegKey current;
    manifest.ForEachLine([&](const Line& line) {
        if (line.Is("piece") && line.count == 3) {
            endPiece();
            char path[kKeyPathSize];
            size_t length = 0;
            view = (line.ends[1] - line.words[1] == 2 && std::strncmp(line.words[1], "64", 2) == 0) ? kSixtyFourBitView
                                                                                                    : 0;
            // inPiece is false here after endPiece, so the records of a piece that does not read
            // are passed over as well.
            if (!DecodeHex(line.words[2], line.ends[2], reinterpret_cast<BYTE*>(path), sizeof path, &length, true)) {
                out << "Restoring key-->(a line of the backup does not read).. Failed.\n";
                whole = false;
                return;
            }
            std::memcpy(piecePath, path, length + 1);
            out << "Restoring key-->";
            WriteKeyName(out, path, view);
            out << ".. ";
            inPiece = true;
            ScopedRegKey there;
            // Tested once, before anything of the piece is created. A test at each key would find
            // the keys this run has just made.
            if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE | view, there.Receive()) == ERROR_SUCCESS) {
                PrintOutcome(out, 0);
                out << kThereAlready;
                out.Flush();
                whole = false;
                // The outcome is printed already; leaving the piece makes the following records be
                // skipped and keeps endPiece from printing a second one.
                inPiece = false;
                return;
            }
            pieceOk = true;
            return;
        }
        if (!inPiece) {
            return;
        }
        if (line.Is("key") && line.count == 2) {
            char path[kKeyPathSize];
            size_t length = 0;
            // Closed first, so that after a failed key line the values that follow cannot land in
            // the key before it. With no key open, a value line reaches the last branch and fails
            // the piece. Once pieceOk is false, the chain below creates nothing more for this
            // piece.
            current.Reset();
            // Only the piece's own key and what lies below it.
            pieceOk =
                pieceOk &&
                DecodeHex(line.words[1], line.ends[1], reinterpret_cast<BYTE*>(path), sizeof path, &length, true) &&
                StartsWithPath(path, piecePath, "\\") &&
                RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                                current.Receive(), nullptr) == ERROR_SUCCESS;
        } else if (line.Is("value") && line.count == 4 && current) {
            // Half the digits plus one byte suffices for the text and its NUL. For "-" this is 1 /
            // 2 + 1 = 1 byte, just the NUL, and the empty name sets the key's default value.
            const size_t nameDigits = static_cast<size_t>(line.ends[2] - line.words[2]);
            const size_t dataDigits = static_cast<size_t>(line.ends[3] - line.words[3]);
            LocalMemory name(LocalAlloc(LMEM_FIXED, nameDigits / 2 + 1));
            LocalMemory data(LocalAlloc(LMEM_FIXED, dataDigits / 2 + 1));
            size_t nameLength = 0;
            size_t dataLength = 0;
            // The type is passed on as a number, so types this code does not know come back
            // unchanged.
            const DWORD type = static_cast<DWORD>(std::strtoul(line.words[1], nullptr, 10));
            pieceOk =
                pieceOk && name && data &&
                DecodeHex(line.words[2], line.ends[2], static_cast<BYTE*>(name.Get()), nameDigits / 2 + 1, &nameLength,
                          true) &&
                DecodeHex(line.words[3], line.ends[3], static_cast<BYTE*>(data.Get()), dataDigits / 2 + 1, &dataLength,
                          false) &&
                RegSetValueExA(current.Get(), static_cast<const char*>(name.Get()), 0, type,
                               static_cast<const BYTE*>(data.Get()), static_cast<DWORD>(dataLength)) == ERROR_SUCCESS;
        } else if (!line.Is("file") && !line.Is("computer") && !line.Is("wow64")) {
            pieceOk = false;
        }
    });
    // No piece line follows the last piece, so its outcome is printed here, before whole is read.
    endPiece();
    return whole ? kWhole : kNotWhole;
}

}  // namespace skolvane
