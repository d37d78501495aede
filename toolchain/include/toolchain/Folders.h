// Where this plug-in version keeps its SDK and toolchain (the data folder) and where the
// user's sounds live (the projects folder). Pure path computations: nothing is created.
#pragma once

#include <juce_core/juce_core.h>

namespace Toolchain
{
/** The plug-in's version as a folder name: major, minor and patch in decimal, joined by
    dots ("0.7.15"). */
juce::String getVersionFolderName();

/** The data folder: $XDG_DATA_HOME (or ~/.local/share when it is unset or not absolute),
    then "Vemra Works", "Vemra" and the version folder name. */
juce::File getToolchainFolder();

/** The data folder's "include" folder, which holds the SDK headers. */
juce::File getSdkIncludeFolder();

/** getSdkIncludeFolder() as a full path text. */
juce::String getSdkIncludePath();

/** "Vemra Projects" in the user's documents folder (XDG_DOCUMENTS_DIR, else ~/Documents). */
juce::File getProjectsFolder();

/** The projects folder's "src" folder: the examples and the default place for projects. */
juce::File getProjectsSourceFolder();
} // namespace Toolchain
