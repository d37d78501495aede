// The texts behind the "Project" tab's buttons: float literals of the copied preset, the
// preset entry, the About box's versions and the background source made from a picture.
#include "editor/SettingsText.h"
#include "support/DecimalCommaLocale.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A value and the exact text formatFloatLiteral must make from it.
struct LiteralCase
{
    float value;
    const char* literal;
};

// What C's "%.9g" writes for each value (checked with Python's "%.9g" % value), with the
// "f" a float literal needs after a point or an exponent.
const LiteralCase literalCases[] = {
    { 0.5f, "0.5f" },
    { 0.1f, "0.100000001f" },
    { 2.0f, "2" },
    { 0.0f, "0" },
    { 1e-10f, "1.00000001e-10f" },
    { -0.0f, "-0.f" },
    { -3.25f, "-3.25f" },
    { 16383.0f, "16383" },
    { 123456789.0f, "123456792" },
    { 1e10f, "1e+10f" },
    { std::numeric_limits<float>::quiet_NaN(), "0" },
    { std::numeric_limits<float>::infinity(), "0" },
    { -std::numeric_limits<float>::infinity(), "0" },
};

TEST (SettingsText, FloatLiteralsHaveNineSignificantDigitsAndAnFWhereCppNeedsOne)
{
    // On failure the value is printed, so the failing row of the table can be told apart.
    for (const auto& c : literalCases)
        EXPECT_EQ (Ui::SettingsText::formatFloatLiteral (c.value), c.literal) << "value " << c.value;
}

TEST (SettingsText, FloatLiteralsKeepTheirPointUnderALocaleWithADecimalComma)
{
    TestSupport::DecimalCommaLocale locale;
    // Without a working comma locale the check below would pass trivially. So the test stops here
    // and reports why the locale could not be set.
    ASSERT_TRUE (locale.isInEffect()) << locale.getProblem();

    EXPECT_EQ (Ui::SettingsText::formatFloatLiteral (0.5f), "0.5f");
}

TEST (SettingsText, APresetEntryListsTheValuesAsLiterals)
{
    EXPECT_EQ (Ui::SettingsText::presetText ({ 0.5f, 0.0f, 2.0f }), "{ \"Copied Preset\", { 0.5f, 0, 2 } },");
    // An empty list still writes both braces, with the two separating spaces between them.
    EXPECT_EQ (Ui::SettingsText::presetText ({}), "{ \"Copied Preset\", {  } },");
}

TEST (SettingsText, TheAboutBoxNamesBothVersionsAndTheToolchainsLicence)
{
    // Only a trailing ".0" fourth field is dropped. A three-part version stays as it is.
    EXPECT_EQ (Ui::SettingsText::shortVersion ("0.9.1.0"), "0.9.1");
    EXPECT_EQ (Ui::SettingsText::shortVersion ("0.9.1.2"), "0.9.1.2");
    EXPECT_EQ (Ui::SettingsText::shortVersion ("0.7.0"), "0.7.0");
    // One byte per field from the low end: 1, 2, 3. The top byte, 1, does not appear in the text.
    EXPECT_EQ (Ui::SettingsText::installedVersionText (1u | 2u << 8 | 3u << 16 | 1u << 24), "1.2.3");

    // The packed value 1 | 4<<8 | 0<<16 reads as 1.4.0.
    const auto text = Ui::SettingsText::aboutText ("0.7.15", 1u | 4u << 8 | 0u << 16);
    EXPECT_TRUE (text.startsWith ("(including Effect Belmor and Synth Belmor)\n\nBelmor Version: v0.7.15\n"
                                  "Vemra Version : v1.4.0\n\n"))
        << text;
    EXPECT_TRUE (text.contains ("LLVM/Clang 14.0.6")) << text;
    EXPECT_TRUE (text.contains ("Apache License 2.0 with LLVM Exceptions")) << text;
}

TEST (SettingsText, APictureBecomesQuotedBase64RunsOfAtMost1024Bytes)
{
    // 2051 bytes make two full 1024-byte runs and a 3-byte remainder.
    juce::MemoryBlock picture (2048 + 3);
    for (size_t i = 0; i < picture.getSize(); ++i)
        picture[i] = (char) (i * 7);

    const auto text = Ui::SettingsText::backgroundSource (picture);
    ASSERT_TRUE (text.startsWith ("#define BACKGROUND \\\n"));

    juce::StringArray runs;
    runs.addTokens (text.fromFirstOccurrenceOf ("\n", false, false), "\n", {});
    ASSERT_EQ (runs.size(), 3);
    // 1024 bytes encode to 342 × 4 = 1368 Base64 characters. Add the two quotes and the trailing
    // backslash.
    EXPECT_EQ (runs[0].length(), 1 + 1368 + 1 + 1); // quotes and the line's backslash
    // 1024 = 3 × 341 + 1, so each full run ends with two padding signs.
    EXPECT_TRUE (runs[0].endsWith ("==\"\\"));
    EXPECT_EQ (runs[1].length(), 1 + 1368 + 1 + 1);
    // The last run holds the 3 remaining bytes and, being last, has no backslash.
    EXPECT_EQ (runs[2], "\"" + juce::Base64::toBase64 (static_cast<const char*> (picture.getData()) + 2048, 3) + "\"");

    // Each run decodes to its own bytes.
    juce::MemoryOutputStream decoded;
    for (auto run : runs)
        ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, run.trimCharactersAtEnd ("\\").unquoted()));
    EXPECT_EQ (decoded.getMemoryBlock(), picture);
}

TEST (SettingsText, OnlyASinglePngIsABackgroundPicture)
{
    EXPECT_TRUE (Ui::SettingsText::isBackgroundPicture ({ "/tmp/a.png" }));
    EXPECT_TRUE (Ui::SettingsText::isBackgroundPicture ({ "/tmp/A.PNG" }));
    EXPECT_FALSE (Ui::SettingsText::isBackgroundPicture ({ "/tmp/a.png", "/tmp/b.txt" }));
    EXPECT_FALSE (Ui::SettingsText::isBackgroundPicture ({ "/tmp/a.jpg" }));
    // An empty list is not a picture.
    EXPECT_FALSE (Ui::SettingsText::isBackgroundPicture ({}));
}
} // namespace
