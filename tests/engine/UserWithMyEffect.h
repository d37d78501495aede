// A user whose projects folder holds MyEffect.so, built by clang++-14 from the block-path
// effect fixture, so a processor or plug-in created meanwhile loads it as its default.
#pragma once

#include "EmptyUserFolders.h"
#include "support/SoundCompiler.h"

#include <string>
#include <utility>
#include <vector>

class UserWithMyEffect
{
public:
    /** extraFlags go to the compiler (-DBLOCKPATH_TRIVIAL builds the effect without its
        debug outputs). */
    explicit UserWithMyEffect (std::vector<std::string> extraFlags = {})
    {
        const auto buildFolder = folders.home() / "Documents" / "Vemra Projects" / "build";
        std::filesystem::create_directories (buildFolder);

        TestSupport::SoundBuild build;
        build.sources = { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "BlockPathEffect.cpp" };
        build.output = buildFolder / "MyEffect.so";
        build.extraFlags = std::move (extraFlags);
        built = TestSupport::buildSound (build);
    }

    EmptyUserFolders folders;
    TestSupport::ToolResult built;
};
