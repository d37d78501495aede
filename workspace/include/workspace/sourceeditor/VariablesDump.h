// The reader of the variables dump: the byte records the line debugger is to write into the
// shared block's text area when the debugged sound stops ("frame dump"), turned into the
// tree the variables view shows, with the DSP library's small types rewritten as readable
// values.
//
// The dump comes from another process and may be cut anywhere or hold anything: the reader
// never reads outside the bytes it is given, stops at a tag it does not know or at an
// element cut by the end (a cut value shows "???"), and stops descending below 64 levels.
// A compound shows at most 101 children; any it announces beyond them are read past.
// It needs JUCE's core only, so the fuzz target builds it on its own.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace Code
{
class VariablesDump
{
public:
    /** Rebuilds root's children from the `length` bytes at `text`, then refines them. The
        current scope carries over from the last read on this thread, as the dump only
        writes a scope record where it changes. */
    static void read (const char* text, std::size_t length, juce::XmlElement& root);

    /** The rows an element takes: itself, and its children's unless it is collapsed. */
    static int countRows (const juce::XmlElement& element);

    /** "A5" for 69: the note's name and octave, C5 being 60. */
    static juce::String getNoteName (float pitch);

    static constexpr int maxDepth = 64;
};
} // namespace Code
