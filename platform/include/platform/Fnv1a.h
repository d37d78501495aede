// The 64-bit FNV-1a hash the upper layers use to tell contents apart: source files as last
// read, cached include objects by their options, private library copies, the tool's name.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform
{
/** The standard offset basis. */
constexpr std::uint64_t fnv1a64Basis = 0xcbf29ce484222325ull;

/** 64-bit FNV-1a (prime 0x100000001b3) over size bytes at data, starting from start: pass a
    previous result to continue over bytes read in pieces, or another start where a name
    made from the hash must keep its own values. */
std::uint64_t fnv1a64 (const void* data, std::size_t size, std::uint64_t start = fnv1a64Basis) noexcept;
} // namespace Platform
