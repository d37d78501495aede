// Clean-up guards.
#include "tool/files/ScopeGuards.h"

#include "tool/files/FileHelpers.h"

#include <filesystem>

namespace Tarpo
{
namespace
{
void removeTree (const juce::File& path) noexcept
{
    // Errors are dropped because this runs from destructors, which must not throw.
    std::error_code ignored;
    std::filesystem::remove_all (path.getFullPathName().toStdString(), ignored);
}
} // namespace

TreeGuard::~TreeGuard()
{
    // A default File means there is nothing to remove. pathExists looks at the link itself, so a
    // dangling link is still removed.
    if (path != juce::File() && pathExists (path))
        removeTree (path);
}

bool InsideRootGuard::liesInside (const juce::File& folder, const juce::File& root)
{
    std::error_code error;
    const auto resolvedFolder = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
    if (error)
        return false;

    const auto resolvedRoot = std::filesystem::canonical (root.getFullPathName().toStdString(), error);
    if (error)
        return false;

    // Compare whole path components, so /a/bc is not inside /a/b.
    const auto relative = resolvedFolder.lexically_relative (resolvedRoot);
    // Excluding "." leaves out the root itself, so only a folder strictly below root qualifies. A
    // missing folder or root fails canonical and counts as outside.
    return ! relative.empty() && relative != "." && *relative.begin() != "..";
}

InsideRootGuard::~InsideRootGuard()
{
    if (folder.isDirectory() && liesInside (folder, root))
        removeTree (folder);
}
} // namespace Tarpo
