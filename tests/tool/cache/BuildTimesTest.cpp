// build-times.log lines.
#include "tool/cache/BuildTimes.h"

#include "ToolTestHelpers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// Rounds to one decimal with halves going up: 0.05 gives 0.1, 12.25 gives 12.3, and 999.96 carries
// over to 1000.0.
TEST (BuildTimes, MillisecondsHaveOneDecimalRoundedHalfUp)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0.0" }, { 0.04, "0.0" }, { 0.05, "0.1" }, { 12.25, "12.3" }, { 999.96, "1000.0" }, { 1234.5, "1234.5" },
    };

    for (const auto& [milliseconds, text] : cases)
        EXPECT_EQ (Tarpo::BuildTimer::formatMilliseconds (milliseconds), juce::String (text)) << milliseconds;
}

TEST (BuildTimes, ATimerWritesItsLineAlsoWhenAnErrorUnwinds)
{
    TestSupport::TemporaryFolder folder ("tarpo-times");
    const Tarpo::BuildTimesLog log (ToolTests::asFile (folder.path() / "build-times.log"));

    log.append ("Compile includes: cache hit");
    try
    {
        // The timer is destroyed as the exception leaves the try block, and it still appends its
        // "Link: … ms" line after the earlier one.
        const Tarpo::BuildTimer timer (log, "Link");
        throw std::runtime_error ("link failed");
    }
    catch (const std::runtime_error&)
    {}

    juce::StringArray lines;
    lines.addLines (log.getFile().loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "Compile includes: cache hit");
    EXPECT_TRUE (lines[1].startsWith ("Link: ") && lines[1].endsWith (" ms")) << lines[1];
}
} // namespace
