// The files a plug-in carries inside its own module (test sounds and voice recordings of
// type "WAVE", demo songs of type "MIDI"), found by type and name. The data lives as long
// as the module, which stays loaded until the process ends.
#pragma once

#include <cstddef>
#include <span>

namespace EmbeddedResources
{
struct Resource
{
    const char* type;
    const char* name;
    const void* data;
    std::size_t size;
};

/** The resource of that type and name (letter case counts), or null when the module
    carries none, or when either text is null. */
const Resource* find (const char* type, const char* name) noexcept;

/** Every resource, in the order they were embedded. */
std::span<const Resource> all() noexcept;
} // namespace EmbeddedResources
