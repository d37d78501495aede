// The colours that mark the workspace's state, and the file suffixes that make up a
// project, shared by the code panel and the plug-in window. Read-only after start-up.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace Code
{

namespace Colours
{
/** Default button and tab colour, status-bar background, colour of a clean status. */
inline const juce::Colour normal { 0xfff5f5f5 };
/** Debug mode: Debug and Resume buttons, status bar, the "Debug" tab, the debugged line. */
inline const juce::Colour debug { 0xfff0d080 };
/** Progress fill of a finished build or debug step. */
inline const juce::Colour complete { 0x8040c040 };
/** Progress fill after a failed build or debug session, or a mini-plugin error. */
inline const juce::Colour failed { 0x80c04040 };
/** The Build button's on colour; accents of the plug-in window. */
inline const juce::Colour accent { 0xff80b8d0 };
/** Tabs of files that the project only includes. */
inline const juce::Colour grey { 0xffa5a5a5 };
} // namespace Colours

/** A project's files are its name followed by each suffix of its flavour's list, in order.
    The last entry is always the DSP-language source; the ones before it are C++ sources,
    so a walk over the C++ sources stops one before the end. */
inline constexpr std::array<const char*, 3> effectSuffixes { ".cpp", ".h", ".v" };

/** The list of instrument projects (flavour bit 0): the note's sources come first. */
inline constexpr std::array<const char*, 5> instrumentSuffixes { "Note.cpp", "Note.h", ".cpp", ".h", ".v" };

} // namespace Code
