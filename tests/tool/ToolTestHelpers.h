// Small helpers the build tool's tests share.
#pragma once

#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ToolTests
{
/** A std::filesystem path as a juce::File. */
inline juce::File asFile (const std::filesystem::path& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

/** The message of the std::runtime_error the action raises, or "<no error>". */
inline std::string failureOf (const std::function<void()>& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return "<no error>";
}

/** What one run of the real program gave. */
struct TarpoRun
{
    int exitCode = -1;
    std::string standardOutput, standardError;
};

/** Runs Vemra Tarpo with the arguments, its standard error sent to a file so that the two
    streams are seen apart. */
inline TarpoRun runTarpo (const std::vector<std::string>& arguments)
{
    TestSupport::TemporaryFolder folder ("tarpo-run");
    const auto errorFile = (folder.path() / "stderr").string();

    std::vector<std::string> command { "sh", "-c",      "f=$1; shift; exec \"$@\" 2>\"$f\"",
                                       "sh", errorFile, VEMRA_TARPO_PROGRAM };
    command.insert (command.end(), arguments.begin(), arguments.end());

    const auto result = TestSupport::runTool (command);
    std::ifstream errorStream (errorFile, std::ios::binary);
    std::stringstream errorText;
    errorText << errorStream.rdbuf();

    return { result.exitCode, result.output, errorText.str() };
}
} // namespace ToolTests
