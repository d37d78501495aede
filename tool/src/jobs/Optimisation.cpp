// The optimisation settings a build accepts.
#include "tool/jobs/Optimisation.h"

#include "tool/project/CompilerOptions.h"

namespace Tarpo
{
bool isValidOptimisation (const juce::String& text) { return isOptimisationFlag (text.toStdString()); }
} // namespace Tarpo
