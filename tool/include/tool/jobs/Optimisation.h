// The optimisation settings a build accepts, on the command line and in session records.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** True exactly for "-O0", "-O1", "-O2", "-O3", "-Os" and "-Oz" (case-sensitive). */
bool isValidOptimisation (const juce::String& text);
} // namespace Tarpo
