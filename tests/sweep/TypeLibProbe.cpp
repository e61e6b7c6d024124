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

// Calls load with a guard band just above the callee's frames: a reader
// that writes past a buffer on its stack reaches the band before it
// reaches a return address, so the overrun is seen even where it would
// not make this small process fail.
template <class Load>
HRESULT Guarded(const char* step, Load load) {
    volatile unsigned char band[1024];
    for (size_t i = 0; i < sizeof band; ++i) {
        band[i] = 0xA5;
    }
    Step(step);
    const HRESULT hr = load();
    for (size_t i = 0; i < sizeof band; ++i) {
        if (band[i] != 0xA5) {
            std::printf("step: %s wrote past a buffer on its stack\n", step);
            std::fflush(stdout);
            ExitProcess(0xC0000409);  // a stack buffer overrun
        }
    }
    return hr;
}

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
    if (SUCCEEDED(Guarded("LoadRegTypeLib", [&] { return LoadRegTypeLib(libId, 1, 0, 0, &lib); }))) {
        Walk(lib);
        lib->Release();
    }
    BSTR path = nullptr;
    if (SUCCEEDED(Guarded("QueryPathOfRegTypeLib", [&] { return QueryPathOfRegTypeLib(libId, 1, 0, 0, &path); }))) {
        if (SUCCEEDED(Guarded("LoadTypeLibEx", [&] { return LoadTypeLibEx(path, REGKIND_NONE, &lib); }))) {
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
        if (SUCCEEDED(Guarded("LoadTypeLibEx of the stored path",
                              [&] { return LoadTypeLibEx(file, REGKIND_NONE, &lib); }))) {
            Walk(lib);
            lib->Release();
        }
    }
    Step("done");
    OleUninitialize();
    return 0;
}
