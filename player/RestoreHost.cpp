#include "Player.h"

// Nothing asks for the host to be handed back yet.
void RestoreHost() {}
