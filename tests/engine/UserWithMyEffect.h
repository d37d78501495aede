// A user whose projects folder holds MyEffect.so, built by clang++-14 from the block-path
// effect fixture, so a processor or plug-in created meanwhile loads it as its default.
#pragma once

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A user whose documents hold the projects folder with MyEffect.so built from the fixture;
// HOME and the XDG folders point there for the life of the object.
class UserWithMyEffect
{
public:
    /** extraFlags go to the compiler (-DBLOCKPATH_TRIVIAL builds the effect without its
        debug outputs). */
    explicit UserWithMyEffect (std::vector<std::string> extraFlags = {})
    {
        for (auto* name : { "HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CONFIG_HOME" })
        {
            auto* value = std::getenv (name);
            saved.push_back ({ name, value != nullptr ? std::optional<std::string> (value) : std::nullopt });
        }
        ::setenv ("HOME", home.path().c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (home.path() / ".local" / "share").c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
        ::setenv ("XDG_DOCUMENTS_DIR", (home.path() / "Documents").c_str(), 1);

        const auto buildFolder = home.path() / "Documents" / "Vemra Projects" / "build";
        std::filesystem::create_directories (buildFolder);
        TestSupport::SoundBuild build;
        build.sources = { TestSupport::sourceFolder() / "tests" / "engine" / "fixtures" / "BlockPathEffect.cpp" };
        build.output = buildFolder / "MyEffect.so";
        build.extraFlags = std::move (extraFlags);
        built = TestSupport::buildSound (build);
    }

    ~UserWithMyEffect()
    {
        for (auto& [name, value] : saved)
        {
            if (value)
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
        }
    }

    TestSupport::TemporaryFolder home { "vemra-blockpath-home" };
    TestSupport::ToolResult built;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};
