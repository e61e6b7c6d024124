// The resources of the built exes, read back as the system reads them: the
// tool's version block against the project's version, its manifest parsed
// as XML, and the kinds of resources each exe holds.
#include <gtest/gtest.h>

#include <objbase.h>
#include <xmllite.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/DataModule.h"

#ifndef EXPECTED_VERSION_MAJOR
#error EXPECTED_VERSION and its parts come from CMake, from the version of the project
#endif

namespace {

// MAKELANGID puts the sublanguage above the low ten bits: (1 << 10) | 9 is 0x0409, the same number
// that opens the "040904E4" in StringValue's path.
const WORD kUsEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

std::string ExePath(const char* name) { return testsupport::ExeFolder() + name; }

using testsupport::DataModule;

// A resource type is either a small integer carried in the pointer itself or a pointer to a name.
// IS_INTRESOURCE tells them apart by the bits above the low 16, so MAKEINTRESOURCE(24) gives 24
// and a real string is never read as a number.
long TypeNumber(LPCSTR type) {
    return IS_INTRESOURCE(type) ? static_cast<long>(reinterpret_cast<ULONG_PTR>(type)) : -1;
}

// The resource types of an exe, as numbers (names as -1), sorted.
BOOL CALLBACK AddType(HMODULE, LPSTR type, LONG_PTR list) {
    // The LONG_PTR carries the address of the vector in ResourceTypes, which outlives the
    // enumeration. Returning TRUE asks for the next type; FALSE would cut the list short.
    reinterpret_cast<std::vector<long>*>(list)->push_back(TypeNumber(type));
    return TRUE;
}
std::vector<long> ResourceTypes(HMODULE module) {
    std::vector<long> types;
    // The result is not looked at: an enumeration that fails at once leaves the list empty, which
    // cannot equal the non-empty lists it is compared with.
    EnumResourceTypesA(module, AddType, reinterpret_cast<LONG_PTR>(&types));
    std::sort(types.begin(), types.end());
    return types;
}

// Reads one string from the table for language 0x0409 and code page 0x04E4, which is 1252 in
// decimal. An absent name gives "<missing>", so the failed comparison shows which value is not
// there. The text found lies inside block and is copied out.
std::string StringValue(const std::string& block, const char* name) {
    char* text = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904E4\\") + name;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&text), &length) || text == nullptr) {
        return "<missing>";
    }
    return std::string(text);
}

TEST(ToolResources, VersionBlockIsTheProjectsVersion) {
    const std::string block = testsupport::VersionBlock(ExePath("Skolvane.exe"));
    const VS_FIXEDFILEINFO* fixed = testsupport::FixedFileInfo(block);
    ASSERT_NE(fixed, nullptr) << "no version block with its fixed part: error " << GetLastError();
    UINT length = 0;
    // MAKELONG takes the low word first, so the minor number goes before the major. Version 1.2.3
    // gives ms = 0x00010002 and, with the patch in the high word, ls = 0x00030000.
    const DWORD ms = MAKELONG(EXPECTED_VERSION_MINOR, EXPECTED_VERSION_MAJOR);
    const DWORD ls = MAKELONG(0, EXPECTED_VERSION_PATCH);
    EXPECT_EQ(fixed->dwFileVersionMS, ms) << "file version, major and minor";
    EXPECT_EQ(fixed->dwFileVersionLS, ls) << "file version, patch and 0";
    EXPECT_EQ(fixed->dwProductVersionMS, ms) << "product version, major and minor";
    EXPECT_EQ(fixed->dwProductVersionLS, ls) << "product version, patch and 0";
    // Only the flags whose bits are set in the mask are valid, so the others are left out of the
    // check.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a release: no debug or pre-release flag";
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    // The pointer is set to a place inside block, so block has to live as long as translation is
    // read.
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    // The length is in bytes: one pair of WORDs, language then code page, takes 4. The check comes
    // first because the two reads below rely on it.
    ASSERT_EQ(length, 4u) << "one translation";
    EXPECT_EQ(translation[0], kUsEnglish);
    EXPECT_EQ(translation[1], 1252);

    const std::map<std::string, std::string> expected = {
        {"FileVersion", EXPECTED_VERSION},
        {"ProductVersion", EXPECTED_VERSION},
        {"ProductName", "Skolvane"},
        {"OriginalFilename", "Skolvane.exe"},
        {"FileDescription", "Lists, inspects, saves and unregisters JavaBeans registered as ActiveX controls"},
    };
    for (const auto& value : expected) {
        EXPECT_EQ(StringValue(block, value.first.c_str()), value.second) << value.first;
    }
}

// One element of the manifest: its namespace, name and attributes, and the
// elements it lies in (outermost first), each as "namespace|name".
struct Element {
    // The element's own name comes last, so a child b of a root a, both in namespace n, has the
    // path "n|a / n|b".
    std::string path;
    // An attribute written without a prefix has no namespace, so its key begins with the bar, as
    // in "|level".
    std::map<std::string, std::string> attributes;  // "namespace|name" -> value
};

// Every UTF-16 unit outside ASCII becomes one '?', so a character stored as a surrogate pair gives
// two. The names and values compared here are plain ASCII and come through unchanged.
std::string Narrow(const wchar_t* text, UINT length) {
    std::string out;
    for (UINT i = 0; i < length; ++i) {
        out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    }
    return out;
}

// Parses the manifest with the system's XML reader; "" or what failed.
std::string ParseManifest(const std::string& bytes, std::vector<Element>& elements) {
    using CreateReader = HRESULT(WINAPI*)(REFIID, void**, IMalloc*);
    // Loaded at run time, so a missing DLL or entry point is reported as the returned text instead
    // of keeping the test exe from starting.
    HMODULE xmllite = LoadLibraryA("xmllite.dll");
    if (xmllite == nullptr) {
        return "xmllite.dll does not load";
    }
    auto create = reinterpret_cast<CreateReader>(reinterpret_cast<void*>(GetProcAddress(xmllite, "CreateXmlReader")));
    const IID iidReader = {0x7279FC81, 0x709D, 0x4095, {0xB6, 0x3D, 0x69, 0xFE, 0x4B, 0x0D, 0x90, 0x30}};
    IXmlReader* reader = nullptr;
    if (create == nullptr || FAILED(create(iidReader, reinterpret_cast<void**>(&reader), nullptr))) {
        return "no XML reader";
    }
    // CreateStreamOnHGlobal needs movable memory, which has to be locked to get an address for the
    // copy and unlocked afterwards.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    IStream* stream = nullptr;
    // TRUE hands the memory to the stream, which frees it on its last Release; a GlobalFree here
    // would free it twice.
    CreateStreamOnHGlobal(memory, TRUE, &stream);
    std::string failure;
    if (FAILED(reader->SetInput(stream))) {
        failure = "SetInput failed";
    }
    // The names of the elements started and not yet ended, outermost first. They form the front
    // part of the path of each element met next.
    std::vector<std::string> open;
    XmlNodeType type;
    HRESULT hr = S_OK;
    // Read gives S_OK for each node and S_FALSE at the end of the input. Both leave the loop
    // without an error, as FAILED is true only for negative codes, which the check after the loop
    // picks up.
    while (failure.empty() && (hr = reader->Read(&type)) == S_OK) {
        if (type == XmlNodeType_EndElement) {
            open.pop_back();
            continue;
        }
        if (type != XmlNodeType_Element) {
            continue;
        }
        const wchar_t* text = nullptr;
        UINT length = 0;
        reader->GetNamespaceUri(&text, &length);
        std::string name = Narrow(text, length) + "|";
        reader->GetLocalName(&text, &length);
        name += Narrow(text, length);
        Element element;
        for (const std::string& outer : open) {
            element.path += outer + " / ";
        }
        element.path += name;
        // Asked while the reader still stands on the element, before the attribute loop moves it
        // away.
        const bool empty = reader->IsEmptyElement() != FALSE;
        for (HRESULT more = reader->MoveToFirstAttribute(); more == S_OK; more = reader->MoveToNextAttribute()) {
            reader->GetNamespaceUri(&text, &length);
            std::string attribute = Narrow(text, length) + "|";
            reader->GetLocalName(&text, &length);
            attribute += Narrow(text, length);
            reader->GetValue(&text, &length);
            element.attributes[attribute] = Narrow(text, length);
        }
        elements.push_back(element);
        // An empty element such as <b/> brings no end node, so nothing would take it off the stack
        // again. In <a><b/><c/></a>, pushing b would give c the path a / b / c instead of a / c,
        // and the end of a would pop b.
        if (!empty) {
            open.push_back(name);
        }
    }
    if (failure.empty() && FAILED(hr)) {
        char code[16];
        wsprintfA(code, "0x%08lX", static_cast<unsigned long>(hr));
        failure = std::string("not well-formed XML: ") + code;
    }
    if (failure.empty() && !open.empty()) {
        failure = "elements left open";
    }
    stream->Release();
    reader->Release();
    return failure;
}

const char kAsmV1[] = "urn:schemas-microsoft-com:asm.v1";
const char kAsmV3[] = "urn:schemas-microsoft-com:asm.v3";
const char kCompatibility[] = "urn:schemas-microsoft-com:compatibility.v1";

std::string Name(const char* ns, const char* local) { return std::string(ns) + "|" + local; }

// Finds the elements whose whole path matches, namespaces included, in document order. The
// pointers lead into elements, so that vector must neither change nor go away while they are used.
std::vector<const Element*> ElementsAt(const std::vector<Element>& elements, const std::string& path) {
    std::vector<const Element*> found;
    for (const Element& e : elements) {
        if (e.path == path) {
            found.push_back(&e);
        }
    }
    return found;
}

// Lowers ASCII letters only, whatever the locale: 'A' is 65 and 65 + 32 is 97, 'a'. That is enough
// for the hex digits of a GUID.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
    return text;
}

TEST(ToolResources, ManifestRunsAsInvokerOnVistaToWindows11) {
    DataModule tool(ExePath("Skolvane.exe"));
    ASSERT_NE(tool.Get(), nullptr) << "error " << GetLastError();
    // The loader reads the manifest of an exe from RT_MANIFEST, ID 1.
    HRSRC resource = FindResourceExA(tool.Get(), MAKEINTRESOURCEA(24), MAKEINTRESOURCEA(1), kUsEnglish);
    ASSERT_NE(resource, nullptr) << "no manifest resource 1";
    const char* data = static_cast<const char*>(LockResource(LoadResource(tool.Get(), resource)));
    // Resource data has no terminating zero, so its length must come from SizeofResource. The
    // bytes are copied because the locked data belongs to the loaded module.
    const std::string bytes(data, SizeofResource(tool.Get(), resource));

    std::vector<Element> elements;
    ASSERT_EQ(ParseManifest(bytes, elements), "");
    ASSERT_FALSE(elements.empty());
    const std::string assembly = Name(kAsmV1, "assembly");
    EXPECT_EQ(elements.front().path, assembly) << "the root element";
    // Indexing adds an empty value when the attribute is absent, so a missing version shows up as
    // a failed comparison.
    EXPECT_EQ(elements.front().attributes["|manifestVersion"], "1.0");

    // The path must match at each level with its namespace: a trustInfo in asm.v1 would not be
    // found, and the count below would be 0.
    const auto levels = ElementsAt(elements, assembly + " / " + Name(kAsmV3, "trustInfo") + " / " +
                                                 Name(kAsmV3, "security") + " / " +
                                                 Name(kAsmV3, "requestedPrivileges") + " / " +
                                                 Name(kAsmV3, "requestedExecutionLevel"));
    ASSERT_EQ(levels.size(), 1u) << "one requested execution level";
    EXPECT_EQ(levels[0]->attributes.at("|level"), "asInvoker");
    const auto uiAccess = levels[0]->attributes.find("|uiAccess");
    // uiAccess may be left out, which means false, so both forms pass.
    EXPECT_TRUE(uiAccess == levels[0]->attributes.end() || uiAccess->second == "false");

    std::vector<std::string> systems;
    for (const Element* os : ElementsAt(elements, assembly + " / " + Name(kCompatibility, "compatibility") + " / " +
                                                      Name(kCompatibility, "application") + " / " +
                                                      Name(kCompatibility, "supportedOS"))) {
        // GUIDs mean the same in either case, so the letters are lowered to match the list below.
        systems.push_back(Lower(os->attributes.at("|Id")));
    }
    std::sort(systems.begin(), systems.end());
    std::vector<std::string> expected = {
        "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Windows Vista
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
        "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
        "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
    };
    // Both lists are sorted, so the order in the manifest does not matter. Comparing whole vectors
    // still catches a missing, extra or repeated ID.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(systems, expected) << "the supported systems";
}

// The tool holds its version block and manifest; the player keeps exactly
// its string table and version block, without a manifest (a host under a
// protected folder relies on the redirection a manifest would turn off).
TEST(ToolResources, EachExeHoldsItsKindsOfResources) {
    struct Case {
        const char* exe;
        std::vector<long> types;
    };
    const Case cases[] = {
        {"Skolvane.exe", {16, 24}},  // RT_VERSION, RT_MANIFEST
        {"QXDPLY07.exe", {6, 16}},   // RT_STRING, RT_VERSION
    };
    for (const Case& c : cases) {
        DataModule module(ExePath(c.exe));
        ASSERT_NE(module.Get(), nullptr) << c.exe << ": error " << GetLastError();
        std::vector<long> expected = c.types;
        std::sort(expected.begin(), expected.end());
        // The lists must be equal, so an added kind fails as well as a lost one: an icon, for
        // example, would bring in types 3 and 14.
        EXPECT_EQ(ResourceTypes(module.Get()), expected) << c.exe << " (6 strings, 16 version, 24 manifest)";
    }
}

}  // namespace
