// A user whose projects folder holds MySynth.so, built by clang++-14 from the synth of known
// notes, so an instrument processor or Synth Belmor created meanwhile loads it as its default.
#pragma once

#include "EmptyUserFolders.h"
#include "support/SoundCompiler.h"

#include <string>
#include <utility>
#include <vector>

class UserWithMySynth
{
public:
    /** extraFlags go to the compiler (see fixtures/KnownSynth.cpp). */
    explicit UserWithMySynth (std::vector<std::string> extraFlags = {})
    {
        const auto buildFolder = folders.home() / "Documents" / "Vemra Projects" / "build";
        std::filesystem::create_directories (buildFolder);

        TestSupport::SoundBuild build;
        build.sources = { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "KnownSynth.cpp" };
        build.output = buildFolder / "MySynth.so";
        build.extraFlags = std::move (extraFlags);
        build.extraFlags.push_back ("-O1");
        built = TestSupport::buildSound (build);
    }

    EmptyUserFolders folders;
    TestSupport::ToolResult built;
};
