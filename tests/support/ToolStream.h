#pragma once

// The tool's output stream over files of the test's own, for the tool's
// code linked into the test exe and run in this process: what it writes,
// as standard output would carry it.

#include <functional>
#include <string>

#include "OutputStream.h"

namespace testsupport {

// Runs the operation with an output stream over a new file at path, opened
// in text mode as standard output is, and closes the file once the stream
// is gone, with everything written in it. False when the file cannot be
// created.
bool WriteThroughStream(const std::string& path, const std::function<void(skolvane::OutputStream&)>& operation);

// What the operation writes to such a stream over a temporary file, byte
// for byte (each line feed as CR LF), or "<...>" saying what failed. The
// file is removed through the C runtime, not through the exe's import table,
// so that a watch of the tool's deletions does not see it.
std::string WrittenBy(const std::function<void(skolvane::OutputStream&)>& operation);

}  // namespace testsupport
