#pragma once

// Whether a piece that a bean's registration names is the bean's own. The
// values of a registration can name any key or file on the machine, so
// "-u" removes a piece only when these checks show it to be this bean's
// and no one else's; in doubt a check answers "not the bean's".

#include <windows.h>
#include <oaidl.h>

#include "TaskArray.h"

namespace skolvane {

// True for the platform's own range of GUIDs ({xxxxxxxx-0000-0000-C000-
// 000000000046}: OLE's and COM's classes, interfaces and libraries, the
// component categories manager among them).
bool IsPlatformGuid(const GUID& guid);

// True for the libraries of the system's runtimes: the platform's range,
// and the scripting runtime's library.
bool IsSystemLibrary(const GUID& libId);

// True when the default value of root\keyPath\subkeyName is a GUID text
// (registry form, any case of hexadecimal digits) naming expected.
// view is added to the access asked for (KEY_WOW64_64KEY: the 64-bit view).
bool SubkeyNamesGuid(HKEY root, const char* keyPath, const char* subkeyName, const GUID& expected, REGSAM view = 0);

// True when text can be the name of a ProgID key: not empty, one key name
// (no backslash), no file-type key (a leading period), and none of the
// branches that COM and the shell keep at the top of HKEY_CLASSES_ROOT.
bool IsProgIdName(const char* text);

// True when HKCR\progId opens and none of its subkeys is named by a GUID.
// A ProgID key holds CLSID, CurVer and the like; a key whose children are
// GUIDs is a branch of classes, interfaces, libraries or categories,
// whatever its name.
bool HasProgIdKeyShape(const char* progId);

// True when a server's or file's path, its environment variables expanded,
// lies in the Windows folder or below it, or is a bare file name found in
// the system folder or the Windows folder. A path in quotes is taken from
// inside them. Also true when the path cannot be made out.
// Here and below, paths are compared as this 32-bit tool opens them: under
// WOW64 a path in the system folder names the file of the same name in the
// 32-bit system folder.
bool LiesInWindowsFolder(const char* path);

// The same for a file's name as the registry holds it, for a name whose
// ANSI text names another file: its full long path, through the system's
// Unicode functions, in the Windows folder or below it. A bare name, one
// in quotes, or one that cannot be made out counts as lying there.
bool LiesInWindowsFolder(const wchar_t* path);

// True when two server values (or paths) name the same file: each with its
// environment variables expanded, taken from inside quotes, made full and
// long (a bare name found where the loader finds a system library), under
// WOW64 the system folder's redirection applied, compared without case.
// False when either cannot be made out.
bool IsSameServer(const char* a, const char* b);

// True when a class in the platform's own range of GUIDs is served by the
// same file (in process or local), or when that cannot be made out: the
// file is one of the system's own COM libraries.
bool ServesPlatformClasses(const char* server);

// True when every server of the class at pageKeyPath ("CLSID\{...}"), in
// process or local, is either outside the Windows folder or the same as the
// server of that kind of the class at beanKeyPath, that server being no
// server of the platform's own classes. False when a server
// value cannot be read as a text.
bool IsServedLikeBean(const char* pageKeyPath, const char* beanKeyPath);

// True only when the component categories manager answers that the class
// is not of category Control.
bool IsPlainlyNoControl(const GUID& clsid);

// What the coclasses of a loaded library say about the bean.
enum class CoclassVerdict {
    Unknown,  // no library, or it holds no coclass
    Bean,     // one of its coclasses is the bean
    Other,    // it holds coclasses, none of them the bean
};
CoclassVerdict MatchLibraryCoclasses(ITypeLib* library, const GUID& bean);

// The names of the keys under HKCR\Interface whose TypeLib subkey names
// libId, appended to interfaces; view as for SubkeyNamesGuid. False when
// the interfaces cannot be read to the end.
bool FindInterfacesOfLibrary(const GUID& libId, TaskArray<GUID>* interfaces, REGSAM view = 0);

// Whether a class on the machine other than the bean names the library in
// its TypeLib subkey, or the page in its PropPage subkey.
struct OtherClaims {
    bool library = false;
    bool page = false;
};

// One pass over HKCR\CLSID that opens only the subkeys it needs; a null
// libId or page is not looked for. False when the classes cannot be read
// to the end (then *claims tells nothing).
bool FindOtherClaims(const GUID& bean, const GUID* libId, const GUID* page, OtherClaims* claims);

// What the 64-bit view of the registry holds that a 32-bit bean's shared
// keys also serve; asked only under WOW64 (RegistryViews.h). Each answers
// true when it found such a registration, with its key path (below
// HKEY_CLASSES_ROOT) in where, or when it could not read to the end, with
// where empty: in doubt the shared key serves someone else too.

// The 64-bit view of HKCR\CLSID has a key named clsidText.
bool FindSixtyFourBitClass(const char* clsidText, char* where, size_t size);

// The library at HKCR\TypeLib\libIdText is registered for a platform other
// than win32 (win64, say) under one of its versions and locales.
bool FindOtherPlatformRegistration(const char* libIdText, char* where, size_t size);

// A class of the 64-bit view of HKCR\CLSID names libId in its TypeLib
// subkey; the bean's own CLSID counts too, since a 64-bit class of that
// CLSID is another program's registration. One pass over the classes.
bool FindSixtyFourBitClaim(const GUID& libId, char* where, size_t size);

}  // namespace skolvane
