// The 64-bit FNV-1a hash that fingerprints source files as last read or written.
#pragma once

#include "platform/Fnv1a.h"

#include <juce_core/juce_core.h>

namespace Code
{
/** 64-bit FNV-1a over every byte: offset basis 0xcbf29ce484222325, prime 0x100000001b3. */
inline juce::uint64 fnv1a64 (const void* data, size_t size) noexcept { return Platform::fnv1a64 (data, size); }

inline juce::uint64 fnv1a64 (const juce::MemoryBlock& block) noexcept
{
    return fnv1a64 (block.getData(), block.getSize());
}
} // namespace Code
