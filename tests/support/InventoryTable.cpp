/*
 * Parses the inventory table strictly and reads or writes default values of keys in the registry.
 * ReadInventory goes through the layers in order (byte order mark, UTF-8, records through ReadCsv,
 * header, rows) and stops at the first that is wrong. The registry functions work in UTF-16, with
 * FromUtf8 and Utf8 converting paths and results. No state is kept between calls.
 */
#include "support/InventoryTable.h"

#include <windows.h>

namespace testsupport {

// One index moves forward only: each outer pass reads a record, each inner pass a field. The
// record "a""b",c gives the fields a"b and c. Empty text gives no rows, and a bare CR LF gives a
// row of one empty field. After an error *rows still holds the records completed before it.
std::string ReadCsv(const std::string& text, std::vector<CsvRow>* rows) {
    rows->clear();
    size_t at = 0;
    while (at < text.size()) {
        CsvRow row;
        for (;;) {
            std::string field;
            if (at < text.size() && text[at] == '"') {
                ++at;
                for (;;) {
                    if (at >= text.size()) {
                        return "a quoted field runs to the end";
                    }
                    if (text[at] == '"') {
                        // The pair has to be tested before the single quote, which closes the
                        // field; a quote that is the last byte has no partner and closes it too.
                        if (at + 1 < text.size() && text[at + 1] == '"') {
                            field += '"';
                            at += 2;
                            continue;
                        }
                        ++at;
                        break;
                    }
                    field += text[at++];
                }
            } else {
                while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                    if (text[at] == '"') {
                        return "a quote inside a plain field at byte " + std::to_string(at);
                    }
                    field += text[at++];
                }
            }
            row.push_back(field);
            if (at < text.size() && text[at] == ',') {
                ++at;
                continue;
            }
            // At the end of the text compare sees an empty piece, so a last record without CR LF
            // fails here, as do a lone CR or LF and text after a closing quote.
            if (text.compare(at, 2, "\r\n") != 0) {
                return "a record that does not end in CR LF at byte " + std::to_string(at);
            }
            at += 2;
            break;
        }
        rows->push_back(row);
    }
    return "";
}

// The order is tied to kClsidColumn (7, "Beans CLSID") and kListedColumn (13, "Listed"): a column
// moved or inserted here changes those too.
const CsvRow kInventoryHeader = {"Computer",
                                 "ProgID",
                                 "Version Independent ProgID",
                                 "Type Library Path",
                                 "Type Library CLSID",
                                 "Jar File Path",
                                 "Property Page CLSID",
                                 "Beans CLSID",
                                 "Type Library File",
                                 "Registry File",
                                 "Jar File",
                                 "Server File",
                                 "Status",
                                 "Listed"};

std::string ReadInventory(const std::string& bytes, std::vector<CsvRow>* rows, std::string* listed) {
    rows->clear();
    listed->clear();
    static const std::string kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.compare(0, kByteOrderMark.size(), kByteOrderMark) != 0) {
        return "no UTF-8 byte order mark first";
    }
    const std::string text = bytes.substr(kByteOrderMark.size());
    // Without an output buffer this only validates. It also returns 0 for zero length, so empty
    // text is let through here and fails at the header instead.
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0) ==
            0 &&
        !text.empty()) {
        return "not UTF-8";
    }
    std::vector<CsvRow> records;
    const std::string broken = ReadCsv(text, &records);
    if (!broken.empty()) {
        return broken;
    }
    if (records.empty() || records[0] != kInventoryHeader) {
        return "not the header first";
    }
    for (size_t i = 1; i < records.size(); ++i) {
        // Checked before kListedColumn is used, since that index is not bounds-checked.
        if (records[i].size() != kInventoryHeader.size()) {
            return "row " + std::to_string(i) + " has " + std::to_string(records[i].size()) + " fields";
        }
        if (i == 1) {
            *listed = records[i][kListedColumn];
        } else if (records[i][kListedColumn] != *listed) {
            return "row " + std::to_string(i) + " was listed at " + records[i][kListedColumn] + ", row 1 at " + *listed;
        }
        rows->push_back(records[i]);
    }
    return "";
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) {
        return "";
    }
    // The length is passed explicitly, so no terminator is counted and embedded NULs survive.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &bytes[0], size, nullptr, nullptr);
    return bytes;
}

std::wstring FromUtf8(const std::string& text) {
    if (text.empty()) {
        return L"";
    }
    // Without MB_ERR_INVALID_CHARS, malformed bytes do not make the conversion fail, unlike the
    // check in ReadInventory.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
    return wide;
}

std::string UtcNow() {
    SYSTEMTIME now;
    GetSystemTime(&now);
    char text[32];
    wsprintfA(text, "%04u-%02u-%02uT%02u:%02u:%02uZ", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute,
              now.wSecond);
    return text;
}

// "(none)" means the key could not be opened; a key without a default value gives an empty text.
std::string RegistryText(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, FromUtf8(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
        return "(none)";
    }
    DWORD size = 0;
    DWORD type = 0;
    std::wstring text;
    if (RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        // The size is in bytes, and a stored string may lack its terminator, so one zero character
        // is added. "ab" stored with its NUL is 6 bytes: 4 characters here, cut to 2 below.
        text.assign(size / sizeof(wchar_t) + 1, L'\0');
        RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &size);
        text.resize(text.find(L'\0') == std::wstring::npos ? text.size() : text.find(L'\0'));
    }
    RegCloseKey(key);
    return Utf8(text);
}

std::string SetRegistryText(const std::string& path, const std::wstring& text) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, FromUtf8(path).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return "cannot make " + path;
    }
    // REG_SZ data counts its terminator, in bytes: "ab" is written as 6.
    const LONG status = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? "" : "cannot write " + path;
}

}  // namespace testsupport
