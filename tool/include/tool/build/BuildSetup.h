// What the steps of one mini-plugin build share: the folders it compiles against, the
// argument list so far, and where its timings and progress go.
#pragma once

#include "tool/cache/BuildTimes.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace Tarpo
{
struct BuildSetup
{
    juce::File workspace, cacheRoot;
    juce::String compiler, optimisation, soundName;
    juce::StringArray extraOptions;
    bool proxy = false;

    juce::File buildRoot, projectFolder, sdkFolder, extensionFolder; // extension: may be empty
    juce::String sdkHash, projectHash, extensionHash, prefixText;

    /** The compile arguments so far, the compiler first. */
    juce::StringArray arguments;

    const BuildTimesLog* log = nullptr;
    /** Reports the step's share of the build (0 to 1) with its text. */
    std::function<void (double, const juce::String&)> progress;

    /** Runs a compile of the build's sources: in the project include folder, with the
        private copies' paths turned into the workspace's in an editable build's errors. */
    void compile (const juce::StringArray& compileArguments) const;
};
} // namespace Tarpo
