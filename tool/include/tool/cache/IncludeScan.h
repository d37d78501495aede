// Which of a project's first lines can go into its precompiled header: the SDK's header and
// the C++-mode helpers (pd.h, utils.h), with the using lines around them. What follows the
// first other line is the sound's own and is compiled with it each time.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** The prefix text of the entry file: empty unless its leading include lines name
    "pd.h" or "utils.h"; then "#include <VSound.h>\n" followed by each leading line (trimmed)
    that includes "vemra.h", ".../pd.h" or ".../utils.h", or is "using namespace vemra;" or
    "using namespace vemra::optimised;", each with "\n". Blank lines, "//" lines and block
    comments are passed over; the walk ends at the first other line. A file that cannot be
    read gives an empty prefix. */
juce::String scanIncludes (const juce::File& entryFile);
} // namespace Tarpo
