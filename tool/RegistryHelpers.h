#pragma once

#include <windows.h>

namespace skolvane {

// Size of every buffer that receives a registry value or a key name:
// 255 characters and the terminating NUL.
constexpr DWORD kRegistryTextSize = 256;

// Puts prefix + value + suffix into path (size bytes). False when that would
// not fit: a path cut short could name some other key, so it must not be used.
bool BuildKeyPath(char* path, size_t size, const char* prefix, const char* value, const char* suffix);

template <size_t N>
bool BuildKeyPath(char (&path)[N], const char* prefix, const char* value, const char* suffix) {
    return BuildKeyPath(path, N, prefix, value, suffix);
}

// Reads the default value of "keyPath\subkeyName" below root into value,
// which must hold kRegistryTextSize bytes. S_OK or E_FAIL. view is added to
// the access asked for (KEY_WOW64_64KEY: the 64-bit view of a redirected key).
HRESULT ReadSubkeyDefault(HKEY root, const char* keyPath, const char* subkeyName, char* value, REGSAM view = 0);

// Removes the key at keyPath below root with everything under it. S_OK or E_FAIL.
// A key counts as removed only when it no longer opens afterwards.
HRESULT DeleteKeyTree(HKEY root, const char* keyPath);

// The same, with the subkeys named in proofLast (paths relative to the key,
// a null-terminated list, at most kMaxProofSubkeys) removed after all the
// others, in the order given, just before the key itself; a nested path
// keeps its parents until it is gone. A proof subkey that is not there is
// passed over. Null or empty proofLast: the platform's subkey order. S_OK,
// or the Win32 code of the first failure folded into an HRESULT (so that a
// key that is not there can be told from one that could not be removed).
// view is added to every access (KEY_WOW64_64KEY: the 64-bit view's key).
constexpr size_t kMaxProofSubkeys = 4;
HRESULT DeleteKeyTree(HKEY root, const char* keyPath, const char* const* proofLast, REGSAM view = 0);

// Removes the named subkey of an open key with everything under it.
// Returns a Win32 error code, 0 for success. A key that the system reports
// removed but that still opens (on Windows a per-user copy of a class can
// hide the machine's, and removing one uncovers the other) is not removed:
// ERROR_CANTWRITE. view as for DeleteKeyTree.
LONG DeleteSubtree(HKEY parent, const char* subkeyName, REGSAM view = 0);

// Copy a text between the ANSI code page and UTF-16, into task memory that
// the caller frees with CoTaskMemFree. A null text gives a null result and
// S_OK; on every failure the result is null.
HRESULT AnsiToWide(const char* text, wchar_t** result);
HRESULT WideToAnsi(const wchar_t* text, char** result);
// The ANSI form of a UTF-16 text of length characters (-1: up to and with
// its NUL) into ansi (size bytes), only when it is exactly that text: no
// letter replaced by the default character or by a look-alike (a best
// fit), which would name another key or file. False otherwise. With ansi
// null, only whether such a form exists.
bool ExactAnsi(const wchar_t* text, int length, char* ansi, int size);

// The ASCII letters folded to upper case, whatever the locale; every other
// byte unchanged.
char FoldAsciiCase(char c);

// A blank or a tab, as the system skips around a path it reads.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// True when path is parent itself or lies below it: parent's text, without
// case, followed by the end or one of separators.
bool StartsWithPath(const char* path, const char* parent, const char* separators);

// True when the two texts are equal but for the case of ASCII letters.
bool EqualsIgnoringAsciiCase(const char* a, const char* b);

// True when text, a block of the COM task allocator, holds its terminating
// NUL inside the block. A text handed back by COM that fails this is not
// read at all: reading it up to a NUL would run past its block.
bool IsTerminatedInTaskBlock(const wchar_t* text);

// True when the key at keyPath below root has a default value stored as a
// text (REG_SZ or REG_EXPAND_SZ).
bool DefaultValueIsText(HKEY root, const char* keyPath);

// Length of a GUID in registry text form, braces included.
constexpr size_t kGuidTextLength = 38;

// True for "{8-4-4-4-12}" hexadecimal digits and nothing else: such a text
// can name one key only, never a path.
bool IsGuidText(const char* text);

// The registry text form of a GUID, upper-case, into text (kGuidTextLength
// + 1 bytes). False when it cannot be made.
bool FormatGuidText(const GUID& guid, char* text);

// Parses a GUID in registry text form and nothing else, whatever other
// spellings the platform's parsers take (CLSIDFromString even looks up
// ProgIDs).
bool ParseGuidText(const char* text, GUID* guid);

// True when the key at keyPath below root, as one view shows it (partView,
// added to the access asked for), holds nothing that the other view's key
// of that path does not hold too: each of its values is there, of the same
// type and the same bytes, and each subkey is part of the other's subkey
// of that name in the same way. False when either does not open or cannot
// be read to the end.
bool KeyTreeIsPartOf(HKEY root, const char* keyPath, REGSAM partView, REGSAM wholeView);

}  // namespace skolvane
