// The sound of MySound.h, built through the Sound adapter.
#define PLUGIN_NAME MySound
#define PLUGIN_HEADER "MySound.h"

#include <VSound.cpp>
