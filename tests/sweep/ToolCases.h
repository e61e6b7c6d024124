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
// Values that name what is not the bean's: reserved and key-path ProgIDs,
// property pages and libraries of others, ProgIDs that lead to one another.
ToolCase HostileCase(uint32_t i);
uint32_t HostileCaseCount();  // one pass over every kind

}  // namespace sweep
