#pragma once

// The table "-c" writes, read back by a CSV reader of the tests' own: the
// byte order mark, then records as RFC 4180 has them, every text UTF-8.
#include <string>
#include <vector>

namespace testsupport {

using CsvRow = std::vector<std::string>;

// Records end in CR LF; a field is either plain (no comma, quote, CR or
// LF) or quoted, with doubled quotes inside. "" on success, or where the
// text breaks the format.
std::string ReadCsv(const std::string& text, std::vector<CsvRow>* rows);

// The columns of "-c", in their order.
extern const CsvRow kInventoryHeader;
// Where the Beans CLSID and the time of the listing are in a row.
constexpr size_t kClsidColumn = 7;
constexpr size_t kListedColumn = 13;

// The table as "-c" writes it: the UTF-8 byte order mark, the header,
// then the rows (into *rows, the header left out), each with as many
// fields as the header and one time of listing for all of them (into
// *listed; empty without rows). "" or what is wrong.
std::string ReadInventory(const std::string& bytes, std::vector<CsvRow>* rows, std::string* listed);

// UTF-16 and UTF-8 of the same text.
std::string Utf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

// The time now in UTC, to the second, as the table writes it
// (2027-01-03T02:40:22Z): such texts sort as their times do.
std::string UtcNow();

// The text the default value of the key at path below HKEY_CLASSES_ROOT
// holds, read through the Unicode functions, as UTF-8; "(none)" when it
// is not there.
std::string RegistryText(const std::string& path);
// Writes it, in UTF-16, with the key made when it is not there; "" or why not.
std::string SetRegistryText(const std::string& path, const std::wstring& text);

}  // namespace testsupport
