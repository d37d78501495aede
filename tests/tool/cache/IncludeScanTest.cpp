// Which leading lines of an entry file go into the project's precompiled header.
#include "tool/cache/IncludeScan.h"

#include "ToolTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
TEST (IncludeScan, TakesTheLeadingSdkAndHelperLinesOnlyWhenAHelperIsIncluded)
{
    // Each case pairs an entry file's text with the prefix the scan must return; an empty prefix
    // means nothing is taken. In the first case the comments and the blank line are passed over
    // and left out, the two leading spaces before the include are dropped, and the prefix starts
    // with a VSound.h include that the entry never wrote.
    const struct
    {
        const char* name;
        const char* entry;
        const char* prefix;
    } cases[] = {
        { "comments, then the SDK, a helper and a using line",
          "// My sound\n/* made\n   by me */\n\n  #include <vemra.h>\n#include <lib/pd.h>\nusing namespace vemra;\n"
          "struct S {};\n",
          "#include <VSound.h>\n#include <vemra.h>\n#include <lib/pd.h>\nusing namespace vemra;\n" },
        { "the SDK alone", "#include <vemra.h>\nstruct S {};\n", "" },
        { "code before any include", "struct S {};\n#include <utils.h>\n", "" },
        { "a quoted helper with a trailing comment, the optimised namespace",
          "#include \"utils.h\" // helpers\nusing namespace vemra::optimised;\n",
          "#include <VSound.h>\n#include \"utils.h\" // helpers\nusing namespace vemra::optimised;\n" },
        { "another header ends the walk before the helper", "#include <vemra.h>\n#include <cmath>\n#include <pd.h>\n",
          "" },
        { "a comment in front of the include on its line", "/* a */ /* b */ #include <pd.h>\n",
          "#include <VSound.h>\n#include <pd.h>\n" },
        { "an unclosed comment hides the rest", "/* #include <pd.h>\n#include <pd.h>\n", "" },
        { "a helper of another name", "#include <mypd.h>\n", "" },
    };

    // One folder serves every case; the same file name is rewritten each time, so each scan sees
    // only its own case's text.
    TestSupport::TemporaryFolder folder ("tarpo-scan");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto entry = ToolTests::asFile (folder.write ("Sound.v", c.entry));
        // Comparing as juce::String makes an empty expected prefix mean the scan returned nothing
        // at all.
        EXPECT_EQ (Tarpo::scanIncludes (entry), juce::String (c.prefix));
    }
}
} // namespace
