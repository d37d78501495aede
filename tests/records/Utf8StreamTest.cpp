// Child output read in pieces: a sequence cut between two reads is held back, not broken.
#include "records/Utf8Stream.h"

#include <gtest/gtest.h>

namespace
{
TEST (Utf8Stream, ASequenceCutBetweenReadsWaitsForItsEndAndBadBytesAreReplaced)
{
    const std::string euro = "\xe2\x82\xac", note = "\xf0\x9f\x8e\xb5";
    const std::string whole = "a" + euro + "b" + note + "c";

    // Every way of cutting the output in two gives the same text.
    for (size_t cut = 0; cut <= whole.size(); ++cut)
    {
        MiniPlugin::Utf8Stream stream;
        juce::String text;
        stream.append (std::string_view (whole).substr (0, cut), text, false);
        stream.append (std::string_view (whole).substr (cut), text, true);
        EXPECT_EQ (text, juce::String::fromUTF8 (whole.c_str())) << cut;
    }

    // Held back while more may come; replaced once the output has ended without it.
    MiniPlugin::Utf8Stream stream;
    juce::String text;
    stream.append ("x\xe2\x82", text, false);
    EXPECT_EQ (text, "x");
    stream.append ({}, text, true);
    EXPECT_EQ (text, juce::String::fromUTF8 ("x\xef\xbf\xbd\xef\xbf\xbd"));

    EXPECT_EQ (MiniPlugin::Utf8Stream::decode ("\xff ok"), juce::String::fromUTF8 ("\xef\xbf\xbd ok"));
}
} // namespace
