/*
 * Builds each fixture source into a shared library with the sound build helper, adding -Werror to
 * its flags. Successful builds are cached for the rest of the process under a key made of the
 * fixture name, its flags and its include folders. Failed builds are not cached, so a later
 * request tries again.
 */
#include "FixtureBuilds.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>

namespace SdkTests
{
bool buildFixture (const FixtureBuild& build, const std::filesystem::path& output)
{
    TestSupport::SoundBuild sound;
    sound.sources = { TestSupport::sourceFolder() / "tests" / "sdk" / "fixtures" / (build.fixture + ".cpp") };
    sound.includeFolders = build.includeFolders;
    sound.extraFlags = build.flags;
    sound.extraFlags.push_back ("-Werror");
    sound.output = output;

    const auto result = TestSupport::buildSound (sound);
    EXPECT_EQ (result.exitCode, 0) << "building " << build.fixture << ":\n" << result.output;
    return result.exitCode == 0;
}

std::filesystem::path fixtureLibrary (const FixtureBuild& build)
{
    static const TestSupport::TemporaryFolder folder ("vemra-fixtures");
    static std::map<std::string, std::filesystem::path> built;

    std::string key = build.fixture;
    for (auto& flag : build.flags)
        key += " " + flag;
    for (auto& include : build.includeFolders)
        key += " -I" + include.string();

    // The key keeps the order of flags and folders, so the same flags in another order cause a new
    // build.
    if (auto found = built.find (key); found != built.end())
        return found->second;

    // The cache size makes every output name distinct: the third cached build, whatever its
    // fixture, gets the suffix -2.
    const auto output = folder.path() / (build.fixture + "-" + std::to_string (built.size()) + ".so");
    if (! buildFixture (build, output))
        return {};

    built[key] = output;
    return output;
}
} // namespace SdkTests
