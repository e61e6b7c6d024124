#pragma once

// The player's own texts: ANSI code page, NUL-terminated, in fixed blocks.
//
// Scans step by characters of the code page, so that the second byte of a
// double-byte character is never taken for a blank, a backslash or a letter.
// A text that does not fit its block is never cut, since a cut name would
// name another file, module or sub: the block gets the empty text instead,
// and the player goes on as it does for a token or value that is not there.

#include <cstddef>

// The character after the one at p; p itself at the terminator. A lead byte
// just before the terminator is a character of its own.
const char* NextCharacter(const char* p);

// Copies length bytes of text into out (size bytes), terminated. false, with
// out empty, when they do not fit.
bool CopyBounded(char* out, size_t size, const char* text, size_t length);
bool CopyText(char* out, size_t size, const char* text);

// out = first + second; out may be first itself, second must not overlap
// out. false, with out empty, when the whole does not fit.
bool JoinTexts(char* out, size_t size, const char* first, const char* second);

// For a buffer another party filled: false, with the buffer emptied, when no
// terminator lies within its size bytes.
bool KeepTerminated(char* buffer, size_t size);

// The part of path after its last backslash; the whole path without one.
const char* FileNamePart(const char* path);

// A name that stays in the folder it is put in: no backslash, slash or
// colon, and neither "." nor "..".
bool IsPlainFileName(const char* name);
