// Whole live sessions for the tests: a private home with the carried build tool, the game's
// folder with a copy of a target, a session connected to it, and the game stand-in playing
// the target (or, once installed, its proxy) with what it played read back.
#pragma once

#include "LiveTargets.h"
#include "live/BelmorTarpo.h"
#include "support/Eventually.h"
#include "support/SoundCompiler.h"
#include "support/TemporaryFolder.h"
#include "support/ToolRun.h"
#include "toolchain/ToolExtraction.h"

#include "toolchain/fixtures/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace LiveGame
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string str (const juce::String& s) { return s.toStdString(); }
inline juce::File fileOf (const fs::path& path) { return juce::File (juce::String::fromUTF8 (path.c_str())); }

using LiveTargets::contents;
using LiveTargets::squareTarget;
using LiveTargets::throughTarget;

// Builds take their time, two clang builds per connect; a loaded machine under a sanitizer
// may take minutes.
inline bool waitFor (const std::function<bool()>& condition, std::chrono::seconds limit = 600s)
{
    return TestSupport::eventually (condition, limit);
}

/** What the game stand-in played: both channels, and the channel's counters when it played a
    proxy. */
struct Played
{
    std::vector<float> left, right;
    unsigned latency = 0, generation = 0;
    std::string channel, output;
    int exitCode = -1;

    bool isSilent() const
    {
        return std::all_of (left.begin(), left.end(), [] (float x) { return x == 0.0f; })
            && std::all_of (right.begin(), right.end(), [] (float x) { return x == 0.0f; });
    }
};

/** What the game wrote into its output file, with its exit code and output. */
inline Played readPlayed (const fs::path& file, int exitCode, std::string output)
{
    Played played;
    played.exitCode = exitCode;
    played.output = std::move (output);
    std::ifstream stream (file);
    for (std::string line; std::getline (stream, line);)
    {
        std::istringstream words (line);
        std::string first, second;
        words >> first;
        if (first == "channel")
            words >> played.channel;
        else if (first == "counters")
        {
            unsigned underruns = 0, late = 0;
            words >> underruns >> late >> played.latency >> played.generation;
        }
        else if (first != "block" && first != "done" && words >> second)
        {
            played.left.push_back (std::strtof (first.c_str(), nullptr));
            played.right.push_back (std::strtof (second.c_str(), nullptr));
        }
    }
    return played;
}

/** The game stand-in's command that plays `blocks` blocks of 128 frames at 48 kHz into
    `file`, the script's entries (control changes, presets, pauses) made before the blocks
    they name. */
inline std::vector<std::string> playCommand (const fs::path& sound, const fs::path& instances, const fs::path& file,
                                             bool lockStep, const std::vector<std::string>& script = {},
                                             int blocks = 60)
{
    std::vector<std::string> command { GAME_STAND_IN_PROGRAM,
                                       "play",
                                       sound.string(),
                                       instances.string(),
                                       file.string(),
                                       std::to_string (blocks),
                                       "128",
                                       "48000",
                                       lockStep ? "lockstep" : "paced" };
    command.insert (command.end(), script.begin(), script.end());
    return command;
}

/** Plays 60 blocks of 128 frames at 48 kHz, the script's control changes ("control:<block>:
    <index>:<value>") made before the blocks they name. */
inline Played play (const fs::path& sound, const fs::path& instances, const fs::path& folder, bool lockStep,
                    const std::vector<std::string>& script = {})
{
    const auto file = folder / "played.txt";
    const auto run = TestSupport::runTool (playCommand (sound, instances, file, lockStep, script));
    return readPlayed (file, run.exitCode, run.output);
}

/** Whether `heard` holds `expected` scaled by `gain` from frame `offset` on, to its end. */
inline ::testing::AssertionResult soundsLike (const Played& heard, const Played& expected, size_t offset, float gain)
{
    if (heard.left.size() <= offset || expected.left.size() < heard.left.size() - offset)
        return ::testing::AssertionFailure() << "too short: " << heard.left.size() << " frames heard";
    for (size_t i = 0; i < offset; ++i)
        if (heard.left[i] != 0.0f || heard.right[i] != 0.0f)
            return ::testing::AssertionFailure() << "sound before the latency at frame " << i;
    for (size_t i = offset; i < heard.left.size(); ++i)
    {
        const auto j = i - offset;
        if (std::abs (heard.left[i] - gain * expected.left[j]) > 1e-6f
            || std::abs (heard.right[i] - gain * expected.right[j]) > 1e-6f)
            return ::testing::AssertionFailure()
                << "frame " << i << ": " << heard.left[i] << " " << heard.right[i] << ", expected "
                << gain * expected.left[j] << " " << gain * expected.right[j];
    }
    return ::testing::AssertionSuccess();
}

/** A private home (the carried tool is written into its data folder), the game's folder with
    a copy of the target, and a session connected to it. */
struct ConnectedSession
{
    explicit ConnectedSession (const fs::path& built = squareTarget()) : target (game / built.filename())
    {
        fs::create_directories (game);
        fs::copy_file (built, target);
        original = contents (target);
        session = std::make_shared<BelmorTarpo> (Toolchain::getToolPath());
        session->setTarget (fileOf (target));
        session->setWorkspace (fileOf (workspace));
    }

    /** Connects as the panel does, recording each progress text that shows while it runs. */
    void connect()
    {
        ASSERT_TRUE (session->lockLiveSession());
        const auto include = TestSupport::sdkIncludeFolder();
        ASSERT_TRUE (session->startConnect ("Preparing live sound", fileOf (VEMRA_DRIVER_PROGRAM), fileOf (include),
                                            fileOf (include / "vemra" / "tarpo.h"), "-O2"));
        const auto record = [this] {
            const auto text = str (session->getProgressText());
            if (texts.empty() || texts.back() != text)
                texts.push_back (text);
            progress.push_back (session->getProgress());
            return ! session->isBusy();
        };
        ASSERT_TRUE (waitFor (record));
        ASSERT_TRUE (session->isConnected()) << str (session->getStatusText());
    }

    /** The game's output with the proxy in place and live audio on. */
    Played playProxy (const std::vector<std::string>& script = {})
    {
        return play (target, workspace / "instances", folder.path(), true, script);
    }

    TestSupport::TemporaryHome home;
    TestSupport::TemporaryFolder folder { "live-session" };
    const fs::path game = folder.path() / "Game Sounds";
    const fs::path target;
    const fs::path workspace = folder.path() / "live" / "0123456789abcdef0123456789abcdef";
    std::string original;
    std::shared_ptr<BelmorTarpo> session;
    std::vector<std::string> texts;
    std::vector<double> progress;
};
} // namespace LiveGame
