#include "support/RegistryExport.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace testsupport {
namespace {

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
    if (textual && data.size() % 2 == 0) {
        const wchar_t* chars = reinterpret_cast<const wchar_t*>(data.data());
        const std::string text = Utf8(chars, data.size() / 2);
        out += '"';
        for (unsigned char c : text) {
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
    for (size_t i = 0; i < data.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : ",%02X", data[i]);
        out += hex;
    }
    return out;
}

// view goes into every open (KEY_WOW64_64KEY: the 64-bit view); a child
// named skipChild (of this key only) is left out.
void Walk(HKEY parent, const std::wstring& subkey, const std::string& shownPath, std::vector<std::string>& lines,
          REGSAM view, const wchar_t* skipChild = nullptr) {
    const std::string header = "[" + shownPath + "]";
    Key key;
    const LONG opened = subkey.empty() ? RegOpenKeyExW(parent, nullptr, 0, KEY_READ | view, &key.h)
                                       : RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_READ | view, &key.h);
    if (opened != ERROR_SUCCESS) {
        lines.push_back(header + " cannot be opened: error " + std::to_string(opened));
        return;
    }
    lines.push_back(header);

    // Buffers that fit what the fixtures write; a larger value grows them
    // (asking the key for its largest sizes costs a round trip per key).
    std::vector<wchar_t> valueName(256);
    std::vector<BYTE> valueData(1024);
    for (DWORD index = 0;;) {
        DWORD nameLength = static_cast<DWORD>(valueName.size());
        DWORD dataSize = static_cast<DWORD>(valueData.size());
        DWORD type = 0;
        const LONG status = RegEnumValueW(key.h, index, valueName.data(), &nameLength, nullptr, &type, valueData.data(), &dataSize);
        if (status == ERROR_MORE_DATA) {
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
        const std::vector<BYTE> value(valueData.begin(), valueData.begin() + dataSize);
        const std::string shownName = nameLength == 0 ? "@" : "\"" + Utf8(valueName.data(), nameLength) + "\"";
        lines.push_back(header + " " + shownName + "=" + TypeName(type) + ":" + DataText(type, value));
    }

    for (DWORD index = 0;; ++index) {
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
        if (skipChild != nullptr && lstrcmpiW(child.c_str(), skipChild) == 0) {
            continue;
        }
        Walk(key.h, child, shownPath + "\\" + Utf8(child.data(), child.size()), lines, view);
    }
}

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

std::vector<std::string> ExportRegistry(HKEY root, const std::string& rootName, const std::string& path, REGSAM view) {
    std::vector<std::string> lines;
    Walk(root, Wide(path), path.empty() ? rootName : rootName + "\\" + path, lines, view);
    std::sort(lines.begin(), lines.end());
    return lines;
}

bool RunsUnderWow64() {
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

std::vector<std::string> ExportClassesRootViews(const std::string& rootName) {
    std::vector<std::string> lines;
    if (!RunsUnderWow64()) {
        return ExportRegistry(HKEY_CLASSES_ROOT, rootName);
    }
    Walk(HKEY_CLASSES_ROOT, std::wstring(), rootName, lines, 0, L"Wow6432Node");
    for (const wchar_t* redirected : {L"CLSID", L"Interface"}) {
        Walk(HKEY_CLASSES_ROOT, redirected, rootName + "64\\" + Utf8(redirected, lstrlenW(redirected)), lines,
             KEY_WOW64_64KEY);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

RegistryDifference CompareExports(const std::vector<std::string>& before, const std::vector<std::string>& after) {
    RegistryDifference difference;
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::back_inserter(difference.removed));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(difference.added));
    return difference;
}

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

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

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
    std::wstring wide(ansi.size(), L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &wide[0],
                                      static_cast<int>(wide.size()));
    return Utf8(wide.data(), static_cast<size_t>(n));
}

}  // namespace testsupport
