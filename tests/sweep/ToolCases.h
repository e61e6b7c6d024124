#pragma once

// The generated registrations of the tool's sweep: case number i of a part,
// made from the part, the number and the seed alone.

#include <cstdint>

#include "ToolSweep.h"

namespace sweep {

// Texts of every length from 0 to 400 in several alphabets, in all the
// fields at once; 401 cases to a pass.
ToolCase ValueTextCase(uint32_t i);
// Values that are not terminated texts (binary, numbers, multi-strings,
// texts without their terminator) and pieces left out at random.
ToolCase ValueTypeCase(uint32_t i);
// The same with the class's ProgID stored as binary or untyped bytes.
ToolCase ProgIdBytesCase(uint32_t i);
// Values that name what is not the bean's: reserved and key-path ProgIDs,
// property pages and libraries of others, ProgIDs that lead to one another.
ToolCase HostileCase(uint32_t i);
uint32_t HostileCaseCount();  // one pass over every kind
// Type library files cut short, altered, empty, huge, another library's or
// none at all, and relative library names of about 240 to 260 characters.
constexpr uint32_t kTypeLibFileKinds = 8;
ToolCase TypeLibFileCase(uint32_t i);
// Bare library names of every length from 236 to 270 characters, around
// the length from which a name no longer fits after the system folder,
// each once alone and once with a file of that name in the current folder;
// the bean stands between two ordinary beans.
constexpr uint32_t kRelativeNameCases = 2 * 35;
ToolCase RelativeNameCase(uint32_t i);
// Case i of the ProgIDs given on the command line that name nothing: every
// length to 300, then on to 10,000; alphabet 0 printable ASCII, 1 beyond
// ASCII, 2 every byte but the terminator.
std::string CommandLineProgId(uint32_t i, int alphabet);
uint32_t CommandLineProgIdCount();
// ProgIDs of up to 255 characters in any alphabet that do name a bean.
ToolCase RegisteredProgIdCase(uint32_t i);

}  // namespace sweep
