/*
 * Fixes the ARGB values of the shared state colours, and the ordered source suffixes of effect and
 * instrument projects, with ".v" last in both.
 */
#include "workspace/look/SharedConstants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// complete and failed carry an alpha of 0x80, so they are half transparent, while the other
// colours are opaque.
TEST (SharedConstants, TheStateColoursHaveTheirFixedArgbValues)
{
    const struct
    {
        const char* name;
        juce::Colour colour;
        juce::uint32 argb;
    } cases[] = {
        { "normal", Code::Colours::normal, 0xfff5f5f5 },     { "debug", Code::Colours::debug, 0xfff0d080 },
        { "complete", Code::Colours::complete, 0x8040c040 }, { "failed", Code::Colours::failed, 0x80c04040 },
        { "accent", Code::Colours::accent, 0xff80b8d0 },     { "grey", Code::Colours::grey, 0xffa5a5a5 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.colour.getARGB(), c.argb) << c.name;
}

TEST (SharedConstants, EffectAndInstrumentProjectsListTheirSourceSuffixesWithTheDspSourceLast)
{
    // Copying into string vectors lets one comparison check both the contents and the order,
    // whatever container holds the suffixes.
    const std::vector<std::string> effect (Code::effectSuffixes.begin(), Code::effectSuffixes.end());
    const std::vector<std::string> instrument (Code::instrumentSuffixes.begin(), Code::instrumentSuffixes.end());

    EXPECT_EQ (effect, (std::vector<std::string> { ".cpp", ".h", ".v" }));
    // Instrument projects list their Note sources ahead of the suffixes they share with effects.
    EXPECT_EQ (instrument, (std::vector<std::string> { "Note.cpp", "Note.h", ".cpp", ".h", ".v" }));
}
