// Checks on what a project brings to a build from outside the tool (a capsule's manifest,
// a recovered project) before any of it reaches the compiler's command line.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Raises "Unsupported compiler option: " and the option unless it is one a project may
    carry: -D and -U with a macro name, a warning option (not -Wl, -Wa or -Wp),
    -f[no-]fast-math, -f[no-]finite-math-only or -ffp-contract=fast|on|off|fast-honor-pragmas. */
void checkProjectCompilerOption (const juce::String& option);

/** Raises "Invalid source class name" unless the name is 1 to 128 characters of A-Z, a-z,
    0-9 and "_", not starting with a digit. */
void checkSoundName (const juce::String& name);
} // namespace Tarpo
