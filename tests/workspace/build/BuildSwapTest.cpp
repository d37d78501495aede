// The swap at the end of a build: which control values the new sound keeps, how it takes
// over from the old one while it loads, and a reload that finds no controls record.
#include "BuildTestHelpers.h"

#include <gmock/gmock.h>

#include <miniplugin.hpp>

#include <atomic>
#include <iostream>
#include <thread>

namespace WorkspaceTest
{
namespace
{
using ::testing::HasSubstr;

juce::String dial (const char* name, float min, float max, float initial)
{
    return "        parameters.add (MiniPlugin::Dial (\"" + juce::String (name) + "\", " + juce::String (min, 2) + "f, "
        + juce::String (max, 2) + "f, " + juce::String (initial, 2) + "f));\n";
}

juce::String slider (const char* name, float min, float max, float initial)
{
    return "        parameters.add (MiniPlugin::Slider (\"" + juce::String (name) + "\", " + juce::String (min, 2)
        + "f, " + juce::String (max, 2) + "f, " + juce::String (initial, 2) + "f));\n";
}
} // namespace

TEST_F (BuildFixture, ControlValuesSurviveARebuildOnlyWhereNameInitialValueTypeAndRangeStillMatch)
{
    struct Control
    {
        juce::String before, after; // the control's line in each version
        float set;                  // the value the user gave it before the rebuild
        float expected;             // its value after the rebuild
    };
    const Control controls[] = {
        { dial ("Gain", 0, 4, 0.5f), dial ("Gain", 0, 4, 0.5f), 1.5f, 1.5f },        // unchanged: kept
        { dial ("Offset", -1, 1, 0), dial ("Offset", -0.5f, 0.5f, 0), 0.75f, 0.0f }, // now out of range
        { dial ("Width", 0, 1, 0.5f), dial ("Width", 0, 1, 0.25f), 0.9f, 0.25f },    // initial changed
        { dial ("Drive", 0, 1, 0.1f), dial ("Heat", 0, 1, 0.2f), 0.6f, 0.2f },       // renamed
        { dial ("Mode", 0, 1, 0.3f), slider ("Mode", 0, 1, 0.3f), 0.8f, 0.3f },      // type changed
        { dial ("Level", 0, 1, 0.3f), dial ("Level", 0, 1, 0.3f), 0.7f, 0.7f },      // unchanged: kept
        { dial ("Edge", -1, 1, 0), dial ("Edge", 0, 1, 0), -1.0f, 0.0f },            // minimum moved past it
    };
    juce::String before, after;
    for (const auto& c : controls)
    {
        before << c.before;
        after << c.after;
    }
    after << dial ("Extra", 0, 1, 0.4f); // new: starts at its initial value

    const juce::String formula = "x * parameters[0].value + parameters[1].value";
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", before, formula));
    Code::ProjectRecord project (0);
    {
        Code::Builder first (project, Code::Builder::debugBuild, &host);
        runBuild (first);
        ASSERT_FALSE (first.hasFailed()) << first.getLog();
    }

    for (int i = 0; i < (int) std::size (controls); ++i)
        processor.setControlValue (i, controls[i].set, false);
    for (int i = 0; i < (int) std::size (controls); ++i)
        ASSERT_FLOAT_EQ (controlValue (i), controls[i].set) << i;

    project.getSource (0).getDocument().replaceAllContent (effectSource ("MyEffect", after, formula));
    Code::Builder second (project, Code::Builder::debugBuild, &host);
    runBuild (second);
    ASSERT_FALSE (second.hasFailed()) << second.getLog();
    EXPECT_EQ (second.getCommandLines().size(), 4) << "the second build takes the include object from the cache";

    for (int i = 0; i < (int) std::size (controls); ++i)
        EXPECT_FLOAT_EQ (controlValue (i), controls[i].expected) << "control " << i;
    EXPECT_FLOAT_EQ (controlValue ((int) std::size (controls)), 0.4f);

    // The sound computes with the values it was given.
    const auto out = play();
    for (int i = 0; i < 64; ++i)
        ASSERT_FLOAT_EQ (out[(size_t) i], rampAt (i) * 1.5f + 0.0f) << i;
}

// What the host hears across rebuilds: an audio thread plays a constant input in the host's
// block size at the host's pace while the window's builds replace a sound that outputs a
// constant of its own with one that outputs another. Every block must be wholly the old
// sound or wholly the new one, the old until the new takes over: never a block of neither,
// and never one that passes the input through unprocessed (a dry burst), the block at the
// exchange included.
TEST_F (BuildFixture, ARebuiltSoundTakesOverFromTheOldOneWithoutPassingTheInputThroughWhileItLoads)
{
    constexpr float input = 0.25f;
    const float levels[] = { 0.5f, 0.75f, 0.125f };
    auto sourceFor = [] (float level) {
        return effectSource ("MyEffect", "", "0.0f * x + " + juce::String (level, 3) + "f");
    };

    Code::ProjectRecord project (0);
    writeSource ("MyEffect.cpp", sourceFor (levels[0]));
    {
        Code::Builder first (project, 0, &host);
        runBuild (first);
        ASSERT_FALSE (first.hasFailed()) << first.getLog();
    }

    float playing = levels[0];
    for (const int frames : { 64, 512 })
    {
        SCOPED_TRACE (juce::String (frames) + " frames");
        processor.setRateAndBufferSizeDetails (48000.0, frames);
        processor.prepareToPlay (48000.0, frames);

        // Each block's output: the level it held throughout, or the input's level for a
        // block with any unprocessed sample, or -1 for one that was neither.
        std::vector<float> heard;
        heard.reserve (100000);
        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, frames);
            juce::MidiBuffer midi;
            const auto period = std::chrono::microseconds (frames * 1000000 / 48000);
            auto next = std::chrono::steady_clock::now();
            while (! stop.load() && heard.size() < heard.capacity())
            {
                for (int c = 0; c < 2; ++c)
                    std::fill_n (buffer.getWritePointer (c), frames, input);
                processor.processBlock (buffer, midi);

                const float first = buffer.getSample (0, 0);
                float level = first;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < frames; ++i)
                        if (const float sample = buffer.getSample (c, i); sample == input)
                            level = input;
                        else if (sample != first && level != input)
                            level = -1.0f;
                heard.push_back (level);

                next += period;
                std::this_thread::sleep_until (next);
            }
        });

        const float rebuilt = frames == 64 ? levels[1] : levels[2];
        project.getSource (0).getDocument().replaceAllContent (sourceFor (rebuilt));
        Code::Builder rebuild (project, 0, &host);
        runBuild (rebuild);
        EXPECT_FALSE (rebuild.hasFailed()) << rebuild.getLog();

        stop = true;
        audio.join();

        // The levels heard in order, each once per run of blocks.
        std::vector<float> runs;
        int dry = 0, neither = 0;
        for (const float level : heard)
        {
            dry += level == input ? 1 : 0;
            neither += level == -1.0f ? 1 : 0;
            if (runs.empty() || runs.back() != level)
                runs.push_back (level);
        }

        std::cout << frames << "-frame blocks: " << heard.size() << " played across a rebuild, " << dry
                  << " with unprocessed input (" << dry * frames * 1000.0 / 48000.0 << " ms), " << neither
                  << " of neither sound\n";
        // The audio thread makes the exchange itself at the start of a block, so however
        // late the build's thread runs on a loaded machine, no block finds it under way.
        EXPECT_EQ (dry, 0);
        EXPECT_EQ (neither, 0);
        EXPECT_EQ (runs, (std::vector<float> { playing, rebuilt }));
        playing = rebuilt;
    }
}

namespace
{
// A window that shows no control set, whatever is loaded.
class HostWithoutControls final : public FakeHost
{
public:
    using FakeHost::FakeHost;
    MiniPlugin::Parameters* getControls() override { return nullptr; }
};
} // namespace

TEST_F (BuildFixture, AReloadThatFindsNoControlsRecordSaysSoInTheLog)
{
    writeSource ("MyEffect.cpp", effectSource ("MyEffect", gainControls, "x * 3.0f"));
    Code::ProjectRecord project (0);
    HostWithoutControls window (&processor);

    Code::Builder builder (project, Code::Builder::debugBuild, &window);
    const auto statuses = runBuild (builder);

    EXPECT_EQ (statuses[statuses.size() - 1], "Reloading plugin... failed.");
    EXPECT_EQ (str (builder.getLog()),
               "The reloaded mini-plugin handed out no controls record; its controls start at their initial values.\n");
    ASSERT_TRUE (window.isPluginLoaded()) << "the new mini-plugin itself was loaded";
    EXPECT_FLOAT_EQ (play()[5], rampAt (5) * 3.0f);
}
} // namespace WorkspaceTest
