// Sounds for the probe's tests, built by clang++-14: through the SDK's adapters from the
// fixtures' DSP-language sources, or straight from the hand-written exports of HandSound.cpp.
#pragma once

#include "support/SoundCompiler.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ProbedSounds
{
inline std::filesystem::path fixtures() { return TestSupport::sourceFolder() / "tests" / "tool" / "fixtures"; }

/** How to build one sound: through the adapter unit (VSound, VEffect) with the sound's name,
    or from HandSound.cpp when adapter is empty; flags add macros. */
struct Recipe
{
    std::string adapter, sound;
    std::vector<std::string> flags;
};

/** Builds the recipe into folder/name.so; an empty path when the build failed (the
    compiler's output then in printed). */
inline std::filesystem::path build (const Recipe& recipe, const std::filesystem::path& folder, const std::string& name,
                                    std::string* printed = nullptr)
{
    TestSupport::SoundBuild build;
    build.output = folder / (name + ".so");
    build.extraFlags = recipe.flags;
    build.extraFlags.push_back ("-O1");

    if (recipe.adapter.empty())
        build.sources = { fixtures() / "HandSound.cpp" };
    else
    {
        build.sources = { TestSupport::sdkIncludeFolder() / (recipe.adapter + ".cpp") };
        build.includeFolders = { fixtures(), TestSupport::sourceFolder() / "tests" / "sdk" / "fixtures" / "adapters" };
        build.extraFlags.push_back ("-DPLUGIN_NAME=" + recipe.sound);
    }

    const auto result = TestSupport::buildSound (build);
    if (printed != nullptr)
        *printed = result.output;
    return result.exitCode == 0 ? build.output : std::filesystem::path();
}
} // namespace ProbedSounds
