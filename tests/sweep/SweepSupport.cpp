/*
 * Supplies a randomised sweep of a registry tool with repeatable seeds, direct access to the
 * registry and the disk, a model of what the tool should print, and two ways to run it. Expected
 * values are read from the classes root before a run. The output is then consumed piece by piece
 * against them, and snapshots from before and after show what the run changed. Setup and check
 * functions that return a string give an empty one for success and the problem otherwise. The
 * current case is text shared by the timing record, the watchdog and the fault report, so it has
 * to be set before the run.
 */
#include "SweepSupport.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Driver.h"
#include "OutputStream.h"
#include "ScopedHandles.h"
#include "support/ChildProcess.h"
#include "support/FileTree.h"
#include "support/RegistryExport.h"

namespace sweep {

// ---- Seeds ----

uint64_t Random::Next() {
    // This is SplitMix64. The state moves on by a fixed odd step, so it passes through all 2^64
    // values before it repeats; the shifts and multiplications below scramble only the returned
    // copy.
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The variable is read as hexadecimal, so a seed printed by Hex64 can be passed back in to repeat
// a sweep. Unset, empty, or too long for the buffer, it gives way to the fixed seed below.
uint64_t BaseSeed() {
    char text[32] = "";
    const DWORD n = GetEnvironmentVariableA("SKOLVANE_SWEEP_SEED", text, sizeof text);
    // On success n leaves out the terminator; for a text that does not fit it is the size needed,
    // which is at least the buffer's.
    if (n > 0 && n < sizeof text) {
        return std::strtoull(text, nullptr, 16);
    }
    return 0x5EE95EED20261218ull;
}

// Mixes the part's name into the base seed with FNV-1a steps, then the index. A case's seed
// depends on nothing but these three, not on which cases ran before, so one case can be repeated
// alone.
uint64_t CaseSeed(const char* part, uint32_t index) {
    uint64_t h = BaseSeed();
    for (const char* p = part; *p != '\0'; ++p) {
        h = (h ^ static_cast<unsigned char>(*p)) * 0x100000001B3ull;
    }
    // The index goes into both halves of the word: index 3 gives 0x0000000300000003.
    Random mix(h ^ (static_cast<uint64_t>(index) << 32 | index));
    return mix.Next();
}

std::string Hex64(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(value));
    return text;
}

// Escapes what is not printable ASCII, and the backslash too, so an escape in the result can't be
// confused with stored text: an "a" and a line feed come out as a\x0A. The limit counts input
// bytes, so the result can be about four times as long; a cut text ends with its full size.
std::string Shown(const std::string& bytes, size_t limit) {
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (bytes.size() > limit) {
        out += "... (" + std::to_string(bytes.size()) + " bytes)";
    }
    return out;
}

// ---- The registry and the disk ----

namespace {

// GetTempPathA ends its result with a backslash, so callers append the file name directly.
std::string TempFolder() {
    char path[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, path);
    return path;
}

}  // namespace

// Creates the key and any missing parents, then sets one value; a null name means the default
// value. The type and bytes are passed on unchecked, so a case can store data that does not suit
// its type. NULs inside the bytes do not end them, because the size comes from the string.
std::string PutValue(const std::string& path, DWORD type, const std::string& bytes, const char* name) {
    skolvane::ScopedRegKey key;
    LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Receive(),
                                  nullptr);
    if (status != ERROR_SUCCESS) {
        return "cannot create HKCR\\" + Shown(path) + " (error " + std::to_string(status) + ")";
    }
    status = RegSetValueExA(key.Get(), name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()));
    return status == ERROR_SUCCESS ? "" : "cannot set a value of HKCR\\" + Shown(path);
}

// An existing key also counts as success and keeps its values, so this does not guarantee a key
// without a default value; DropDefaultValue is there for that.
std::string PutKeyOnly(const std::string& path) {
    skolvane::ScopedRegKey key;
    const LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                        key.Receive(), nullptr);
    return status == ERROR_SUCCESS ? "" : "cannot create HKCR\\" + Shown(path);
}

// Leaves a key that exists but has no default value. That differs from an empty value: RawValue
// fails on the first and succeeds on the second.
void DropDefaultValue(const std::string& path) {
    skolvane::ScopedRegKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, key.Receive()) == ERROR_SUCCESS) {
        RegDeleteValueA(key.Get(), nullptr);
    }
}

void RemoveTree(const std::string& path) {
    // An empty path would name the classes root itself, so without this check the deletion would
    // be aimed at all classes.
    if (!path.empty()) {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    }
}

bool KeyExists(const std::string& path) {
    skolvane::ScopedRegKey key;
    return RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) == ERROR_SUCCESS;
}

bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Replaces an existing file. A write that stops short is reported like one that fails, since the
// case would otherwise go on with half its data.
std::string WriteBytes(const std::string& path, const std::string& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "cannot create " + Shown(path);
    }
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size() ? "" : "cannot write " + Shown(path);
}

// A file that cannot be opened reads as empty, just like a file without content; callers that must
// tell them apart have FileExists. The wide sharing flags let the read succeed while another
// handle still has the file open for writing or deletion.
std::string ReadBytes(const std::string& path) {
    std::string data;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return data;
    }
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        data.append(buffer, got);
    }
    CloseHandle(file);
    return data;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    testsupport::ListFileTree(folder, false, files);
    // Compare works on sorted lists, and a sorted order also makes two listings of the same folder
    // equal.
    std::sort(files.begin(), files.end());
    return files;
}

// Works depth first, because RemoveDirectoryA takes only empty folders. Failures are not reported:
// what cannot be deleted stays, and so do the folders above it.
void RemoveFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") {
                continue;
            }
            const std::string path = folder + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveFolder(path);
            } else {
                // DeleteFileA refuses a read-only file, so its attributes are reset first.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &found));
        // The search handle keeps the folder in use, so it has to be closed before the folder can
        // go.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

namespace {

// FNV-1a with the start value chosen by the caller, which lets one hash be continued from another.
uint64_t Hash(uint64_t h, const char* data, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        h = (h ^ static_cast<unsigned char>(data[i])) * 0x100000001B3ull;
    }
    return h;
}

// Reads a file the registry saved: sections "[key] stamp", then value lines
// (a line ending in a backslash goes on in the next), a blank line between.
// Stamps and "#" lines are left out: they change whenever a key is touched.
void ParseSaved(RegistrySnapshot& s) {
    const std::string& text = s.text;
    uint32_t keyAt = 0, keyLength = 0;
    uint64_t keyHash = 0;
    size_t at = 0;
    while (at < text.size()) {
        const size_t begin = at;
        size_t end = text.find('\n', at);
        // Joins continued lines: while the character before the line feed is a backslash, the
        // search moves on to the next line feed. The test end > begin keeps end - 1 inside this
        // line.
        while (end != std::string::npos && end > begin && text[end - 1] == '\\' && end + 1 < text.size()) {
            end = text.find('\n', end + 1);
        }
        // A last line without a line feed runs to the end of the text; at then lies past the end
        // and the loop stops.
        if (end == std::string::npos) {
            end = text.size();
        }
        at = end + 1;
        size_t length = end - begin;
        if (length > 0 && text[begin + length - 1] == '\r') {
            --length;
        }
        const char first = length == 0 ? '\0' : text[begin];
        if (length == 0 || first == '#' || first == ';' || text.compare(begin, 4, "WINE") == 0) {
            continue;
        }
        if (first == '[') {
            // The last bracket closes the key, as the stamp after it holds none while a key name
            // may. For "[AB] 7" at offset 0 the bracket is at 3, so the key starts at 1 and is 2
            // long. Without a closing bracket on this line, the rest of the line is the key.
            const size_t close = text.rfind(']', begin + length - 1);
            keyAt = static_cast<uint32_t>(begin + 1);
            keyLength = static_cast<uint32_t>(close == std::string::npos || close < begin ? length - 1 : close - begin - 1);
            keyHash = Hash(0xCBF29CE484222325ull, text.data() + keyAt, keyLength);
            // A zero length marks the line of the key itself; LineText relies on that. Lines hold
            // offsets into the snapshot's text, not copies, so the text must not change after
            // parsing.
            s.lines.push_back({keyHash, keyAt, keyLength, 0, 0});
        } else {
            // The hash of a value continues from its key's hash, so the same value text under two
            // keys counts as two different lines.
            s.lines.push_back({Hash(keyHash ^ 0x5EE9, text.data() + begin, length), keyAt, keyLength,
                               static_cast<uint32_t>(begin), static_cast<uint32_t>(length)});
        }
    }
}

// Returns false only when the key cannot be opened. A failed save still returns true, with the
// error written as a section line, so a save that fails in one of two snapshots shows up as a
// difference.
bool SaveKeyText(HKEY root, const char* path, std::string& text) {
    skolvane::ScopedRegKey key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    static int serial = 0;
    // The process id keeps shards that run side by side apart, and the serial number keeps calls
    // within one process apart.
    const std::string file = TempFolder() + "sweep-classes-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++serial) + ".txt";
    // RegSaveKeyA fails if the file already exists, so a leftover with the same name is deleted
    // first.
    DeleteFileA(file.c_str());
    const LONG status = RegSaveKeyA(key.Get(), file.c_str(), nullptr);
    text = ReadBytes(file);
    DeleteFileA(file.c_str());
    if (status != ERROR_SUCCESS) {
        text = "[(cannot save the classes: error " + std::to_string(status) + ")] 0\n";
    }
    return true;
}

// Folds only A to Z and leaves other bytes alone, so the result does not depend on the locale.
std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

}  // namespace

// The offsets fit only the snapshot the line came from; with another snapshot they would cut out
// unrelated text.
std::string RegistrySnapshot::LineText(const Line& line) const {
    std::string out = "[" + text.substr(line.keyAt, line.keyLength) + "]";
    if (line.length > 0) {
        out += " " + text.substr(line.at, line.length);
    }
    return out;
}

RegistrySnapshot SnapshotClassesRoot() {
    // RegSaveKeyA needs the backup privilege, so it is enabled before the first save.
    testsupport::EnableBackupPrivilege();
    RegistrySnapshot s;
    SaveKeyText(HKEY_LOCAL_MACHINE, "Software\\Classes", s.text);
    // Classes of the user would be part of the classes root too.
    std::string user;
    // A marker section stands for the user's key as a whole, so the snapshot changes when that key
    // appears or goes away.
    if (SaveKeyText(HKEY_CURRENT_USER, "Software\\Classes", user)) {
        s.text += "\n[(the user has classes of his own)] 0\n";
    }
    ParseSaved(s);
    // The hash order is what Compare needs for its set differences. It must stay the same as the
    // order used there.
    std::sort(s.lines.begin(), s.lines.end(),
              [](const RegistrySnapshot::Line& a, const RegistrySnapshot::Line& b) { return a.hash < b.hash; });
    return s;
}

// Turns a path below the classes root into the spelling a saved file uses, so that it can be
// handed to LiesUnder. Backslashes are doubled and brackets escaped: A\B[1] becomes A\\B\[1\].
std::string SnapshotKey(const std::string& relative, bool sixtyFourBitView) {
    // The registry's own escapes for key names in the files it saves.
    static const char escapes[33] = ".......abtnvfr.............e....";
    // Under WOW64 the saved key holds the 64-bit view at the plain names and
    // this process's view of CLSID and Interface below Wow6432Node.
    const auto under = [&relative](const char* branch) {
        // The path must be longer than the branch, so something has to follow the backslash. Case
        // is ignored, as in registry key names.
        const size_t n = std::strlen(branch);
        return relative.size() > n && CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, relative.data(),
                                                     static_cast<int>(n), branch, static_cast<int>(n)) == CSTR_EQUAL;
    };
    const std::string path = testsupport::RunsUnderWow64() && !sixtyFourBitView && (under("CLSID\\") || under("Interface\\"))
                                 ? "Wow6432Node\\" + relative
                                 : relative;
    // One wide character per byte is enough room, and the extra one keeps &wide[0] valid for an
    // empty path. A failed conversion leaves an empty name.
    std::wstring wide(path.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &wide[0],
                                      static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::string out;
    for (size_t i = 0; i < wide.size(); ++i) {
        const unsigned c = wide[i];
        const bool more = i + 1 < wide.size();
        char piece[16];
        if (c == '\\') {
            out += "\\\\";
        } else if (c > 127) {
            const unsigned next = more ? wide[i + 1] : 0;
            // A short hex escape would swallow a hex digit that follows it, so in that case it is
            // padded to four digits. Character 0xE9 before "z" gives \xe9z, but before "a" it
            // gives \x00e9a.
            const bool hexNext = more && next < 128 && std::isxdigit(static_cast<int>(next));
            std::snprintf(piece, sizeof piece, hexNext ? "\\x%04x" : "\\x%x", c);
            out += piece;
        } else if (c < 32) {
            const unsigned next = more ? wide[i + 1] : 0;
            if (escapes[c] != '.') {
                // The same care for octal: code 1 is written \1, but before the digit 7 it becomes
                // \001, so that the 7 stays a character of its own.
                std::snprintf(piece, sizeof piece, "\\%c", escapes[c]);
            } else if (more && next >= '0' && next <= '7') {
                std::snprintf(piece, sizeof piece, "\\%03o", c);
            } else {
                std::snprintf(piece, sizeof piece, "\\%o", c);
            }
            out += piece;
        } else {
            if (c == '[' || c == ']') {
                out += '\\';
            }
            out += static_cast<char>(c);
        }
    }
    return out;
}

// The keys must be in the saved spelling that SnapshotKey gives, and the line must not be empty.
// Both sides are lowered before the comparison.
bool LiesUnder(const std::string& line, const std::vector<std::string>& keys) {
    // line: "[key]" or "[key] value"; the key ends at the first "]" that is
    // not escaped.
    size_t close = 1;
    // Starts after the opening bracket and steps over a backslash together with the character it
    // escapes, so an escaped bracket does not end the key.
    while (close < line.size() && line[close] != ']') {
        close += line[close] == '\\' ? 2 : 1;
    }
    const std::string key = AsciiLower(line.substr(1, close - 1));
    for (const std::string& k : keys) {
        const std::string owned = AsciiLower(k);
        // A match must end at the end of the key or at a doubled backslash. So CLSID\\A owns
        // CLSID\\A and CLSID\\A\\B, but not CLSID\\AB.
        if (key.size() >= owned.size() && key.compare(0, owned.size(), owned) == 0 &&
            (key.size() == owned.size() || key.compare(owned.size(), 2, "\\\\") == 0)) {
            return true;
        }
    }
    return false;
}

// Both snapshots must be sorted by hash, as SnapshotClassesRoot leaves them. Lines are equal when
// their hashes are, and repeated lines are counted, so one copy fewer also shows as a removal.
Difference Compare(const RegistrySnapshot& before, const RegistrySnapshot& after) {
    Difference d;
    auto less = [](const RegistrySnapshot::Line& a, const RegistrySnapshot::Line& b) { return a.hash < b.hash; };
    std::vector<RegistrySnapshot::Line> removed, added;
    std::set_difference(before.lines.begin(), before.lines.end(), after.lines.begin(), after.lines.end(),
                        std::back_inserter(removed), less);
    std::set_difference(after.lines.begin(), after.lines.end(), before.lines.begin(), before.lines.end(),
                        std::back_inserter(added), less);
    // Removed lines get their text from the earlier snapshot and added ones from the later, as
    // their offsets belong to those texts.
    for (const auto& line : removed) {
        d.removed.push_back(before.LineText(line));
    }
    for (const auto& line : added) {
        d.added.push_back(after.LineText(line));
    }
    return d;
}

// Both lists must be in ascending order, as FilesBelow returns them.
Difference Compare(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    Difference d;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(d.removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(d.added));
    return d;
}

// ---- How the tool reads what is stored ----

namespace {

// Reads the default value through the ANSI call, with whatever NULs it holds. Returns false if the
// key or its default value is missing; type and bytes mean something only after true.
bool RawValue(const std::string& path, DWORD& type, std::string& bytes) {
    skolvane::ScopedRegKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD size = 0;
    if (RegQueryValueExA(key.Get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return false;
    }
    // The spare bytes also keep &bytes[0] valid for an empty value. The resize below cuts the
    // buffer to the size the second query reports.
    bytes.assign(size + 2, '\0');
    DWORD got = size + 2;
    if (RegQueryValueExA(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]), &got) !=
        ERROR_SUCCESS) {
        return false;
    }
    bytes.resize(got);
    return true;
}

bool RawWideValue(const std::string& path, std::wstring& text) {
    skolvane::ScopedRegKey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    DWORD size = 0, type = 0;
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        return false;
    }
    std::string bytes(size + 4, '\0');
    DWORD got = size + 4;
    if (RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&bytes[0]), &got) !=
        ERROR_SUCCESS) {
        return false;
    }
    // got counts bytes, so half of it is the number of characters; an odd last byte is dropped.
    text.assign(reinterpret_cast<const wchar_t*>(bytes.data()), got / 2);
    return true;
}

// Without a NUL, find gives npos and the whole text is kept.
std::string UpToNul(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// Empty texts are left out, so an empty stored value yields no candidate, and a duplicate is not
// tried twice.
void AddCandidate(Candidates& c, const std::string& text) {
    if (!text.empty() && std::find(c.begin(), c.end(), text) == c.end()) {
        c.push_back(text);
    }
}

}  // namespace

// Applies the same limits as RegistryReading but also answers true for an empty value, which has
// no candidate there. A value of 255 bytes needs no NUL; one of 256 bytes needs one somewhere, and
// a longer one is not readable.
bool RegistryReadable(const std::string& path) {
    DWORD type = 0;
    std::string bytes;
    if (path.size() > 255 || !RawValue(path, type, bytes) || bytes.size() > 256) {
        return false;
    }
    return bytes.size() < 256 || bytes.find('\0') != std::string::npos;
}

// An empty result means that no text is acceptable: TakeField then rejects a line that carries the
// label at all.
Candidates RegistryReading(const std::string& path) {
    Candidates c;
    DWORD type = 0;
    std::string bytes;
    if (path.size() > 255 || !RawValue(path, type, bytes) || bytes.size() > 256) {
        return c;
    }
    if (bytes.size() == 256 && bytes.find('\0') == std::string::npos) {
        return c;
    }
    AddCandidate(c, UpToNul(bytes));
    return c;
}

// Collects up to two acceptable texts, because the ANSI query and a wide query converted
// afterwards may spell the same stored value differently. The output may show either one. A text
// longer than 259 bytes is no candidate.
Candidates ProgIdReading(const std::string& clsidText) {
    Candidates c;
    const std::string path = "CLSID\\" + clsidText + "\\ProgID";
    DWORD type = 0;
    std::string bytes;
    if (RawValue(path, type, bytes)) {
        const std::string text = UpToNul(bytes);
        if (text.size() <= 259) {
            AddCandidate(c, text);
        }
    }
    std::wstring wide;
    if (RawWideValue(path, wide)) {
        wide = wide.substr(0, wide.find(L'\0'));
        std::string ansi(wide.size() * 2 + 1, '\0');
        const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &ansi[0],
                                          static_cast<int>(ansi.size()), nullptr, nullptr);
        ansi.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (ansi.size() <= 259) {
            AddCandidate(c, ansi);
        }
    }
    return c;
}

Candidates RegFileReading(const Candidates& typeLibPaths) {
    Candidates c;
    for (const std::string& path : typeLibPaths) {
        const size_t slash = path.find_last_of("\\/");
        const size_t dot = path.rfind('.');
        // A dot counts as the start of an extension only after the last slash. C:\a\lib.tlb gives
        // C:\a\lib.reg, while C:\a.b\lib gives C:\a.b\lib.reg.
        const bool dotInName = dot != std::string::npos && (slash == std::string::npos || dot > slash);
        const std::string reg = (dotInName ? path.substr(0, dot) : path) + ".reg";
        if (reg.size() <= 259) {
            AddCandidate(c, reg);
        }
    }
    return c;
}

// True for a bare file name that no longer fits into MAX_PATH behind the system directory. A name
// with a slash or colon brings its own location and does not count.
bool UnloadableLibraryName(const std::string& win32Value) {
    const std::string name = UpToNul(win32Value);
    if (name.empty() || name.find_first_of("\\/:") != std::string::npos) {
        return false;
    }
    char system[MAX_PATH] = "";
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    // The length leaves out the terminator, and the 1 is the backslash between folder and name.
    // With a system directory of 19 characters, a name of 239 gives 259 and still fits; 240 gives
    // 260 and does not.
    return length + 1 + name.size() >= MAX_PATH;
}

// Reads the live registry, so it has to run before the tool changes anything; after an
// unregistration the values would be gone. The fields are filled in even when isBean is false, and
// the checkers then ignore them.
ExpectedBean ExpectBean(const std::string& clsidText) {
    ExpectedBean b;
    b.clsidText = clsidText;
    const std::string key = "CLSID\\" + clsidText;
    b.isBean = RegistryReadable(key + "\\JavaClass") &&
               KeyExists(key + "\\Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}");
    b.progId = ProgIdReading(clsidText);
    b.versionIndependentProgId = RegistryReading(key + "\\VersionIndependentProgID");
    b.jarFileName = RegistryReading(key + "\\JarFileName");
    b.propPage = RegistryReading(key + "\\PropPage");
    b.typeLib = RegistryReading(key + "\\TypeLib");
    for (const std::string& lib : b.typeLib) {
        const std::string win32 = "TypeLib\\" + lib + "\\1.0\\0\\win32";
        for (const std::string& path : RegistryReading(win32)) {
            AddCandidate(b.typeLibPath, path);
        }
        DWORD type = 0;
        std::string bytes;
        // Only a plain REG_SZ value counts here. The flag makes both type library lines compulsory
        // in TakeBlock, where they may otherwise be absent.
        if (RawValue(win32, type, bytes) && type == REG_SZ && UnloadableLibraryName(bytes)) {
            b.unloadableName = true;
        }
    }
    b.regFilePath = RegFileReading(b.typeLibPath);
    return b;
}

// ---- The tool's output ----

namespace {

// The line ends are written out as CR LF because the checks compare the raw bytes of the output.
const char kSeparator[] = "=-----------------------------------------------------------------------------=\r\n";
const char kCompleted[] = "Operation completed.\r\n";

// What a text becomes on its way through a text-mode stream.
std::string TextMode(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Each line feed gets a carriage return, even if one is already there: CR LF in a stored
        // value comes out as CR CR LF.
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// A cursor over the tool's output. Take moves on only after a full match, so the position stays
// within the text and a failed attempt leaves it where it was. It keeps a reference, so the text
// must outlive the reader.
class Reader {
public:
    // How much of the output a failure message shows (SKOLVANE_SWEEP_SHOW=bytes).
    static size_t ShowLimit() {
        char text[16] = "";
        return GetEnvironmentVariableA("SKOLVANE_SWEEP_SHOW", text, sizeof text) > 0 ? std::strtoul(text, nullptr, 10)
                                                                                      : 120;
    }
    explicit Reader(const std::string& text) : text_(text) {}
    bool Take(const std::string& piece) {
        if (text_.compare(at_, piece.size(), piece) == 0) {
            at_ += piece.size();
            return true;
        }
        return false;
    }
    bool AtEnd() const { return at_ == text_.size(); }
    bool StartsWith(const std::string& piece) const { return text_.compare(at_, piece.size(), piece) == 0; }
    size_t At() const { return at_; }
    void Reset(size_t at) { at_ = at; }
    std::string Here() const {
        static const size_t limit = ShowLimit();
        return "at byte " + std::to_string(at_) + ": '" + Shown(text_.substr(at_), limit) + "'";
    }

private:
    const std::string& text_;
    size_t at_ = 0;
};

// A field line: the label, one of the candidates, then `ending`. An
// absent field is fine; a label with any other value is not.
std::string TakeField(Reader& r, const std::string& label, const Candidates& candidates,
                      const std::vector<std::string>& endings, std::string* value = nullptr,
                      std::string* ending = nullptr) {
    // An absent line and a matching one both return an empty string. A caller that must tell them
    // apart looks at value and ending, which are left untouched when the line is absent.
    if (!r.StartsWith(label)) {
        return "";
    }
    const size_t start = r.At();
    for (const std::string& c : candidates) {
        for (const std::string& e : endings) {
            // A failed attempt may already have consumed the label and the value, so each one
            // starts from the beginning of the line.
            r.Reset(start);
            // The ending has to follow directly, so a candidate that is just the beginning of the
            // printed value fails: stored "ab" does not pass for a printed "abc".
            if (r.Take(label) && r.Take(TextMode(c)) && r.Take(e)) {
                if (value != nullptr) {
                    *value = c;
                }
                if (ending != nullptr) {
                    *ending = e;
                }
                return "";
            }
        }
    }
    // Goes back so that the message shows the whole line and not the middle of it.
    r.Reset(start);
    std::string stored;
    for (const std::string& c : candidates) {
        stored += " '" + Shown(c, 80) + "'";
    }
    return "line '" + label + "' shows a value that is not the stored one (stored:" +
           (stored.empty() ? std::string(" nothing readable") : stored) + ") " + r.Here();
}

std::string TakeBlock(Reader& r, const ExpectedBean& b) {
    if (!r.Take(kSeparator)) {
        return "no separator line " + r.Here();
    }
    const std::vector<std::string> eol = {"\r\n"};
    // The rows stand in the order of the expected lines, since the reader only moves forward. A
    // line out of order is left unread and makes the check for the Beans CLSID line fail.
    const struct {
        const char* label;
        const Candidates* values;
        bool required;  // the line must be there when the stored value is readable
    } rows[] = {
        {"ProgID = ", &b.progId, false},
        {"Version Independent ProgID = ", &b.versionIndependentProgId, false},
        {"Type Library Path = ", &b.typeLibPath, b.unloadableName},
        {"Type Library CLSID = ", &b.typeLib, b.unloadableName},
        {"Jar File Path = ", &b.jarFileName, false},
        {"Property Page CLSID = ", &b.propPage, false},
    };
    for (const auto& row : rows) {
        // A required line is missed only if there is a candidate for it; with nothing readable
        // stored, its absence is fine.
        if (row.required && !row.values->empty() && !r.StartsWith(row.label)) {
            return "no line '" + std::string(row.label) + "' though the stored value '" +
                   Shown(row.values->front(), 80) + "' is readable " + r.Here();
        }
        const std::string problem = TakeField(r, row.label, *row.values, eol);
        if (!problem.empty()) {
            return problem;
        }
    }
    if (!r.Take("Beans CLSID = " + b.clsidText + "\r\n")) {
        return "no line 'Beans CLSID = " + b.clsidText + "' " + r.Here();
    }
    if (!r.Take(kSeparator)) {
        return "no closing separator line " + r.Here();
    }
    return "";
}

std::string TakeEnd(Reader& r) {
    if (!r.Take(kCompleted)) {
        return "no 'Operation completed.' where expected " + r.Here();
    }
    if (!r.AtEnd()) {
        return "text after 'Operation completed.' " + r.Here();
    }
    return "";
}

std::string NotABean(Reader& r, const std::string& typed) {
    // The typed text is echoed by the tool, so line feeds in it have passed through text mode too.
    if (!r.Take("Error: '" + TextMode(typed) + "' is not a valid JavaBean ProgID.\r\n")) {
        return "no not-a-bean line for '" + Shown(typed, 80) + "' " + r.Here();
    }
    return TakeEnd(r);
}

}  // namespace

// A null bean means that the typed text names nothing known, and it is treated like an entry that
// is not a bean: the error line and the end are all that may appear.
std::string CheckInfo(const std::string& out, const std::string& typed, const ExpectedBean* bean) {
    Reader r(out);
    if (bean == nullptr || !bean->isBean) {
        return NotABean(r, typed);
    }
    const std::string problem = TakeBlock(r, *bean);
    return problem.empty() ? TakeEnd(r) : problem;
}

// Accepts the blocks in whatever order they come. Each block is tried against the beans still left
// and strikes out the one it fits, so a block printed twice fails, as does a bean without a block.
std::string CheckListing(const std::string& out, const std::vector<ExpectedBean>& beans) {
    Reader r(out);
    if (!r.Take("Information about all JavaBeans ProgIDs in the system:\r\n\r\n")) {
        return "no listing header " + r.Here();
    }
    std::vector<const ExpectedBean*> left;
    for (const ExpectedBean& b : beans) {
        if (b.isBean) {
            left.push_back(&b);
        }
    }
    while (!left.empty() && r.StartsWith(kSeparator)) {
        const size_t start = r.At();
        std::string problem;
        bool matched = false;
        for (size_t i = 0; i < left.size() && !matched; ++i) {
            // The previous attempt may have read part of the block, so the next bean starts at its
            // separator again.
            r.Reset(start);
            const std::string p = TakeBlock(r, *left[i]);
            if (p.empty() && r.Take("\r\n")) {
                left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
                matched = true;
            } else if (problem.empty() || p.find("Beans CLSID") == std::string::npos) {
                problem = p.empty() ? "no empty line after the block " + r.Here() : p;
            }
        }
        if (!matched) {
            r.Reset(start);
            return "a block that is no listed bean's: " + problem;
        }
    }
    if (!left.empty()) {
        return "bean " + left.front()->clsidText + " missing from the listing " + r.Here();
    }
    return TakeEnd(r);
}

// Has to run after the tool and before the case is cleaned up, because it checks files and keys as
// they are now. The bean must come from before the run.
std::string CheckUnregistration(const std::string& out, const std::string& typed, const ExpectedBean* bean) {
    Reader r(out);
    if (bean == nullptr || !bean->isBean) {
        return NotABean(r, typed);
    }
    const Candidates clsid = {bean->clsidText};
    // Both outcomes are accepted as text; only a claimed success is checked against the disk or
    // the registry.
    const std::vector<std::string> endings = {".. OK.\r\n", ".. Failed.\r\n"};
    const struct {
        const char* label;
        const Candidates* values;
        int piece;  // what an "OK." must have removed: 1 a file, 2 the class key
    } steps[] = {
        {"Deleting ProgID-->", &bean->progId, 0},
        {"Deleting VersionIndependentProgID-->", &bean->versionIndependentProgId, 0},
        {"Deleting Type Library file-->", &bean->typeLibPath, 1},
        {"Deleting Registry file-->", &bean->regFilePath, 1},
        {"Deleting Type Library-->", &bean->typeLib, 0},
        {"Deleting Property Page CLSID-->", &bean->propPage, 0},
        {"Deleting Beans CLSID-->", &clsid, 2},
    };
    for (const auto& step : steps) {
        std::string value, ending;
        const std::string problem = TakeField(r, step.label, *step.values, endings, &value, &ending);
        if (!problem.empty()) {
            return problem;
        }
        // For an absent line the ending is still empty and equals neither text, so nothing is
        // checked for that step.
        if (ending == endings[0]) {
            if (step.piece == 1 && FileExists(value)) {
                return std::string(step.label) + " said OK. but the file is still there: " + Shown(value);
            }
            if (step.piece == 2 && KeyExists("CLSID\\" + value)) {
                return "the class key was reported removed but is still there";
            }
        }
    }
    return TakeEnd(r);
}

// ---- Running the tool ----

SlowestRun slowestRun;

namespace {

// A fixed array lets the fault report and the watchdog thread read the name without allocating
// memory.
char currentCase[1024] = "(none)";

std::string StepOf(const std::vector<std::string>& arguments) { return arguments.empty() ? "" : arguments[0]; }

void NoteTime(ToolRun& run, DWORD start, const std::string& step, const char* where) {
    // The unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
    // gives 32 ms. The watchdog relies on the same arithmetic.
    run.elapsedMs = GetTickCount() - start;
    if (run.elapsedMs > slowestRun.ms) {
        slowestRun.ms = run.elapsedMs;
        slowestRun.what = std::string(currentCase) + " " + step + " " + where;
    }
}

// Writes straight to the handles, past the C library's buffers, so the text is out even if the
// process ends right afterwards. A negative length, as from a failed snprintf, writes nothing.
void WriteBoth(const char* text, int length) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(length > 0 ? length : 0), &written, nullptr);
}

// The run in this process that the watchdog times: whether there is one,
// its start and its step.
volatile LONG watching = 0;
volatile LONG watchedStart = 0;
char watchedStep[64] = "";

// Looks every 100 ms, so a run can pass the limit by about that much before it is stopped. The
// exchanges of 0 for 0 change nothing; they serve as atomic reads.
DWORD WINAPI Watchdog(void*) {
    for (;;) {
        Sleep(100);
        if (InterlockedCompareExchange(&watching, 0, 0) == 0) {
            continue;
        }
        const DWORD start = static_cast<DWORD>(InterlockedCompareExchange(&watchedStart, 0, 0));
        if (GetTickCount() - start > kRunLimitMs) {
            // The tool's thread cannot be taken back: the shard ends here,
            // as a failure that names the run.
            char text[1200];
            // The case takes at most 1023 characters, the step 63 and the fixed words fewer than
            // 100, so the text fits and n is its true length. Larger arrays for the names need a
            // larger one here.
            const int n = std::snprintf(text, sizeof text,
                                        "RUN DID NOT END: %s: %s did not end within %lu s in this process; "
                                        "the shard stops here\n",
                                        currentCase, watchedStep, static_cast<unsigned long>(kRunLimitMs / 1000));
            WriteBoth(text, n);
            TerminateProcess(GetCurrentProcess(), 3);
        }
    }
}

// Times one run in this process.
class WatchedRun {
public:
    explicit WatchedRun(const std::string& step) {
        // The first run starts the one watchdog thread, which then lasts as long as the process;
        // closing its handle does not end it. The watched state is shared, so runs must not
        // overlap or nest.
        static const bool started = [] {
            HANDLE thread = CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
            if (thread != nullptr) {
                CloseHandle(thread);
            }
            return thread != nullptr;
        }();
        (void)started;
        std::snprintf(watchedStep, sizeof watchedStep, "%s", step.c_str());
        // Step and start time are stored before the flag is set, so the watchdog does not measure
        // a new run by an old start.
        InterlockedExchange(&watchedStart, static_cast<LONG>(GetTickCount()));
        InterlockedExchange(&watching, 1);
    }
    // Also clears the flag when the run is left by an exception, so idle time is not counted
    // against it.
    ~WatchedRun() { InterlockedExchange(&watching, 0); }
    WatchedRun(const WatchedRun&) = delete;
    WatchedRun& operator=(const WatchedRun&) = delete;
};

}  // namespace

// Looks up whether a run with this first argument is to be staged, and returns "hang", "fault" or
// nothing. The variable is a comma-separated list of an end, one blank and a step; it is read
// once, so later changes have no effect.
std::string StagedEnd(const std::string& step) {
    static const std::vector<std::string> staged = [] {
        std::vector<std::string> items;
        char text[256] = "";
        const DWORD n = GetEnvironmentVariableA("SKOLVANE_SWEEP_STAGE", text, sizeof text);
        const std::string list = n > 0 && n < sizeof text ? std::string(text, n) : std::string();
        for (size_t at = 0; at < list.size();) {
            size_t end = list.find(',', at);
            end = end == std::string::npos ? list.size() : end;
            const size_t first = list.find_first_not_of(' ', at);
            const size_t last = list.find_last_not_of(' ', end - 1);
            // Blanks around an item are cut off. For an empty or blank item the first other
            // character lies at or past its end, or is not found, and the item is skipped.
            if (first < end && last != std::string::npos && last >= first) {
                items.push_back(list.substr(first, last - first + 1));
            }
            at = end + 1;
        }
        return items;
    }();
    for (const std::string& item : staged) {
        for (const char* end : {"hang", "fault"}) {
            if (item == std::string(end) + " " + step) {
                return end;
            }
        }
    }
    return "";
}

// Runs the tool's command line inside this process, with its output sent to a temporary file. A
// staged "hang" takes effect here and ends through the watchdog; a staged "fault" is acted on only
// by RunToolExe.
ToolRun RunToolHere(const std::vector<std::string>& arguments) {
    ToolRun run;
    static int serial = 0;
    const std::string path = TempFolder() + "sweep-out-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(++serial) + ".txt";
    // Text mode turns line feeds into CR LF, which the checks expect; ReadBytes later reads the
    // file back unconverted.
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        run.finished = false;
        run.errors = "cannot open " + path;
        return run;
    }
    std::vector<std::string> texts = {"Skolvane.exe"};
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings themselves, so texts must not grow after this loop. The
    // closing null pointer is not part of the count passed on.
    for (std::string& t : texts) {
        argv.push_back(&t[0]);
    }
    argv.push_back(nullptr);
    const DWORD start = GetTickCount();
    {
        // At the end of this block the stream goes first and the watch after it, both before the
        // file is closed.
        const WatchedRun watched(StepOf(arguments));
        if (StagedEnd(StepOf(arguments)) == "hang") {
            Sleep(INFINITE);
        }
        skolvane::OutputStream out(file);
        run.exitCode = static_cast<DWORD>(skolvane::RunCommandLine(static_cast<int>(texts.size()), argv.data(), out));
        out.Flush();
    }
    NoteTime(run, start, StepOf(arguments), "in this process");
    // Closing writes out what the C library still buffers, so it has to come before the file is
    // read back.
    std::fclose(file);
    run.output = ReadBytes(path);
    DeleteFileA(path.c_str());
    return run;
}

std::string Quoted(const std::string& argument) {
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

ToolRun RunToolExe(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& a : arguments) {
        line += (line.empty() ? "" : " ") + Quoted(a);
    }
    const std::string staged = StagedEnd(StepOf(arguments));
    const DWORD start = GetTickCount();
    const testsupport::ProcessResult p = staged.empty()
                                             ? testsupport::RunProcess("Skolvane.exe", line, {}, kRunLimitMs)
                                             : testsupport::RunProcess("SweepStandIn.exe", staged, {}, kRunLimitMs);
    ToolRun run;
    // The time includes starting the process, and so is not directly comparable with a run in this
    // process.
    NoteTime(run, start, StepOf(arguments), "through Skolvane.exe");
    run.finished = p.finished;
    run.exitCode = p.exitCode;
    run.output = p.output;
    run.errors = p.errors;
    run.processes = p.processes;
    return run;
}

namespace {

LONG WINAPI ReportFault(EXCEPTION_POINTERS* info) {
    char text[1200];
    const int n = std::snprintf(text, sizeof text, "FAULT 0x%08lX while running sweep case %s\n",
                                static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), currentCase);
    WriteBoth(text, n);
    // Ends the process without passing the exception on to the system's own error handling.
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void SetCurrentCase(const std::string& description) {
    // A description longer than 1023 characters is cut.
    std::snprintf(currentCase, sizeof currentCase, "%s", description.c_str());
    // SKOLVANE_SWEEP_TRACE=1 names every case as it starts, for faults that
    // end the process before any report can be written.
    static const bool trace = GetEnvironmentVariableA("SKOLVANE_SWEEP_TRACE", nullptr, 0) > 0;
    if (trace) {
        std::fprintf(stderr, "case %s\n", currentCase);
        // Flushed at once, because a fault in the case could end the process with the line still
        // in a buffer.
        std::fflush(stderr);
    }
}

// Call it once before the first case. Both settings hold for the whole process, and child
// processes inherit the error mode by default, so a fault does not leave the sweep waiting behind
// a dialog box.
void InstallFaultReport() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(ReportFault);
}

}  // namespace sweep
