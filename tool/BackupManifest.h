#pragma once

// The manifest of a backup: where each file and key goes back, in which
// view, as lines of words; texts and data are hexadecimal.

#include <windows.h>

#include <cstddef>
#include <cstring>

#include "ScopedHandles.h"

namespace skolvane {

// The manifest's name and first line; its last line is kEnd, so that a
// manifest cut short is no backup.
const char kManifestName[] = "backup.txt";
const char kScriptName[] = "registry.reg";
const char kHeader[] = "Skolvane backup 1";
const char kEnd[] = "end";

// Room for a key path below HKEY_CLASSES_ROOT, however deep.
constexpr size_t kKeyPathSize = 2048;

// Decodes the hexadecimal text [begin, end) into out (size bytes at most,
// NUL added when text is set). False when it is no such text or too long.
bool DecodeHex(const char* begin, const char* end, BYTE* out, size_t size, size_t* length, bool text);

// One line of the manifest, split at blanks into at most four words.
struct Line {
    const char* words[4] = {};
    const char* ends[4] = {};
    int count = 0;
    bool Is(const char* word) const {
        return count > 0 && static_cast<size_t>(ends[0] - words[0]) == std::strlen(word) &&
               std::strncmp(words[0], word, std::strlen(word)) == 0;
    }
};

Line SplitLine(const char* begin, const char* end);

// The manifest in memory, and its lines one by one.
class Manifest {
public:
    // False when folder holds no whole manifest of this tool.
    bool Read(const char* folder);
    // Calls visit(line) for each line after the header, until the end.
    template <class Visit>
    void ForEachLine(Visit visit) const {
        const char* p = begin_;
        while (p < end_) {
            const char* lineEnd = p;
            while (lineEnd < end_ && *lineEnd != '\r') {
                ++lineEnd;
            }
            if (p != begin_) {
                const Line line = SplitLine(p, lineEnd);
                if (line.Is(kEnd)) {
                    return;
                }
                visit(line);
            }
            p = lineEnd + 2;
        }
    }

private:
    LocalMemory text_;
    const char* begin_ = nullptr;
    const char* end_ = nullptr;
};

}  // namespace skolvane
