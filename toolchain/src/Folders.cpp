/*
 * Derives the folders the toolchain uses. The data folder sits under the user's data location and
 * is per version, with an include folder inside it. The projects folder sits in the user's
 * documents and has a src folder inside it.
 */
#include "toolchain/Folders.h"

#include "platform/Folders.h"

namespace Toolchain
{
namespace
{
juce::File userDataFolder()
{
    // The XDG rules ignore a relative XDG_DATA_HOME.
    const auto configured = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // An unset variable gives an empty string, which also falls through to the default under the
    // home directory.
    if (configured.startsWithChar ('/'))
        return juce::File (configured);

    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".local/share");
}
} // namespace

juce::String getVersionFolderName()
{
    // For example, version 1.4.2 gives "1.4.2", so each version installs into a folder of its own.
    return juce::String (VEMRA_VERSION_MAJOR) + "." + juce::String (VEMRA_VERSION_MINOR) + "."
        + juce::String (VEMRA_VERSION_PATCH);
}

juce::File getToolchainFolder()
{
    return userDataFolder().getChildFile ("Vemra Works").getChildFile ("Vemra").getChildFile (getVersionFolderName());
}

juce::File getSdkIncludeFolder() { return getToolchainFolder().getChildFile ("include"); }

juce::String getSdkIncludePath() { return getSdkIncludeFolder().getFullPathName(); }

juce::File getProjectsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile (Platform::projectsFolderName);
}

juce::File getProjectsSourceFolder() { return getProjectsFolder().getChildFile ("src"); }
} // namespace Toolchain
