// The SDK's support unit: every build compiles it once into the cached include object and
// links that into the mini-plugin. STK is not compiled here: its code is the system's shared
// library, which the compiler driver adds to every link (kept only when the sound calls
// into it). What this unit still does is compile all of STK's headers, so a project whose
// machine lacks them fails here, on a line that names the missing header.
#include "stk.h"
