/*
 * Computes 64-bit FNV-1a over size bytes from start, so passing a previous result continues one
 * hash across several buffers.
 */
#include "platform/Fnv1a.h"

namespace Platform
{
std::uint64_t fnv1a64 (const void* data, std::size_t size, std::uint64_t start) noexcept
{
    auto hash = start;
    const auto* bytes = static_cast<const unsigned char*> (data);
    for (std::size_t i = 0; i < size; ++i)
    {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}
} // namespace Platform
