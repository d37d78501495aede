/*
 * Scans UTF-8 text for line breaks; skipLineBreak treats CR LF as a single break, as it does a
 * lone CR or a lone LF.
 */
#include "toolchain/LineBreaks.h"

namespace Toolchain
{
juce::CharPointer_UTF8 findLineBreak (juce::CharPointer_UTF8 p) noexcept
{
    while (! p.isEmpty() && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

juce::CharPointer_UTF8 skipLineBreak (juce::CharPointer_UTF8 p) noexcept
{
    if (*p == '\r')
    {
        ++p;
        if (*p == '\n')
            ++p;
    }
    else if (*p == '\n')
    {
        ++p;
    }
    return p;
}
} // namespace Toolchain
