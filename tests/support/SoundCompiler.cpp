#include "support/SoundCompiler.h"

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

ToolResult buildSound (const SoundBuild& build)
{
    std::vector<std::string> args { clangxx() };
    for (auto& f : miniPluginFlags())
        args.push_back (f);
    for (auto& f : build.extraFlags)
        args.push_back (f);

    args.push_back ("-isystem");
    args.push_back (sdkIncludeFolder().string());
    for (auto& folder : build.includeFolders)
        args.push_back ("-I" + folder.string());

    for (auto& source : build.sources)
        args.push_back (source.string());

    args.push_back ("-shared");
    args.push_back ("-Wl,--no-undefined");
    args.push_back ("-o");
    args.push_back (build.output.string());
    return runTool (args);
}
} // namespace TestSupport
