// Random name parts from the platform's random source.
#include "tool/files/RandomName.h"

#include "platform/RandomName.h"

#include "files/ToolError.h"

namespace Tarpo
{
juce::String randomHexDigits (int numDigits)
{
    jassert (numDigits > 0); // ask for at least one digit
    const auto digits = Platform::randomHexDigits (numDigits);

    if (! digits)
        fail ("Could not read the system's random source");

    return juce::String (digits.value());
}
} // namespace Tarpo
