// The pieces that "-u" removes. The values of a registration decide which
// keys go, so before a key is removed it is checked to be this bean's: a
// corrupt or hostile value must not take another product's registration,
// or a whole branch of HKEY_CLASSES_ROOT, with it.
#include "BeanRegistration.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstring>

#include "ComPtr.h"
#include "RegistryHelpers.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

// Length of a GUID in registry text form, braces included.
constexpr size_t kGuidTextLength = 38;

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// True for "{8-4-4-4-12}" hexadecimal digits and nothing else: such a text
// can name one key only, never a path.
bool IsGuidText(const char* text) {
    static const char kPattern[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    static_assert(sizeof kPattern == kGuidTextLength + 1, "GUID text pattern");
    for (size_t i = 0; i < kGuidTextLength; ++i) {
        const char c = text[i];
        if (kPattern[i] == 'x' ? !IsHexDigit(c) : c != kPattern[i]) {
            return false;  // also stops at a NUL before the end
        }
    }
    return text[kGuidTextLength] == '\0';
}

// Parses a GUID in registry text form and nothing else, whatever other
// spellings the platform's parsers take (CLSIDFromString even looks up
// ProgIDs).
bool ParseGuidText(const char* text, GUID* guid) {
    if (!IsGuidText(text)) {
        return false;
    }
    wchar_t wide[kGuidTextLength + 1];
    for (size_t i = 0; i <= kGuidTextLength; ++i) {
        wide[i] = static_cast<wchar_t>(text[i]);  // plain ASCII, checked above
    }
    return SUCCEEDED(IIDFromString(wide, guid));
}

// True when the default value of keyPath's subkey names the GUID.
bool SubkeyNamesGuid(const char* keyPath, const char* subkeyName, const GUID& expected) {
    char value[kRegistryTextSize];
    GUID named;
    return SUCCEEDED(ReadSubkeyDefault(HKEY_CLASSES_ROOT, keyPath, subkeyName, value)) &&
           ParseGuidText(value, &named) && IsEqualGUID(named, expected);
}

// A ProgID key, then the class key's subkey that names it. The ProgID key
// goes only when its CLSID subkey names this class; the field is emptied
// when both are gone.
HRESULT DeleteProgIdKeys(char* progIdField, const char* clsidText, const char* classSubkey) {
    if (progIdField[0] == '\0') {
        return E_FAIL;
    }
    GUID clsid;
    if (!ParseGuidText(clsidText, &clsid) || !SubkeyNamesGuid(progIdField, "CLSID", clsid)) {
        return E_FAIL;
    }
    char subkeyPath[kFieldSize];
    if (!BuildKeyPath(subkeyPath, "CLSID\\", clsidText, classSubkey)) {
        return E_FAIL;
    }
    HRESULT result = DeleteKeyTree(HKEY_CLASSES_ROOT, progIdField);
    if (FAILED(result)) {
        return result;
    }
    result = DeleteKeyTree(HKEY_CLASSES_ROOT, subkeyPath);
    if (SUCCEEDED(result)) {
        progIdField[0] = '\0';
    }
    return result;
}

// The files go only when they are the bean's own: a registration's path
// could name any file on the machine, a system DLL included.

// True when the file is a type library with the bean's LIBID.
bool IsBeansTypeLibrary(const char* path, const char* libIdText) {
    GUID libId;
    TaskMemory<wchar_t> widePath;
    if (!ParseGuidText(libIdText, &libId) || FAILED(AnsiToWide(path, widePath.Receive())) || !widePath) {
        return false;
    }
    ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLibEx(widePath.Get(), REGKIND_NONE, library.Receive())) || !library) {
        return false;
    }
    TLIBATTR* attributes = nullptr;
    if (FAILED(library->GetLibAttr(&attributes)) || attributes == nullptr) {
        return false;
    }
    const bool same = IsEqualGUID(attributes->guid, libId) != FALSE;
    library->ReleaseTLibAttr(attributes);
    return same;  // the library is released before anything deletes its file
}

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Finds the ASCII text in data, ignoring the case of letters; unitSize 2
// reads data as UTF-16 (little-endian) code units.
bool ContainsAsciiText(const unsigned char* data, size_t size, size_t unitSize, const char* text) {
    const size_t length = std::strlen(text);
    const size_t units = size / unitSize;
    for (size_t at = 0; at + length <= units; ++at) {
        size_t i = 0;
        for (; i < length; ++i) {
            const unsigned char* unit = data + (at + i) * unitSize;
            if ((unitSize == 2 && unit[1] != 0) || FoldAscii(static_cast<char>(unit[0])) != FoldAscii(text[i])) {
                break;
            }
        }
        if (i == length) {
            return true;
        }
    }
    return false;
}

// True when the file is a registry script that names the bean's class, as
// the one written when the bean was registered does (ANSI or UTF-16).
bool IsBeansRegistryScript(const char* path, const char* clsidText) {
    constexpr DWORD kLargestScript = 16 * 1024 * 1024;
    ScopedHandle file(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || clsidText[0] == '\0') {
        return false;
    }
    DWORD high = 0;
    const DWORD size = GetFileSize(file.Get(), &high);
    if (size == INVALID_FILE_SIZE || high != 0 || size > kLargestScript) {
        return false;
    }
    LocalMemory content(size + 1);
    DWORD read = 0;
    if (!content || !ReadFile(file.Get(), content.Get(), size, &read, nullptr) || read != size) {
        return false;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(content.Get());
    const bool utf16 = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    return ContainsAsciiText(bytes, size, utf16 ? 2 : 1, clsidText);
}

HRESULT DeleteNamedFile(char* pathField, bool isBeansFile) {
    if (pathField[0] == '\0' || !isBeansFile) {
        return E_FAIL;
    }
    if (!DeleteFileA(pathField)) {
        return E_FAIL;
    }
    pathField[0] = '\0';
    return S_OK;
}

// An interface key goes only when it says it belongs to the type library:
// a coclass may well list a system interface as its default.
void DeleteInterfaceKey(const char* iidText, const GUID& libId) {
    char path[kFieldSize];
    if (BuildKeyPath(path, "Interface\\", iidText, "") && SubkeyNamesGuid(path, "TypeLib", libId)) {
        DeleteKeyTree(HKEY_CLASSES_ROOT, path);
    }
}

}  // namespace

HRESULT BeanRegistration::DeleteProgId() { return DeleteProgIdKeys(progId, clsidText, "\\ProgID"); }

HRESULT BeanRegistration::DeleteVersionIndependentProgId() {
    return DeleteProgIdKeys(versionIndependentProgId, clsidText, "\\VersionIndependentProgID");
}

HRESULT BeanRegistration::DeleteTypeLibFile() {
    return DeleteNamedFile(typeLibPath, typeLibPath[0] != '\0' && IsBeansTypeLibrary(typeLibPath, typeLib));
}

HRESULT BeanRegistration::DeleteRegFile() {
    return DeleteNamedFile(regFilePath, regFilePath[0] != '\0' && IsBeansRegistryScript(regFilePath, clsidText));
}

HRESULT BeanRegistration::DeleteTypeLibKeys() {
    // Only the TypeLib key decides the outcome.
    HRESULT result = E_FAIL;
    GUID libId;
    const bool libIdValid = ParseGuidText(typeLib, &libId);
    char path[kFieldSize];
    if (libIdValid && BuildKeyPath(path, "TypeLib\\", typeLib, "")) {
        result = DeleteKeyTree(HKEY_CLASSES_ROOT, path);
        if (SUCCEEDED(result)) {
            typeLib[0] = '\0';
        }
    }
    char* const interfaces[] = {defaultInterface, sourceInterface};
    for (char* iidText : interfaces) {
        if (iidText[0] != '\0') {
            if (libIdValid) {
                DeleteInterfaceKey(iidText, libId);
            }
            iidText[0] = '\0';
        }
    }
    return result;
}

HRESULT BeanRegistration::DeletePropPage() {
    if (propPage[0] == '\0' || !IsGuidText(propPage)) {
        return E_FAIL;
    }
    char pagePath[kFieldSize];
    char subkeyPath[kFieldSize];
    if (!BuildKeyPath(pagePath, "CLSID\\", propPage, "") ||
        !BuildKeyPath(subkeyPath, "CLSID\\", clsidText, "\\PropPage")) {
        return E_FAIL;
    }
    // The property page class's whole registration, then the bean's link to it.
    HRESULT result = DeleteKeyTree(HKEY_CLASSES_ROOT, pagePath);
    if (FAILED(result)) {
        return result;
    }
    result = DeleteKeyTree(HKEY_CLASSES_ROOT, subkeyPath);
    if (SUCCEEDED(result)) {
        propPage[0] = '\0';
    }
    return result;
}

HRESULT BeanRegistration::DeleteClsidKey() {
    if (clsidText[0] == '\0') {
        return E_FAIL;
    }
    char path[kFieldSize];
    if (!BuildKeyPath(path, "CLSID\\", clsidText, "")) {
        return E_FAIL;
    }
    const HRESULT result = DeleteKeyTree(HKEY_CLASSES_ROOT, path);
    if (SUCCEEDED(result)) {
        clsidText[0] = '\0';
    }
    return result;
}

}  // namespace skolvane
