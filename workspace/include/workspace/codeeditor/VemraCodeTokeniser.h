// The tokeniser every source editor of a code panel shares: the stock C++ token rules,
// with identifiers classed by the process-wide keyword hook (see CppKeywords.h), so the
// DSP library's "signal" and "event" read as keywords once the panel installs isKeyword.
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

namespace Code
{

class VemraCodeTokeniser : public juce::CPlusPlusCodeTokeniser
{
public:
    VemraCodeTokeniser() = default;
    ~VemraCodeTokeniser() override;

    /** Reads one token with the stock rules, then classes an identifier or keyword again:
        an identifier of 2 to 16 characters is a keyword when the keyword hook says so;
        any other identifier is tokenType_identifier. */
    int readNextToken (juce::CodeDocument::Iterator& source) override;

    /** The test the code panel installs in the hook: the stock keywords plus the DSP
        library's "signal" and "event" (exact, case-sensitive). */
    static bool isKeyword (const juce::juce_wchar* token, int tokenLength);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VemraCodeTokeniser)
};

} // namespace Code
