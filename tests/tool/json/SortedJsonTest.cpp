// The canonical JSON text byte for byte, checked against a table and, where the text is
// standard JSON, against Python's independent parser.
#include "tool/json/JsonReader.h"
#include "tool/json/SortedJson.h"

#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace
{
// Reads a narrow literal as UTF-8, so the multibyte keys and texts in the table become the
// intended characters.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Adds properties in the given order. The table relies on this to show that the writer sorts keys
// whatever order they were added in.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* result = new juce::DynamicObject();
    for (auto& [name, value] : properties)
        result->setProperty (utf8 (name), value);
    return result;
}

juce::var array (std::initializer_list<juce::var> elements) { return juce::Array<juce::var> (elements); }

// Passing through a float turns 0.1 into its single-precision value. Widened to double, that
// prints as 0.10000000149011611938, not as the double 0.1.
float singlePrecision (float value) { return value; }

struct CanonicalCase
{
    // Shown in SCOPED_TRACE so a failure names its row.
    const char* description;
    juce::var value;
    std::string text;
    bool isStandardJson = true;   // false where the text uses the writer's "\a"
    bool pythonKeepsValue = true; // false where Python reads an equal but different-typed value
};

std::vector<CanonicalCase> canonicalCases()
{
    return {
        { "void", juce::var(), "null" },
        { "true", true, "true" },
        { "false", false, "false" },
        { "zero", 0, "0" },
        { "negative int", -17, "-17" },
        { "int64 beyond doubles", (juce::int64) 9007199254740993LL, "9007199254740993" },
        { "smallest int64", std::numeric_limits<juce::int64>::min(), "-9223372036854775808" },
        { "integral double", 1.0, "1" },
        { "half", 0.5, "0.5" },
        { "negative fraction", -2.5, "-2.5" },
        { "float 0.1 widened", (double) singlePrecision (0.1f), "0.10000000149011611938" },
        { "double 0.1", 0.1, "0.10000000000000000555" },
        { "a third", 1.0 / 3.0, "0.33333333333333331483" },
        { "fraction with many digits", 123.456, "123.45600000000000307" },
        { "negative zero", -0.0, "-0", true, false },
        { "1e19 still positional", 1e19, "10000000000000000000" },
        { "1e20 scientific", 1e20, "1e+20" },
        { "two to the 64", 18446744073709551616.0, "18446744073709551616" },
        { "huge", 1e300, "1.0000000000000000525e+300" },
        { "largest double", std::numeric_limits<double>::max(), "1.7976931348623157081e+308" },
        { "tiny", 1e-300, "1.0000000000000000251e-300" },
        { "smallest subnormal", std::numeric_limits<double>::denorm_min(), "4.9406564584124654418e-324" },
        { "empty text", "", "\"\"" },
        { "quote, backslash, slash", "a\"b\\c/d", "\"a\\\"b\\\\c/d\"" },
        { "named control escapes", "\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\"" },
        { "bell", "\a", "\"\\a\"", false },
        { "other controls", "\x01\x0b\x1b\x1f", "\"\\u0001\\u000b\\u001b\\u001f\"" },
        { "printable ASCII", " ~{}[]:,", "\" ~{}[]:,\"" },
        { "delete", "\x7f", "\"\\u007f\"" },
        { "tab and e acute", utf8 ("tab\t\xc3\xa9"), "\"tab\\t\\u00e9\"" },
        { "euro sign", utf8 ("\xe2\x82\xac"), "\"\\u20ac\"" },
        { "last of the basic plane", utf8 ("\xef\xbf\xbf"), "\"\\uffff\"" },
        { "emoji as surrogate pair", utf8 ("\xf0\x9f\x98\x80"), "\"\\ud83d\\ude00\"" },
        { "last code point", utf8 ("\xf4\x8f\xbf\xbf"), "\"\\udbff\\udfff\"" },
        { "empty object", object ({}), "{}" },
        { "empty array", array ({}), "[]" },
        { "keys b, B, a", object ({ { "b", 1 }, { "B", 2 }, { "a", 3 } }), "{\"B\":2,\"a\":3,\"b\":1}" },
        { "keys by code point", object ({ { "\xc3\xa9", 1 }, { "z", 2 }, { "Z", 3 }, { "_", 4 } }),
          "{\"Z\":3,\"_\":4,\"z\":2,\"\\u00e9\":1}" },
        { "prefix key first", object ({ { "ab", 1 }, { "a", 2 } }), "{\"a\":2,\"ab\":1}" },
        { "mixed array", array ({ 1, "x", juce::var(), true, array ({}), object ({}) }), "[1,\"x\",null,true,[],{}]" },
        { "nested",
          object (
              { { "controls",
                  array ({ object ({ { "min", 0.5 }, { "name", "Gain" }, { "size", array ({ 0, 0, 64, 24 }) } }) }) },
                { "channels", 2 } }),
          "{\"channels\":2,\"controls\":[{\"min\":0.5,\"name\":\"Gain\",\"size\":[0,0,64,24]}]}" },
    };
}

// Python reads each text and writes it back in its own compact form; the tool's reader and
// writer must turn that form into the same canonical text again.
std::vector<std::string> pythonRewrites (const std::vector<std::string>& texts)
{
    TestSupport::TemporaryFolder folder ("tarpo-json");
    std::string input;
    for (auto& text : texts)
        input += text + "\n";

    const auto inputFile = folder.write ("input.jsonl", input);
    const auto script = folder.write (
        "rewrite.py",
        "import json, sys\n"
        "with open(sys.argv[1], encoding='utf-8') as lines:\n"
        "    for line in lines:\n"
        "        value = json.loads(line)\n"
        "        print(json.dumps(value, ensure_ascii=False, sort_keys=True, separators=(',', ':')))\n");

    const auto result = TestSupport::runTool ({ "python3", script.string(), inputFile.string() });
    // A failing script shows its output. Any lines it printed are still returned and then caught
    // by the count check.
    EXPECT_EQ (result.exitCode, 0) << result.output;

    std::vector<std::string> lines;
    std::string::size_type start = 0;
    // Splits the output at each newline. print ends every line, so nothing useful follows the last
    // newline.
    for (auto end = result.output.find ('\n'); end != std::string::npos; end = result.output.find ('\n', start))
    {
        lines.push_back (result.output.substr (start, end - start));
        start = end + 1;
    }
    return lines;
}
} // namespace

TEST (TarpoSortedJson, WritesEveryKindOfValueByteForByte)
{
    for (auto& c : canonicalCases())
    {
        SCOPED_TRACE (c.description);
        EXPECT_EQ (Tarpo::toSortedJson (c.value).toStdString(), c.text);
    }
}

TEST (TarpoSortedJson, ReadsBackToTheSameText)
{
    for (auto& c : canonicalCases())
    {
        SCOPED_TRACE (c.description);
        // Parsing the canonical text and writing it again must give identical bytes, including the
        // "\a" rows.
        const auto parsed = Tarpo::parseJson (c.text);
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ (Tarpo::toSortedJson (*parsed).toStdString(), c.text);
    }
}

TEST (TarpoSortedJson, IsStandardJsonThatPythonReadsToTheSameValue)
{
    std::vector<const CanonicalCase*> standard;
    std::vector<std::string> texts;
    const auto cases = canonicalCases();

    for (auto& c : cases)
    {
        if (! c.isStandardJson)
            continue;
        standard.push_back (&c);
        texts.push_back (c.text);
    }

    const auto rewritten = pythonRewrites (texts);
    // Python prints one line per input, so a missing line would shift every later comparison. The
    // count is therefore checked before indexing.
    ASSERT_EQ (rewritten.size(), standard.size());

    for (size_t i = 0; i < standard.size(); ++i)
    {
        SCOPED_TRACE (standard[i]->description);
        if (! standard[i]->pythonKeepsValue)
            continue;

        // Python's output uses raw UTF-8 and its own number forms, so this checks that the reader
        // brings them back to the table's exact text.
        const auto parsed = Tarpo::parseJson (rewritten[i]);
        ASSERT_TRUE (parsed.has_value()) << rewritten[i];
        EXPECT_EQ (Tarpo::toSortedJson (*parsed).toStdString(), standard[i]->text);
    }
}

TEST (TarpoSortedJson, RefusesNumbersJsonCannotHoldAndNamesWhereTheyAre)
{
    const struct
    {
        juce::var value;
        std::string place;
    } cases[] {
        { std::nan (""), "the top level" },
        { object ({ { "controls", array ({ object ({ { "max", INFINITY } }) }) } }), "controls[0].max" },
        { array ({ 1, array ({ 2, -INFINITY }) }), "[1][1]" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.place);
        try
        {
            Tarpo::toSortedJson (c.value);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << "no error";
        }
        catch (const std::runtime_error& error)
        {
            const std::string message = error.what();
            // The place uses dots for member names and brackets for array indices, and "the top
            // level" for the root value.
            EXPECT_NE (message.find ("at " + c.place + " as JSON"), std::string::npos) << message;
        }
    }
}

TEST (TarpoSortedJson, RefusesValuesThatAreNotJson)
{
    juce::MemoryBlock bytes ("abc", 3);
    // An undefined var and binary data have no JSON form. They are refused both at the top level
    // and inside an object.
    EXPECT_THROW (Tarpo::toSortedJson (juce::var::undefined()), std::runtime_error);
    EXPECT_THROW (Tarpo::toSortedJson (juce::var (bytes)), std::runtime_error);
    EXPECT_THROW (Tarpo::toSortedJson (object ({ { "f", juce::var (bytes) } })), std::runtime_error);
}
