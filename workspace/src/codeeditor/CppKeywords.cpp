#include "workspace/codeeditor/CppKeywords.h"

#include <cstring>

namespace Code
{

namespace
{
// The lists the editors have always coloured. Newer C++ words (override, concept,
// co_await, requires, import, module...) are deliberately absent: users' sources look
// the same as they always did.
const char* const keywords2[] = { "if", "do", "or", nullptr };
const char* const keywords3[] = { "for", "int", "new", "try", "xor", "and", "asm", "not", nullptr };
const char* const keywords4[] = { "bool", "void", "this", "true", "long", "else",
                                  "char", "enum", "case", "goto", "auto", nullptr };
const char* const keywords5[] = { "float", "const", "while", "break", "false", "catch", "class", "bitor",
                                  "compl", "or_eq", "short", "throw", "union", "using", "final", nullptr };
const char* const keywords6[] = { "return", "and_eq", "bitand", "delete", "double", "export", "extern",
                                  "friend", "inline", "not_eq", "public", "signed", "sizeof", "static",
                                  "struct", "switch", "typeid", "xor_eq", nullptr };
const char* const keywords7[] = { "nullptr", "alignas", "alignof", "default", "mutable", "private", "typedef",
                                  "virtual", "wchar_t", "__cdecl", "_Pragma", "uint8_t", nullptr };
// Lengths 8 to 16 share one list; its shorter words (@end, @class, @public) can never
// match because a token of their length is looked up in its own list.
const char* const keywordsLonger[] = {
    "char16_t",      "char32_t",    "const_cast",  "constexpr",       "continue",   "decltype", "dynamic_cast",
    "explicit",      "namespace",   "noexcept",    "operator",        "protected",  "register", "reinterpret_cast",
    "static_assert", "static_cast", "template",    "thread_local",    "typename",   "unsigned", "volatile",
    "@class",        "@dynamic",    "@end",        "@implementation", "@interface", "@public",  "@private",
    "@protected",    "@property",   "@synthesize", "__fastcall",      "__stdcall",  nullptr
};

const char* const* listForLength (int tokenLength) noexcept
{
    switch (tokenLength)
    {
        case 2: return keywords2;
        case 3: return keywords3;
        case 4: return keywords4;
        case 5: return keywords5;
        case 6: return keywords6;
        case 7: return keywords7;
        default: break;
    }

    return tokenLength >= 8 && tokenLength <= 16 ? keywordsLonger : nullptr;
}
} // namespace

bool tokenEquals (const juce::juce_wchar* token, int tokenLength, const char* word) noexcept
{
    if (token == nullptr || tokenLength < 0 || std::strlen (word) != (size_t) tokenLength)
        return false;

    for (int i = 0; i < tokenLength; ++i)
        if (token[i] != (juce::juce_wchar) (unsigned char) word[i])
            return false;

    return true;
}

bool isDefaultKeyword (const juce::juce_wchar* token, int tokenLength) noexcept
{
    const auto* list = listForLength (tokenLength);

    if (list == nullptr)
        return false;

    for (; *list != nullptr; ++list)
        if (tokenEquals (token, tokenLength, *list))
            return true;

    return false;
}

std::atomic<KeywordTest> keywordTest { &isDefaultKeyword };

} // namespace Code
