// How a compiled object that others reuse (the plug-in's include object, the tool's support
// object) reaches its final name: it is compiled under a staged name of its own beside it
// and renamed once whole, so a failed or killed compile never leaves a torn object under
// the name later builds trust, and two compiles at once never write one file.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** <the object's name without extension>.<32 random hexadecimal digits><suffix> beside the
    object, such as "include-1f.<U>.part.o". Raises "Could not read the system's random
    source" when no random name can be had. */
juce::File stagedObjectFor (const juce::File& object, const juce::String& suffix);

/** Renames the staged file onto the object, replacing one already there; false when it
    cannot (the staged file then stays). */
bool publishCompiledObject (const juce::File& staged, const juce::File& object);
} // namespace Tarpo
