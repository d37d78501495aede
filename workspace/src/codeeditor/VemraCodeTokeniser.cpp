#include "workspace/codeeditor/VemraCodeTokeniser.h"

#include "workspace/codeeditor/CppKeywords.h"

namespace Code
{

namespace
{
// Words of the DSP library that read as keywords in every editor; nothing changes them.
const char* const extraKeywords[] = { "signal", "event", nullptr };

constexpr int maxKeptCharacters = 20;
constexpr int shortestKeyword = 2;
constexpr int longestKeyword = 16;

bool isIdentifierBody (juce::juce_wchar c) noexcept
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '@';
}
} // namespace

VemraCodeTokeniser::~VemraCodeTokeniser() = default;

int VemraCodeTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    auto start = source;
    const int type = juce::CPlusPlusCodeTokeniser::readNextToken (source);

    if (type != tokenType_keyword && type != tokenType_identifier)
        return type;

    // The stock reader skipped any white space before the identifier, so the identifier
    // is the run of identifier characters that ends where the reader stopped.
    juce::juce_wchar kept[maxKeptCharacters + 1] = {};
    int length = 0;

    while (start.getPosition() < source.getPosition())
    {
        const auto c = start.nextChar();

        if (! isIdentifierBody (c))
        {
            length = 0;
            continue;
        }

        if (length < maxKeptCharacters)
            kept[length] = c;

        ++length;
    }

    if (length < maxKeptCharacters)
        kept[length] = 0;

    if (length >= shortestKeyword && length <= longestKeyword
        && keywordTest.load (std::memory_order_relaxed) (kept, length))
        return tokenType_keyword;

    return tokenType_identifier;
}

bool VemraCodeTokeniser::isKeyword (const juce::juce_wchar* token, int tokenLength)
{
    if (isDefaultKeyword (token, tokenLength))
        return true;

    for (const auto* word = extraKeywords; *word != nullptr; ++word)
        if (tokenEquals (token, tokenLength, *word))
            return true;

    return false;
}

} // namespace Code
