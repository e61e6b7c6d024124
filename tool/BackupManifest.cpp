#include "BackupManifest.h"

#include <cstdlib>
#include <cstring>

#include "RegistryHelpers.h"

namespace skolvane {
namespace {

// The manifest is never larger than what the registry and the plan give.
constexpr DWORD kLargestManifest = 256 * 1024 * 1024;
constexpr int kMostWords = 5;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Decodes the hexadecimal text [begin, end) ("-" for nothing) into out,
// which has room for (end - begin) / 2 bytes. False when it is no such text.
bool DecodeHex(const char* begin, const char* end, BYTE* out, size_t* length) {
    if (end - begin == 1 && *begin == '-') {
        *length = 0;
        return true;
    }
    const size_t digits = static_cast<size_t>(end - begin);
    if (digits == 0 || digits % 2 != 0) {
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
    return true;
}

// One line of the manifest, split at single blanks.
struct Line {
    const char* words[kMostWords] = {};
    const char* ends[kMostWords] = {};
    int count = 0;
    bool Is(const char* word, int wordCount) const {
        return count == wordCount && static_cast<size_t>(ends[0] - words[0]) == std::strlen(word) &&
               std::strncmp(words[0], word, std::strlen(word)) == 0;
    }
};

// False when the line has more words than any record, or empty ones.
bool SplitLine(const char* begin, const char* end, Line* line) {
    const char* p = begin;
    while (p < end) {
        if (line->count == kMostWords) {
            return false;
        }
        line->words[line->count] = p;
        while (p < end && *p != ' ') {
            ++p;
        }
        if (p == line->words[line->count]) {
            return false;
        }
        line->ends[line->count++] = p;
        if (p < end) {
            ++p;  // the blank
            if (p == end) {
                return false;
            }
        }
    }
    return line->count > 0;
}

bool ParseNumber(const char* begin, const char* end, unsigned long long largest, unsigned long long* number) {
    if (begin == end || end - begin > 20) {
        return false;
    }
    unsigned long long value = 0;
    for (const char* p = begin; p < end; ++p) {
        if (*p < '0' || *p > '9' || value > (largest - static_cast<unsigned>(*p - '0')) / 10) {
            return false;
        }
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    *number = value;
    return true;
}

bool WordIs(const Line& line, int index, const char* word) {
    return static_cast<size_t>(line.ends[index] - line.words[index]) == std::strlen(word) &&
           std::strncmp(line.words[index], word, std::strlen(word)) == 0;
}

// "file" and one to four digits, not starting with 0: never a path.
bool IsCopyName(const char* begin, const char* end) {
    const size_t length = static_cast<size_t>(end - begin);
    if (length < 5 || length > 8 || std::strncmp(begin, "file", 4) != 0 || begin[4] == '0') {
        return false;
    }
    for (const char* p = begin + 4; p < end; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

const wchar_t* BackupContents::Text(const char* begin, const char* end, size_t largest) {
    DWORD size = 0;
    const BYTE* bytes = Bytes(begin, end, largest * sizeof(wchar_t), &size);
    if (bytes == nullptr || size % 2 != 0) {
        return nullptr;
    }
    const wchar_t* text = reinterpret_cast<const wchar_t*>(bytes);
    // The record holds no NUL of its own: a text with one would name less.
    return static_cast<size_t>(lstrlenW(text)) == size / 2 && size / 2 < largest ? text : nullptr;
}

const BYTE* BackupContents::Bytes(const char* begin, const char* end, size_t largest, DWORD* size) {
    BYTE* out = free_;
    size_t length = 0;
    if (!DecodeHex(begin, end, out, &length) || length > largest) {
        return nullptr;
    }
    // Three NULs after it, so that data read as a text ends there; the
    // next record starts at an even address.
    std::memset(out + length, 0, 3);
    free_ = out + ((length + 3 + 1) & ~static_cast<size_t>(1));
    *size = static_cast<DWORD>(length);
    return out;
}

const char* BackupContents::Read(const wchar_t* folder, bool* noBackup) {
    *noBackup = true;
    wchar_t path[kWidePathSize];
    if (!JoinPath(path, folder, kManifestName)) {
        return "its path is too long";
    }
    ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    DWORD high = 0;
    const DWORD size = file ? GetFileSize(file.Get(), &high) : INVALID_FILE_SIZE;
    if (size == INVALID_FILE_SIZE || high != 0 || size > kLargestManifest) {
        return "it holds no manifest that reads";
    }
    text_.Reset(LocalAlloc(LMEM_FIXED, size + 1));
    // Each word decodes to at most half its digits and four bytes more.
    arena_.Reset(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(size) * 3 + 64));
    DWORD read = 0;
    if (!text_ || !arena_ || !ReadFile(file.Get(), text_.Get(), size, &read, nullptr) || read != size) {
        return "it holds no manifest that reads";
    }
    free_ = static_cast<BYTE*>(arena_.Get());
    const char* begin = static_cast<const char*>(text_.Get());
    const char* end = begin + size;
    const size_t headerLength = std::strlen(kHeader);
    // The first manifests kept names in the ANSI code page and no digests:
    // what they hold cannot be checked as a restore needs, but their
    // folder still holds every piece.
    static const char kFirstHeader[] = "Skolvane backup 1\r\n";
    if (size >= sizeof kFirstHeader - 1 && std::strncmp(begin, kFirstHeader, sizeof kFirstHeader - 1) == 0) {
        *noBackup = false;
        return "an earlier version of Skolvane wrote it, and this one cannot check it: import its registry.reg "
               "with reg import and copy its files back by hand, as its manifest names them";
    }
    if (size < headerLength + 2 || std::strncmp(begin, kHeader, headerLength) != 0 ||
        std::strncmp(begin + headerLength, "\r\n", 2) != 0) {
        return "it holds no manifest of this tool";
    }
    *noBackup = false;
    if (const char* why = Parse(begin + headerLength + 2, end)) {
        return why;
    }

    // Every copy is there, as it was written.
    for (const FileRecord& record : files) {
        wchar_t copy[kWidePathSize];
        BYTE digest[kDigestSize];
        unsigned long long copySize = 0;
        if (!JoinPath(copy, folder, record.copy) || !DigestFile(copy, digest, &copySize)) {
            return "a copy of a file that the manifest names is missing or does not read";
        }
        if (copySize != record.size || std::memcmp(digest, record.digest, kDigestSize) != 0) {
            return "a copy of a file is not the one that was backed up (its size or digest differs)";
        }
    }
    return nullptr;
}

const char* BackupContents::Parse(const char* p, const char* end) {
    bool ended = false;
    int line = 1;
    while (p < end) {
        ++line;
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') {
            ++lineEnd;
        }
        if (ended || end - lineEnd < 2 || lineEnd[0] != '\r' || lineEnd[1] != '\n') {
            return ended ? "something follows its last line" : "it is cut short";
        }
        Line words;
        bool good = SplitLine(p, lineEnd, &words);
        if (good && words.Is("end", 1)) {
            ended = true;
        } else if (good && words.Is("computer", 2) && computer == nullptr && line == 2) {
            computer = Text(words.words[1], words.ends[1], MAX_COMPUTERNAME_LENGTH + 1);
            good = computer != nullptr;
        } else if (good && words.Is("wow64", 2) && line == 3) {
            wow64 = WordIs(words, 1, "1");
            good = wow64 || WordIs(words, 1, "0");
        } else if (good && words.Is("bean", 2) && line == 4) {
            const size_t length = static_cast<size_t>(words.ends[1] - words.words[1]);
            good = length == kGuidTextLength;
            if (good) {
                std::memcpy(beanText, words.words[1], length);
                beanText[length] = '\0';
                good = ParseGuidText(beanText, &bean);
            }
        } else if (good && words.Is("file", 5) && line > 4 && pieces.Size() == 0) {
            FileRecord record = {};
            size_t digestLength = 0;
            good = IsCopyName(words.words[1], words.ends[1]) &&
                   ParseNumber(words.words[2], words.ends[2], ~0ull, &record.size) &&
                   words.ends[3] - words.words[3] == 2 * static_cast<ptrdiff_t>(kDigestSize) &&
                   DecodeHex(words.words[3], words.ends[3], record.digest, &digestLength);
            if (good) {
                std::memcpy(record.copy, words.words[1], static_cast<size_t>(words.ends[1] - words.words[1]));
                record.copy[words.ends[1] - words.words[1]] = '\0';
                record.target = Text(words.words[4], words.ends[4], kWidePathSize);
                good = record.target != nullptr && files.Append(record);
            }
        } else if (good && words.Is("piece", 3) && line > 4) {
            PieceRecord record = {};
            record.view = WordIs(words, 1, "64") ? KEY_WOW64_64KEY : 0;
            record.path = Text(words.words[2], words.ends[2], kKeyPathSize);
            record.firstKey = keys.Size();
            good = (record.view != 0 || WordIs(words, 1, "0")) && record.path != nullptr && pieces.Append(record);
        } else if (good && words.Is("key", 2) && pieces.Size() > 0) {
            KeyRecord record = {};
            record.path = Text(words.words[1], words.ends[1], kKeyPathSize);
            record.firstValue = values.Size();
            good = record.path != nullptr && keys.Append(record);
            if (good) {
                ++pieces[pieces.Size() - 1].keyCount;
            }
        } else if (good && words.Is("value", 4) && keys.Size() > 0 &&
                   pieces[pieces.Size() - 1].keyCount > 0) {
            ValueRecord record = {};
            unsigned long long type = 0;
            good = ParseNumber(words.words[1], words.ends[1], 0xFFFFFFFFull, &type);
            record.type = static_cast<DWORD>(type);
            record.name = good ? Text(words.words[2], words.ends[2], kValueNameSize) : nullptr;
            record.data = record.name != nullptr ? Bytes(words.words[3], words.ends[3], kLargestValue, &record.size)
                                                 : nullptr;
            good = record.data != nullptr && values.Append(record);
            if (good) {
                ++keys[keys.Size() - 1].valueCount;
            }
        } else {
            good = false;
        }
        if (!good) {
            return line <= 4 ? "its computer, view or bean does not read" : "a record of it does not read";
        }
        p = lineEnd + 2;
    }
    if (!ended) {
        return "it is cut short";
    }
    if (computer == nullptr || beanText[0] == '\0') {
        return "its computer, view or bean does not read";
    }
    return nullptr;
}

const wchar_t* RecordedDefaultText(const BackupContents& backup, const wchar_t* keyPath) {
    for (const KeyRecord& key : backup.keys) {
        if (lstrcmpiW(key.path, keyPath) != 0) {
            continue;
        }
        for (size_t v = key.firstValue; v < key.firstValue + key.valueCount; ++v) {
            const ValueRecord& value = backup.values[v];
            if (value.name[0] == L'\0' && (value.type == REG_SZ || value.type == REG_EXPAND_SZ)) {
                return reinterpret_cast<const wchar_t*>(value.data);
            }
        }
    }
    return nullptr;
}

}  // namespace skolvane
