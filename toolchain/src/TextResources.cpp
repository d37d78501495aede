/*
 * Builds a table of named text resources from the symbol pairs listed in TextResources.inc. That
 * list is expanded twice under different macro definitions: first to declare each start and end
 * symbol, then to make each table entry. Lookups compare names without regard to case and return
 * the first match. writeTextResources writes each named resource as a whole file into a folder.
 */
#include "toolchain/TextResources.h"

#include "toolchain/WholeFile.h"

// The symbols are defined by the generated assembly of belmor_toolchain_archives (.incbin).
#define VEMRA_TEXT_RESOURCE(name, start, end)                       \
 __attribute__ ((visibility ("hidden"))) extern const char start[]; \
 __attribute__ ((visibility ("hidden"))) extern const char end[];
extern "C"
{
#include "TextResources.inc"
}
#undef VEMRA_TEXT_RESOURCE

namespace Toolchain
{
const std::vector<TextResource>& getTextResources()
{
#define VEMRA_TEXT_RESOURCE(name, start, end) { name, std::string_view (start, (size_t) (end - start)) },
    static const std::vector<TextResource> resources {
#include "TextResources.inc"
    };
#undef VEMRA_TEXT_RESOURCE
    return resources;
}

const TextResource* findTextResource (const juce::String& name)
{
    for (const auto& resource : getTextResources())
        if (name.equalsIgnoreCase (resource.name))
            return &resource;

    return nullptr;
}

juce::String findTextResourceText (const juce::String& name)
{
    // A missing resource gives an empty string, so a caller cannot tell it apart from an empty
    // resource.
    if (const auto* resource = findTextResource (name))
        return juce::String::fromUTF8 (resource->text.data(), (int) resource->text.size());

    return {};
}

Platform::Result<void> writeTextResources (const juce::File& folder, const juce::StringArray& names)
{
    for (const auto& name : names)
    {
        const auto* resource = findTextResource (name);
        // The loop stops at the first unknown name or failed write, and files already written for
        // earlier names stay in place.
        if (resource == nullptr)
            return Platform::Failure { ("the plug-in carries no text resource " + name).toStdString() };

        juce::MemoryInputStream text (resource->text.data(), resource->text.size(), false);
        if (auto written = writeWholeFile (folder.getChildFile (name), text, (juce::int64) resource->text.size(), false,
                                           {});
            ! written)
            return written;
    }

    return {};
}
} // namespace Toolchain
