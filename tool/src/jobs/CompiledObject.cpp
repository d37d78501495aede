// Staged names and their publication.
#include "tool/jobs/CompiledObject.h"

#include "platform/RandomName.h"

#include "files/ToolError.h"

#include <cstdio>

namespace Tarpo
{
juce::File stagedObjectFor (const juce::File& object, const juce::String& suffix)
{
    // Thirty-two random hex digits make it unlikely that two stagings of the same object get the
    // same name.
    const auto digits = Platform::randomHexDigits (32);
    if (! digits)
        fail ("Could not read the system's random source");

    // For example, "out.o" with suffix ".tmp" becomes "out.<32 digits>.tmp" in the same folder, so
    // publishing is a rename within one folder.
    return object.getSiblingFile (object.getFileNameWithoutExtension() + "." + juce::String (digits.value()) + suffix);
}

bool publishCompiledObject (const juce::File& staged, const juce::File& object)
{
    // Failure is returned as false rather than thrown, leaving the response to the caller.
    return std::rename (staged.getFullPathName().toRawUTF8(), object.getFullPathName().toRawUTF8()) == 0;
}
} // namespace Tarpo
