#pragma once

#include <windows.h>
#include <oaidl.h>

#include "ComPtr.h"
#include "RemovalPlan.h"

namespace skolvane {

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
    // The file of a file step as the registry names it (the ANSI getters'
    // texts may name another file); null for the other steps.
    const wchar_t* FileOf(RemovalStep step) const;

    // What the unregistration removes and refuses, decided on first need,
    // before anything is removed, and the same for the rest of the record's
    // life. The bean's type library is given back once the plan is made.
    const RemovalPlan& Plan();

    // The unregistration's pieces, as the plan has them; each empties the
    // field of what it removed.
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

    void MakePlan();
    void PlanProgId(StepPlan* step, const char* field);
    void PlanLibraryAndPage();
    bool IsBeansLibraryFile();
    HRESULT Carry(RemovalStep step);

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
    // The same two files as the registry holds their names, read through
    // its Unicode functions: the files the plan checks and removes.
    wchar_t typeLibFile[kFieldSize];
    wchar_t regFile[kFieldSize];

    // The bean's type library as Load read it, kept until the plan is made,
    // so that no later step reads it again; and whether it was loaded from
    // the very name in typeLibPath.
    ComPtr<ITypeLib> library;
    bool libraryFromTypeLibPath;
    bool planned;
    RemovalPlan plan;
    // A planned removal failed while its piece was still there (refused,
    // in use): nothing more is removed, so that a later run can still find
    // the bean and finish.
    bool removalRefused;
};

}  // namespace skolvane
