// The keyword test behind the source editors' colouring. The C++ tokeniser asks it through
// one process-wide hook, so the code panel can add the DSP library's own words.
#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace Code
{

/** Decides whether an identifier is a keyword: the identifier's first characters (at most
    20, null-terminated) and its full length. */
using KeywordTest = bool (*) (const juce::juce_wchar* token, int tokenLength);

/** The stock test: true when the token is in the C++ keyword list for its length (lengths
    2 to 16; other lengths are never keywords). Exact and case-sensitive. */
bool isDefaultKeyword (const juce::juce_wchar* token, int tokenLength) noexcept;

/** The hook the tokeniser calls for every identifier of 2 to 16 characters. It holds
    isDefaultKeyword until the code panel installs its own test, which then stays for the
    life of the process. Written on the message thread only. */
extern std::atomic<KeywordTest> keywordTest;

/** True when the token's first tokenLength characters are exactly the ASCII word. */
bool tokenEquals (const juce::juce_wchar* token, int tokenLength, const char* word) noexcept;

} // namespace Code
