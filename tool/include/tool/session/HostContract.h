// What a host relies on of a sound it has loaded: the channel count, and its controls and
// menu options in their order. A deployed edit may add at the end and widen, never take away.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Raises, the first that applies, when the edit's metadata would break a host that loaded
    the original: "Deployment would change the host parameter contract. Restore original or
    export separately."; "Deployment would reorder, rename, retype or narrow host controls.
    Live mapping can continue; restore original or export separately."; "Deployment would
    remove host menu options"; "Deployment would reorder host menu options". */
void checkHostContract (const juce::var& original, const juce::var& edit);
} // namespace Tarpo
