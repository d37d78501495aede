// The mini-plugin fixtures of tests/sdk/fixtures, built by clang++-14 with the mini-plugin
// flags the way the product builds sounds, at most once per test process.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace SdkTests
{
struct FixtureBuild
{
    std::string fixture;            // tests/sdk/fixtures/<fixture>.cpp
    std::vector<std::string> flags; // e.g. "-DLEVEL=2.0f"
    std::vector<std::filesystem::path> includeFolders;
};

/** Builds the fixture into output (replacing what is there); returns false and adds a test
    failure with the compiler's output when the build fails. */
bool buildFixture (const FixtureBuild& build, const std::filesystem::path& output);

/** The fixture built with these settings, in a folder that lives until the process ends;
    an empty path (with a test failure) when the build failed. */
std::filesystem::path fixtureLibrary (const FixtureBuild& build);
} // namespace SdkTests
