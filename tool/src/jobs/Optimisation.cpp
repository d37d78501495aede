// The optimisation settings a build accepts.
#include "tool/jobs/Optimisation.h"

namespace Tarpo
{
bool isValidOptimisation (const juce::String& text)
{
    static const juce::StringArray valid { "-O0", "-O1", "-O2", "-O3", "-Os", "-Oz" };
    return valid.contains (text, false);
}
} // namespace Tarpo
