#include "RegistryScript.h"

#include <cstdio>
#include <cstring>

#include "ScopedHandles.h"

namespace skolvane {
namespace {

const char kHexDigits[] = "0123456789abcdef";

// A hex line is folded once it reaches this column: with its "\" it stays
// within 80 columns, 25 bytes to a continuation line, as regedit writes.
constexpr size_t kFoldColumn = 76;

// A key name is at most 255 characters; in a double-byte code page that
// can be twice as many ANSI bytes, and the NUL.
constexpr DWORD kKeyNameSize = 2 * 255 + 1;

// Value buffers for a key that cannot tell its largest value.
constexpr DWORD kDefaultNameSize = 256;
constexpr DWORD kDefaultDataSize = 1024;

// How often a value is read again with larger buffers before it counts as
// unreadable (it grew again each time it was read).
constexpr int kReadAttempts = 8;

bool HoldsLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

// Writes to the stream and counts the columns of the current line.
class LineWriter {
public:
    explicit LineWriter(OutputStream& out) : out_(out) {}
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    void Put(char c) {
        out_ << c;
        ++column_;
    }
    void Put(const char* text) {
        out_ << text;
        column_ += std::strlen(text);
    }
    void EndLine() {
        out_ << '\n';
        column_ = 0;
    }
    size_t Column() const { return column_; }

private:
    OutputStream& out_;
    size_t column_ = 0;
};

// A name or a text in quotes: backslash and quote escaped, and the line
// breaks a name may hold as \r and \n (data never reaches here with one).
// Everything else, '%' included, stands for itself in REGEDIT4. The second
// byte of a double-byte character belongs to it, whatever it looks like
// (in code page 932 it can be a backslash): the importers read each line
// as characters before they look for escapes.
void PutQuoted(LineWriter& line, const char* text, size_t length) {
    line.Put('"');
    for (size_t i = 0; i < length; ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < length) {
            line.Put(text[i]);
            line.Put(text[++i]);
            continue;
        }
        switch (text[i]) {
        case '\\':
            line.Put("\\\\");
            break;
        case '"':
            line.Put("\\\"");
            break;
        case '\r':
            line.Put("\\r");
            break;
        case '\n':
            line.Put("\\n");
            break;
        default:
            line.Put(text[i]);
            break;
        }
    }
    line.Put('"');
}

void PutHexByte(LineWriter& line, BYTE value) {
    line.Put(kHexDigits[value >> 4]);
    line.Put(kHexDigits[value & 0x0F]);
}

// "xx,xx,...", folded with ",\" and a continuation line indented by two
// blanks; the first line always holds a byte, however long its name.
void PutHexList(LineWriter& line, const BYTE* data, DWORD size) {
    for (DWORD i = 0; i < size; ++i) {
        PutHexByte(line, data[i]);
        if (i + 1 < size) {
            line.Put(',');
            if (line.Column() >= kFoldColumn) {
                line.Put('\\');
                line.EndLine();
                line.Put("  ");
            }
        }
    }
}

// True when a REG_SZ's bytes come back exactly from a quoted string: one
// text, its NUL last and nowhere else, no control character but tab (a
// line break would end the line, and the importers read no escape for the
// others), and no lead byte without its second byte (it would take the
// closing quote as one). Anything else is written as hex(1) bytes.
bool IsPlainText(const BYTE* data, DWORD size) {
    if (size == 0 || data[size - 1] != 0) {
        return false;
    }
    for (DWORD i = 0; i + 1 < size; ++i) {
        if (IsDBCSLeadByte(data[i])) {
            if (i + 2 >= size || data[i + 1] == 0) {
                return false;
            }
            ++i;
        } else if (data[i] < 0x20 && data[i] != '\t') {
            return false;
        }
    }
    return true;
}

// One value line: @ or "name", then the data in the form its type takes.
void PutValue(LineWriter& line, const char* name, DWORD nameLength, DWORD type, const BYTE* data, DWORD size) {
    if (nameLength == 0) {
        line.Put('@');
    } else {
        PutQuoted(line, name, nameLength);
    }
    line.Put('=');
    if (type == REG_SZ && IsPlainText(data, size)) {
        PutQuoted(line, reinterpret_cast<const char*>(data), size - 1);
    } else if (type == REG_DWORD && size == 4) {
        line.Put("dword:");
        for (DWORD i = 4; i > 0; --i) {
            PutHexByte(line, data[i - 1]);  // little-endian, shown most significant first
        }
    } else if (type == REG_BINARY) {
        line.Put("hex:");
        PutHexList(line, data, size);
    } else {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "hex(%lx):", static_cast<unsigned long>(type));
        line.Put(prefix);
        PutHexList(line, data, size);
    }
    line.EndLine();
}

// A block of the local heap that only grows; its content is not kept.
class GrowingBuffer {
public:
    // False when the memory cannot be had; the old block is kept then.
    bool Reserve(DWORD size) {
        if (size <= size_ && block_) {
            return true;
        }
        HLOCAL larger = LocalAlloc(LMEM_FIXED, size);
        if (larger == nullptr) {
            return false;
        }
        block_.Reset(larger);
        size_ = size;
        return true;
    }
    BYTE* Bytes() const { return static_cast<BYTE*>(block_.Get()); }
    DWORD Size() const { return size_; }

private:
    LocalMemory block_;
    DWORD size_ = 0;
};

// Twice size, or at least wanted; never wraps.
DWORD Grown(DWORD size, DWORD wanted) {
    const DWORD doubled = size > 0x7FFFFFFFu ? 0xFFFFFFFFu : 2 * size;
    return doubled > wanted ? doubled : wanted;
}

// Walks one tree. The value buffers and the subkey name buffer are shared
// by every level: a key's values are written before its subkeys, and a
// subkey's name is used up before the walk goes down into it.
class TreeWriter {
public:
    // view is added to the access of every key opened (KEY_WOW64_64KEY: the
    // 64-bit view).
    TreeWriter(OutputStream& out, REGSAM view) : out_(out), line_(out), view_(view) {}
    TreeWriter(const TreeWriter&) = delete;
    TreeWriter& operator=(const TreeWriter&) = delete;

    void WriteKey(HKEY key, const char* path) {
        out_ << '[' << path << "]\n";
        WriteValues(key, path);
        out_ << '\n';
        WriteSubkeys(key, path);
    }
    bool Complete() const { return complete_; }

private:
    // A comment in place of what could not be written. One that stands for
    // a subkey's block ends with a blank line, as the block would.
    void Note(const char* what, DWORD index, const char* path, const char* why) {
        char number[16];
        std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(index));
        out_ << "; " << what << ' ' << number << " of [" << path << "] " << why << '\n';
        complete_ = false;
    }
    void NoteSubkey(DWORD index, const char* path, const char* why) {
        Note("Subkey", index, path, why);
        out_ << '\n';
    }

    void WriteValues(HKEY key, const char* path) {
        DWORD longestName = 0;
        DWORD largestData = 0;
        if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                             &largestData, nullptr, nullptr) != ERROR_SUCCESS) {
            longestName = kDefaultNameSize;
            largestData = kDefaultDataSize;
        }
        // The lengths count characters (the NUL aside); an ANSI name may
        // need more bytes, which the first read then asks for.
        if (!name_.Reserve(longestName + 1) || !data_.Reserve(largestData > 0 ? largestData : 1)) {
            Note("Value", 0, path, "and those after it cannot be read (no memory).");
            return;
        }
        int attempts = 0;
        for (DWORD index = 0;;) {
            DWORD nameLength = name_.Size();
            DWORD size = data_.Size();
            DWORD type = REG_NONE;
            const LONG status = RegEnumValueA(key, index, reinterpret_cast<char*>(name_.Bytes()), &nameLength, nullptr,
                                              &type, data_.Bytes(), &size);
            if (status == ERROR_NO_MORE_ITEMS) {
                return;
            }
            if (status == ERROR_MORE_DATA && attempts < kReadAttempts) {
                // The name or the data is larger than the buffers (or grew
                // since the key was asked): both grow, and it is read again.
                ++attempts;
                if (name_.Reserve(Grown(name_.Size(), 0)) && data_.Reserve(Grown(data_.Size(), size))) {
                    continue;
                }
            }
            attempts = 0;
            if (status == ERROR_SUCCESS) {
                PutValue(line_, reinterpret_cast<const char*>(name_.Bytes()), nameLength, type, data_.Bytes(), size);
            } else if (status == ERROR_MORE_DATA) {
                Note("Value", index, path, "cannot be read: it does not fit any buffer.");
            } else {
                Note("Value", index, path, "and those after it cannot be read.");
                return;
            }
            ++index;
        }
    }

    void WriteSubkeys(HKEY key, const char* path) {
        const size_t pathLength = std::strlen(path);
        for (DWORD index = 0;; ++index) {
            DWORD nameLength = kKeyNameSize;
            const LONG status = RegEnumKeyExA(key, index, subkeyName_, &nameLength, nullptr, nullptr, nullptr, nullptr);
            if (status == ERROR_NO_MORE_ITEMS) {
                return;
            }
            if (status != ERROR_SUCCESS) {
                NoteSubkey(index, path, "and those after it cannot be read.");
                return;
            }
            // No line of a script can carry such a name: its header would
            // end inside the name and the rest would be read as lines of
            // their own.
            if (HoldsLineBreak(subkeyName_)) {
                NoteSubkey(index, path, "is not in this script: its name holds a line break.");
                continue;
            }
            LocalMemory childPath(LocalAlloc(LMEM_FIXED, pathLength + 1 + nameLength + 1));
            ScopedRegKey child;
            if (!childPath) {
                NoteSubkey(index, path, "cannot be read (no memory).");
                continue;
            }
            char* text = static_cast<char*>(childPath.Get());
            std::memcpy(text, path, pathLength + 1);
            text[pathLength] = '\\';
            std::memcpy(text + pathLength + 1, subkeyName_, nameLength + 1);
            if (RegOpenKeyExA(key, subkeyName_, 0, KEY_READ | view_, child.Receive()) != ERROR_SUCCESS) {
                out_ << "; [" << text << "] cannot be read.\n\n";
                complete_ = false;
                continue;
            }
            WriteKey(child.Get(), text);
        }
    }

    OutputStream& out_;
    LineWriter line_;
    GrowingBuffer name_;
    GrowingBuffer data_;
    char subkeyName_[kKeyNameSize] = {};
    bool complete_ = true;
    REGSAM view_;
};

// Where the last name of a key path begins: after its last backslash that
// is no second byte of a double-byte character.
size_t LastNameOffset(const char* keyPath) {
    size_t offset = 0;
    for (size_t i = 0; keyPath[i] != '\0'; ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(keyPath[i])) && keyPath[i + 1] != '\0') {
            ++i;
        } else if (keyPath[i] == '\\') {
            offset = i + 1;
        }
    }
    return offset;
}

// Puts over name, the last part of keyPath as the caller spelt it, the
// spelling the registry keeps for that key, which its parent lists. Names
// compare without case, so a path built from a registration's values can
// spell a key otherwise than it was made; a script that named it so would
// make it again under that spelling. Left as it is when the parent cannot
// be read or lists no such name of the same length.
void UseStoredName(HKEY root, const char* keyPath, char* name, REGSAM view) {
    const size_t nameLength = std::strlen(name);
    const size_t parentLength = std::strlen(keyPath) - nameLength;
    LocalMemory parentPath(LocalAlloc(LMEM_FIXED, parentLength + 1));
    if (!parentPath) {
        return;
    }
    char* parentText = static_cast<char*>(parentPath.Get());
    // Without its trailing backslash; empty for a key just below root.
    std::memcpy(parentText, keyPath, parentLength);
    parentText[parentLength > 0 ? parentLength - 1 : 0] = '\0';
    ScopedRegKey parent;
    if (RegOpenKeyExA(root, parentText[0] == '\0' ? nullptr : parentText, 0, KEY_ENUMERATE_SUB_KEYS | view,
                      parent.Receive()) != ERROR_SUCCESS) {
        return;
    }
    char listed[kKeyNameSize];
    for (DWORD index = 0;; ++index) {
        DWORD listedLength = kKeyNameSize;
        if (RegEnumKeyExA(parent.Get(), index, listed, &listedLength, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            return;
        }
        if (listedLength == nameLength &&
            CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, listed, static_cast<int>(listedLength), name,
                           static_cast<int>(nameLength)) == CSTR_EQUAL) {
            std::memcpy(name, listed, nameLength);
            return;
        }
    }
}

}  // namespace

void WriteScriptHeader(OutputStream& out) { out << "REGEDIT4\n\n"; }

void WriteComment(OutputStream& out, const char* text) {
    const char* p = text != nullptr ? text : "";
    for (;;) {
        out << "; ";
        while (*p != '\0' && *p != '\r' && *p != '\n') {
            out << *p++;
        }
        out << '\n';
        if (*p == '\0') {
            return;
        }
        p += (p[0] == '\r' && p[1] == '\n') ? 2 : 1;
        if (*p == '\0') {
            return;
        }
    }
}

bool WriteKeyTree(OutputStream& out, HKEY root, const char* rootName, const char* keyPath, REGSAM view) {
    const bool isRoot = keyPath == nullptr || keyPath[0] == '\0';
    if (rootName == nullptr || HoldsLineBreak(rootName) || (!isRoot && HoldsLineBreak(keyPath))) {
        return false;
    }
    ScopedRegKey key;
    if (RegOpenKeyExA(root, isRoot ? nullptr : keyPath, 0, KEY_READ | view, key.Receive()) != ERROR_SUCCESS) {
        return false;
    }
    const size_t rootLength = std::strlen(rootName);
    const size_t keyLength = isRoot ? 0 : std::strlen(keyPath);
    LocalMemory path(LocalAlloc(LMEM_FIXED, rootLength + 1 + keyLength + 1));
    if (!path) {
        return false;
    }
    char* text = static_cast<char*>(path.Get());
    std::memcpy(text, rootName, rootLength + 1);
    if (!isRoot) {
        text[rootLength] = '\\';
        std::memcpy(text + rootLength + 1, keyPath, keyLength + 1);
        UseStoredName(root, keyPath, text + rootLength + 1 + LastNameOffset(keyPath), view);
    }
    TreeWriter writer(out, view);
    writer.WriteKey(key.Get(), text);
    return writer.Complete();
}

}  // namespace skolvane
