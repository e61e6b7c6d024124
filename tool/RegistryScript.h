#pragma once

// Registry scripts in the REGEDIT4 format, as the platform's "reg import"
// and "regedit /s" read them back: text in the ANSI code page, one line per
// key header, value and comment (the stream's text mode ends each line with
// CR LF). Nothing read from the registry can end a line early: names are
// escaped, data that a quoted string cannot carry exactly is written as
// hex bytes, and a key whose name holds a line break is left out.

#include <windows.h>

#include "OutputStream.h"

namespace skolvane {

// "REGEDIT4" and the blank line after it: how every script begins.
void WriteScriptHeader(OutputStream& out);

// text as comment lines, "; " before each. A line feed, a carriage return
// or the pair ends one comment line and begins the next, so the text cannot
// leave the comment; a break at the very end adds no empty comment. Null
// writes one empty comment.
void WriteComment(OutputStream& out, const char* text);

// The key at root\keyPath as regedit exports it: "[rootName\keyPath]", each
// of its values in the registry's order, a blank line, then each subkey's
// block the same way, depth first in the registry's order. A null or empty
// keyPath writes root itself as "[rootName]". The key's own name (the last
// part of keyPath) is spelt as the registry keeps it, so that an import
// makes it again as it was, whatever the case of keyPath; the keys above it
// are spelt as given (an import does not rename a key that is there).
//
// False, with nothing written, when the key does not open (or keyPath or
// rootName holds a line break). False too when a part below it could not be
// read or cannot be written (a subkey gone meanwhile, a value that does not
// read, a subkey whose name holds a line break): a comment line in its
// place says so, and everything else is written. view is added to the
// access of every key read (KEY_WOW64_64KEY: the 64-bit view's keys).
bool WriteKeyTree(OutputStream& out, HKEY root, const char* rootName, const char* keyPath, REGSAM view = 0);

}  // namespace skolvane
