#pragma once

#include <windows.h>

namespace skolvane {

// Size of every text field of the record and of the callers' buffers.
constexpr size_t kFieldSize = 260;

// Everything the tool knows about one registered bean: its CLSID and eleven
// texts read from the registry, the ProgID lookup and the registered type
// library. A plain stack object; not copied.
class BeanRegistration {
public:
    BeanRegistration();
    BeanRegistration(const BeanRegistration&) = delete;
    BeanRegistration& operator=(const BeanRegistration&) = delete;
    virtual ~BeanRegistration();

    // Frees the CLSID copy and empties every text.
    void Clear();
    // Fills the record for the class; what is not found stays empty. S_OK.
    HRESULT Load(const CLSID* clsid);

    // Each copies its field into buffer (kFieldSize bytes) and returns S_OK,
    // or returns E_FAIL, buffer untouched, when the field is empty.
    HRESULT GetClsidText(char* buffer) const;
    HRESULT GetJarFileName(char* buffer) const;
    HRESULT GetProgId(char* buffer) const;
    HRESULT GetVersionIndependentProgId(char* buffer) const;
    HRESULT GetTypeLib(char* buffer) const;
    HRESULT GetTypeLibPath(char* buffer) const;
    HRESULT GetRegFilePath(char* buffer) const;
    HRESULT GetPropPage(char* buffer) const;

    // The unregistration's pieces; each empties the field of what it removed.
    HRESULT DeleteProgId();
    HRESULT DeleteVersionIndependentProgId();
    HRESULT DeleteTypeLibFile();
    HRESULT DeleteRegFile();
    HRESULT DeleteTypeLibKeys();
    HRESULT DeletePropPage();
    HRESULT DeleteClsidKey();

private:
    // The tests read the two interface texts, which have no getter.
    friend struct BeanRegistrationTestAccess;

    // Whether the type library and the property page class that the
    // registration names are this bean's alone. Worked out on first need,
    // before the first of them is removed, in one pass over the classes.
    struct Ownership {
        bool known;
        bool library;
        bool propertyPage;
    };
    const Ownership& FindOwnership();

    CLSID* clsid;  // task memory, or null
    char clsidText[kFieldSize];
    char jarFileName[kFieldSize];
    char javaClass[kFieldSize];
    char progId[kFieldSize];
    char versionIndependentProgId[kFieldSize];
    char propPage[kFieldSize];
    char typeLib[kFieldSize];
    char defaultInterface[kFieldSize];
    char sourceInterface[kFieldSize];
    char typeLibPath[kFieldSize];
    char regFilePath[kFieldSize];
    Ownership ownership;
};

}  // namespace skolvane
