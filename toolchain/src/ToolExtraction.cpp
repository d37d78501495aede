#include "toolchain/ToolExtraction.h"

#include "platform/Fnv1a.h"
#include "platform/ModuleInfo.h"
#include "toolchain/Folders.h"
#include "toolchain/WholeFile.h"

#include <filesystem>
#include <sys/stat.h>

// Defined by the generated assembly of belmor_toolchain_archives (.incbin).
extern "C"
{
    __attribute__ ((visibility ("hidden"))) extern const char vemra_tool_start[];
    __attribute__ ((visibility ("hidden"))) extern const char vemra_tool_end[];
}

namespace Toolchain
{
namespace
{
bool writeExecutable (const juce::File& target, const void* data, size_t size)
{
    // A name of its own for every writer: two instances extracting at once never write one
    // file together, and the rename puts a whole file in place.
    juce::TemporaryFile part (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (part.getFile());
        if (out.failedToOpen() || ! out.write (data, size))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    using std::filesystem::perms;
    std::error_code error;
    std::filesystem::permissions (
        part.getFile().getFullPathName().toStdString(),
        perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec, error);

    return ! error && part.overwriteTargetFileWithTemporary();
}
// The bytes alone do not make a usable tool: a copy that lost its execute bits (a backup
// restored, a copy made by hand) would fail every run while holding the right bytes.
bool hasToolMode (const juce::File& file)
{
    struct stat info
    {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & 07777) == 0755;
}
} // namespace

juce::uint64 toolContentHash (const void* data, size_t size) noexcept
{
    // The start value is part of every extracted tool's file name, so it stays as it is.
    return Platform::fnv1a64 (data, size, 0x14650FB0739D0383ull);
}

juce::String toolFileNameFor (juce::uint64 contentHash)
{
    return "Vemra Tarpo-" + juce::String::toHexString (contentHash);
}

juce::File extractTool (const void* data, size_t size, const juce::File& folder, const juce::File& fallback)
{
    auto chosen = fallback;

    if (data != nullptr)
    {
        // Without the folder the write below fails and nothing is returned.
        if (! createFolder (folder))
            return {};

        chosen = folder.getChildFile (toolFileNameFor (toolContentHash (data, size)));

        // Other bytes or another mode under this name (a damaged copy) are replaced by
        // renaming a whole new file over it: a tool running from the old one keeps its own
        // inode.
        if (! (holdsExactly (chosen, data, size) && hasToolMode (chosen)) && ! writeExecutable (chosen, data, size))
            return {};
    }

    return chosen.existsAsFile() ? chosen : juce::File();
}

juce::File getToolPath()
{
    const auto fallback = juce::File (juce::String (Platform::currentModuleFile())).getSiblingFile ("Vemra Tarpo");
    const auto size = (size_t) (vemra_tool_end - vemra_tool_start);

    return extractTool (size > 0 ? vemra_tool_start : nullptr, size, getToolchainFolder(), fallback);
}
} // namespace Toolchain
