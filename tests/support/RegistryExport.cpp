/*
 * Turns registry content into sorted text lines, so that two states can be compared as sets.
 * ExportRegistry gets its lines from Walk, which opens key after key; ExportClassesRootViews has
 * the system save the machine's classes into a temporary file and takes the saved text apart. In
 * both, a line starts with its key in brackets, which is what LinesUnder selects by, and a failure
 * becomes a line as well. CompareExports depends on the sort order the exports leave. The
 * remaining functions split, join and convert text.
 */
#include "support/RegistryExport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace testsupport {
namespace {

// Owns one opened key and closes it on every way out of Walk, the early return included. h stays
// null until an open fills it, and copying is off because two owners would close the same handle
// twice.
struct Key {
    HKEY h = nullptr;
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (h != nullptr) {
            RegCloseKey(h);
        }
    }
};

// length counts UTF-16 units and no terminator is needed, so embedded nulls are converted too. The
// first call measures and the second writes. Empty text returns early because the conversion call
// treats a length of 0 as an error; Wide does the same.
std::string Utf8(const wchar_t* text, size_t length) {
    if (length == 0) {
        return std::string();
    }
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) {
        return std::wstring();
    }
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &out[0], n);
    return out;
}

// A type without a name here keeps its number, so 8 becomes TYPE_8 and two unnamed types still
// differ in a comparison.
std::string TypeName(DWORD type) {
    switch (type) {
    case REG_NONE: return "REG_NONE";
    case REG_SZ: return "REG_SZ";
    case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
    case REG_BINARY: return "REG_BINARY";
    case REG_DWORD: return "REG_DWORD";
    case REG_MULTI_SZ: return "REG_MULTI_SZ";
    case REG_QWORD: return "REG_QWORD";
    default: {
        char text[24];
        std::snprintf(text, sizeof text, "TYPE_%lu", static_cast<unsigned long>(type));
        return text;
    }
    }
}

// Texts are shown quoted with control characters escaped; a string stored
// with an odd byte count or everything else is shown as hex bytes.
std::string DataText(DWORD type, const std::vector<BYTE>& data) {
    std::string out;
    const bool textual = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    // The stored terminator is part of the data and is shown: "ab" saved with its null is 6 bytes,
    // so 3 characters, and comes out as "ab\x00". A string stored without one therefore looks
    // different.
    if (textual && data.size() % 2 == 0) {
        const wchar_t* chars = reinterpret_cast<const wchar_t*>(data.data());
        const std::string text = Utf8(chars, data.size() / 2);
        out += '"';
        for (unsigned char c : text) {
            // Quotes and backslashes are escaped as well, so a quote inside the text cannot pass
            // for the closing one: a"b becomes a\x22b. c is unsigned so that UTF-8 bytes from 0x80
            // up do not count as below 0x20.
            if (c < 0x20 || c == '"' || c == '\\') {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
        out += '"';
        return out;
    }
    // Bytes appear in stored order, so a REG_DWORD of 1 reads 01,00,00,00. Empty data gives an
    // empty text.
    for (size_t i = 0; i < data.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ",%02X", data[i]);
        out += hex;
    }
    return out;
}

// view goes into every open (KEY_WOW64_64KEY: the 64-bit view).
void Walk(HKEY parent, const std::wstring& subkey, const std::string& shownPath, std::vector<std::string>& lines,
          REGSAM view) {
    const std::string header = "[" + shownPath + "]";
    Key key;
    const LONG opened = subkey.empty() ? RegOpenKeyExW(parent, nullptr, 0, KEY_READ | view, &key.h)
                                       : RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_READ | view, &key.h);
    // The failure is recorded as a line of the export, so a key that stops being readable shows up
    // as a difference instead of vanishing with its subkeys.
    if (opened != ERROR_SUCCESS) {
        lines.push_back(header + " cannot be opened: error " + std::to_string(opened));
        return;
    }
    lines.push_back(header);

    // Buffers that fit what the fixtures write; a larger value grows them
    // (asking the key for its largest sizes costs a round trip per key).
    std::vector<wchar_t> valueName(256);
    std::vector<BYTE> valueData(1024);
    // index moves on only after a value has been read, so the retry with larger buffers asks for
    // the same value again.
    for (DWORD index = 0;;) {
        // RegEnumValueW overwrites both sizes with what it returned, so they must be set to the
        // full buffer sizes before each call.
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD dataSize = static_cast<DWORD>(valueData.size());
        DWORD type = 0;
        const LONG status = RegEnumValueW(key.h, index, valueName.data(), &nameLength, nullptr, &type, valueData.data(), &dataSize);
        if (status == ERROR_MORE_DATA) {
            // The status does not tell which buffer was short, so both grow. The first time, the
            // name goes from 256 to 16384 characters and the data from 1024 to 2048 bytes, or to
            // 5002 when dataSize reports 5000.
            valueName.resize(std::max<size_t>(valueName.size() * 2, 16384));
            valueData.resize(std::max<size_t>(valueData.size() * 2, dataSize + 2));
            continue;
        }
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            lines.push_back(header + " value " + std::to_string(index) + " cannot be read: error " +
                            std::to_string(status));
            break;
        }
        ++index;
        // The buffer is reused and may hold the tail of a longer value read before, so only the
        // dataSize bytes of this one are taken.
        const std::vector<BYTE> value(valueData.begin(), valueData.begin() + dataSize);
        // The key's default value has no name and is shown as a bare @; a value really named @
        // appears in quotes, so the two stay apart.
        const std::string shownName = nameLength == 0 ? "@" : "\"" + Utf8(valueName.data(), nameLength) + "\"";
        lines.push_back(header + " " + shownName + "=" + TypeName(type) + ":" + DataText(type, value));
    }

    for (DWORD index = 0;; ++index) {
        // A key name has at most 255 characters, so with the terminator this fits and no growing
        // is needed.
        wchar_t name[256];
        DWORD nameLength = 256;
        const LONG status = RegEnumKeyExW(key.h, index, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) {
            break;
        }
        if (status != ERROR_SUCCESS) {
            lines.push_back(header + " subkey " + std::to_string(index) + " cannot be read: error " +
                            std::to_string(status));
            break;
        }
        const std::wstring child(name, nameLength);
        // Opens the child relative to key, which stays open until the child's whole subtree is
        // done: one open handle for each level of depth.
        Walk(key.h, child, shownPath + "\\" + Utf8(child.data(), child.size()), lines, view);
    }
}

// Folds ASCII letters only. Bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// unchanged, so the text stays valid and keeps its length.
std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

// True when text begins with prefix, a lower-case text, ignoring the case
// of ASCII letters in text.
bool StartsWithLower(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

// path is UTF-8 and may be empty, which exports root itself under rootName. The sort makes the
// result independent of enumeration order and fit for CompareExports.
std::vector<std::string> ExportRegistry(HKEY root, const std::string& rootName, const std::string& path, REGSAM view) {
    std::vector<std::string> lines;
    Walk(root, Wide(path), path.empty() ? rootName : rootName + "\\" + path, lines, view);
    std::sort(lines.begin(), lines.end());
    return lines;
}

// A failed query counts as not running under WOW64.
bool RunsUnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A key path as the registry's saved text spells it (between "[" and "]"),
// as its names: "\\" parts names, and the escapes of the saved text
// (\\x<hex>, \\<octal>, \\n and its kin, \\[ and \\]) stand for one character.
std::vector<std::wstring> SavedKeyNames(const std::string& text) {
    // The two tables run in parallel: a letter's position picks its code, so n at position 3 gives
    // 10, a line feed.
    static const char kLetters[] = "abtnvfre";
    static const wchar_t kCodes[] = {7, 8, 9, 10, 11, 12, 13, 27};
    // Starts with one empty name to append to, and each "\\" opens another, so CLSID\\{1} gives
    // the two names CLSID and {1}.
    std::vector<std::wstring> names(1);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash at the very end has nothing to escape and is kept as a character.
        if (c != '\\' || i + 1 >= text.size()) {
            names.back() += static_cast<wchar_t>(static_cast<unsigned char>(c));
            continue;
        }
        const char next = text[++i];
        if (next == '\\') {
            names.emplace_back();
        } else if (next == 'x') {
            unsigned value = 0;
            // Takes up to four hex digits and stops at the first other character: \xe9g is the
            // character 0xE9 followed by g. i ends on the last digit used, because the outer loop
            // steps past it.
            for (int n = 0; n < 4 && i + 1 < text.size() && IsHex(text[i + 1]); ++n) {
                const char h = text[++i];
                value = value * 16 + static_cast<unsigned>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
            }
            names.back() += static_cast<wchar_t>(value);
        } else if (next >= '0' && next <= '7') {
            unsigned value = static_cast<unsigned>(next - '0');
            // Up to three octal digits, counting the one already in value: \101 goes 1, 8, 65,
            // which is A.
            for (int n = 1; n < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7'; ++n) {
                value = value * 8 + static_cast<unsigned>(text[++i] - '0');
            }
            names.back() += static_cast<wchar_t>(value);
        } else if (const char* letter = std::strchr(kLetters, next)) {
            names.back() += kCodes[letter - kLetters];
        } else {
            names.back() += static_cast<wchar_t>(static_cast<unsigned char>(next));
        }
    }
    return names;
}

bool SameName(const std::wstring& name, const wchar_t* other) { return lstrcmpiW(name.c_str(), other) == 0; }

// The key of the saved text as an export names it, or "" to leave it out.
// Under WOW64 the saved classes hold the 64-bit view at the plain names
// and the 32-bit view of the redirected keys below Wow6432Node.
std::string ExportedKeyName(std::vector<std::wstring> names, const std::string& rootName, bool wow64) {
    std::string shown = rootName;
    if (wow64 && !names.empty()) {
        // With rootName R under WOW64, CLSID\X becomes R64\CLSID\X, Wow6432Node\CLSID\X becomes
        // R\CLSID\X, and .txt stays R\.txt. Without WOW64 each name stays where it is. names is a
        // copy, so dropping its first element leaves the caller's list whole.
        const bool redirected = SameName(names[0], L"CLSID") || SameName(names[0], L"Interface");
        if (redirected) {
            shown = rootName + "64";
        } else if (SameName(names[0], L"Wow6432Node") && names.size() > 1 &&
                   (SameName(names[1], L"CLSID") || SameName(names[1], L"Interface"))) {
            names.erase(names.begin());
        }
    }
    for (const std::wstring& name : names) {
        shown += "\\" + Utf8(name.data(), name.size());
    }
    return shown;
}

}  // namespace

bool EnableBackupPrivilege() {
    // Runs once per process, at the first call; later calls return the remembered result.
    static const bool enabled = [] {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) {
            return false;
        }
        TOKEN_PRIVILEGES privileges = {};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // The lookup has to come first, since it fills in the Luid that the adjustment then uses.
        const bool ok = LookupPrivilegeValueA(nullptr, "SeBackupPrivilege", &privileges.Privileges[0].Luid) &&
                        AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
        CloseHandle(token);
        return ok;
    }();
    return enabled;
}

// Value lines keep the spelling of the saved text, not that of TypeName and DataText, so the
// result compares only with another export made by this function. If the key cannot be opened or
// saved, the root's line and one naming the failure come back, already in sorted order.
std::vector<std::string> ExportClassesRootViews(const std::string& rootName) {
    // The registry writes the whole of the machine's classes out in one
    // call, far quicker than a walk of some 15,000 keys one call at a time.
    EnableBackupPrivilege();
    std::vector<std::string> lines = {"[" + rootName + "]"};
    HKEY classes = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Classes", 0, KEY_READ, &classes) != ERROR_SUCCESS) {
        lines.push_back("[" + rootName + "] cannot be opened");
        return lines;
    }
    // Process id and serial together give each call a file name of its own, also when several test
    // processes share the temporary folder.
    static int serial = 0;
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    const std::string file =
        std::string(folder) + "classes-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    // RegSaveKeyA refuses to write to a file that exists, so a leftover of the same name must go
    // first.
    DeleteFileA(file.c_str());
    const LONG saved = RegSaveKeyA(classes, file.c_str(), nullptr);
    RegCloseKey(classes);
    std::string text;
    if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
        char chunk[65536];
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;) {
            text.append(chunk, n);
        }
        std::fclose(in);
    }
    // Removed before the status is looked at, so a failed save leaves no file behind either.
    DeleteFileA(file.c_str());
    if (saved != ERROR_SUCCESS) {
        lines.push_back("[" + rootName + "] cannot be saved: error " + std::to_string(saved));
        return lines;
    }

    // Sections "[key] stamp", "#" lines of the registry's own, and value
    // lines (one ending in a backslash goes on in the next). A key without
    // values that has subkeys gets no section: every key above a section
    // is there too.
    const bool wow64 = RunsUnderWow64();
    std::string key;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        while (!line.empty() && line.back() == '\\' && at < text.size()) {
            line.pop_back();
            end = text.find('\n', at);
            std::string more = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            line += more.substr(std::min(more.find_first_not_of(' '), more.size()));
        }
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#' || line[0] == ';' || line.compare(0, 4, "WINE") == 0) {
            continue;
        }
        if (line[0] != '[') {
            // A value line belongs to the last section seen; before the first section there is no
            // key to name, and the line is dropped.
            if (!key.empty()) {
                lines.push_back("[" + key + "] " + line);
            }
            continue;
        }
        // Steps over a backslash together with the character after it, so an escaped bracket does
        // not end the path: in [a\]b] close stops at 5 and the path is a\]b. The stamp behind the
        // bracket is left out, so a key whose stamp alone changed compares as equal.
        size_t close = 1;
        while (close < line.size() && line[close] != ']') {
            close += line[close] == '\\' ? 2 : 1;
        }
        std::vector<std::wstring> names = SavedKeyNames(line.substr(1, close - 1));
        key = ExportedKeyName(names, rootName, wow64);
        // Adds the key and then each key above it by dropping the last name: A\B\C gives lines for
        // A\B\C, A\B and A. The root's own line was put in at the start.
        for (; !names.empty(); names.pop_back()) {
            const std::string above = ExportedKeyName(names, rootName, wow64);
            if (above == rootName + "64") {
                break;
            }
            lines.push_back("[" + above + "]");
        }
    }
    std::sort(lines.begin(), lines.end());
    // Sections with common parents add the same lines repeatedly; unique drops neighbours only, so
    // it has to follow the sort.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// Both lists must be sorted, as the exports return them; set_difference gives wrong results
// otherwise. A changed value appears twice, its old line in removed and its new one in added.
RegistryDifference CompareExports(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    RegistryDifference difference;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::back_inserter(difference.removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(difference.added));
    return difference;
}

// The closing bracket or backslash after the path keeps out siblings that merely begin alike:
// R\CLSID does not select R\CLSID2. Selected lines keep their order, so a sorted export stays fit
// for CompareExports.
std::vector<std::string> LinesUnder(const std::vector<std::string>& lines, const std::string& path) {
    const std::string exact = "[" + Lower(path) + "]";
    const std::string below = "[" + Lower(path) + "\\";
    std::vector<std::string> selected;
    for (const std::string& line : lines) {
        if (StartsWithLower(line, exact) || StartsWithLower(line, below)) {
            selected.push_back(line);
        }
    }
    return selected;
}

// compare clamps the length to what text has, so a shorter text is simply unequal; an empty start
// matches everything.
bool StartsWith(const std::string& text, const std::string& start) { return text.compare(0, start.size(), start) == 0; }

bool EndsWith(const std::string& text, const std::string& end) {
    // The size check comes first because the subtraction would wrap round for a text shorter than
    // end.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

// "a\r\nb" gives a and b with *unended true; "a\r\n" gives just a, with no empty line after it,
// and *unended false. A lone \n or \r stays inside its line. unended may be null.
std::vector<std::string> SplitAtCrLf(const std::string& text, bool* unended) {
    std::vector<std::string> lines;
    if (unended != nullptr) {
        *unended = false;
    }
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            if (unended != nullptr) {
                *unended = true;
            }
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string AnsiToUtf8(const std::string& ansi) {
    if (ansi.empty()) {
        return ansi;
    }
    // A byte never yields more than one UTF-16 unit, so ansi.size() units are enough; n, the
    // number really written, can be smaller for multi-byte code pages and cuts off the rest.
    std::wstring wide(ansi.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0],
                                      static_cast<int>(wide.size()));
    return Utf8(wide.data(), static_cast<size_t>(n));
}

}  // namespace testsupport
