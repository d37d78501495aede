// Walking text line by line where a line ends at CR, LF or CR LF: compiler and debugger
// output comes with any of the three.
#pragma once

#include <juce_core/juce_core.h>

namespace Toolchain
{
/** The first CR or LF at or after p, or the end of the text. */
juce::CharPointer_UTF8 findLineBreak (juce::CharPointer_UTF8 p) noexcept;

/** p moved past the line break that starts there (CR LF counts as one); p itself when no
    break starts there. */
juce::CharPointer_UTF8 skipLineBreak (juce::CharPointer_UTF8 p) noexcept;
} // namespace Toolchain
