// The record's life and its reading side: Load fills it from the registry,
// the ProgID lookup and the bean's registered type library. The deletion
// operations live in BeanDeletion.cpp.
#include "BeanRegistration.h"

#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstring>
#include <cwchar>

#include "ComPtr.h"
#include "RegistryHelpers.h"
#include "ScopedHandles.h"
#include "TypeLibraryLoad.h"

namespace skolvane {
namespace {

// Copies text into a field only when it fits whole; a text cut short would
// name some other key or file.
void CopyField(char (&field)[kFieldSize], const char* text) {
    const size_t length = std::strlen(text);
    if (length < kFieldSize) {
        std::memcpy(field, text, length + 1);
    }
}

// A UTF-16 text from COM into a field, through the ANSI conversion.
void CopyWideField(char (&field)[kFieldSize], const wchar_t* text) {
    TaskMemory<char> ansi;
    WideToAnsi(text, ansi.Receive());
    if (ansi) {
        CopyField(field, ansi.Get());
    }
}

// One subkey's default value into a field; the field stays empty when the
// read fails.
void ReadField(char (&field)[kFieldSize], const char* keyPath, const char* subkeyName) {
    char value[kRegistryTextSize];
    if (SUCCEEDED(ReadSubkeyDefault(HKEY_CLASSES_ROOT, keyPath, subkeyName, value))) {
        CopyField(field, value);
    }
}

// The registry script written beside the type library: the library's path
// with the extension of its file name replaced by ".reg". A "." in a folder
// name is not an extension, so a file name without one gets ".reg" appended
// rather than pointing at some file in a parent folder.
void DeriveRegFilePath(char (&regFilePath)[kFieldSize], const char* typeLibPath) {
    const char* fileName = typeLibPath;
    for (const char* p = typeLibPath; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            fileName = p + 1;
        }
    }
    const char* dot = std::strrchr(fileName, '.');
    const size_t stemLength = dot != nullptr ? static_cast<size_t>(dot - typeLibPath) : std::strlen(typeLibPath);
    static const char kExtension[] = ".reg";
    if (stemLength + sizeof kExtension > kFieldSize) {
        return;
    }
    std::memcpy(regFilePath, typeLibPath, stemLength);
    std::memcpy(regFilePath + stemLength, kExtension, sizeof kExtension);
}

// The same for the name as the registry holds it.
void DeriveRegFile(wchar_t (&regFile)[kFieldSize], const wchar_t* typeLibFile) {
    const wchar_t* fileName = typeLibFile;
    for (const wchar_t* p = typeLibFile; *p != L'\0'; ++p) {
        if (*p == L'\\' || *p == L'/') {
            fileName = p + 1;
        }
    }
    const wchar_t* dot = std::wcsrchr(fileName, L'.');
    const size_t stemLength =
        dot != nullptr ? static_cast<size_t>(dot - typeLibFile) : std::wcslen(typeLibFile);
    static const wchar_t kExtension[] = L".reg";
    if (stemLength + sizeof kExtension / sizeof kExtension[0] > kFieldSize) {
        return;
    }
    std::wmemcpy(regFile, typeLibFile, stemLength);
    std::wmemcpy(regFile + stemLength, kExtension, sizeof kExtension / sizeof kExtension[0]);
}

// The library's file name through the registry's Unicode functions, from
// the value ansi was read from: taken only when it is a text whose ANSI
// form is ansi (the same value, read the same way); otherwise ansi as the
// system reads it, as before.
void ReadFileName(wchar_t (&file)[kFieldSize], const char* keyPath, const char* ansi) {
    file[0] = L'\0';
    wchar_t wide[kFieldSize] = {};
    char ansiPath[kRegistryTextSize];
    wchar_t path[kRegistryTextSize];
    char narrow[kFieldSize];
    ScopedRegKey key;
    DWORD type = REG_NONE;
    DWORD size = sizeof wide - sizeof(wchar_t);
    const bool read =
        BuildKeyPath(ansiPath, keyPath, "\\", "win32") &&
        MultiByteToWideChar(CP_ACP, 0, ansiPath, -1, path, kRegistryTextSize) > 0 &&
        RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key.Receive()) == ERROR_SUCCESS &&
        RegQueryValueExW(key.Get(), nullptr, nullptr, &type, reinterpret_cast<BYTE*>(wide), &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) &&
        WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr) > 0 &&
        std::strcmp(narrow, ansi) == 0;
    if (read) {
        std::wmemcpy(file, wide, std::wcslen(wide) + 1);
    } else if (MultiByteToWideChar(CP_ACP, 0, ansi, -1, file, kFieldSize) <= 0) {
        file[0] = L'\0';
    }
}

// A type's attributes, given back when the owner goes.
class ScopedTypeAttr {
public:
    explicit ScopedTypeAttr(ITypeInfo* info) : info_(info) {
        if (FAILED(info_->GetTypeAttr(&attr_))) {
            attr_ = nullptr;
        }
    }
    ScopedTypeAttr(const ScopedTypeAttr&) = delete;
    ScopedTypeAttr& operator=(const ScopedTypeAttr&) = delete;
    ~ScopedTypeAttr() {
        if (attr_ != nullptr) {
            info_->ReleaseTypeAttr(attr_);
        }
    }
    const TYPEATTR* Get() const { return attr_; }

private:
    ITypeInfo* info_;
    TYPEATTR* attr_ = nullptr;
};

// The first coclass of the library, found by kind; empty when it has none.
void FindFirstCoclass(ITypeLib* library, ComPtr<ITypeInfo>* coclass) {
    const UINT count = library->GetTypeInfoCount();
    for (UINT index = 0; index < count; ++index) {
        TYPEKIND kind = TKIND_MAX;
        if (SUCCEEDED(library->GetTypeInfoType(index, &kind)) && kind == TKIND_COCLASS) {
            if (FAILED(library->GetTypeInfo(index, coclass->Receive()))) {
                coclass->Reset();
            }
            return;
        }
    }
}

// The IID text of the interface that the coclass implements at index;
// false when any step fails.
bool ImplementedInterfaceText(ITypeInfo* coclass, UINT index, TaskMemory<wchar_t>* iidText) {
    HREFTYPE ref = 0;
    ComPtr<ITypeInfo> info;
    if (FAILED(coclass->GetRefTypeOfImplType(index, &ref)) || FAILED(coclass->GetRefTypeInfo(ref, info.Receive())) ||
        !info) {
        return false;
    }
    const ScopedTypeAttr attr(info.Get());
    return attr.Get() != nullptr && SUCCEEDED(StringFromIID(attr.Get()->guid, iidText->Receive())) && *iidText;
}

}  // namespace

BeanRegistration::BeanRegistration()
    : clsid(nullptr),
      clsidText{},
      jarFileName{},
      javaClass{},
      progId{},
      versionIndependentProgId{},
      propPage{},
      typeLib{},
      defaultInterface{},
      sourceInterface{},
      typeLibPath{},
      regFilePath{},
      typeLibFile{},
      regFile{},
      libraryFromTypeLibPath(false),
      planned(false),
      removalRefused(false) {}

BeanRegistration::~BeanRegistration() { Clear(); }

void BeanRegistration::Clear() {
    CoTaskMemFree(clsid);
    clsid = nullptr;
    char* const texts[] = {
        clsidText, jarFileName,      javaClass,       progId,      versionIndependentProgId, propPage,
        typeLib,   defaultInterface, sourceInterface, typeLibPath, regFilePath,
    };
    for (char* text : texts) {
        text[0] = '\0';
    }
    typeLibFile[0] = L'\0';
    regFile[0] = L'\0';
    library.Reset();
    libraryFromTypeLibPath = false;
    planned = false;
    plan.Clear();
    removalRefused = false;
}

HRESULT BeanRegistration::Load(const CLSID* source) {
    Clear();
    clsid = static_cast<CLSID*>(CoTaskMemAlloc(sizeof(CLSID)));
    if (clsid != nullptr) {
        *clsid = *source;
    }
    // Without memory for the copy the caller's CLSID still serves this call.
    const CLSID& id = clsid != nullptr ? *clsid : *source;

    {
        TaskMemory<wchar_t> wide;
        if (SUCCEEDED(StringFromCLSID(id, wide.Receive())) && wide) {
            CopyWideField(clsidText, wide.Get());
        }
    }
    // Without the CLSID text there is no class key to read.
    char path[kRegistryTextSize];
    if (clsidText[0] == '\0' || !BuildKeyPath(path, "CLSID\\", clsidText, "")) {
        return S_OK;
    }
    // Only a ProgID stored as a text is one. The platform converts one stored
    // as bytes (binary or untyped) into a block of twice their size whose
    // tail it leaves as it found it, and one that is no terminated text can
    // come back without a NUL inside its block at all.
    char progIdPath[kRegistryTextSize];
    if (BuildKeyPath(progIdPath, path, "\\ProgID", "") && DefaultValueIsText(HKEY_CLASSES_ROOT, progIdPath)) {
        TaskMemory<wchar_t> wide;
        if (SUCCEEDED(ProgIDFromCLSID(id, wide.Receive())) && IsTerminatedInTaskBlock(wide.Get())) {
            CopyWideField(progId, wide.Get());
        }
    }
    ReadField(jarFileName, path, "JarFileName");
    ReadField(javaClass, path, "JavaClass");
    ReadField(versionIndependentProgId, path, "VersionIndependentProgID");
    ReadField(propPage, path, "PropPage");
    ReadField(typeLib, path, "TypeLib");
    if (typeLib[0] == '\0') {
        return S_OK;
    }

    if (BuildKeyPath(path, "TypeLib\\", typeLib, "\\1.0\\0")) {
        ReadField(typeLibPath, path, "win32");
        if (typeLibPath[0] != '\0') {
            DeriveRegFilePath(regFilePath, typeLibPath);
            ReadFileName(typeLibFile, path, typeLibPath);
            if (regFilePath[0] != '\0') {
                DeriveRegFile(regFile, typeLibFile);
                if (regFile[0] == L'\0' && MultiByteToWideChar(CP_ACP, 0, regFilePath, -1, regFile, kFieldSize) <= 0) {
                    regFile[0] = L'\0';
                }
            }
        }
    }

    GUID libId = GUID_NULL;
    {
        TaskMemory<wchar_t> wide;
        AnsiToWide(typeLib, wide.Receive());
        if (!wide || FAILED(IIDFromString(wide.Get(), &libId))) {
            return S_OK;
        }
    }
    wchar_t registeredPath[MAX_PATH + 1];
    const HRESULT loaded = LoadRegisteredLibrary(libId, &library, registeredPath);
    if (typeLibFile[0] != L'\0' && registeredPath[0] != L'\0') {
        libraryFromTypeLibPath = std::wcscmp(typeLibFile, registeredPath) == 0;
    }
    if (FAILED(loaded)) {
        return S_OK;
    }
    ComPtr<ITypeInfo> coclass;
    FindFirstCoclass(library.Get(), &coclass);
    if (!coclass) {
        return S_OK;
    }
    UINT implementedCount = 0;
    {
        const ScopedTypeAttr attr(coclass.Get());
        if (attr.Get() != nullptr) {
            implementedCount = attr.Get()->cImplTypes;
        }
    }
    // A later default of the same kind replaces an earlier one.
    for (UINT index = 0; index < implementedCount; ++index) {
        INT flags = 0;
        if (FAILED(coclass->GetImplTypeFlags(index, &flags)) || (flags & IMPLTYPEFLAG_FDEFAULT) == 0) {
            continue;
        }
        TaskMemory<wchar_t> iidText;
        if (!ImplementedInterfaceText(coclass.Get(), index, &iidText)) {
            continue;
        }
        char(&field)[kFieldSize] = (flags & IMPLTYPEFLAG_FSOURCE) != 0 ? sourceInterface : defaultInterface;
        CopyWideField(field, iidText.Get());
    }
    return S_OK;
}

namespace {

HRESULT CopyOut(const char* field, char* buffer) {
    if (field[0] == '\0') {
        return E_FAIL;
    }
    std::memcpy(buffer, field, std::strlen(field) + 1);
    return S_OK;
}

}  // namespace

HRESULT BeanRegistration::GetClsidText(char* buffer) const { return CopyOut(clsidText, buffer); }
HRESULT BeanRegistration::GetJarFileName(char* buffer) const { return CopyOut(jarFileName, buffer); }
HRESULT BeanRegistration::GetProgId(char* buffer) const { return CopyOut(progId, buffer); }
HRESULT BeanRegistration::GetVersionIndependentProgId(char* buffer) const {
    return CopyOut(versionIndependentProgId, buffer);
}
HRESULT BeanRegistration::GetTypeLib(char* buffer) const { return CopyOut(typeLib, buffer); }
HRESULT BeanRegistration::GetTypeLibPath(char* buffer) const { return CopyOut(typeLibPath, buffer); }
HRESULT BeanRegistration::GetRegFilePath(char* buffer) const { return CopyOut(regFilePath, buffer); }
HRESULT BeanRegistration::GetPropPage(char* buffer) const { return CopyOut(propPage, buffer); }

const wchar_t* BeanRegistration::FileOf(RemovalStep step) const {
    return step == kTypeLibFileStep ? typeLibFile : step == kRegFileStep ? regFile : nullptr;
}

}  // namespace skolvane
