// Guards that clean up when a step of a verb ends, normally or while an error unwinds.
// They never raise: a clean-up that fails leaves the file or folder where it is.
#pragma once

#include <juce_core/juce_core.h>

namespace Tarpo
{
/** Deletes a file, or a folder with everything in it (links are removed, not followed),
    when the guard ends and the path exists. */
class TreeGuard
{
public:
    explicit TreeGuard (const juce::File& fileOrFolder) : path (fileOrFolder) {}
    ~TreeGuard();

    TreeGuard (const TreeGuard&) = delete;
    TreeGuard& operator= (const TreeGuard&) = delete;

private:
    juce::File path;
};

/** Deletes a temporary folder when the guard ends, but only when the folder exists and its
    resolved path (links followed) lies strictly inside the root's resolved path, so a
    folder that a link redirected elsewhere is never removed. */
class InsideRootGuard
{
public:
    InsideRootGuard (const juce::File& folderToRemove, const juce::File& rootFolder)
        : folder (folderToRemove), root (rootFolder)
    {}
    ~InsideRootGuard();

    InsideRootGuard (const InsideRootGuard&) = delete;
    InsideRootGuard& operator= (const InsideRootGuard&) = delete;

    /** True when the folder's resolved path lies strictly inside the root's. */
    static bool liesInside (const juce::File& folder, const juce::File& root);

private:
    juce::File folder, root;
};
} // namespace Tarpo
