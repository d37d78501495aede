// Text of a child process's output (the compiler, the build tool, the debugger), which
// arrives as bytes in pieces of any size: complete sequences become text at once, a
// sequence cut between two reads waits for its end, and bytes that are not UTF-8 become
// U+FFFD (juce::String assumes valid UTF-8 and reads past a sequence cut short).
#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>

namespace MiniPlugin
{
class Utf8Stream
{
public:
    /** Appends the text of the bytes (after any held back before) to text. Unless final, a
        sequence that the bytes end inside is held back for the next call. */
    void append (std::string_view bytes, juce::String& text, bool final);

    /** The text of one whole output. */
    static juce::String decode (std::string_view bytes);

private:
    std::string pending;
};
} // namespace MiniPlugin
