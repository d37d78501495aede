/*
 * Checks the editor's tokeniser against the stock C++ token types in four ways: a fixture source
 * is tokenised and chosen tokens are looked up by their text, single words are classified alone,
 * the stock keyword test is run on every listed word, and the colour scheme is compared name by
 * name in token-type order. Whether a word is a keyword depends on the shared Code::keywordTest,
 * which can be swapped. Each test that needs a particular keyword test installs it through a
 * scoped guard that puts the previous one back, so no test leaves its choice behind for the next.
 */
#include "workspace/codeeditor/CppKeywords.h"
#include "workspace/codeeditor/VemraCodeTokeniser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using Tokeniser = juce::CPlusPlusCodeTokeniser;

// One token as the tests see it: its text with surrounding whitespace trimmed, and the type the
// tokeniser returned for it.
struct Token
{
    juce::String text;
    int type;
};

// Runs readNextToken from the start of a fresh document to its end, slicing each token's text
// between the positions before and after the call. Tokens that are only whitespace are dropped, so
// the result holds only what the case tables name.
std::vector<Token> tokenise (const juce::String& source)
{
    juce::CodeDocument document;
    document.replaceAllContent (source);

    Code::VemraCodeTokeniser tokeniser;
    juce::CodeDocument::Iterator it (document);
    std::vector<Token> tokens;

    while (it.getPosition() < document.getNumCharacters())
    {
        const juce::CodeDocument::Position start (document, it.getPosition());
        const int type = tokeniser.readNextToken (it);

        // A call that does not move the iterator would repeat forever, so the loop stops there
        // instead.
        if (it.getPosition() == start.getPosition())
            break;

        const juce::CodeDocument::Position end (document, it.getPosition());
        // Trimming removes the whitespace a token may carry, while line breaks inside it stay, so
        // a block comment or a continued #define still matches its two-line text in the table.
        const auto text = document.getTextBetween (start, end).trim();

        if (text.isNotEmpty())
            tokens.push_back ({ text, type });
    }

    return tokens;
}

// Loads a fixture from tests/workspace/fixtures under the directory the VEMRA_TEST_SOURCE_DIR
// macro names. JUCE gives an empty string for a file it cannot read, and then every lookup below
// returns -1.
juce::String readFixture (const char* name)
{
    return juce::File (VEMRA_TEST_SOURCE_DIR)
        .getChildFile ("tests/workspace/fixtures")
        .getChildFile (name)
        .loadFileAsString();
}

// Returns the type of the first token whose text matches exactly, or -1 when there is none, so a
// token that was split or merged differently fails its comparison instead of passing by accident.
int typeOf (const std::vector<Token>& tokens, const juce::String& text)
{
    for (const auto& token : tokens)
        if (token.text == text)
            return token.type;

    return -1;
}

// Gives -1 unless the whole word comes out as exactly one token, so a word broken into pieces is
// never counted as a keyword or an identifier.
int classify (const juce::String& word)
{
    const auto tokens = tokenise (word);
    return tokens.size() == 1 ? tokens.front().type : -1;
}

// Installs a keyword test for one test and puts the previous one back afterwards.
class ScopedKeywordTest
{
public:
    // exchange installs the new test and captures the old one in a single step; the destructor
    // restores it. Guards in nested scopes therefore unwind in reverse order.
    explicit ScopedKeywordTest (Code::KeywordTest test) : previous (Code::keywordTest.exchange (test)) {}
    ~ScopedKeywordTest() { Code::keywordTest = previous; }

private:
    Code::KeywordTest previous;
};
} // namespace

TEST (VemraCodeTokeniser, ASoundSourceIsColouredTokenByTokenWithTheDspLibrarysKeywords)
{
    // Keywords are looked up while tokenising, so the panel's test must be in place before
    // tokenise runs.
    ScopedKeywordTest installed (&Code::VemraCodeTokeniser::isKeyword);
    const auto tokens = tokenise (readFixture ("Tremolo.v"));

    const struct
    {
        const char* text;
        int type;
    } cases[] = {
        { "/* Tremolo: the input's level follows a slow sine.\n   Written in the DSP language. */",
          Tokeniser::tokenType_comment },
        { "#include <vemra.h>", Tokeniser::tokenType_preprocessor },
        { "#define DEFAULT_RATE 5.0f \\\n    + 0.0f", Tokeniser::tokenType_preprocessor },
        { "// a continued line", Tokeniser::tokenType_comment },
        { "struct", Tokeniser::tokenType_keyword },
        { "Tremolo", Tokeniser::tokenType_identifier },
        { ":", Tokeniser::tokenType_punctuation },
        { "public", Tokeniser::tokenType_keyword },
        { "{", Tokeniser::tokenType_bracket },
        { "\"Rate \\\"Hz\\\"\"", Tokeniser::tokenType_string },
        { "'\\''", Tokeniser::tokenType_string },
        { "0.1", Tokeniser::tokenType_float },
        { "20", Tokeniser::tokenType_integer },
        { "event", Tokeniser::tokenType_keyword },
        { "int", Tokeniser::tokenType_keyword },
        { "override", Tokeniser::tokenType_identifier }, // a keyword of newer C++, not of the editors
        { "signal", Tokeniser::tokenType_keyword },
        { "Signal", Tokeniser::tokenType_identifier },
        { "0.5e0f", Tokeniser::tokenType_float },
        { "// between 0 and 1", Tokeniser::tokenType_comment },
        { ">>", Tokeniser::tokenType_operator },
        { ";", Tokeniser::tokenType_punctuation },
    };

    for (const auto& c : cases)
        EXPECT_EQ (typeOf (tokens, c.text), c.type) << c.text;
}

TEST (VemraCodeTokeniser, TheDspWordsAreKeywordsOnlyOnceThePanelsTestIsInstalled)
{
    {
        ScopedKeywordTest stock (&Code::isDefaultKeyword);
        EXPECT_EQ (classify ("signal"), Tokeniser::tokenType_identifier);
        EXPECT_EQ (classify ("event"), Tokeniser::tokenType_identifier);
        EXPECT_EQ (classify ("namespace"), Tokeniser::tokenType_keyword);
    }

    ScopedKeywordTest panel (&Code::VemraCodeTokeniser::isKeyword);
    EXPECT_EQ (classify ("signal"), Tokeniser::tokenType_keyword);
    EXPECT_EQ (classify ("event"), Tokeniser::tokenType_keyword);
    // Matching is exact and case-sensitive: "Event" and "signals" differ from a listed word and
    // stay identifiers.
    EXPECT_EQ (classify ("Event"), Tokeniser::tokenType_identifier);
    EXPECT_EQ (classify ("signals"), Tokeniser::tokenType_identifier);
}

TEST (VemraCodeTokeniser, IdentifiersAreClassedByLengthAndExactSpelling)
{
    ScopedKeywordTest installed (&Code::VemraCodeTokeniser::isKeyword);

    const struct
    {
        const char* word;
        int type;
    } cases[] = {
        { "x", Tokeniser::tokenType_identifier }, // one character: never a keyword
        { "do", Tokeniser::tokenType_keyword },   // the shortest keywords
        { "uint8_t", Tokeniser::tokenType_keyword },
        { "reinterpret_cast", Tokeniser::tokenType_keyword },     // 16 characters: the longest
        { "reinterpret_casts", Tokeniser::tokenType_identifier }, // 17 characters
        { "static_cast_helper_function", Tokeniser::tokenType_identifier },
        { "@interface", Tokeniser::tokenType_keyword },
        { "@end", Tokeniser::tokenType_identifier }, // listed among the long words, but 4 long
        { "Class", Tokeniser::tokenType_identifier },
        { "concept", Tokeniser::tokenType_identifier }, // newer C++ words stay identifiers
        { "co_await", Tokeniser::tokenType_identifier },
        { "import", Tokeniser::tokenType_identifier },
        { "requires", Tokeniser::tokenType_identifier },
        { "__stdcall", Tokeniser::tokenType_keyword },
    };

    for (const auto& c : cases)
        EXPECT_EQ (classify (c.word), c.type) << c.word;
}

TEST (VemraCodeTokeniser, TheStockKeywordTestKnowsEveryListedWordForItsLength)
{
    const char* const words[] = {
        "if",
        "do",
        "or",
        "for",
        "int",
        "new",
        "try",
        "xor",
        "and",
        "asm",
        "not",
        "bool",
        "void",
        "this",
        "true",
        "long",
        "else",
        "char",
        "enum",
        "case",
        "goto",
        "auto",
        "float",
        "const",
        "while",
        "break",
        "false",
        "catch",
        "class",
        "bitor",
        "compl",
        "or_eq",
        "short",
        "throw",
        "union",
        "using",
        "final",
        "return",
        "and_eq",
        "bitand",
        "delete",
        "double",
        "export",
        "extern",
        "friend",
        "inline",
        "not_eq",
        "public",
        "signed",
        "sizeof",
        "static",
        "struct",
        "switch",
        "typeid",
        "xor_eq",
        "nullptr",
        "alignas",
        "alignof",
        "default",
        "mutable",
        "private",
        "typedef",
        "virtual",
        "wchar_t",
        "__cdecl",
        "_Pragma",
        "uint8_t",
        "char16_t",
        "char32_t",
        "const_cast",
        "constexpr",
        "continue",
        "decltype",
        "dynamic_cast",
        "explicit",
        "namespace",
        "noexcept",
        "operator",
        "protected",
        "register",
        "reinterpret_cast",
        "static_assert",
        "static_cast",
        "template",
        "thread_local",
        "typename",
        "unsigned",
        "volatile",
        "@dynamic",
        "@implementation",
        "@interface",
        "@private",
        "@protected",
        "@property",
        "@synthesize",
        "__fastcall",
        "__stdcall",
    };

    for (const auto* word : words)
    {
        const juce::String text (word);
        // isDefaultKeyword takes UTF-32 characters and a count, and for these ASCII words the
        // character count equals the byte count.
        EXPECT_TRUE (Code::isDefaultKeyword (text.toUTF32().getAddress(), text.length())) << word;
    }
}

TEST (VemraCodeTokeniser, TheColourSchemeIsTheStockOneInTokenTypeOrder)
{
    Code::VemraCodeTokeniser tokeniser;
    const auto scheme = tokeniser.getDefaultColourScheme();

    const struct
    {
        const char* name;
        juce::uint32 argb;
    } expected[] = {
        { "Error", 0xffcc0000 },
        { "Comment", 0xff00aa00 },
        { "Keyword", 0xff0000cc },
        { "Operator", 0xff225500 },
        { "Identifier", 0xff000000 },
        { "Integer", 0xff880000 },
        { "Float", 0xff885500 },
        { "String", 0xff990099 },
        { "Bracket", 0xff000055 },
        { "Punctuation", 0xff004400 },
        { "Preprocessor Text", 0xff660000 },
    };

    // The ASSERT stops the test before the loop indexes past a shorter list.
    ASSERT_EQ (scheme.types.size(), 11);
    for (int type = 0; type < 11; ++type)
    {
        EXPECT_EQ (scheme.types[type].name, expected[type].name) << type;
        EXPECT_EQ (scheme.types[type].colour.getARGB(), expected[type].argb) << expected[type].name;
    }
}
