// The editor's mask and bracket table against the compiler's own lexer: libclang's tokens
// over real third-party headers found on this machine (JUCE's and libstdc++'s) and over a
// file of lexing corners. Comments and the quoted parts of literals must be blank in the
// mask, every other token must be left as it is, and the bracket table must pair exactly
// the bracket tokens.
#include "workspace/codeeditor/SourceMask.h"

#include <clang-c/Index.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace WorkspaceTest
{
namespace
{
struct Token
{
    CXTokenKind kind;
    int start, end; // code points
};

struct LexedFile
{
    std::u32string text;
    std::vector<Token> tokens;
};

// The file as code points, and its tokens by libclang, with byte offsets turned into code
// point positions.
LexedFile lexWithClang (const juce::File& file)
{
    LexedFile result;
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);

    std::vector<int> positionOfByte (bytes.getSize() + 1, 0);
    auto* data = static_cast<const char*> (bytes.getData());
    for (auto p = juce::CharPointer_UTF8 (data); (size_t) (p.getAddress() - data) < bytes.getSize();)
    {
        positionOfByte[(size_t) (p.getAddress() - data)] = (int) result.text.size();
        result.text.push_back ((char32_t) p.getAndAdvance());
    }
    positionOfByte[bytes.getSize()] = (int) result.text.size();

    auto* index = clang_createIndex (0, 0);
    const char* arguments[] = { "-x", "c++", "-std=c++17", "-fsyntax-only", "-w" };
    auto* unit = clang_parseTranslationUnit (index, file.getFullPathName().toRawUTF8(), arguments, 5, nullptr, 0,
                                             CXTranslationUnit_Incomplete | CXTranslationUnit_SkipFunctionBodies);
    if (unit == nullptr)
    {
        clang_disposeIndex (index);
        ADD_FAILURE() << "libclang could not read " << file.getFullPathName();
        return result;
    }

    auto* clangFile = clang_getFile (unit, file.getFullPathName().toRawUTF8());
    const auto range = clang_getRange (clang_getLocationForOffset (unit, clangFile, 0),
                                       clang_getLocationForOffset (unit, clangFile, (unsigned) bytes.getSize()));
    CXToken* tokens = nullptr;
    unsigned count = 0;
    clang_tokenize (unit, range, &tokens, &count);

    auto offsetOf = [] (CXSourceLocation location) {
        unsigned offset = 0;
        clang_getSpellingLocation (location, nullptr, nullptr, nullptr, &offset);
        return offset;
    };

    for (unsigned i = 0; i < count; ++i)
    {
        const auto extent = clang_getTokenExtent (unit, tokens[i]);
        const auto start = offsetOf (clang_getRangeStart (extent)), end = offsetOf (clang_getRangeEnd (extent));
        if (end <= bytes.getSize())
            result.tokens.push_back ({ clang_getTokenKind (tokens[i]), positionOfByte[start], positionOfByte[end] });
    }

    clang_disposeTokens (unit, tokens, count);
    clang_disposeTranslationUnit (unit);
    clang_disposeIndex (index);
    return result;
}

bool isLineBreak (char32_t c) { return c == '\n' || c == '\r'; }

// The pairs the compiler's bracket tokens make, with the same rule for a mismatch.
std::vector<int> pairsOfBracketTokens (const LexedFile& lexed)
{
    std::vector<int> table (lexed.text.size(), -1);
    std::vector<int> open;
    for (const auto& token : lexed.tokens)
    {
        if (token.kind != CXToken_Punctuation || token.end - token.start != 1)
            continue;
        const auto c = lexed.text[(size_t) token.start];
        if (c == '(' || c == '[' || c == '{')
        {
            open.push_back (token.start);
            continue;
        }
        const auto opening = c == ')' ? U'(' : c == ']' ? U'[' : c == '}' ? U'{' : U'\0';
        if (opening == U'\0' || open.empty())
            continue;
        if (lexed.text[(size_t) open.back()] == opening)
        {
            table[(size_t) token.start] = open.back();
            table[(size_t) open.back()] = token.start;
            open.pop_back();
        }
        else
        {
            open.clear();
        }
    }
    return table;
}

std::string describe (const LexedFile& lexed, const Token& token)
{
    juce::String s;
    for (auto i = token.start; i < token.end && i < token.start + 60; ++i)
        s << juce::String::charToString ((juce::juce_wchar) lexed.text[(size_t) i]);
    const auto line = std::count (lexed.text.begin(), lexed.text.begin() + token.start, U'\n') + 1;
    return "line " + std::to_string (line) + ": " + s.toStdString();
}

void expectMaskAgreesWithClang (const juce::File& file)
{
    SCOPED_TRACE (file.getFullPathName().toStdString());
    ASSERT_TRUE (file.existsAsFile()) << "the header is part of the machine's set-up (scripts/setup)";

    const auto lexed = lexWithClang (file);
    ASSERT_GT (lexed.tokens.size(), 50u);
    const auto masked = Code::maskCommentsAndStrings (lexed.text);
    ASSERT_EQ (masked.size(), lexed.text.size());

    int failures = 0;
    for (const auto& token : lexed.tokens)
    {
        // A literal is blank from its opening quote to its closing one: an encoding prefix
        // before it and a user-defined suffix after it are words, so code; a raw string's R
        // goes with its quote; a number keeps its digit separators as code.
        auto blankFrom = token.end, blankTo = token.end;
        if (token.kind == CXToken_Comment)
        {
            blankFrom = token.start;
        }
        else if (token.kind == CXToken_Literal)
        {
            const auto first = lexed.text[(size_t) token.start];
            if (! (first >= '0' && first <= '9') && first != '.')
            {
                const std::u32string_view spelling (lexed.text.data() + token.start,
                                                    (size_t) (token.end - token.start));
                const auto opening = spelling.find_first_of (U"\"'"), closing = spelling.find_last_of (U"\"'");
                if (opening != std::u32string_view::npos)
                {
                    blankFrom = token.start + (int) opening;
                    blankTo = token.start + (int) closing + 1;
                    if (opening > 0 && spelling[opening - 1] == 'R')
                        --blankFrom;
                }
            }
        }

        for (auto i = token.start; i < token.end; ++i)
        {
            const auto original = lexed.text[(size_t) i], got = masked[(size_t) i];
            const auto expected = (i >= blankFrom && i < blankTo && ! isLineBreak (original)) ? U' ' : original;
            if (got != expected)
            {
                ADD_FAILURE() << "token read differently: " << describe (lexed, token);
                ++failures;
                break;
            }
        }
        if (failures > 10)
            return;
    }

    EXPECT_EQ (Code::buildBracketTable (masked), pairsOfBracketTokens (lexed));
}
} // namespace

TEST (SourceMaskAgainstClang, AgreesOnJuceHeaders)
{
    const juce::File modules ("/usr/share/juce/modules");
    for (auto* path :
         { "juce_core/text/juce_String.h", "juce_core/text/juce_CharacterFunctions.h",
           "juce_gui_extra/code_editor/juce_CPlusPlusCodeTokeniserFunctions.h", "juce_core/containers/juce_Array.h" })
        expectMaskAgreesWithClang (modules.getChildFile (path));
}

TEST (SourceMaskAgainstClang, AgreesOnLibstdcxxHeaders)
{
    const juce::File headers ("/usr/include/c++/12");
    for (auto* path : { "bits/basic_string.h", "bits/regex_scanner.tcc", "bits/stl_algo.h", "bits/locale_facets.tcc" })
        expectMaskAgreesWithClang (headers.getChildFile (path));
}

TEST (SourceMaskAgainstClang, AgreesOnRawStringsDigitSeparatorsAndContinuedComments)
{
    expectMaskAgreesWithClang (juce::File (VEMRA_WORKSPACE_FIXTURES).getChildFile ("LexicalCorners.cxx"));
}
} // namespace WorkspaceTest
