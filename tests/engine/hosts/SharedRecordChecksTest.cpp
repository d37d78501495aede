// The Sound host and the build tool's probe read a sound's controls record through the same
// checks: for each bad record the host refuses the sound (status 4) and the tool's inspect
// fails, and the reason the host prints is the detail the tool gives after its own words.
#include "engine/hosts/MiniPluginFolder.h"
#include "engine/hosts/SoundPlugin.h"

#include "support/SoundCompiler.h"
#include "support/ToolRun.h"
#include "EmptyUserFolders.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;

struct BadRecord
{
    const char* flag;
    std::string toolWords; // what the tool says before the shared detail
};

const BadRecord badRecords[] = {
    { "-DUNTERMINATED_NAME", "Invalid original controls" },
    { "-DDOWNWARD_RANGE", "Invalid original controls" },
    { "-DOPTIONS=129", "Invalid menu options" },
    { "-DMINIMUM=(-std::numeric_limits<float>::infinity())", "Non-finite control metadata" },
    { "-DGROUPS=11", "Invalid control groups" },
};

/** The text after "): " on the host's refusal line, or what it printed when there is none. */
std::string hostReason (const std::string& printed)
{
    const auto line = printed.find ("Refused mini plugin (");
    const auto reason = printed.find ("): ", line);
    if (line == std::string::npos || reason == std::string::npos)
        return "<no refusal in: " + printed + ">";
    const auto end = printed.find ('\n', reason);
    return printed.substr (reason + 3, end == std::string::npos ? std::string::npos : end - reason - 3);
}
} // namespace

TEST (SharedRecordChecks, TheSoundHostAndTheProbeRefuseTheSameRecordsForTheSameReasons)
{
    EmptyUserFolders userFolders;
    const fs::path buildFolder = Engine::MiniPluginFolder::getBuildFolder().getFullPathName().toStdString();
    fs::create_directories (buildFolder);

    int number = 0;
    for (const auto& bad : badRecords)
    {
        SCOPED_TRACE (bad.flag);
        const auto library = buildFolder / ("Bad" + std::to_string (++number) + ".so");
        const auto built = TestSupport::buildSound (
            { { TestSupport::sourceFolder() / "tests" / "tool" / "fixtures" / "HandSound.cpp" },
              {},
              { bad.flag, "-O1" },
              library });
        ASSERT_EQ (built.exitCode, 0) << built.output;

        Engine::SoundPlugin host;
        testing::internal::CaptureStdout();
        const bool loaded = host.load (library.c_str(), true);
        const auto printed = testing::internal::GetCapturedStdout();
        EXPECT_FALSE (loaded);
        EXPECT_EQ (host.getStatusCode(), Engine::statusCreateFailed);

        // Only the tool's standard error.
        const auto run = TestSupport::runTool ({ "sh", "-c", "\"$0\" inspect \"$1\" \"$2\" 2>&1 >/dev/null",
                                                 VEMRA_TARPO_PROGRAM, library.string(),
                                                 (buildFolder / "out.json").string() });
        EXPECT_EQ (run.exitCode, 1);
        EXPECT_EQ (run.output, bad.toolWords + ": " + hostReason (printed) + "\n");
    }
}
