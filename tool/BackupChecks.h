#pragma once

// What "-r" writes of a backup that read whole: only the pieces "-u"
// removes of the backup's bean, by the rules it removes them by, so that a
// manifest someone else wrote cannot reach a key or a file that was never
// the bean's. What those pieces held is the backup's word.

#include <windows.h>

#include "BackupManifest.h"

namespace skolvane {

// Null when the piece is one of the bean's, in the form "-u" removes it,
// and each of its key records lies inside it; else why not.
const char* CheckPiece(const BackupContents& backup, const PieceRecord& piece);

enum class CopyKind { Library, Script };

// Null when target is where the bean's library (the win32 path of the
// library's key the backup puts back, or that is there) or the script
// beside it goes back, and is a plain path on a drive outside the Windows
// folder; else why not. *kind tells which of the two it is.
const char* CheckFileTarget(const BackupContents& backup, const wchar_t* target, CopyKind* kind);

// Null when the file at path is what a copy of that kind must be: a type
// library with the bean's LIBID, or a registry script naming the bean's
// class; else why not.
const char* CheckCopy(const BackupContents& backup, CopyKind kind, const wchar_t* path);

}  // namespace skolvane
