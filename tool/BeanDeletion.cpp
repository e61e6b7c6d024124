// The pieces that "-u" removes. The values of a registration decide which
// keys go, so before a key is removed it is checked to be this bean's: a
// corrupt or hostile value must not take another product's registration,
// or a whole branch of HKEY_CLASSES_ROOT, with it. Everything is decided in
// one plan before the first piece goes; "-u" carries it out and "-e"
// writes it down.
#include "BeanRegistration.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>

#include "BeanOwnership.h"
#include "ComPtr.h"
#include "RegistryHelpers.h"
#include "RegistryViews.h"
#include "ScopedHandles.h"
#include "TypeLibraryLoad.h"

namespace skolvane {
namespace {

// The subkeys that prove a piece the bean's, removed last (see Removal).
const char* const kProgIdProof[] = {"CLSID", nullptr};
const char* const kPageProof[] = {"InprocServer32", "LocalServer32", nullptr};
const char* const kInterfaceProof[] = {"TypeLib", nullptr};
// The class key names its ProgIDs until its bean marks are gone, so that a
// run stopped after the ProgID keys went still finds the bean by them.
const char* const kClassProof[] = {"Implemented Categories\\{40FC6ED4-2438-11CF-A3DB-080036F12502}", "ProgID",
                                   "VersionIndependentProgID", "JavaClass", nullptr};

// Why a piece stays.
const char kNoProgIdName[] = "it is no ProgID key name";
const char kProgIdOfAnother[] = "its key is not there or does not lead to this bean's class";
const char kPathTooLong[] = "its key path would not fit";
const char kLibIdNoGuid[] = "the library's LIBID is no GUID text";
const char kSystemLibrary[] = "it is a library of the system";
const char kLibraryOfOthers[] = "the library's coclasses are all other classes";
const char kLibraryInWindows[] = "the library lies in the Windows folder";
const char kLibraryShared[] = "another class names the same library";
const char kClassesUnread[] = "the classes on this machine could not all be read";
const char kNotBeansLibraryFile[] = "the file is no type library with this bean's LIBID";
const char kNotBeansScript[] = "the file is no registry script naming this bean's class";
const char kPageNoGuid[] = "it is no GUID text";
const char kPageIsBean[] = "it is the bean itself";
const char kSystemClass[] = "it is a class of the system";
const char kPageIsControl[] = "it is a control";
const char kPageServedBySystem[] = "a system file that is not the bean's own server serves it";
const char kPageShared[] = "another class names it as its property page";
const char kNoMemory[] = "there was no memory to plan its removal";
// Under WOW64: what 64-bit programs registered in the keys both views share.
const char kProgIdOfSixtyFourBitClass[] = "a class registered for 64-bit programs has this bean's CLSID, and the key serves it too";
const char kLibraryOfSixtyFourBitClass[] = "a class registered for 64-bit programs names the same library";
const char kLibraryForOtherPlatform[] = "the library is also registered for a platform other than win32";
const char kSixtyFourBitUnread[] = "the registrations of 64-bit programs could not all be read";
const char kCopyNotTheSame[] =
    "this copy in the 64-bit view holds what the 32-bit view's key of the same name does not, so it may be "
    "another program's";
// Pieces that stay because of what the machine does now; "-u" stops there.
const char kFileHeld[] =
    "the file is there but does not open (another program holds it, or access to it is denied), so \"-u\" "
    "removes nothing of the bean: run it again once the file is free";
const char kWhileFileHeld[] =
    "\"-u\" removes nothing of the bean while a file of it is there but does not open: run it again once the "
    "file is free";

// True for a reason that a later run may no longer have: the piece may be
// the bean's own, and stays only for now.
bool IsForNow(const char* why) {
    return why == kFileHeld || why == kWhileFileHeld || why == kClassesUnread || why == kSixtyFourBitUnread ||
           why == kNoMemory;
}

// Null, or why the key cannot be planned.
const char* AddKey(StepPlan* step, const char* prefix, const char* value, const char* suffix,
                   const char* const* proofLast, bool afterPrevious = false, bool decides = true, REGSAM view = 0) {
    Removal removal;
    removal.kind = Removal::Kind::Key;
    removal.view = view;
    if (!BuildKeyPath(removal.path, prefix, value, suffix)) {
        return kPathTooLong;
    }
    removal.proofLast = proofLast;
    removal.afterPrevious = afterPrevious;
    removal.decides = decides;
    return step->removals.Append(removal) ? nullptr : kNoMemory;
}

// path is the file's ANSI text, file its name as the registry holds it.
const char* AddFile(StepPlan* step, const char* path, const wchar_t* file) {
    Removal removal;
    removal.kind = Removal::Kind::File;
    std::memcpy(removal.path, path, std::strlen(path) + 1);  // fields of the record: they fit
    std::wmemcpy(removal.file, file, std::wcslen(file) + 1);
    return step->removals.Append(removal) ? nullptr : kNoMemory;
}

// A step with a reason to stay removes nothing.
void Refuse(StepPlan* step, const char* why) {
    if (why != nullptr) {
        step->refusal = why;
        step->forNow = IsForNow(why);
        step->removals.Clear();
    }
}

// The same, naming the registration that keeps the piece (may be empty).
void Refuse(StepPlan* step, const char* why, const char* keptFor) {
    Refuse(step, why);
    if (why != nullptr) {
        std::memcpy(step->keptFor, keptFor, std::strlen(keptFor) + 1);  // both are kFieldSize
    }
}

// Under WOW64, why the library (typeLib, libId) stays for 64-bit programs,
// with the registration that keeps it in keptFor; null when none does. Its
// registrations for other platforms are read first: they need no walk.
const char* SixtyFourBitLibraryRefusal(const char* typeLib, const GUID& libId, char (&keptFor)[kFieldSize]) {
    if (FindOtherPlatformRegistration(typeLib, keptFor, kFieldSize)) {
        return keptFor[0] != '\0' ? kLibraryForOtherPlatform : kSixtyFourBitUnread;
    }
    if (FindSixtyFourBitClaim(libId, keptFor, kFieldSize)) {
        return keptFor[0] != '\0' ? kLibraryOfSixtyFourBitClass : kSixtyFourBitUnread;
    }
    return nullptr;
}

// True when a file that the registration names is there but does not open
// for reading, as the checks below read it: another program holds it
// without sharing it (a host still running the bean), or access is denied.
// Whether it is the bean's cannot be told until it opens. A folder is no
// such file.
bool IsHeldOrDenied(const wchar_t* path) {
    const DWORD attributes = GetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && error != ERROR_INVALID_NAME &&
               error != ERROR_BAD_PATHNAME && error != ERROR_INVALID_DRIVE && error != ERROR_BAD_NETPATH;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return false;
    }
    ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
        return false;
    }
    const DWORD error = GetLastError();
    return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

// True when the file lies in the Windows folder, by its ANSI text and,
// when that names another file (a letter the code page lacks), by its name
// as the registry holds it as well: either way it is the system's.
bool FileLiesInWindowsFolder(const char* path, const wchar_t* file) {
    wchar_t widened[kFieldSize];
    const bool lossy = MultiByteToWideChar(CP_ACP, 0, path, -1, widened, kFieldSize) <= 0 ||
                       std::wcscmp(widened, file) != 0;
    return LiesInWindowsFolder(path) || (lossy && LiesInWindowsFolder(file));
}

// The piece stays for now, and "-u" stops there.
void RefuseForNow(StepPlan* step, const char* why) {
    Refuse(step, why);
    step->stops = true;
}

// True when the library's own attributes give the LIBID.
bool HasLibId(ITypeLib* library, const GUID& libId) {
    TLIBATTR* attributes = nullptr;
    if (FAILED(library->GetLibAttr(&attributes)) || attributes == nullptr) {
        return false;
    }
    const bool same = IsEqualGUID(attributes->guid, libId) != FALSE;
    library->ReleaseTLibAttr(attributes);
    return same;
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
bool IsBeansRegistryScript(const wchar_t* path, const char* clsidText) {
    constexpr DWORD kLargestScript = 16 * 1024 * 1024;
    ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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

}  // namespace

const RemovalPlan& BeanRegistration::Plan() {
    if (!planned) {
        MakePlan();
    }
    return plan;
}

void BeanRegistration::MakePlan() {
    planned = true;
    plan.Clear();
    if (progId[0] != '\0') {
        PlanProgId(&plan.steps[kProgIdStep], progId);
    }
    if (versionIndependentProgId[0] != '\0') {
        PlanProgId(&plan.steps[kVersionIndependentProgIdStep], versionIndependentProgId);
    }
    PlanLibraryAndPage();
    if (clsidText[0] != '\0') {
        Refuse(&plan.steps[kClsidStep], AddKey(&plan.steps[kClsidStep], "CLSID\\", clsidText, "", kClassProof));
    }
    // While a piece stays for now, nothing goes, the pieces before it
    // included: a run once the file is free finds the bean whole, by the
    // same command line. The plan says so, so that "-e" writes down what
    // "-u" removes and no more.
    const bool stopped = plan.Stops();
    for (StepPlan& step : plan.steps) {
        if (stopped && step.refusal == nullptr && step.removals.Size() > 0) {
            Refuse(&step, kWhileFileHeld);
        }
    }
    // Nothing reads the library again, and its file may be about to go.
    library.Reset();
}

// A ProgID key. It goes only when it is a ProgID key at all, one name that
// is no branch of HKEY_CLASSES_ROOT, and its CLSID subkey names this class.
// The class key's subkey that names it goes with the class key.
void BeanRegistration::PlanProgId(StepPlan* step, const char* field) {
    GUID bean;
    if (!IsProgIdName(field)) {
        Refuse(step, kNoProgIdName);
    } else if (!ParseGuidText(clsidText, &bean) || !HasProgIdKeyShape(field) ||
               !SubkeyNamesGuid(HKEY_CLASSES_ROOT, field, "CLSID", bean)) {
        Refuse(step, kProgIdOfAnother);
    } else if (char keptFor[kFieldSize]; RunsUnderWow64() && FindSixtyFourBitClass(clsidText, keptFor, kFieldSize)) {
        // ProgID keys are shared by both views: a 64-bit class of the same
        // CLSID finds itself through this key as well.
        Refuse(step, keptFor[0] != '\0' ? kProgIdOfSixtyFourBitClass : kSixtyFourBitUnread, keptFor);
    } else {
        Refuse(step, AddKey(step, "", field, "", kProgIdProof));
    }
}

// The library is the bean's when it is no library of the system, no other
// class names it, and either it loads and one of its coclasses is the bean,
// or it does not load (or holds no coclass) and its file, if there is one,
// does not lie in the Windows folder. The files named beside it, and its
// interfaces, are the bean's only when the library is.
// The property page class is the bean's when it is not the bean, no class
// of the system, no control, served by no system file but the bean's own
// server, and named as a page by no other class.
void BeanRegistration::PlanLibraryAndPage() {
    GUID bean;
    const bool beanKnown = ParseGuidText(clsidText, &bean);

    GUID libId = GUID_NULL;
    const char* libraryRefusal = nullptr;
    if (!ParseGuidText(typeLib, &libId)) {
        libraryRefusal = kLibIdNoGuid;
    } else if (!beanKnown || IsSystemLibrary(libId)) {
        libraryRefusal = kSystemLibrary;
    } else {
        const CoclassVerdict coclasses = MatchLibraryCoclasses(library.Get(), bean);
        if (coclasses == CoclassVerdict::Other) {
            libraryRefusal = kLibraryOfOthers;
        } else if (coclasses == CoclassVerdict::Unknown && typeLibPath[0] != '\0' && IsHeldOrDenied(typeLibFile)) {
            // It may not have loaded only because it is in use.
            libraryRefusal = kFileHeld;
        } else if (coclasses == CoclassVerdict::Unknown && typeLibPath[0] != '\0' &&
                   GetFileAttributesW(typeLibFile) != INVALID_FILE_ATTRIBUTES &&
                   FileLiesInWindowsFolder(typeLibPath, typeLibFile)) {
            // Without the proof of a coclass, a file there is the system's.
            libraryRefusal = kLibraryInWindows;
        }
    }

    GUID page = GUID_NULL;
    const char* pageRefusal = nullptr;
    char pageKeyPath[kFieldSize];
    char beanKeyPath[kFieldSize];
    if (propPage[0] != '\0') {
        if (!ParseGuidText(propPage, &page) || !BuildKeyPath(pageKeyPath, "CLSID\\", propPage, "") ||
            !BuildKeyPath(beanKeyPath, "CLSID\\", clsidText, "")) {
            pageRefusal = kPageNoGuid;
        } else if (!beanKnown || IsEqualGUID(page, bean)) {
            pageRefusal = kPageIsBean;
        } else if (IsPlatformGuid(page)) {
            pageRefusal = kSystemClass;
        } else if (!IsPlainlyNoControl(page)) {
            pageRefusal = kPageIsControl;
        } else if (!IsServedLikeBean(pageKeyPath, beanKeyPath)) {
            pageRefusal = kPageServedBySystem;
        }
    }

    // One pass over the classes for both: a shared library or page stays
    // until its last bean goes.
    const bool askLibrary = typeLib[0] != '\0' && libraryRefusal == nullptr;
    const bool askPage = propPage[0] != '\0' && pageRefusal == nullptr;
    if (askLibrary || askPage) {
        OtherClaims claims;
        if (!FindOtherClaims(bean, askLibrary ? &libId : nullptr, askPage ? &page : nullptr, &claims)) {
            libraryRefusal = askLibrary ? kClassesUnread : libraryRefusal;
            pageRefusal = askPage ? kClassesUnread : pageRefusal;
        } else {
            libraryRefusal = askLibrary && claims.library ? kLibraryShared : libraryRefusal;
            pageRefusal = askPage && claims.page ? kPageShared : pageRefusal;
        }
    }
    // The library's key is shared by both views, and its file may serve
    // 64-bit programs too: what they registered keeps it. The class keys,
    // the page's and the interfaces' are the 32-bit view's own.
    char libraryKeptFor[kFieldSize] = "";
    if (libraryRefusal == nullptr && typeLib[0] != '\0' && RunsUnderWow64()) {
        libraryRefusal = SixtyFourBitLibraryRefusal(typeLib, libId, libraryKeptFor);
    }

    if (typeLibPath[0] != '\0') {
        StepPlan& step = plan.steps[kTypeLibFileStep];
        if (libraryRefusal == kFileHeld) {
            RefuseForNow(&step, libraryRefusal);
        } else if (libraryRefusal != nullptr) {
            Refuse(&step, libraryRefusal, libraryKeptFor);
        } else if (!IsBeansLibraryFile()) {
            Refuse(&step, kNotBeansLibraryFile);
        } else {
            Refuse(&step, AddFile(&step, typeLibPath, typeLibFile));
        }
    }
    // The script's path is made from the library's, so it is the bean's
    // only when the library is.
    if (regFilePath[0] != '\0') {
        StepPlan& step = plan.steps[kRegFileStep];
        if (libraryRefusal != nullptr) {
            Refuse(&step, libraryRefusal == kFileHeld ? kWhileFileHeld : libraryRefusal, libraryKeptFor);
        } else if (IsHeldOrDenied(regFile)) {
            RefuseForNow(&step, kFileHeld);
        } else if (!IsBeansRegistryScript(regFile, clsidText)) {
            Refuse(&step, kNotBeansScript);
        } else {
            Refuse(&step, AddFile(&step, regFilePath, regFile));
        }
    }
    if (typeLib[0] != '\0') {
        StepPlan& step = plan.steps[kTypeLibStep];
        if (libraryRefusal != nullptr) {
            Refuse(&step, libraryRefusal == kFileHeld ? kWhileFileHeld : libraryRefusal, libraryKeptFor);
        } else if (const char* why = AddKey(&step, "TypeLib\\", typeLib, "", nullptr)) {
            Refuse(&step, why);
        } else {
            // The interfaces as the library names them; once it no longer
            // loads (a run stopped after its file or key went), as their
            // own keys name the library. Either way an interface key goes
            // only when it says it belongs to this library: a coclass may
            // well list a system interface as its default.
            TaskArray<GUID> found;
            if (library) {
                for (const char* iidText : {defaultInterface, sourceInterface}) {
                    GUID iid;
                    if (ParseGuidText(iidText, &iid)) {
                        found.Append(iid);
                    }
                }
            } else {
                FindInterfacesOfLibrary(libId, &found);
                if (RunsUnderWow64()) {
                    FindInterfacesOfLibrary(libId, &found, kSixtyFourBitView);
                }
            }
            for (size_t i = 0; i < found.Size(); ++i) {
                bool repeated = false;
                for (size_t j = 0; j < i; ++j) {
                    repeated = repeated || IsEqualGUID(found[i], found[j]) != FALSE;
                }
                char iidText[kGuidTextLength + 1];
                char path[kFieldSize];
                if (repeated || !FormatGuidText(found[i], iidText) ||
                    !BuildKeyPath(path, "Interface\\", iidText, "")) {
                    continue;
                }
                const bool own = SubkeyNamesGuid(HKEY_CLASSES_ROOT, path, "TypeLib", libId);
                // Under WOW64 the platform's registrar writes a library's
                // interface keys into both views, so that 64-bit programs
                // can call them across processes. The 64-bit view's copy
                // goes with the library when it holds nothing the 32-bit
                // view's key does not (then no 64-bit program registered
                // anything of its own there), and before that key, so that
                // a run that stops between them leaves what the next can
                // still prove.
                if (RunsUnderWow64() &&
                    SubkeyNamesGuid(HKEY_CLASSES_ROOT, path, "TypeLib", libId, kSixtyFourBitView)) {
                    if (own && KeyTreeIsPartOf(HKEY_CLASSES_ROOT, path, kSixtyFourBitView, 0)) {
                        AddKey(&step, "Interface\\", iidText, "", kInterfaceProof, false, false, kSixtyFourBitView);
                    } else {
                        KeptKey kept;
                        std::memcpy(kept.path, path, std::strlen(path) + 1);  // both are kFieldSize
                        kept.view = kSixtyFourBitView;
                        kept.why = kCopyNotTheSame;
                        step.keptKeys.Append(kept);
                    }
                }
                if (own) {
                    AddKey(&step, "Interface\\", iidText, "", kInterfaceProof, false, false);
                }
            }
        }
    }
    if (propPage[0] != '\0') {
        StepPlan& step = plan.steps[kPropPageStep];
        if (pageRefusal != nullptr) {
            Refuse(&step, pageRefusal);
        } else {
            const char* why = AddKey(&step, "CLSID\\", propPage, "", kPageProof);
            Refuse(&step, why != nullptr ? why : AddKey(&step, "CLSID\\", clsidText, "\\PropPage", nullptr, true));
        }
    }
}

// True when the file at typeLibPath is a type library with the bean's
// LIBID. The library Load read from that very name is the proof; it is
// not read again, and a name it could not be read from is not tried again.
bool BeanRegistration::IsBeansLibraryFile() {
    GUID libId;
    if (!ParseGuidText(typeLib, &libId)) {
        return false;
    }
    if (libraryFromTypeLibPath) {
        return library && HasLibId(library.Get(), libId);
    }
    ComPtr<ITypeLib> file;
    return SUCCEEDED(LoadLibraryFile(typeLibFile, &file)) && HasLibId(file.Get(), libId);
}

HRESULT BeanRegistration::Carry(RemovalStep step) {
    const StepPlan& planned = Plan().steps[step];
    // Once the system refused a removal (no rights, a file in use), nothing
    // more goes: a later run finds the rest, and the refused piece, only
    // through what is still there, as after a run that stopped.
    if (planned.refusal != nullptr) {
        removalRefused = removalRefused || planned.stops;
        return E_FAIL;
    }
    if (removalRefused) {
        return E_ABORT;  // not tried
    }
    // Nothing is rolled back; a removal that depends on the one before it
    // is not tried when that one failed.
    HRESULT result = E_FAIL;
    bool previous = true;
    for (const Removal& removal : planned.removals) {
        if ((removal.afterPrevious && !previous) || removalRefused) {
            break;
        }
        HRESULT hr = S_OK;
        if (removal.kind == Removal::Kind::Key) {
            hr = DeleteKeyTree(HKEY_CLASSES_ROOT, removal.path, removal.proofLast, removal.view);
        } else if (!DeleteFileW(removal.file)) {
            hr = HRESULT_FROM_WIN32(GetLastError());
        }
        previous = SUCCEEDED(hr);
        if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) &&
            hr != HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)) {
            removalRefused = true;
        }
        if (removal.decides) {
            result = hr;
        }
    }
    return result;
}

namespace {

HRESULT EmptyOnSuccess(HRESULT result, char* field) {
    if (SUCCEEDED(result)) {
        field[0] = '\0';
    }
    return result;
}

}  // namespace

HRESULT BeanRegistration::DeleteProgId() {
    return progId[0] == '\0' ? E_FAIL : EmptyOnSuccess(Carry(kProgIdStep), progId);
}

HRESULT BeanRegistration::DeleteVersionIndependentProgId() {
    return versionIndependentProgId[0] == '\0'
               ? E_FAIL
               : EmptyOnSuccess(Carry(kVersionIndependentProgIdStep), versionIndependentProgId);
}

HRESULT BeanRegistration::DeleteTypeLibFile() {
    return typeLibPath[0] == '\0' ? E_FAIL : EmptyOnSuccess(Carry(kTypeLibFileStep), typeLibPath);
}

HRESULT BeanRegistration::DeleteRegFile() {
    return regFilePath[0] == '\0' ? E_FAIL : EmptyOnSuccess(Carry(kRegFileStep), regFilePath);
}

HRESULT BeanRegistration::DeleteTypeLibKeys() {
    if (typeLib[0] == '\0') {
        return E_FAIL;
    }
    // Only the TypeLib key decides the outcome.
    const HRESULT result = EmptyOnSuccess(Carry(kTypeLibStep), typeLib);
    defaultInterface[0] = '\0';
    sourceInterface[0] = '\0';
    return result;
}

HRESULT BeanRegistration::DeletePropPage() {
    return propPage[0] == '\0' ? E_FAIL : EmptyOnSuccess(Carry(kPropPageStep), propPage);
}

HRESULT BeanRegistration::DeleteClsidKey() {
    return clsidText[0] == '\0' ? E_FAIL : EmptyOnSuccess(Carry(kClsidStep), clsidText);
}

}  // namespace skolvane
