/*
 * Builds each fixture source into a shared library at most once per program. One map caches the
 * built path per source for repeat calls, and a second map owns each temporary folder so the built
 * file lives until the program ends.
 */
#include "FixtureSounds.h"

#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

std::filesystem::path fixtureSound (const std::filesystem::path& source)
{
    static std::map<std::filesystem::path, std::filesystem::path> built;
    static std::map<std::filesystem::path, std::unique_ptr<TestSupport::TemporaryFolder>> folders;

    if (const auto found = built.find (source); found != built.end())
        return found->second;

    auto& folder = folders[source] = std::make_unique<TestSupport::TemporaryFolder> ("vemra-fixture-sound");
    const auto path = folder->path() / source.filename().replace_extension (".so");
    // A failed build is reported through EXPECT_EQ, but its path is still cached below, so later
    // calls return it without building again.
    const auto result = TestSupport::buildSound ({ { TestSupport::sourceFolder() / "tests" / source }, {}, {}, path });
    EXPECT_EQ (result.exitCode, 0) << result.output;
    return built[source] = path;
}
