// Reads the make-style dependency files the compiler writes with -MD/-MMD.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** The prerequisite paths of a dependency file's text, in order, with the target dropped.
    Line continuations (backslash, line end) are joined; white space separates paths; a
    backslash before a blank, "#", ":", "$" or another backslash stands for that character
    and any other backslash is kept; "$$" is "$". The target ends at the first ": ", or
    else at the first ":" followed by a line feed; raises "Invalid compiler dependency
    file" when there is neither. */
juce::StringArray parseDependencyFile (const juce::String& text);
} // namespace Tarpo
