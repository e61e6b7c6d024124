#include "BeanEnumerator.h"

#include <new>

#include "BeanDetection.h"

namespace skolvane {

const IID IID_IEnumBeanClsid = {0x3B17E4F0, 0xE0F7, 0x11D0, {0x85, 0x70, 0x00, 0x80, 0x5F, 0x2A, 0xDE, 0x08}};

BeanEnumerator::BeanEnumerator(IEnumCLSID* inner) : EnumeratorBase(inner) {
    static_cast<void>(BeanEnumerator::Reset());
}

HRESULT STDMETHODCALLTYPE BeanEnumerator::QueryInterface(REFIID iid, void** object) {
    if (object == nullptr) {
        return E_POINTER;
    }
    // Not IEnumCLSID: this enumeration yields beans only, and a caller asking
    // for the system interface expects every class of the category.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IEnumBeanClsid)) {
        IEnumBeanClsid* self = this;
        *object = self;
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE BeanEnumerator::AddRef() { return static_cast<ULONG>(InterlockedIncrement(&refCount)); }

ULONG STDMETHODCALLTYPE BeanEnumerator::Release() {
    const LONG count = InterlockedDecrement(&refCount);
    if (count != 0) {
        return static_cast<ULONG>(count);
    }
    delete this;  // innerEnum goes with the object
    return 0;
}

HRESULT STDMETHODCALLTYPE BeanEnumerator::Next(ULONG /*count*/, CLSID* elements, ULONG* fetched) {
    // A loop, not a call per skipped class: tens of thousands of non-bean
    // controls in a row must not cost as many stack frames.
    for (;;) {
        const HRESULT hr = innerEnum->Next(1, elements, nullptr);
        if (hr != S_OK) {
            return hr;  // S_FALSE at the end, or the inner failure
        }
        if (IsJavaBean(&elements[0])) {
            if (fetched != nullptr) {
                *fetched = 1;
            }
            return S_OK;
        }
    }
}

HRESULT STDMETHODCALLTYPE BeanEnumerator::Skip(ULONG /*count*/) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE BeanEnumerator::Reset() { return innerEnum->Reset(); }

HRESULT STDMETHODCALLTYPE BeanEnumerator::Clone(IEnumBeanClsid** /*clone*/) { return E_NOTIMPL; }

HRESULT CreateBeanEnumerator(ComPtr<IEnumBeanClsid>* out) {
    ComPtr<ICatInformation> info;
    HRESULT hr = OpenCategoryInformation(&info);
    if (FAILED(hr)) {
        return hr;
    }
    CATID categories[1] = {CATID_Control};
    ComPtr<IEnumCLSID> controls;
    hr = info->EnumClassesOfCategories(1, categories, 0, categories, controls.Receive());
    if (FAILED(hr)) {
        return hr;
    }
    BeanEnumerator* enumerator = new (std::nothrow) BeanEnumerator(controls.Get());
    if (enumerator == nullptr) {
        return E_OUTOFMEMORY;
    }
    *out = enumerator;  // the first reference: 0 to 1
    return hr;
}

}  // namespace skolvane
