/*
 * Builds a table of embedded files by expanding ResourceTable.inc twice. The first pass declares
 * each file's start and end symbols. The second makes a Resource from them, whose size is end
 * minus start.
 */
#include "resources/EmbeddedResources.h"

#include <cstring>

// The start and end of each file, defined by the generated assembly (.incbin).
#define VEMRA_RESOURCE(index, type, name)                                                        \
 extern "C" __attribute__ ((visibility ("hidden"))) const char vemra_resource_##index##_start[]; \
 extern "C" __attribute__ ((visibility ("hidden"))) const char vemra_resource_##index##_end[];
#include "ResourceTable.inc"
#undef VEMRA_RESOURCE

namespace EmbeddedResources
{
namespace
{
#define VEMRA_RESOURCE(index, type, name)               \
 Resource { type, name, vemra_resource_##index##_start, \
            (std::size_t) (vemra_resource_##index##_end - vemra_resource_##index##_start) },
const Resource resources[] = {
#include "ResourceTable.inc"
};
#undef VEMRA_RESOURCE
} // namespace

// Walks the table in embedding order and returns the first entry whose type and name both match
// byte for byte.
const Resource* find (const char* type, const char* name) noexcept
{
    if (type == nullptr || name == nullptr)
        return nullptr;

    for (const auto& resource : resources)
        if (std::strcmp (resource.type, type) == 0 && std::strcmp (resource.name, name) == 0)
            return &resource;

    return nullptr;
}

std::span<const Resource> all() noexcept { return resources; }
} // namespace EmbeddedResources
