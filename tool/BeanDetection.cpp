#include "BeanDetection.h"

#include <objbase.h>
#include <ole2.h>
#include <comcat.h>

#include "RegistryHelpers.h"
#include "ScopedHandles.h"

namespace skolvane {

namespace {

// All three: whichever kind of server the manager is registered with.
constexpr DWORD kManagerContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;

}  // namespace

HRESULT OpenCategoryInformation(ComPtr<ICatInformation>* info) {
    ComPtr<IUnknown> manager;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, kManagerContext, IID_IUnknown,
                                  manager.ReceiveVoid());
    if (FAILED(hr)) {
        return hr;
    }
    hr = OleRun(manager.Get());
    if (FAILED(hr)) {
        return hr;
    }
    // The creation reference goes when manager does, on every path.
    return manager->QueryInterface(IID_ICatInformation, info->ReceiveVoid());
}

int IsJavaBean(const CLSID* clsid) {
    if (clsid == nullptr) {
        return 0;
    }
    char keyPath[kRegistryTextSize];
    {
        TaskMemory<wchar_t> wide;
        TaskMemory<char> ansi;
        if (FAILED(StringFromCLSID(*clsid, wide.Receive())) || !wide ||
            FAILED(WideToAnsi(wide.Get(), ansi.Receive())) || !ansi ||
            !BuildKeyPath(keyPath, "CLSID\\", ansi.Get(), "")) {
            return 0;
        }
    }

    // The cheap registry test first: most controls are no beans.
    char javaClass[kRegistryTextSize];
    if (FAILED(ReadSubkeyDefault(HKEY_CLASSES_ROOT, keyPath, "JavaClass", javaClass))) {
        return 0;
    }

    ComPtr<ICatInformation> info;
    if (FAILED(OpenCategoryInformation(&info))) {
        return 0;
    }
    CATID categories[1] = {CATID_Control};
    // No required categories, but a real array: the manager is not asked to
    // cope with a null one.
    return info->IsClassOfCategories(*clsid, 1, categories, 0, categories) == S_OK ? 1 : 0;
}

}  // namespace skolvane
