/*
 * Finds the first embedded "TEXT" resource whose name matches, ignoring case, and decodes its
 * bytes as UTF-8; no match gives empty text.
 */
#include "workspace/TextResources.h"

#include "resources/EmbeddedResources.h"

#include <cstring>

namespace Code
{
juce::String findTextResource (const juce::String& resourceName)
{
    for (const auto& resource : EmbeddedResources::all())
        if (std::strcmp (resource.type, "TEXT") == 0 && resourceName.equalsIgnoreCase (resource.name))
            return juce::String::fromUTF8 (static_cast<const char*> (resource.data), (int) resource.size);

    return {};
}
} // namespace Code
