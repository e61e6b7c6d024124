#pragma once

#include <windows.h>
#include <objbase.h>
#include <comcat.h>

#include "ComPtr.h"

namespace skolvane {

// {3B17E4F0-E0F7-11D0-8570-00805F2ADE08}
extern const IID IID_IEnumBeanClsid;

// The tool's enumeration of beans: the slots of IEnumCLSID under an IID of
// its own, so that nobody mistakes it for the unfiltered system enumeration.
struct IEnumBeanClsid : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Next(ULONG count, CLSID* elements, ULONG* fetched) = 0;
    virtual HRESULT STDMETHODCALLTYPE Skip(ULONG count) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IEnumBeanClsid** clone) = 0;
};

// The data every enumerator over a category enumeration shares; the
// operations are left to the concrete class.
class EnumeratorBase : public IEnumBeanClsid {
public:
    EnumeratorBase(const EnumeratorBase&) = delete;
    EnumeratorBase& operator=(const EnumeratorBase&) = delete;

protected:
    // Takes a reference of its own on inner when it is not null.
    explicit EnumeratorBase(IEnumCLSID* inner) noexcept : refCount(0), innerEnum(inner) {}
    ~EnumeratorBase() = default;

    LONG refCount;
    ComPtr<IEnumCLSID> innerEnum;
};

// Lets through only the classes of the inner enumeration that are beans.
// Lives on the heap and frees itself when its last reference goes.
class BeanEnumerator final : public EnumeratorBase {
public:
    // Starts with no reference (the creator takes the first one) and rewinds
    // inner; raises _com_error(E_POINTER) when inner is null.
    explicit BeanEnumerator(IEnumCLSID* inner);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Yields at most one bean per call, whatever count asks for; walks past
    // every non-bean before it. At the end returns what the inner
    // enumeration returns (S_FALSE) and leaves fetched unwritten.
    HRESULT STDMETHODCALLTYPE Next(ULONG count, CLSID* elements, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;   // E_NOTIMPL
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumBeanClsid** clone) override;  // E_NOTIMPL

private:
    ~BeanEnumerator() = default;
};

// A new BeanEnumerator over the classes of category Control, with one
// reference, in *out. On failure returns the failing HRESULT (E_OUTOFMEMORY
// when the object cannot be allocated) and leaves *out as it was.
HRESULT CreateBeanEnumerator(ComPtr<IEnumBeanClsid>* out);

}  // namespace skolvane
