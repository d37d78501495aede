/*
 * Fills a buffer from getrandom and turns it into lowercase hex, two digits per byte, high nibble
 * first.
 */
#include "platform/RandomName.h"

#include <cerrno>
#include <sys/random.h>
#include <vector>

namespace Platform
{
Result<std::string> randomHexDigits (int numDigits)
{
    // Rounds up to whole bytes: 5 digits need (5 + 1) / 2 = 3 bytes, while 0 digits ask for 1 / 2
    // = 0 bytes and give an empty string.
    std::vector<unsigned char> bytes ((size_t) (numDigits > 0 ? numDigits + 1 : 1) / 2);
    auto* destination = bytes.data();
    auto remaining = bytes.size();

    while (remaining > 0)
    {
        // getrandom may deliver fewer bytes than asked, so the loop advances and asks for the
        // rest; EINTR retries with no progress.
        const auto n = ::getrandom (destination, remaining, 0);

        if (n < 0)
        {
            if (errno == EINTR)
                continue;

            return Failure { "could not read the system's random source", errno };
        }

        destination += n;
        remaining -= (size_t) n;
    }

    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve ((size_t) numDigits);

    for (int i = 0; i < numDigits; ++i)
    {
        const auto byte = bytes[(size_t) i / 2];
        text += digits[(i % 2 == 0 ? byte >> 4 : byte) & 0x0f];
    }

    return text;
}
} // namespace Platform
