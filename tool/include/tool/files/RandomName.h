// Random parts of file names (staged files, build outputs) drawn from the kernel's random
// source, so that processes started in the same instant never pick the same name.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** A text of the given number of random lower-case hexadecimal digits (a juce::Uuid's text
    form when asked for 32); raises when the system's random source fails. */
juce::String randomHexDigits (int numDigits);
} // namespace Tarpo
