// Loads one registered type library the ways the tool does and reads what
// the tool reads from it, with nothing of the tool's own code in between:
// when this process ends abnormally on a library, the fault lies in the
// platform's type library reader, not in the tool.
// Usage: TypeLibProbe {LIBID}
// Writes the step it is at to standard output before each call.
#include <windows.h>
#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>

namespace {

void Step(const char* name) {
    std::printf("step: %s\n", name);
    std::fflush(stdout);
}

void Walk(ITypeLib* lib) {
    Step("GetTypeInfoCount");
    const UINT count = lib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        TYPEKIND kind;
        Step("GetTypeInfoType");
        if (FAILED(lib->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS) {
            continue;
        }
        ITypeInfo* coclass = nullptr;
        Step("GetTypeInfo");
        if (FAILED(lib->GetTypeInfo(i, &coclass))) {
            continue;
        }
        TYPEATTR* attr = nullptr;
        UINT implCount = 0;
        Step("GetTypeAttr");
        if (SUCCEEDED(coclass->GetTypeAttr(&attr))) {
            implCount = attr->cImplTypes;
            coclass->ReleaseTypeAttr(attr);
        }
        for (UINT n = 0; n < implCount; ++n) {
            INT flags = 0;
            HREFTYPE ref = 0;
            ITypeInfo* info = nullptr;
            Step("GetImplTypeFlags");
            coclass->GetImplTypeFlags(n, &flags);
            Step("GetRefTypeOfImplType");
            if (FAILED(coclass->GetRefTypeOfImplType(n, &ref))) {
                continue;
            }
            Step("GetRefTypeInfo");
            if (FAILED(coclass->GetRefTypeInfo(ref, &info))) {
                continue;
            }
            TYPEATTR* interfaceAttr = nullptr;
            Step("GetTypeAttr of an interface");
            if (SUCCEEDED(info->GetTypeAttr(&interfaceAttr))) {
                info->ReleaseTypeAttr(interfaceAttr);
            }
            info->Release();
        }
        coclass->Release();
    }
}

}  // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (argc != 2) {
        return 2;
    }
    OleInitialize(nullptr);
    wchar_t wide[64] = L"";
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, wide, 64);
    GUID libId = GUID_NULL;
    IIDFromString(wide, &libId);

    ITypeLib* lib = nullptr;
    Step("LoadRegTypeLib");
    if (SUCCEEDED(LoadRegTypeLib(libId, 1, 0, 0, &lib))) {
        Walk(lib);
        lib->Release();
    }
    BSTR path = nullptr;
    Step("QueryPathOfRegTypeLib");
    if (SUCCEEDED(QueryPathOfRegTypeLib(libId, 1, 0, 0, &path))) {
        Step("LoadTypeLibEx");
        if (SUCCEEDED(LoadTypeLibEx(path, REGKIND_NONE, &lib))) {
            Walk(lib);
            lib->Release();
        }
        SysFreeString(path);
    }
    // The registered path exactly as stored, as a file name of its own.
    char key[128];
    std::snprintf(key, sizeof key, "TypeLib\\%s\\1.0\\0\\win32", argv[1]);
    char stored[1024] = "";
    LONG size = sizeof stored;
    Step("RegQueryValueA");
    if (RegQueryValueA(HKEY_CLASSES_ROOT, key, stored, &size) == ERROR_SUCCESS) {
        wchar_t file[1024] = L"";
        MultiByteToWideChar(CP_ACP, 0, stored, -1, file, 1024);
        Step("LoadTypeLibEx of the stored path");
        if (SUCCEEDED(LoadTypeLibEx(file, REGKIND_NONE, &lib))) {
            Walk(lib);
            lib->Release();
        }
    }
    Step("done");
    OleUninitialize();
    return 0;
}
