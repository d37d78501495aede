/*
 * Hashes a byte range to 64 bits; an empty range returns the starting value unchanged.
 */
#include "workspace/Fnv1a.h"

namespace Code
{
juce::uint64 fnv1a64 (const void* data, size_t size) noexcept
{
    auto hash = (juce::uint64) 0xcbf29ce484222325ull;
    const auto* bytes = static_cast<const juce::uint8*> (data);
    for (size_t i = 0; i < size; ++i)
    {
        // Each byte is mixed in before the multiply.
        hash ^= bytes[i];
        hash *= (juce::uint64) 0x100000001b3ull;
    }
    return hash;
}
} // namespace Code
