// The floor of the "-d" listing: one enumeration of category Control through
// the component categories manager and, for every class with a JavaClass
// subkey, the registry reads and the type library load that its block
// needs; standard output fully buffered. Prints byte for byte what
// "Skolvane -d" prints for registrations whose texts all fit their fields.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>
#include <comcat.h>

#include <cstdio>
#include <cstring>

namespace {

// The default value of keyPath\subkey into value (256 bytes); false when it
// cannot be read.
bool ReadDefault(HKEY key, const char* subkey, char (&value)[256]) {
    LONG size = sizeof value;
    // On entry size is the room in value, and on return the bytes copied. A text longer than 255
    // characters does not fit with its NUL, so the read fails and the field counts as absent.
    if (RegQueryValueA(key, subkey, value, &size) != ERROR_SUCCESS || size <= 0) {
        return false;
    }
    value[sizeof value - 1] = '\0';
    // An empty default value is treated like a missing one.
    return value[0] != '\0';
}

void Line(const char* label, const char* value) {
    std::fputs(label, stdout);
    std::fputs(value, stdout);
    std::fputc('\n', stdout);
}

const char kSeparator[] = "=-----------------------------------------------------------------------------=\n";

// Gathers all fields of one class before printing any, so a class without a readable JavaClass
// value leaves no partial block in the output.
void PrintBean(const CLSID& clsid) {
    wchar_t wide[40];
    char clsidText[40];
    StringFromGUID2(clsid, wide, 40);
    WideCharToMultiByte(CP_ACP, 0, wide, -1, clsidText, sizeof clsidText, nullptr, nullptr);
    char path[300];
    std::snprintf(path, sizeof path, "CLSID\\%s", clsidText);
    HKEY classKey;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &classKey) != ERROR_SUCCESS) {
        return;
    }
    char javaClass[256];
    if (!ReadDefault(classKey, "JavaClass", javaClass)) {
        RegCloseKey(classKey);
        return;
    }
    // The fields start empty because the results of most reads below are ignored: a missing subkey
    // leaves its field empty, and the print loop then skips that line.
    char progId[256] = "", independent[256] = "", jar[256] = "", page[256] = "", lib[256] = "", libPath[256] = "";
    ReadDefault(classKey, "ProgID", progId);
    ReadDefault(classKey, "VersionIndependentProgID", independent);
    ReadDefault(classKey, "JarFileName", jar);
    ReadDefault(classKey, "PropPage", page);
    if (ReadDefault(classKey, "TypeLib", lib)) {
        // path is reused, and its 300 bytes suffice: the longest lib gives 8 + 255 + 6 = 269
        // characters and a NUL.
        std::snprintf(path, sizeof path, "TypeLib\\%s\\1.0\\0", lib);
        HKEY libKey;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &libKey) == ERROR_SUCCESS) {
            ReadDefault(libKey, "win32", libPath);
            RegCloseKey(libKey);
        }
        wchar_t wideLib[40];
        GUID libId;
        ITypeLib* library = nullptr;
        // The order matters: libId is set only once the text has fitted 40 wide characters and
        // parsed as a GUID. The library is released at once, since the load is made for its cost
        // and nothing printed depends on it.
        if (MultiByteToWideChar(CP_ACP, 0, lib, -1, wideLib, 40) != 0 && SUCCEEDED(IIDFromString(wideLib, &libId)) &&
            SUCCEEDED(LoadRegTypeLib(libId, 1, 0, 0, &library))) {
            library->Release();
        }
    }
    RegCloseKey(classKey);

    std::fputs(kSeparator, stdout);
    const char* const labels[] = {"ProgID = ",          "Version Independent ProgID = ", "Type Library Path = ",
                                  "Type Library CLSID = ", "Jar File Path = ",           "Property Page CLSID = ",
                                  "Beans CLSID = "};
    // Must stay in step with labels, entry by entry, and with the count of 7 in the loop.
    const char* const values[] = {progId, independent, libPath, lib, jar, page, clsidText};
    for (int i = 0; i < 7; ++i) {
        if (values[i][0] != '\0') {
            Line(labels[i], values[i]);
        }
    }
    std::fputs(kSeparator, stdout);
    std::fputc('\n', stdout);
}

}  // namespace

int main() {
    // Static because stdout goes on using the buffer until the program exits, after main's locals
    // are gone.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    OleInitialize(nullptr);
    std::fputs("Information about all JavaBeans ProgIDs in the system:\n\n", stdout);
    ICatInformation* info = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_ICatInformation, reinterpret_cast<void**>(&info)))) {
        CATID control[1] = {CATID_Control};
        IEnumCLSID* classes = nullptr;
        if (SUCCEEDED(info->EnumClassesOfCategories(1, control, 0, control, &classes))) {
            CLSID clsid;
            // A null fetched count is allowed because one CLSID is requested per call; anything
            // but S_OK ends the loop.
            while (classes->Next(1, &clsid, nullptr) == S_OK) {
                PrintBean(clsid);
            }
            classes->Release();
        }
        info->Release();
    }
    // Reached even when the manager or the enumeration is unavailable; the listing then has no
    // blocks and the exit status is still 0.
    std::fputs("Operation completed.\n", stdout);
    std::fflush(stdout);
    OleUninitialize();
    return 0;
}
