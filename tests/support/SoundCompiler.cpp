#include "support/SoundCompiler.h"

#include "platform/Fnv1a.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <system_error>

namespace TestSupport
{
std::string clangxx() { return VEMRA_TEST_CLANGXX; }
std::filesystem::path sdkIncludeFolder() { return VEMRA_TEST_SDK_INCLUDE; }
std::filesystem::path sourceFolder() { return VEMRA_TEST_SOURCE_DIR; }
std::filesystem::path binaryFolder() { return VEMRA_TEST_BINARY_DIR; }

std::vector<std::string> miniPluginFlags()
{
    return { "-std=c++17", "-fPIC", "-fvisibility=hidden", "-fvisibility-inlines-hidden", "-Wall", "-Wextra",
             "-O2",        "-g" };
}

namespace
{
namespace fs = std::filesystem;

/** Everything the compiler is told but the sources and what to make of them. The debug
    information names the source folder as the compilation folder, so that a build does not
    depend on which test program's folder it ran in. */
std::vector<std::string> compileOptions (const SoundBuild& build)
{
    std::vector<std::string> options { clangxx(), "-fdebug-compilation-dir=" + sourceFolder().string() };
    for (auto& f : miniPluginFlags())
        options.push_back (f);
    for (auto& f : build.extraFlags)
        options.push_back (f);

    options.push_back ("-isystem");
    options.push_back (sdkIncludeFolder().string());
    for (auto& folder : build.includeFolders)
        options.push_back ("-I" + folder.string());
    return options;
}

ToolResult compileAndLink (std::vector<std::string> arguments, const SoundBuild& build)
{
    for (auto& source : build.sources)
        arguments.push_back (source.string());

    arguments.push_back ("-shared");
    arguments.push_back ("-Wl,--no-undefined");
    arguments.push_back ("-o");
    arguments.push_back (build.output.string());
    return runTool (arguments);
}

std::string randomSuffix()
{
    // One per thread: tests may build sounds from several threads at once.
    thread_local std::mt19937_64 generator (std::random_device {}());
    return std::to_string (generator());
}

/** Copies from to a fresh file beside to, then renames it over to: as a linker does, so
    that a process that still maps the previous file at that path keeps its pages. */
bool replaceWithCopy (const fs::path& from, const fs::path& to)
{
    std::error_code error;
    const auto fresh = to.parent_path() / (to.filename().string() + "." + randomSuffix() + ".part");
    if (! fs::copy_file (from, fresh, error))
        return false;
    fs::rename (fresh, to, error);
    if (error)
        fs::remove (fresh, error);
    return ! error;
}

std::string readWhole (const fs::path& file)
{
    std::ifstream stream (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

bool writeWhole (const fs::path& file, const std::string& text)
{
    const auto fresh = file.parent_path() / (file.filename().string() + "." + randomSuffix() + ".part");
    {
        std::ofstream stream (fresh, std::ios::binary);
        stream << text;
        if (! stream.flush())
            return false;
    }
    std::error_code error;
    fs::rename (fresh, file, error);
    return ! error;
}

/** The cache key of a build: its options and the sources as the preprocessor sees them, so
    a change to any file a source includes is a different build. Empty when the sources do
    not preprocess (the build itself then says why). */
std::string keyOf (const std::vector<std::string>& options, const SoundBuild& build)
{
    auto preprocess = options;
    preprocess.push_back ("-E");
    for (auto& source : build.sources)
        preprocess.push_back (source.string());
    const auto preprocessed = runTool (preprocess);
    if (preprocessed.exitCode != 0)
        return {};

    auto hash = Platform::fnv1a64 (preprocessed.output.data(), preprocessed.output.size());
    for (auto& option : options)
        hash = Platform::fnv1a64 (option.c_str(), option.size() + 1, hash);

    char name[17];
    std::snprintf (name, sizeof (name), "%016llx", (unsigned long long) hash);
    return name;
}
} // namespace

ToolResult buildSound (const SoundBuild& build)
{
    const auto options = compileOptions (build);

    // A whole run builds the same fixtures in many test processes (every shard of every
    // sanitizer tree); scripts/test names a folder where each successful build is kept once.
    const char* cacheFolder = std::getenv ("VEMRA_TEST_SOUND_CACHE");
    if (cacheFolder == nullptr || *cacheFolder == 0)
        return compileAndLink (options, build);

    const auto key = keyOf (options, build);
    if (key.empty())
        return compileAndLink (options, build);

    const fs::path cache (cacheFolder);
    const auto library = cache / (key + ".so");
    const auto printed = cache / (key + ".out");
    std::error_code error;
    if (fs::is_regular_file (library, error) && replaceWithCopy (library, build.output))
        return { 0, readWhole (printed) };

    auto result = compileAndLink (options, build);
    if (result.exitCode == 0)
    {
        fs::create_directories (cache, error);
        // The printed text first: a process that finds the library finds what was printed.
        if (writeWhole (printed, result.output))
            replaceWithCopy (build.output, library);
    }
    return result;
}
} // namespace TestSupport
