#include "Player.h"

// Placeholders until module preparation is built.
int PrepareModule(const char* /*path*/, int /*flags*/) { return 0; }

void RunLibrarySub(const char* /*subName*/) {}
