// The text files the plug-in carries as resources of type "TEXT" (project templates, the
// Sound adapter), looked up by name without regard to letter case. Whoever writes them out
// takes a lookup function, so a test can hand in texts of its own.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace Code
{
/** The text of the resource of that name, or empty text when there is none. */
using TextLookup = std::function<juce::String (const juce::String& resourceName)>;

/** The plug-in's own "TEXT" resource of that name (letter case ignored), or empty text. */
juce::String findTextResource (const juce::String& resourceName);
} // namespace Code
