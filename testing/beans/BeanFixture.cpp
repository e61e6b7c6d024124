/*
 * Builds sample beans for tests: registry entries under HKEY_CLASSES_ROOT, a type library file and
 * a registry script that repeats what was written. RegisterBean drives it from a BeanOptions,
 * which BeanNumber can fill with numbered values. It writes the class keys first, then plans the
 * interfaces, writes the library from that plan and registers it by hand or through the platform.
 * Functions that can fail return an empty string on success or a text saying what failed, and the
 * first failure ends the work, leaving in place what was already written.
 */
#include "BeanFixture.h"

#include <objbase.h>
#include <oaidl.h>
#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace beanfixture {
namespace {

// The component category for controls; a class is marked with it by an empty subkey under
// Implemented Categories.
const char kCatidControl[] = "{40FC6ED4-2438-11CF-A3DB-080036F12502}";
// The standard automation proxy, as a registrar names it for dispatch interfaces.
const char kDispatchProxy[] = "{00020424-0000-0000-C000-000000000046}";

// Owns one COM reference and releases it when it goes. It cannot be copied, since two owners would
// release the same reference twice.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (p_ != nullptr) {
            p_->Release();
        }
    }
    // For out parameters: what is held is released first, because the callee overwrites the
    // pointer without looking at it.
    T** Receive() {
        if (p_ != nullptr) {
            p_->Release();
            p_ = nullptr;
        }
        return &p_;
    }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }

private:
    T* p_ = nullptr;
};

// Closes its registry key when it goes, on the failure returns of Registrar::Set too. Receive does
// not close a key already held, so use one Key per opened key.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    HKEY* Receive() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Converts from the ANSI code page. One byte gives at most one wide character, so the size plus a
// terminator is room enough. The count returned includes that terminator: "ab" gets a buffer of 3,
// the call returns 3 and the result is cut to 2. A failed conversion gives an empty string.
std::wstring Wide(const std::string& text) {
    std::wstring wide(text.size() + 1, L'\0');
    const int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
    return wide;
}

// Always eight digits, as in 0x80004005; with the prefix and the terminator that takes 11 of the
// 16 bytes.
std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// Collects what a registration wrote, for the registry script.
class Registrar {
public:
    // view goes into every key's access: KEY_WOW64_64KEY writes the 64-bit
    // view of the redirected keys.
    explicit Registrar(REGSAM view = 0) : view_(view) {}

    // HKCR\path, its default value when value is not null, and one named
    // value when name is not null. Returns "" or what failed.
    std::string Set(const std::string& path, const char* value, const char* name = nullptr,
                    const char* namedValue = nullptr) {
        Key key;
        // Creates missing parent keys on the way and opens a key that already exists, so setting a
        // path again overwrites its values instead of failing.
        LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_,
                                      nullptr, key.Receive(), nullptr);
        if (status != ERROR_SUCCESS) {
            return "cannot create HKCR\\" + path + " (error " + std::to_string(status) + ")";
        }
        // Added once the key exists, and each value line once its value is set, so the script
        // holds nothing that the registry refused.
        script_ += "\r\n[HKEY_CLASSES_ROOT\\" + path + "]\r\n";
        if (value != nullptr) {
            // The length of a REG_SZ value counts the terminator, hence the added 1.
            status = RegSetValueExA(key.Get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                    static_cast<DWORD>(std::strlen(value) + 1));
            if (status != ERROR_SUCCESS) {
                return "cannot set the default value of HKCR\\" + path;
            }
            script_ += "@=\"" + Escaped(value) + "\"\r\n";
        }
        // A caller that passes name must pass namedValue as well: its length is taken without a
        // null check.
        if (name != nullptr) {
            status = RegSetValueExA(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(namedValue),
                                    static_cast<DWORD>(std::strlen(namedValue) + 1));
            if (status != ERROR_SUCCESS) {
                return "cannot set " + std::string(name) + " of HKCR\\" + path;
            }
            script_ += "\"" + std::string(name) + "\"=\"" + Escaped(namedValue) + "\"\r\n";
        }
        return "";
    }

    const std::string& Script() const { return script_; }

private:
    // In a registry script a backslash or quote inside a quoted string needs a backslash before
    // it: C:\Beans is written as C:\\Beans. Key paths in brackets are not quoted and do not go
    // through here.
    static std::string Escaped(const char* text) {
        std::string out;
        for (; *text != '\0'; ++text) {
            if (*text == '\\' || *text == '"') {
                out += '\\';
            }
            out += *text;
        }
        return out;
    }

    REGSAM view_ = 0;
    // This first line marks the ANSI script format, which matches the narrow strings written below
    // it.
    std::string script_ = "REGEDIT4\r\n";
};

// Leaves the enclosing function with the failure text, so it fits only where a std::string is
// returned. The expression is evaluated once, and the do-while makes the macro a single statement
// that takes a semicolon.
#define FIXTURE_TRY(expr)                  \
    do {                                   \
        const std::string failure_ = expr; \
        if (!failure_.empty()) {           \
            return failure_;               \
        }                                  \
    } while (0)

// The same for COM calls. Success codes other than S_OK pass as well, and the text in what is put
// together only on a failure.
#define FIXTURE_HR(call, what)                                     \
    do {                                                           \
        const HRESULT hr_ = (call);                                \
        if (FAILED(hr_)) {                                         \
            return std::string(what) + " failed with " + Hex(hr_); \
        }                                                          \
    } while (0)

// The search starts at index 3 to step over a drive root such as C:\. For C:\a\b the first part is
// C:\a and the second, with no backslash left, the whole path. A level that already exists counts
// as made.
std::string MakeFolders(const std::string& folder) {
    // Each level in turn, so that C:\a\b works on a prefix without C:\a.
    for (size_t at = folder.find('\\', 3); ; at = folder.find('\\', at + 1)) {
        const std::string part = folder.substr(0, at);
        if (!CreateDirectoryA(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            return "cannot create folder " + part;
        }
        // Must come before the loop steps on: npos + 1 would wrap to 0 and the search would start
        // over.
        if (at == std::string::npos) {
            return "";
        }
    }
}

// Replaces a file that is already there. The :: below is needed to reach the system call of the
// same name instead of this function.
std::string WriteFile(const std::string& path, const std::string& content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "cannot create " + path;
    }
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(file);
    // A write that reports success but took fewer bytes still counts as a failure.
    return ok && written == content.size() ? "" : "cannot write " + path;
}

// The content is cleared once the file is open, so a failed open leaves it as it was, while a
// failed read leaves the part read so far.
std::string ReadFile(const std::string& path, std::string* content) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return "cannot open " + path;
    }
    content->clear();
    char chunk[4096];
    DWORD read = 0;
    bool ok = true;
    // A successful read of 0 bytes is the end of the file; ok tells that apart from a read that
    // failed.
    while ((ok = ::ReadFile(file, chunk, sizeof chunk, &read, nullptr) != FALSE) && read > 0) {
        content->append(chunk, read);
    }
    CloseHandle(file);
    return ok ? "" : "cannot read " + path;
}

// The layout of a library file as CreateTypeLib2 writes it, read from the
// bytes it wrote: a header of 0x54 bytes that begins with "MSFT" (4 bytes
// more when bit 0x100 of the flags word at 0x14 is set), one 4-byte offset
// per type info (their count at 0x20), then the segment directory, 15
// entries of 16 bytes {offset, length, -1, 0x0F}. The sixth entry is the
// GUID table, one 24-byte entry per GUID (16 bytes of GUID, a reference
// type, the next entry of its hash chain).
const size_t kHeaderSize = 0x54;
const size_t kSegmentCount = 15;
const size_t kSegmentEntrySize = 16;
// Counted from 0, so this is the sixth entry.
const size_t kGuidTableSegment = 5;
const size_t kGuidEntrySize = 24;

// Copied rather than read through a cast pointer, as the offset need not be aligned. The caller
// must have made sure that four bytes lie at that offset.
DWORD Word(const std::string& bytes, size_t at) {
    DWORD value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// Rewrites the length of the GUID table in the segment directory; nothing
// else of the file changes.
std::string ClaimGuidTable(const std::string& path, DWORD claimedBytes) {
    std::string bytes;
    FIXTURE_TRY(ReadFile(path, &bytes));
    // The size check comes first: the words at 0x14 and 0x20 read below lie inside these 0x54
    // bytes.
    if (bytes.size() < kHeaderSize || bytes.compare(0, 4, "MSFT") != 0) {
        return path + " does not begin with a type library header";
    }
    // With 4 type infos and the flag bit clear the directory starts at 84 + 0 + 16 = 100, with the
    // bit set at 104. From 100, the GUID table's entry is at 100 + 5 * 16 = 180 and its length at
    // 184.
    const size_t directory =
        kHeaderSize + ((Word(bytes, 0x14) & 0x100) != 0 ? 4 : 0) + 4 * static_cast<size_t>(Word(bytes, 0x20));
    if (directory + kSegmentCount * kSegmentEntrySize > bytes.size()) {
        return path + ": no room for the segment directory at " + std::to_string(directory);
    }
    // The two fixed words of all 15 entries are compared before a byte is changed, so a wrongly
    // computed start gives an error instead of a damaged file.
    for (size_t entry = 0; entry < kSegmentCount; ++entry) {
        const size_t at = directory + entry * kSegmentEntrySize;
        if (Word(bytes, at + 8) != 0xFFFFFFFF || Word(bytes, at + 12) != 0x0F) {
            return path + ": segment directory entry " + std::to_string(entry) + " is not where it was expected";
        }
    }
    const size_t guidTable = directory + kGuidTableSegment * kSegmentEntrySize;
    const DWORD offset = Word(bytes, guidTable);
    const DWORD length = Word(bytes, guidTable + 4);
    // The offset is compared with the size before the subtraction, which would otherwise wrap for
    // an offset past the end.
    if (length == 0 || length % kGuidEntrySize != 0 || offset > bytes.size() || length > bytes.size() - offset) {
        return path + ": the GUID table's entry does not describe the table in the file";
    }
    // The claimed length is taken as given and not compared with the real one. A table of 3 GUIDs
    // has 72 bytes; claiming 2400 makes the directory speak of 100 entries while the file keeps
    // its size.
    std::memcpy(&bytes[guidTable + 4], &claimedBytes, sizeof claimedBytes);
    return WriteFile(path, bytes);
}

// One interface to put into the library and the registry. Its position in the list becomes its
// index in the coclasses, and implFlags is what each coclass says about it there.
struct InterfacePlan {
    std::string name;
    std::string iid;
    TYPEKIND kind;  // TKIND_INTERFACE (dual, or plain when !dual) or TKIND_DISPATCH
    bool dual;
    int implFlags;
};

// One interface or dispinterface, derived from IDispatch (IUnknown for a
// plain interface) in stdole2, with one method so that it is not empty.
std::string CreateInterface(ICreateTypeLib2* lib, ITypeLib* stdole, const InterfacePlan& plan) {
    Ref<ICreateTypeInfo> info;
    std::wstring name = Wide(plan.name);
    FIXTURE_HR(lib->CreateTypeInfo(&name[0], plan.kind, info.Receive()), "CreateTypeInfo " + plan.name);
    const GUID iid = ParseGuid(plan.iid);
    FIXTURE_HR(info->SetGuid(iid), "SetGuid " + plan.name);
    // A dispinterface and a dual interface derive from IDispatch, a plain interface from IUnknown.
    const bool onDispatch = plan.kind == TKIND_DISPATCH || plan.dual;
    Ref<ITypeInfo> base;
    FIXTURE_HR(stdole->GetTypeInfoOfGuid(onDispatch ? IID_IDispatch : IID_IUnknown, base.Receive()),
               "base interface of " + plan.name);
    if (plan.dual) {
        FIXTURE_HR(info->SetTypeFlags(TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION), "SetTypeFlags " + plan.name);
    }
    HREFTYPE baseRef = 0;
    // A type info names another one through a reference handle, so the base is first made known
    // here and then added as the single inherited type.
    FIXTURE_HR(info->AddRefTypeInfo(base.Get(), &baseRef), "AddRefTypeInfo base of " + plan.name);
    FIXTURE_HR(info->AddImplType(0, baseRef), "AddImplType base of " + plan.name);

    // Zeroed, so the method has no parameters and no optional ones. A dispinterface method is
    // reached through Invoke and returns nothing; an interface method is a vtable slot that
    // returns an HRESULT.
    FUNCDESC method = {};
    method.memid = 1;
    method.funckind = plan.kind == TKIND_DISPATCH ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    method.invkind = INVOKE_FUNC;
    method.callconv = CC_STDCALL;
    method.elemdescFunc.tdesc.vt = plan.kind == TKIND_DISPATCH ? VT_VOID : VT_HRESULT;
    FIXTURE_HR(info->AddFuncDesc(0, &method), "AddFuncDesc " + plan.name);
    std::wstring methodName = Wide(plan.kind == TKIND_DISPATCH ? "Tick" : "Start");
    LPOLESTR names[] = {&methodName[0]};
    // One name, the method's own, as there are no parameters to name.
    FIXTURE_HR(info->SetFuncAndParamNames(0, names, 1), "SetFuncAndParamNames " + plan.name);
    // Comes last because it assigns the vtable offsets from the base and the methods added so far.
    FIXTURE_HR(info->LayOut(), "LayOut " + plan.name);
    return "";
}

// Plans the interfaces in the order in which they are created and listed. The stem SampleBean3
// gives ISampleBean3 as the default interface and DSampleBean3Events as the default source.
std::vector<InterfacePlan> InterfacesOf(const BeanOptions& bean, const std::string& stem) {
    std::vector<InterfacePlan> list;
    list.push_back({"I" + stem, bean.defaultIid, TKIND_INTERFACE, true, IMPLTYPEFLAG_FDEFAULT});
    list.push_back({"D" + stem + "Events", bean.sourceIid, TKIND_DISPATCH, false,
                    IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE});
    // This shape carries two sources that are both flagged as default, the second right after the
    // first.
    if (bean.shape == TypeLibShape::TwoDefaultSources) {
        list.push_back({"D" + stem + "MoreEvents", bean.secondSourceIid, TKIND_DISPATCH, false,
                        IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE});
    }
    // Neither of these is a default: the plain interface has no flags and the second event
    // interface is marked only as a source.
    if (bean.nonDefaultInterfaces) {
        list.push_back({"I" + stem + "Extra", bean.plainIid, TKIND_INTERFACE, false, 0});
        list.push_back({"D" + stem + "OldEvents", bean.nonDefaultSourceIid, TKIND_DISPATCH, false,
                        IMPLTYPEFLAG_FSOURCE});
    }
    return list;
}

// Makes the empty class only. Its interfaces are added by WriteTypeLib after they exist, which
// allows the class to stand before them in the library.
std::string CreateCoclass(ICreateTypeLib2* lib, const std::string& clsid, const std::string& stem,
                          Ref<ICreateTypeInfo>* coclass) {
    std::wstring name = Wide(stem);
    FIXTURE_HR(lib->CreateTypeInfo(&name[0], TKIND_COCLASS, coclass->Receive()), "CreateTypeInfo coclass " + stem);
    FIXTURE_HR((*coclass)->SetGuid(ParseGuid(clsid)), "SetGuid coclass " + stem);
    FIXTURE_HR((*coclass)->SetTypeFlags(TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL), "SetTypeFlags coclass");
    return "";
}

// Writes the library in stages: the type infos in the order that the shape asks for, then the
// links from coclasses to interfaces, then the file.
std::string WriteTypeLib(const BeanOptions& bean, const std::vector<InterfacePlan>& interfaces,
                         const std::string& stem) {
    Ref<ITypeLib> stdole;
    FIXTURE_HR(LoadTypeLib(L"stdole2.tlb", stdole.Receive()), "LoadTypeLib stdole2.tlb");
    std::wstring path = Wide(TypeLibPath(bean));
    Ref<ICreateTypeLib2> lib;
    FIXTURE_HR(CreateTypeLib2(SYS_WIN32, path.c_str(), lib.Receive()), "CreateTypeLib2 " + TypeLibPath(bean));
    std::wstring libName = Wide(stem + "Lib");
    FIXTURE_HR(lib->SetName(&libName[0]), "SetName");
    FIXTURE_HR(lib->SetGuid(ParseGuid(bean.libId)), "SetGuid library");
    FIXTURE_HR(lib->SetVersion(1, 0), "SetVersion");
    FIXTURE_HR(lib->SetLcid(0), "SetLcid");

    // Without a coclass the plan list stays empty, so the early createCoclasses call then does
    // nothing.
    const bool withCoclass = bean.shape != TypeLibShape::NoCoclass;
    const bool coclassFirst = bean.shape != TypeLibShape::InterfaceFirst;
    // The bean's coclass, then the further ones, each with its type name.
    std::vector<std::pair<std::string, std::string>> coclassPlans;
    if (withCoclass) {
        // A separate coclass id lets the library describe a class other than the one that is
        // registered; when it is empty the bean's own id is used.
        coclassPlans.emplace_back(bean.coclassClsid.empty() ? bean.clsid : bean.coclassClsid, stem);
        for (size_t i = 0; i < bean.moreCoclasses.size(); ++i) {
            // The further classes are numbered from 1: SampleBean3Also1, SampleBean3Also2.
            coclassPlans.emplace_back(bean.moreCoclasses[i], stem + "Also" + std::to_string(i + 1));
        }
    }
    // Sized once and filled in place, because a Ref can be neither copied nor moved.
    std::vector<Ref<ICreateTypeInfo>> coclasses(coclassPlans.size());
    // The return type is spelled out because FIXTURE_TRY returns a std::string and the last line a
    // literal, from which no common type would be deduced. The macro leaves only the lambda, so
    // its callers wrap it in FIXTURE_TRY again.
    const auto createCoclasses = [&]() -> std::string {
        for (size_t i = 0; i < coclassPlans.size(); ++i) {
            FIXTURE_TRY(CreateCoclass(lib.Get(), coclassPlans[i].first, coclassPlans[i].second, &coclasses[i]));
        }
        return "";
    };
    if (coclassFirst) {
        FIXTURE_TRY(createCoclasses());
    }
    for (const InterfacePlan& plan : interfaces) {
        FIXTURE_TRY(CreateInterface(lib.Get(), stdole.Get(), plan));
    }
    if (!coclassFirst) {
        FIXTURE_TRY(createCoclasses());
    }
    // Linking has to wait until both sides exist, whichever was created first.
    if (withCoclass) {
        Ref<ITypeLib> asLib;
        // The library being built is asked through its reading interface for the type infos just
        // created. They are looked up by id, so the interfaces of one bean need distinct ids.
        FIXTURE_HR(lib->QueryInterface(IID_ITypeLib, reinterpret_cast<void**>(asLib.Receive())), "ITypeLib");
        for (Ref<ICreateTypeInfo>& coclass : coclasses) {
            for (size_t i = 0; i < interfaces.size(); ++i) {
                Ref<ITypeInfo> info;
                FIXTURE_HR(asLib->GetTypeInfoOfGuid(ParseGuid(interfaces[i].iid), info.Receive()),
                           "GetTypeInfoOfGuid " + interfaces[i].name);
                HREFTYPE ref = 0;
                FIXTURE_HR(coclass->AddRefTypeInfo(info.Get(), &ref), "AddRefTypeInfo " + interfaces[i].name);
                // The index follows the plan, so the default interface is 0 and the default source
                // 1 in each coclass.
                const UINT index = static_cast<UINT>(i);
                FIXTURE_HR(coclass->AddImplType(index, ref), "AddImplType " + interfaces[i].name);
                FIXTURE_HR(coclass->SetImplTypeFlags(index, interfaces[i].implFlags),
                           "SetImplTypeFlags " + interfaces[i].name);
            }
            FIXTURE_HR(coclass->LayOut(), "LayOut coclass");
        }
    }
    // The changes are saved to the file here, after the last coclass has been laid out.
    FIXTURE_HR(lib->SaveAllChanges(), "SaveAllChanges " + TypeLibPath(bean));
    return "";
}

std::string Stem(const BeanOptions& bean) {
    // The type names: letters and digits of the bean's name.
    std::string stem;
    // Drops spaces and punctuation, which type names cannot hold: "Sample Bean 3" becomes
    // SampleBean3. A name with nothing left falls back to a fixed stem, so the prefixed interface
    // names keep a body.
    for (char c : bean.name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            stem += c;
        }
    }
    return stem.empty() ? "Bean" : stem;
}

}  // namespace

// The text form has 38 characters with its braces, 39 with the terminator, so 40 is enough in both
// buffers.
std::string GuidText(const GUID& guid) {
    wchar_t wide[40] = {};
    StringFromGUID2(guid, wide, 40);
    char text[40] = {};
    WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr);
    return text;
}

// Expects the form with braces. Empty or malformed text gives GUID_NULL and no error, so a caller
// that needs to tell must compare the result.
GUID ParseGuid(const std::string& text) {
    GUID guid = GUID_NULL;
    std::wstring wide = Wide(text);
    if (text.empty() || FAILED(IIDFromString(&wide[0], &guid))) {
        return GUID_NULL;
    }
    return guid;
}

// Fills a bean whose names and ids follow from n; what is not set here, the folder among it, keeps
// its BeanOptions default. The ids use n % 100, so 3 and 103 share their ids while their names
// differ. n must not be negative, since a minus sign would spoil the id.
BeanOptions BeanNumber(int n) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", n % 100);
    const std::string d = digits;
    // The last group is eight fixed digits, two for the kind of id and two for the bean: kind 03
    // of bean 7 ends in 2F4A00000307. The kinds keep the ids of one bean apart.
    auto guid = [&d](const char* kind) { return "{6B0F3A10-5C2E-4D7B-8E11-2F4A0000" + std::string(kind) + d + "}"; };
    const std::string number = std::to_string(n);
    BeanOptions bean;
    bean.clsid = guid("00");
    bean.name = "Sample Bean " + number;
    bean.javaClass = "sample.beans.Bean" + number;
    bean.progId = "Sample.Bean" + number + ".1";
    bean.versionIndependentProgId = "Sample.Bean" + number;
    bean.jarFileName = "C:\\Beans\\bean" + number + ".jar";
    bean.propPage = guid("01");
    bean.libId = guid("02");
    bean.defaultIid = guid("03");
    bean.sourceIid = guid("04");
    bean.secondSourceIid = guid("05");
    bean.plainIid = guid("06");
    bean.nonDefaultSourceIid = guid("07");
    bean.typeLibFileName = "bean" + number + ".tlb";
    return bean;
}

std::string TypeLibPath(const BeanOptions& bean) { return bean.folder + "\\" + bean.typeLibFileName; }

// Puts the script beside the library under the same name: bean7.tlb gives bean7.reg. Only the last
// dot counts, and a name without one gets the extension added.
std::string RegFilePath(const BeanOptions& bean) {
    const std::string& file = bean.typeLibFileName;
    const size_t dot = file.rfind('.');
    return bean.folder + "\\" + (dot == std::string::npos ? file : file.substr(0, dot)) + ".reg";
}

// The library file registered as a registrar program does it.
std::string RegisterWithPlatform(const BeanOptions& bean) {
    std::wstring path = Wide(TypeLibPath(bean));
    std::wstring helpDir = Wide(bean.folder);
    Ref<ITypeLib> lib;
    // REGKIND_NONE loads without registering, which leaves that to the explicit call below, where
    // the help folder can be given.
    FIXTURE_HR(LoadTypeLibEx(path.c_str(), REGKIND_NONE, lib.Receive()), "LoadTypeLibEx " + TypeLibPath(bean));
    FIXTURE_HR(RegisterTypeLib(lib.Get(), &path[0], &helpDir[0]), "RegisterTypeLib " + TypeLibPath(bean));
    return "";
}

// Works through the options in order; an empty string or a cleared flag leaves its keys out, which
// makes incomplete registrations possible.
std::string RegisterBean(const BeanOptions& bean) {
    // The 64-bit view applies to the keys written through reg, not to those that the platform
    // writes.
    Registrar reg(bean.sixtyFourBit ? KEY_WOW64_64KEY : 0);
    const std::string classKey = "CLSID\\" + bean.clsid;
    FIXTURE_TRY(reg.Set(classKey, bean.name.c_str()));
    if (!bean.javaClass.empty()) {
        FIXTURE_TRY(reg.Set(classKey + "\\JavaClass", bean.javaClass.c_str()));
    }
    if (!bean.jarFileName.empty()) {
        FIXTURE_TRY(reg.Set(classKey + "\\JarFileName", bean.jarFileName.c_str()));
    }
    if (!bean.server.empty()) {
        FIXTURE_TRY(reg.Set(classKey + "\\InprocServer32", bean.server.c_str(), "ThreadingModel",
                            bean.serverThreadingModel.c_str()));
    }
    if (bean.controlCategory) {
        FIXTURE_TRY(reg.Set(classKey + "\\Implemented Categories\\" + kCatidControl, nullptr));
    }
    if (!bean.progId.empty()) {
        // The class's pointer to its ProgID and the ProgID's own keys have separate switches, so
        // one direction of the lookup can exist without the other.
        if (bean.progIdSubkey) {
            FIXTURE_TRY(reg.Set(classKey + "\\ProgID", bean.progId.c_str()));
        }
        if (bean.progIdKeys) {
            FIXTURE_TRY(reg.Set(bean.progId, bean.name.c_str()));
            FIXTURE_TRY(reg.Set(bean.progId + "\\CLSID", bean.clsid.c_str()));
        }
    }
    if (!bean.versionIndependentProgId.empty()) {
        FIXTURE_TRY(reg.Set(classKey + "\\VersionIndependentProgID", bean.versionIndependentProgId.c_str()));
        if (bean.progIdKeys) {
            FIXTURE_TRY(reg.Set(bean.versionIndependentProgId, bean.name.c_str()));
            FIXTURE_TRY(reg.Set(bean.versionIndependentProgId + "\\CLSID", bean.clsid.c_str()));
            if (!bean.progId.empty()) {
                // Leads from the name without a version to the current versioned one, so it needs
                // both.
                FIXTURE_TRY(reg.Set(bean.versionIndependentProgId + "\\CurVer", bean.progId.c_str()));
            }
        }
    }
    if (!bean.propPage.empty()) {
        FIXTURE_TRY(reg.Set(classKey + "\\PropPage", bean.propPage.c_str()));
        // Without this the class still names its property page, but no class is registered under
        // that id.
        if (bean.propPageClassKey) {
            const std::string pageName = bean.name + " Property Page";
            FIXTURE_TRY(reg.Set("CLSID\\" + bean.propPage, pageName.c_str()));
            FIXTURE_TRY(reg.Set("CLSID\\" + bean.propPage + "\\InprocServer32", bean.propPageServer.c_str(),
                                "ThreadingModel", "Apartment"));
        }
    }
    // Without a library id the work ends here: no folder, no library, no interface keys and no
    // script.
    if (bean.libId.empty()) {
        return "";
    }

    const std::string stem = Stem(bean);
    const std::vector<InterfacePlan> interfaces = InterfacesOf(bean, stem);
    FIXTURE_TRY(MakeFolders(bean.folder));
    if (bean.typeLibFile) {
        FIXTURE_TRY(WriteTypeLib(bean, interfaces, stem));
        // Done after the library is written and before the platform loads it, so a registration
        // below works on the changed file. 0 leaves the real length.
        if (bean.claimedGuidTableBytes != 0) {
            FIXTURE_TRY(ClaimGuidTable(TypeLibPath(bean), bean.claimedGuidTableBytes));
        }
    }
    if (bean.typeLibSubkey) {
        // An override makes the class point to a library id other than the one registered below.
        const std::string& value = bean.typeLibSubkeyValue.empty() ? bean.libId : bean.typeLibSubkeyValue;
        FIXTURE_TRY(reg.Set(classKey + "\\TypeLib", value.c_str()));
    }
    // The platform writes its keys itself, so they do not appear in the script collected by reg.
    if (bean.platformRegistrar) {
        FIXTURE_TRY(RegisterWithPlatform(bean));
    } else {
        const std::string libKey = "TypeLib\\" + bean.libId;
        const std::string libName = stem + " Type Library";
        // The version matches SetVersion(1, 0) in WriteTypeLib, and the 0 subkey below is the
        // neutral locale set there by SetLcid.
        FIXTURE_TRY(reg.Set(libKey + "\\1.0", libName.c_str()));
        FIXTURE_TRY(reg.Set(libKey + "\\1.0\\FLAGS", "0"));
        FIXTURE_TRY(reg.Set(libKey + "\\1.0\\HELPDIR", bean.folder.c_str()));
        if (bean.win32Value) {
            // The override lets the registered path differ from where the file was written.
            const std::string path = bean.win32ValueOverride.empty() ? TypeLibPath(bean) : bean.win32ValueOverride;
            FIXTURE_TRY(
                reg.Set(libKey + (bean.sixtyFourBit ? "\\1.0\\0\\win64" : "\\1.0\\0\\win32"), path.c_str()));
        } else {
            // The locale key is made without a platform subkey, so the library is registered but
            // leads to no file.
            FIXTURE_TRY(reg.Set(libKey + "\\1.0\\0", nullptr));
        }
        // The same plan that shaped the library, so names and ids agree; the keys are written even
        // when no library file was.
        for (const InterfacePlan& plan : interfaces) {
            const std::string key = "Interface\\" + plan.iid;
            FIXTURE_TRY(reg.Set(key, plan.name.c_str()));
            FIXTURE_TRY(reg.Set(key + "\\ProxyStubClsid32", kDispatchProxy));
            FIXTURE_TRY(reg.Set(key + "\\TypeLib", bean.libId.c_str(), "Version", "1.0"));
        }
    }
    // Comes last so that the script holds the whole of what reg wrote. Its folder was made above.
    if (bean.regFile) {
        FIXTURE_TRY(WriteFile(RegFilePath(bean), reg.Script()));
    }
    return "";
}

// Registers a class that is not a bean: it has a server but no Java keys and no library. The
// server path is just text in the registry, so no file is needed for this to succeed. The category
// is optional, so that a class with it and one without can be set up.
std::string RegisterPlainClass(const std::string& clsid, const std::string& progId, bool controlCategory) {
    Registrar reg;
    const std::string classKey = "CLSID\\" + clsid;
    FIXTURE_TRY(reg.Set(classKey, "Sample Plain Control"));
    FIXTURE_TRY(reg.Set(classKey + "\\InprocServer32", "C:\\Beans\\plain.dll", "ThreadingModel", "Apartment"));
    if (controlCategory) {
        FIXTURE_TRY(reg.Set(classKey + "\\Implemented Categories\\" + kCatidControl, nullptr));
    }
    // With a ProgID both directions are written, from the class to the name and back.
    if (!progId.empty()) {
        FIXTURE_TRY(reg.Set(classKey + "\\ProgID", progId.c_str()));
        FIXTURE_TRY(reg.Set(progId + "\\CLSID", clsid.c_str()));
    }
    return "";
}

}  // namespace beanfixture
