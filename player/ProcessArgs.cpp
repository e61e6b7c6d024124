#include "Player.h"

// The launch tokens are not read yet: every launch succeeds.
short ProcessArgs(const char* /*commandTail*/) { return 0; }
