// User sounds (tests/sdk/fixtures/adapters/<name>.v) built by clang++-14 into mini-plugins
// through the adapter unit of their kind, as the build of a project does.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace SdkTests
{
struct AdapterBuild
{
    std::string adapter;            // "VSound", "VEffect" or "VSynth"
    std::string sound;              // the class, and the file name before ".v"
    std::vector<std::string> flags; // e.g. "-DFAULT_AT=2"
};

/** Builds the sound into output (replacing what is there); false, with a test failure that
    shows the compiler's output, when the build failed. */
bool buildAdapted (const AdapterBuild& build, const std::filesystem::path& output);

/** The sound built with these settings once per test process, in a folder that lives until
    the process ends; an empty path (with a test failure) when the build failed. */
std::filesystem::path adaptedLibrary (const AdapterBuild& build);

/** The names of the functions the shared object exports, sorted; empty for an unreadable file. */
std::vector<std::string> exportedFunctions (const std::filesystem::path& library);
} // namespace SdkTests
