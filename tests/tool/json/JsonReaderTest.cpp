// The JSON reader: standard JSON from other writers, the canonical writer's escapes, and
// strict refusal of everything else, since session records and manifests may come from
// outside.
#include "tool/json/JsonReader.h"
#include "tool/json/SortedJson.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Parses the text and rewrites it in canonical form, so each case compares as text. "<invalid>"
// marks a refusal in a way that shows in the failure output.
std::string canonical (std::string_view text)
{
    const auto value = Tarpo::parseJson (text);
    return value.has_value() ? Tarpo::toSortedJson (*value).toStdString() : "<invalid>";
}
} // namespace

TEST (TarpoJsonReader, ReadsStandardJsonWithWhiteSpaceAndEveryEscape)
{
    const struct
    {
        std::string_view text, canonical;
    } cases[] {
        { " {\n\t\"b\" : [ 1 , 2.5e1 , -3E-1 ] ,\r\n \"a\" : { } } ",
          "{\"a\":{},\"b\":[1,25,-0.2999999999999999889]}" },
        { "\xef\xbb\xbf[true,false,null]", "[true,false,null]" },
        { "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\a\"", "\"\\\"\\\\/\\b\\f\\n\\r\\t\\a\"" },
        { "\"\\u00E9\\u20aC\"", "\"\\u00e9\\u20ac\"" },
        { "\"\\uD83D\\uDE00\"", "\"\\ud83d\\ude00\"" },
        { "\"caf\xc3\xa9 \xf0\x9f\x8e\xb5\"", "\"caf\\u00e9 \\ud83c\\udfb5\"" },
        { "2147483647", "2147483647" },
        { "-2147483649", "-2147483649" },
        { "99999999999999999999", "1e+20" },
        { "1e-400", "0" },
        { "-1e-400", "-0" },
        { "0.0", "0" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (canonical (c.text), c.canonical);
    }
}

TEST (TarpoJsonReader, GivesIntegersTheNarrowestIntegerType)
{
    // Each integer gets the narrowest type that holds it: int up to 2147483647, then int64, then
    // double past the int64 range.
    EXPECT_TRUE (Tarpo::parseJson ("2147483647")->isInt());
    EXPECT_TRUE (Tarpo::parseJson ("2147483648")->isInt64());
    EXPECT_TRUE (Tarpo::parseJson ("9223372036854775808")->isDouble());
    // A decimal point always gives a double, even when the value is whole.
    EXPECT_TRUE (Tarpo::parseJson ("1.0")->isDouble());
    // "-0" has no decimal point, yet it keeps its negative sign; the cast to double shows that
    // sign.
    EXPECT_TRUE (std::signbit ((double) *Tarpo::parseJson ("-0")));
}

TEST (TarpoJsonReader, RefusesTextThatIsNotJson)
{
    const std::string_view cases[] {
        "",
        " ",
        "{",
        "[1,]",
        "[1 2]",
        "{\"a\" 1}",
        "{\"a\":1,}",
        "{a:1}",
        "'text'",
        "01",
        "1.",
        ".5",
        "+1",
        "-",
        "1e",
        "1e+",
        "NaN",
        "Infinity",
        "-Infinity",
        "1e999",
        "-1e999",
        "tru",
        "nul",
        "[1] x",
        "{} {}",
        "\"open",
        "\"bad \\x escape\"",
        "\"\\u12\"",
        "\"\\u12G4\"",
        "\"\\u0000\"",
        "\"\\ud83d\"",
        "\"\\ude00\"",
        "\"\\ud83d\\u0041\"",
        std::string_view ("\"raw \x01 control\""),
        "\"\xc3\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xff\"",
        std::string_view ("\0", 1),
        "undefined",
    };

    for (auto& text : cases)
    {
        SCOPED_TRACE (std::string (text));
        EXPECT_FALSE (Tarpo::parseJson (text).has_value());
    }
}

TEST (TarpoJsonReader, RefusesEmptyAndRepeatedMemberNamesAndSaysWhy)
{
    const struct
    {
        std::string_view text;
        const char* reason;
    } cases[] {
        { "{\"\":1}", "a member has an empty name" },
        { "{\"a\":{\"\":[]}}", "a member has an empty name" },
        { "{\"a\":1,\"a\":1}", "the name \"a\" appears twice in one object" },
        { "[{\"phase\":\"x\",\"b\":0,\"phase\":\"y\"}]", "the name \"phase\" appears twice in one object" },
        { "{\"caf\\u00e9\":1,\"caf\xc3\xa9\":2}", "the name \"caf\xc3\xa9\" appears twice in one object" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.text));
        juce::String reason;
        EXPECT_FALSE (Tarpo::parseJson (c.text, &reason).has_value());
        EXPECT_EQ (reason.toStdString(), c.reason);
    }

    // Names that differ only in case are different names; the same name in two objects is fine.
    EXPECT_TRUE (Tarpo::parseJson ("{\"a\":1,\"A\":2,\"o\":{\"a\":3}}").has_value());
}

TEST (TarpoJsonReader, LimitsNestingSoHostileFilesCannotExhaustTheStack)
{
    const auto nested = [] (int depth) {
        return std::string ((size_t) depth, '[') + std::string ((size_t) depth, ']');
    };
    // Exactly 512 levels are accepted and 513 are refused. The million-deep case must also be
    // refused without running out of stack.
    EXPECT_TRUE (Tarpo::parseJson (nested (512)).has_value());
    EXPECT_FALSE (Tarpo::parseJson (nested (513)).has_value());
    EXPECT_FALSE (Tarpo::parseJson (nested (1000000)).has_value());
}
