// The pieces that "-u" removes. The values of a registration decide which
// keys go, so before a key is removed it is checked to be this bean's: a
// corrupt or hostile value must not take another product's registration,
// or a whole branch of HKEY_CLASSES_ROOT, with it.
#include "BeanRegistration.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstring>

#include "BeanOwnership.h"
#include "ComPtr.h"
#include "RegistryHelpers.h"
#include "ScopedHandles.h"

namespace skolvane {
namespace {

// A ProgID key, then the class key's subkey that names it. The ProgID key
// goes only when it is a ProgID key at all, one name that is no branch of
// HKEY_CLASSES_ROOT, and its CLSID subkey names this class; the field is
// emptied when both are gone.
HRESULT DeleteProgIdKeys(char* progIdField, const char* clsidText, const char* classSubkey) {
    if (!IsProgIdName(progIdField)) {
        return E_FAIL;
    }
    GUID clsid;
    if (!ParseGuidText(clsidText, &clsid) || !HasProgIdKeyShape(progIdField) ||
        !SubkeyNamesGuid(HKEY_CLASSES_ROOT, progIdField, "CLSID", clsid)) {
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

// Finds the ASCII text in data, ignoring the case of letters; unitSize 2
// reads data as UTF-16 (little-endian) code units.
bool ContainsAsciiText(const unsigned char* data, size_t size, size_t unitSize, const char* text) {
    const size_t length = std::strlen(text);
    const size_t units = size / unitSize;
    for (size_t at = 0; at + length <= units; ++at) {
        size_t i = 0;
        for (; i < length; ++i) {
            const unsigned char* unit = data + (at + i) * unitSize;
            if ((unitSize == 2 && unit[1] != 0) || FoldAsciiCase(static_cast<char>(unit[0])) != FoldAsciiCase(text[i])) {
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
    LocalMemory content(LocalAlloc(LMEM_FIXED, size + 1));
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
    if (BuildKeyPath(path, "Interface\\", iidText, "") && SubkeyNamesGuid(HKEY_CLASSES_ROOT, path, "TypeLib", libId)) {
        DeleteKeyTree(HKEY_CLASSES_ROOT, path);
    }
}

}  // namespace

// The library is the bean's when no other class names it and, when it loads
// and holds coclasses, one of them is the bean; one in the Windows folder
// is the system's. The property page class is the bean's when it is not
// the bean, no control, not served from the Windows folder, and no other
// class names it as its page. Everything is looked at before anything of
// either is removed: once the library's file is gone it no longer loads.
const BeanRegistration::Ownership& BeanRegistration::FindOwnership() {
    if (ownership.known) {
        return ownership;
    }
    ownership = Ownership{true, false, false};
    GUID bean;
    if (!ParseGuidText(clsidText, &bean)) {
        return ownership;
    }
    GUID libId;
    bool checkLibrary = ParseGuidText(typeLib, &libId) && (typeLibPath[0] == '\0' || !LiesInWindowsFolder(typeLibPath));
    if (checkLibrary && MatchLibraryCoclasses(libId, bean) == CoclassVerdict::Other) {
        checkLibrary = false;
    }
    GUID page;
    char pageKeyPath[kFieldSize];
    const bool checkPage = ParseGuidText(propPage, &page) && !IsEqualGUID(page, bean) &&
                           BuildKeyPath(pageKeyPath, "CLSID\\", propPage, "") && IsPlainlyNoControl(page) &&
                           !IsServedFromWindowsFolder(pageKeyPath);
    OtherClaims claims;
    if ((checkLibrary || checkPage) &&
        FindOtherClaims(bean, checkLibrary ? &libId : nullptr, checkPage ? &page : nullptr, &claims)) {
        ownership.library = checkLibrary && !claims.library;
        ownership.propertyPage = checkPage && !claims.page;
    }
    return ownership;
}

HRESULT BeanRegistration::DeleteProgId() { return DeleteProgIdKeys(progId, clsidText, "\\ProgID"); }

HRESULT BeanRegistration::DeleteVersionIndependentProgId() {
    return DeleteProgIdKeys(versionIndependentProgId, clsidText, "\\VersionIndependentProgID");
}

HRESULT BeanRegistration::DeleteTypeLibFile() {
    return DeleteNamedFile(typeLibPath, typeLibPath[0] != '\0' && FindOwnership().library &&
                                            IsBeansTypeLibrary(typeLibPath, typeLib));
}

HRESULT BeanRegistration::DeleteRegFile() {
    return DeleteNamedFile(regFilePath, regFilePath[0] != '\0' && IsBeansRegistryScript(regFilePath, clsidText));
}

HRESULT BeanRegistration::DeleteTypeLibKeys() {
    // A library that is not the bean's keeps its key and its interfaces'.
    if (!FindOwnership().library) {
        return E_FAIL;
    }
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
    if (propPage[0] == '\0' || !IsGuidText(propPage) || !FindOwnership().propertyPage) {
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
