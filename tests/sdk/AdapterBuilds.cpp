/*
 * Builds user sounds through an adapter unit with the shared sound compiler and reads back what
 * the result exports. buildAdapted compiles the adapter's .cpp from the SDK with the fixtures
 * folder on the include path, the build's flags, PLUGIN_NAME set to the sound and -O1.
 * adaptedLibrary keeps one output per adapter, sound and flag list in a folder that lasts the
 * whole process, so tests asking for the same build load the same file.
 */
#include "AdapterBuilds.h"

#include "platform/ElfSymbolTable.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <map>
#include <tuple>
#include <unistd.h>

namespace SdkTests
{
bool buildAdapted (const AdapterBuild& build, const std::filesystem::path& output)
{
    TestSupport::SoundBuild sound;
    sound.sources = { TestSupport::sdkIncludeFolder() / (build.adapter + ".cpp") };
    sound.includeFolders = { TestSupport::sourceFolder() / "tests" / "sdk" / "fixtures" / "adapters" };
    sound.extraFlags = build.flags;
    sound.extraFlags.push_back ("-DPLUGIN_NAME=" + build.sound);
    sound.extraFlags.push_back ("-O1");
    sound.output = output;

    const auto result = TestSupport::buildSound (sound);
    EXPECT_EQ (result.exitCode, 0) << build.sound << " through " << build.adapter << ":\n" << result.output;
    return result.exitCode == 0;
}

std::filesystem::path adaptedLibrary (const AdapterBuild& build)
{
    static const TestSupport::TemporaryFolder folder ("vemra-adapters");
    static std::map<std::tuple<std::string, std::string, std::vector<std::string>>, std::filesystem::path> built;

    const auto key = std::make_tuple (build.adapter, build.sound, build.flags);

    if (auto found = built.find (key); found != built.end())
        return found->second;

    // The count of builds so far keeps file names apart for one sound under different flags, e.g.
    // Gain0.so then Gain1.so.
    const auto output = folder.path() / (build.sound + std::to_string (built.size()) + ".so");

    // A failed build is not stored, so a later call builds it again.
    if (! buildAdapted (build, output))
        return {};

    return built[key] = output;
}

std::vector<std::string> exportedFunctions (const std::filesystem::path& library)
{
    std::vector<std::string> names;
    const int descriptor = ::open (library.c_str(), O_RDONLY | O_CLOEXEC);

    if (descriptor < 0)
        return names;

    Platform::ElfSymbolTable::readExportedFunctions (descriptor, names);
    ::close (descriptor);
    std::sort (names.begin(), names.end());
    return names;
}
} // namespace SdkTests
