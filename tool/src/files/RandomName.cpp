// Random name parts from getrandom(2).
#include "tool/files/RandomName.h"

#include "files/ToolError.h"

#include <cerrno>
#include <sys/random.h>
#include <vector>

namespace Tarpo
{
namespace
{
void fillRandom (unsigned char* destination, size_t size)
{
    while (size > 0)
    {
        const auto n = ::getrandom (destination, size, 0);

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            fail ("Could not read the system's random source");
        }

        destination += n;
        size -= (size_t) n;
    }
}
} // namespace

juce::String randomHexDigits (int numDigits)
{
    jassert (numDigits > 0); // ask for at least one digit
    std::vector<unsigned char> bytes ((size_t) (numDigits + 1) / 2);
    fillRandom (bytes.data(), bytes.size());

    static constexpr char digits[] = "0123456789abcdef";
    juce::String text;
    text.preallocateBytes ((size_t) numDigits + 1);

    for (int i = 0; i < numDigits; ++i)
    {
        const auto byte = bytes[(size_t) i / 2];
        text += digits[(i % 2 == 0 ? byte >> 4 : byte) & 0x0f];
    }

    return text;
}
} // namespace Tarpo
