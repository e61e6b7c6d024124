// "-c": every bean "-d" lists, as one CSV row each, with whether the files
// its registration names are there, for a table of many machines. The
// registration is read through the registry's Unicode functions, every
// text whole, and the table goes out as UTF-8 with a byte order mark (on a
// console, through its Unicode output instead), so that the tables of
// machines of every locale merge into one that holds each text as the
// registry holds it. "-d" and "-i" keep their ANSI reads.
#include <windows.h>
#include <objbase.h>

#include <algorithm>
#include <cwchar>

#include "BeanEnumerator.h"
#include "ComPtr.h"
#include "FilePresence.h"
#include "Operations.h"
#include "RegistryHelpers.h"
#include "ScopedHandles.h"
#include "TableOutput.h"
#include "WideText.h"

namespace skolvane {
namespace {

// ---- Reading the registration ----

// What one run read; a text that found no memory makes the table not
// whole, so that "-c <file>" never puts an emptied field in place.
struct Listing {
    bool lacking = false;
};

// The default value of the key at path below HKEY_CLASSES_ROOT when it is
// stored as a text, whole, up to its first NUL; empty otherwise (a value of
// another type holds no text of any code page).
void ReadDefault(const wchar_t* path, WideText* value, Listing& listing) {
    value->Clear();
    ScopedRegKey key;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key.Receive()) != ERROR_SUCCESS) {
        return;
    }
    // Most texts fit here; a longer one is read again into a block its size.
    wchar_t small[256];
    wchar_t* buffer = small;
    TaskMemory<wchar_t> large;
    DWORD room = sizeof small - sizeof(wchar_t);
    DWORD type = 0;
    DWORD size = room;
    LONG status = RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    // A value that grows between the two reads is asked for once more.
    for (int tries = 0; status == ERROR_MORE_DATA && tries < 4; ++tries) {
        room = size + sizeof(wchar_t);
        large.Reset(static_cast<wchar_t*>(CoTaskMemAlloc(room + sizeof(wchar_t))));
        if (!large) {
            listing.lacking = true;
            return;
        }
        buffer = large.Get();
        size = room;
        status = RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    }
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return;
    }
    const size_t count = std::min<size_t>(size, room) / sizeof(wchar_t);
    size_t length = 0;
    while (length < count && buffer[length] != L'\0') {
        ++length;
    }
    if (!value->Join(buffer, length)) {
        listing.lacking = true;
    }
}

// ---- The file columns ----

// What a file column says.
const char kYes[] = "yes";
const char kNo[] = "no";
const char kNone[] = "";

// True when the text holds nothing but blanks and double quotes: it names
// no file.
bool NamesNoFile(const wchar_t* value) {
    for (const wchar_t* p = value; *p != L'\0'; ++p) {
        if (!IsBlankWide(*p) && *p != L'"') {
            return false;
        }
    }
    return true;
}

// A file that "-u" deletes (the type library, the registry script beside
// it): looked at by the very path it deletes, as written, so that the
// column and the deletion always mean the same file.
const char* LiteralFileColumn(const wchar_t* path, FolderListings& listings) {
    if (NamesNoFile(path)) {
        return kNone;
    }
    return FileIsThere(path, listings) ? kYes : kNo;
}

// Whether a file the bean's runtime opens (its jar, its server) is there,
// as the system would find it: its environment variables expanded, taken
// from inside quotes, a bare name looked for where the loader looks. A
// command line (a local server's) without quotes names the file its first
// words name, tried from the shortest, as the system starts it; ".exe" is
// added to a name without one.
const char* FoundFileColumn(const wchar_t* value, bool commandLine, FolderListings& listings, Listing& listing) {
    if (NamesNoFile(value)) {
        return kNone;
    }
    const DWORD needed = ExpandEnvironmentStringsW(value, nullptr, 0);
    TaskMemory<wchar_t> expanded(static_cast<wchar_t*>(CoTaskMemAlloc((needed + 1) * sizeof(wchar_t))));
    if (needed == 0 || !expanded) {
        listing.lacking = listing.lacking || needed != 0;
        return kNone;
    }
    const DWORD expandedLength = ExpandEnvironmentStringsW(value, expanded.Get(), needed);
    if (expandedLength == 0 || expandedLength > needed) {
        return kNone;
    }
    wchar_t* text = expanded.Get();
    while (IsBlankWide(*text)) {
        ++text;
    }
    size_t length = std::wcslen(text);
    if (*text == L'"') {
        ++text;
        const wchar_t* end = std::wcschr(text, L'"');
        length = end != nullptr ? static_cast<size_t>(end - text) : std::wcslen(text);
        commandLine = false;
    }
    while (length > 0 && IsBlankWide(text[length - 1])) {
        --length;
    }
    text[length] = L'\0';
    if (length == 0) {
        return kNone;
    }
    const wchar_t* extension = commandLine ? L".exe" : L".dll";
    for (size_t end = 0; end <= length; ++end) {
        if (end < length && (!commandLine || !IsBlankWide(text[end]))) {
            continue;
        }
        const wchar_t saved = text[end];
        text[end] = L'\0';
        const bool there = std::wcspbrk(text, L"\\/:") == nullptr ? FoundInSystemFolders(text, extension, listings)
                                                                  : PathIsThere(text, extension, listings);
        text[end] = saved;
        if (there) {
            return kYes;
        }
    }
    return kNo;
}

// The registry script written beside the type library: the library's path
// with the extension of its file name replaced by ".reg" (appended to a
// name without one), as the record derives it for "-u".
void DeriveRegFilePath(const WideText& typeLibPath, WideText* regFilePath, Listing& listing) {
    const wchar_t* path = typeLibPath.Get();
    const wchar_t* fileName = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/') {
            fileName = p + 1;
        }
    }
    const wchar_t* dot = std::wcsrchr(fileName, L'.');
    const size_t stemLength = dot != nullptr ? static_cast<size_t>(dot - path) : typeLibPath.Length();
    if (!regFilePath->Join(path, stemLength, L".reg")) {
        listing.lacking = true;
    }
}

// ---- One bean's row ----

// The texts of one bean's row, read as "-i" reads its fields, but through
// the Unicode functions and whole.
struct BeanTexts {
    wchar_t clsidText[kGuidTextLength + 1] = L"";
    WideText progId;
    WideText versionIndependentProgId;
    WideText typeLibPath;
    WideText typeLib;
    WideText jarFileName;
    WideText propPage;
    WideText regFilePath;
    WideText server;
    bool commandLine = false;  // the server is a local server's command line

    void Load(const CLSID& clsid, Listing& listing) {
        if (StringFromGUID2(clsid, clsidText, kGuidTextLength + 1) != static_cast<int>(kGuidTextLength + 1)) {
            clsidText[0] = L'\0';
            return;
        }
        ReadClassValue(L"ProgID", &progId, listing);
        ReadClassValue(L"VersionIndependentProgID", &versionIndependentProgId, listing);
        ReadClassValue(L"JarFileName", &jarFileName, listing);
        ReadClassValue(L"PropPage", &propPage, listing);
        ReadClassValue(L"TypeLib", &typeLib, listing);
        ReadClassValue(L"InprocServer32", &server, listing);
        if (server.Empty()) {
            ReadClassValue(L"LocalServer32", &server, listing);
            commandLine = !server.Empty();
        }
        if (typeLib.Empty()) {
            return;
        }
        WideText path;
        if (!path.Join(L"TypeLib\\", typeLib.Get(), L"\\1.0\\0\\win32")) {
            listing.lacking = true;
            return;
        }
        ReadDefault(path.Get(), &typeLibPath, listing);
        if (!typeLibPath.Empty()) {
            DeriveRegFilePath(typeLibPath, &regFilePath, listing);
        }
    }

private:
    void ReadClassValue(const wchar_t* subkey, WideText* value, Listing& listing) {
        // "CLSID\", the CLSID and the longest subkey name fit.
        wchar_t path[96];
        std::wcscpy(path, L"CLSID\\");
        std::wcscat(path, clsidText);
        std::wcscat(path, L"\\");
        std::wcscat(path, subkey);
        ReadDefault(path, value, listing);
    }
};

// ---- The table ----

// One field as RFC 4180 has it: quoted when it holds a comma, a double
// quote or a line break (or begins or ends with a blank, which some
// readers would trim), its double quotes doubled; a line break inside it
// stays the very characters it was.
void WriteField(TableOutput& out, const wchar_t* text, size_t length) {
    const bool quoted = std::wcspbrk(text, L",\"\r\n") != nullptr ||
                        (length > 0 && (IsBlankWide(text[0]) || IsBlankWide(text[length - 1])));
    if (!quoted) {
        out.Put(text, length);
        return;
    }
    out.Put(L"\"", 1);
    const wchar_t* run = text;
    for (const wchar_t* p = text; p != text + length; ++p) {
        if (*p == L'"') {
            out.Put(run, static_cast<size_t>(p + 1 - run));
            run = p;  // the quote goes once more, with what follows it
        }
    }
    out.Put(run, static_cast<size_t>(text + length - run));
    out.Put(L"\"", 1);
}

void WriteField(TableOutput& out, const WideText& text) { WriteField(out, text.Get(), text.Length()); }

// The files, in the order the summary looks at them.
const char* const kFileColumns[] = {"Type Library File", "Registry File", "Jar File", "Server File"};
constexpr size_t kFileCount = sizeof kFileColumns / sizeof kFileColumns[0];

// When the listing was made, the same in every row of a run.
const char kTimeColumn[] = "Listed";

const wchar_t kRowEnd[] = L"\r\n";

void WriteHeader(TableOutput& out) {
    out.PutAscii("Computer");
    for (const BeanField& field : kBeanFields) {
        out.Put(L",", 1);
        out.PutAscii(field.name);
    }
    for (const char* file : kFileColumns) {
        out.Put(L",", 1);
        out.PutAscii(file);
    }
    out.PutAscii(",Status,");
    out.PutAscii(kTimeColumn);
    out.Put(kRowEnd);
}

// The row's fields in the order of the header: -i's seven fields in
// kBeanFields' order (the header takes their names from there), then the
// file columns, the summary and the time of the listing.
void WriteRow(TableOutput& out, const WideText& computer, const wchar_t* listed, const CLSID& clsid,
              FolderListings& listings, Listing& listing) {
    BeanTexts bean;
    bean.Load(clsid, listing);
    WriteField(out, computer);
    const WideText* const fields[] = {&bean.progId,      &bean.versionIndependentProgId,
                                      &bean.typeLibPath, &bean.typeLib,
                                      &bean.jarFileName, &bean.propPage};
    for (const WideText* field : fields) {
        out.Put(L",", 1);
        WriteField(out, *field);
    }
    out.Put(L",", 1);
    out.Put(bean.clsidText);
    const char* typeLibFile = LiteralFileColumn(bean.typeLibPath.Get(), listings);
    // A library that names no file has no script beside it either.
    const char* regFile = typeLibFile == kNone ? kNone : LiteralFileColumn(bean.regFilePath.Get(), listings);
    const char* const files[kFileCount] = {typeLibFile, regFile,
                                           FoundFileColumn(bean.jarFileName.Get(), false, listings, listing),
                                           FoundFileColumn(bean.server.Get(), bean.commandLine, listings, listing)};
    const char* missing = nullptr;
    for (size_t i = 0; i < kFileCount; ++i) {
        out.Put(L",", 1);
        out.PutAscii(files[i]);
        if (missing == nullptr && files[i] == kNo) {
            missing = kFileColumns[i];
        }
    }
    out.Put(L",", 1);
    if (missing == nullptr) {
        out.PutAscii("complete");
    } else {
        out.PutAscii(missing);
        out.PutAscii(" missing");
    }
    out.Put(L",", 1);
    out.Put(listed);
    out.Put(kRowEnd);
}

// The computer's name for the rows: the COMPUTERNAME variable, which the
// deployment script names the file after too, so that a file and its rows
// never disagree; the system's name of the computer where the variable is
// not set.
void ReadComputerName(WideText* name, Listing& listing) {
    const DWORD needed = GetEnvironmentVariableW(L"COMPUTERNAME", nullptr, 0);
    if (needed > 1) {
        wchar_t* chars = static_cast<wchar_t*>(CoTaskMemAlloc(needed * sizeof(wchar_t)));
        const DWORD length = chars != nullptr ? GetEnvironmentVariableW(L"COMPUTERNAME", chars, needed) : 0;
        if (length > 0 && length < needed) {
            name->Take(chars, length);
            return;
        }
        CoTaskMemFree(chars);
        listing.lacking = true;
        return;
    }
    wchar_t system[MAX_COMPUTERNAME_LENGTH + 1] = L"";
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(system, &size)) {
        system[0] = L'\0';
    }
    name->Join(system, L"");
}

// The time of the run, in UTC, as ISO 8601 has it: 2027-01-03T02:40:22Z.
void FormatListingTime(wchar_t (&text)[21]) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    const unsigned parts[] = {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    const unsigned digits[] = {4, 2, 2, 2, 2, 2};
    const wchar_t after[] = {L'-', L'-', L'T', L':', L':', L'Z'};
    size_t at = 0;
    for (size_t i = 0; i < 6; ++i) {
        unsigned value = parts[i];
        for (unsigned d = digits[i]; d > 0; --d) {
            text[at + d - 1] = static_cast<wchar_t>(L'0' + value % 10);
            value /= 10;
        }
        at += digits[i];
        text[at++] = after[i];
    }
    text[at] = L'\0';
}

// The whole table; false when the beans could not be listed to their end
// (no enumerator, or one that failed part way) or a text found no memory.
bool WriteTable(TableOutput& out, bool flushEachRow) {
    Listing listing;
    WideText computer;
    ReadComputerName(&computer, listing);
    wchar_t listed[21];
    FormatListingTime(listed);
    out.PutByteOrderMark();
    WriteHeader(out);
    ComPtr<IEnumBeanClsid> beans;
    CreateBeanEnumerator(&beans);
    if (!beans) {
        out.Flush();
        return false;
    }
    FolderListings listings;
    CLSID clsid;
    HRESULT next = S_OK;
    while (out.Fault() == 0 && (next = beans->Next(1, &clsid, nullptr)) == S_OK) {
        WriteRow(out, computer, listed, clsid, listings, listing);
        if (flushEachRow) {
            out.Flush();
        }
    }
    out.Flush();
    return next == S_FALSE && !listing.lacking;
}

// ---- "-c <file>" ----

// Why the table could not be put in place: the first reason counts.
struct Failure {
    const char* what = nullptr;
    DWORD error = 0;
    void Set(const char* reason, DWORD code) {
        if (what == nullptr) {
            what = reason;
            error = code;
        }
    }
};

// A name beside target of this run's own, created empty and for this
// process alone: target, the process's number and a count, ".tmp".
HANDLE CreatePending(const WideText& target, WideText* pending, Failure* failure) {
    const DWORD process = GetCurrentProcessId();
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        wchar_t suffix[32];
        wsprintfW(suffix, L".%lu-%u.tmp", static_cast<unsigned long>(process), attempt);
        if (!pending->Join(target.Get(), suffix)) {
            failure->Set("no memory for the name of the new file", ERROR_OUTOFMEMORY);
            return INVALID_HANDLE_VALUE;
        }
        const HANDLE file =
            CreateFileW(pending->Get(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            return file;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            failure->Set("the new file beside it cannot be created", error);
            pending->Clear();
            return INVALID_HANDLE_VALUE;
        }
    }
    failure->Set("every name for the new file beside it is taken", ERROR_FILE_EXISTS);
    pending->Clear();
    return INVALID_HANDLE_VALUE;
}

// The name of target's file, after its folder.
const wchar_t* FileNamePart(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/' || *p == L':') {
            name = p + 1;
        }
    }
    return name;
}

// True when name is one CreatePending gives for a file named target:
// target's name (ASCII letters in either case), a number, "-", a number,
// ".tmp".
bool IsPendingName(const wchar_t* name, const wchar_t* targetName) {
    for (; *targetName != L'\0'; ++name, ++targetName) {
        if (FoldWide(*name) != FoldWide(*targetName)) {
            return false;
        }
    }
    for (const wchar_t separator : {L'.', L'-'}) {
        if (*name++ != separator || !(*name >= L'0' && *name <= L'9')) {
            return false;
        }
        while (*name >= L'0' && *name <= L'9') {
            ++name;
        }
    }
    return FoldWide(name[0]) == L'.' && FoldWide(name[1]) == L'T' && FoldWide(name[2]) == L'M' &&
           FoldWide(name[3]) == L'P' && name[4] == L'\0';
}

// What runs stopped from outside (ended, or their machine turned off) left
// beside target, so that the next run finishes theirs. A file that a run
// still writes is open without sharing, and is not deleted.
void RemoveLeftPending(const WideText& target) {
    const wchar_t* targetName = FileNamePart(target.Get());
    WideText pattern;
    if (!pattern.Join(target.Get(), L".*-*.tmp")) {
        return;
    }
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(pattern.Get(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        WideText path;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsPendingName(found.cFileName, targetName) &&
            path.Join(target.Get(), static_cast<size_t>(targetName - target.Get()), found.cFileName)) {
            DeleteFileW(path.Get());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Writes the whole table into a new file beside target and moves it onto
// target; false with *failure when any step failed (the new file is then
// gone again, target as it was).
bool ReplaceTable(const WideText& target, Failure* failure) {
    const DWORD attributes = GetFileAttributesW(target.Get());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        failure->Set("a folder has that name", ERROR_DIRECTORY);
        return false;
    }
    WideText pending;
    ScopedHandle file(CreatePending(target, &pending, failure));
    if (!file) {
        return false;
    }
    bool whole = false;
    {
        TableOutput out(file.Get());
        whole = WriteTable(out, false);
        if (out.Fault() != 0) {
            failure->Set("the table could not be written whole", out.Fault());
        } else if (!whole) {
            failure->Set("the beans could not be listed to their end", 0);
        }
        whole = whole && out.Fault() == 0;
    }
    if (whole && !FlushFileBuffers(file.Get())) {
        failure->Set("the table could not be flushed to the disk", GetLastError());
        whole = false;
    }
    if (!CloseHandle(file.Release()) && whole) {
        failure->Set("the table could not be closed", GetLastError());
        whole = false;
    }
    if (whole && !MoveFileExW(pending.Get(), target.Get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        failure->Set("the new table could not take its name", GetLastError());
        whole = false;
    }
    if (!whole && !DeleteFileW(pending.Get())) {
        failure->Set("the new file beside it could not be deleted", GetLastError());
    }
    if (whole) {
        RemoveLeftPending(target);
    }
    return whole;
}

}  // namespace

void PrintInventory(OutputStream& out) {
    // Every byte of a field as it is: a line break inside a quoted field
    // must not become another, and rows end in CR LF as every other output.
    out.SetBinary();
    TableOutput table(out);
    WriteTable(table, true);
}

int WriteInventory(OutputStream& out, const char* file) {
    Failure failure;
    WideText target;
    {
        TaskMemory<wchar_t> wide;
        AnsiToWide(file, wide.Receive());
        if (!wide || wide.Get()[0] == L'\0') {
            failure.Set("it is no file name", ERROR_INVALID_NAME);
        } else {
            target.Join(wide.Get(), L"");
        }
    }
    if (failure.what == nullptr && ReplaceTable(target, &failure)) {
        return kInventoryWritten;
    }
    char code[32] = "";
    if (failure.error != 0) {
        wsprintfA(code, " (system error %lu)", static_cast<unsigned long>(failure.error));
    }
    out << "Error: the table could not be written to '" << file << "': " << failure.what << code
        << ". An earlier table there is as it was.\n";
    return kInventoryUnwritten;
}

}  // namespace skolvane
