// Builds real mini-plugins for tests: C++17 sources compiled and linked by clang++-14 into
// a shared object with the flags the product's build uses.
#pragma once

#include "support/ToolRun.h"

#include <filesystem>
#include <string>
#include <vector>

namespace TestSupport
{
struct SoundBuild
{
    std::vector<std::filesystem::path> sources;
    std::vector<std::filesystem::path> includeFolders; // added after the SDK's include folder
    std::vector<std::string> extraFlags;               // e.g. "-DPLUGIN_NAME=Foo", "-O0"
    std::filesystem::path output;                      // the .so to write
};

/** The mini-plugin compile flags: C++17, position-independent, hidden visibility. */
std::vector<std::string> miniPluginFlags();

/** Compiles and links the build; exitCode 0 means the .so was written. */
ToolResult buildSound (const SoundBuild& build);

/** clang++-14, the SDK's include folder and the source tree, as configured by CMake. */
std::string clangxx();
std::filesystem::path sdkIncludeFolder();
std::filesystem::path sourceFolder();
std::filesystem::path binaryFolder();
} // namespace TestSupport
