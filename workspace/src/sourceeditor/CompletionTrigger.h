// When typing a character opens code completion by itself.
#pragma once

#include <juce_core/juce_core.h>

namespace Code
{
/** The caret line up to the caret, the character just typed included: true after "::",
    "].", ")." , "]->" or ")->", and after "." or "->" that follow a name (a run of letters,
    digits and underscores that is not all digits). False before column 2. */
bool shouldAutoComplete (const juce::String& lineUpToCaret);
} // namespace Code
