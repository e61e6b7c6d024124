#pragma once

// Registers beans in the current Wine prefix the way a bean registrar leaves
// them: the class key and its subkeys, the two ProgID keys, the property
// page class, a real type library file made with CreateTypeLib2, its
// TypeLib and Interface keys, and the registry script beside the library.
// Every piece can be left out or varied. Test and demo use only.

#include <windows.h>

#include <string>
#include <vector>

namespace beanfixture {

// How the fixture lays out the type library.
enum class TypeLibShape {
    Standard,           // coclass first: [default] dual interface, [default, source] dispinterface
    InterfaceFirst,     // the interfaces ahead of the coclass
    TwoDefaultSources,  // the coclass marks a second dispinterface [default, source] after the first
    NoCoclass,          // the interfaces only
};

// One bean. A default-constructed value is a complete bean; BeanNumber(n)
// gives one whose GUIDs, names and files differ from every other number's.
// An empty text leaves its piece out (no subkey, no key).
struct BeanOptions {
    std::string clsid = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000001}";
    std::string name = "Sample Bean";                // class key's default value
    std::string javaClass = "sample.beans.Bean1";    // empty: not a bean
    bool controlCategory = true;                     // Implemented Categories\{Control}
    std::string progId = "Sample.Bean1.1";           // CLSID\{..}\ProgID and its key
    std::string versionIndependentProgId = "Sample.Bean1";
    bool progIdKeys = true;                          // HKCR\<ProgID> and HKCR\<VersionIndependentProgID>
    bool progIdSubkey = true;                        // CLSID\{..}\ProgID (false: found by its key only)
    std::string jarFileName = "C:\\Beans\\bean1.jar";
    // The class's own server (InprocServer32), as the bridge that serves a
    // bean registers it, for instance a DLL in the system folder that also
    // serves the page; empty: none.
    std::string server;
    std::string serverThreadingModel = "Apartment";  // its ThreadingModel
    std::string propPage = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000101}";
    bool propPageClassKey = true;                    // CLSID\{propPage} itself
    std::string propPageServer = "C:\\Beans\\beanpage.dll";  // its InprocServer32

    // Type library. An empty libId leaves out all of it: subkey, keys, files.
    std::string libId = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000201}";
    std::string defaultIid = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000301}";
    std::string sourceIid = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000401}";
    std::string secondSourceIid = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000501}";  // TwoDefaultSources
    std::string plainIid = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000601}";         // nonDefaultInterfaces
    std::string nonDefaultSourceIid = "{6B0F3A10-5C2E-4D7B-8E11-2F4A00000701}";
    TypeLibShape shape = TypeLibShape::Standard;
    std::string coclassClsid;                        // the coclass's GUID; empty: clsid
    // Further coclasses the library describes (a library that several
    // classes share), each with the same interfaces, after the first.
    std::vector<std::string> moreCoclasses;
    // Also list a plain interface and a non-default source dispinterface,
    // after the defaults, which a reader must pass over.
    bool nonDefaultInterfaces = false;
    std::string folder = "C:\\Beans";                // made when missing
    std::string typeLibFileName = "bean1.tlb";       // may have no extension
    bool typeLibFile = true;                         // false: registered, but no file
    // Nonzero: the library file is damaged as files found on machines can
    // be: its segment directory claims a GUID table of this many bytes, far
    // more than the file (under 2 KB) holds. The file still loads, and its
    // coclass is still found; a reader that trusts the length builds an
    // entry for every 24 bytes claimed (0x30000000: about 33 million).
    DWORD claimedGuidTableBytes = 0;
    bool regFile = true;                             // the .reg script beside the library
    bool typeLibSubkey = true;                       // CLSID\{..}\TypeLib
    std::string typeLibSubkeyValue;                  // empty: libId
    bool win32Value = true;                          // TypeLib\{libId}\1.0\0\win32
    std::string win32ValueOverride;                  // empty: the library's path
    // A registration of a 64-bit program, as a 64-bit registrar on 64-bit
    // Windows leaves it: the class, page and interface keys in the 64-bit
    // view (KEY_WOW64_64KEY), the library's path under win64 instead of
    // win32. The ProgID and TypeLib keys are the ones both views share.
    bool sixtyFourBit = false;
    // The library registered by the platform's own registrar (RegisterTypeLib)
    // instead of key by key: its TypeLib and Interface keys as the platform
    // writes them, which on 64-bit Windows puts the Interface keys into both
    // views. The class's TypeLib subkey and the script are written as ever.
    bool platformRegistrar = false;
};

// Bean number n (1 to 99): the defaults with n in every GUID and name.
// The CLSIDs ascend with n.
BeanOptions BeanNumber(int n);

// folder + "\" + typeLibFileName.
std::string TypeLibPath(const BeanOptions& bean);
// The registry script's path: the library's path with the extension of its
// file name replaced by ".reg", or ".reg" appended when it has none.
std::string RegFilePath(const BeanOptions& bean);

// Registers the bean and writes its files. Returns "" on success, otherwise
// a description of what failed (for the test's failure message).
std::string RegisterBean(const BeanOptions& bean);

// A class that is no bean: class key, ProgID subkey and key, and, when
// controlCategory, category Control, but no JavaClass subkey.
std::string RegisterPlainClass(const std::string& clsid, const std::string& progId, bool controlCategory = true);

// The text of a GUID in registry form, and back. ParseGuid gives GUID_NULL
// for a text that does not parse.
std::string GuidText(const GUID& guid);
GUID ParseGuid(const std::string& text);

}  // namespace beanfixture
