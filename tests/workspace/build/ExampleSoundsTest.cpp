// Every example sound of the SDK, built by the plug-in's Builder from the installed projects
// folder with the real toolchain, then played through the mini-plugin ABI: as loaded, its
// output must be finite, audible and within full scale, the same on every render, and the
// same at 96 kHz; a synth's notes must end after their keys are let go; every control must
// change it, and no control position may make it run away. The default renders are kept as
// WAV files (build/.../tests/workspace/examples/listening) for a person to listen to.
#include "ExampleRender.h"
#include "ExampleSounds.h"

#include "support/SoundCompiler.h"
#include "toolchain/Folders.h"
#include "toolchain/Installer.h"
#include "toolchain/fixtures/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace WorkspaceTest
{
namespace
{
// A sample beyond full scale now and then is a peak a limiter would catch; more is clipping.
constexpr int clippedSamplesAllowed = 8;
// -60 dBFS: below this at its peak an example is silent to a listener.
constexpr float audiblePeak = 0.001f;
// Every render plays notes or test signal for two seconds or more: an example audible for
// less than this has notes that die at once or an effect that lets almost nothing through.
constexpr double audibleSecondsAtLeast = 0.25;
// A control turned to an end may play hot (a level dial at full on a chord), but beyond four
// times full scale the sound has run away (a feedback loop gone unstable).
constexpr float runawayPeak = 4.0f;
// A control that moves the output by less than this (-80 dBFS) did nothing audible.
constexpr float audibleChange = 0.0001f;
// How long a synth's notes are followed after the phrase's one-second tail: a note still
// sounding then never ends (a release that never finishes, a note that never stops).
constexpr double notesFollowedFor = 10.0;
// A rate well above the usual, where a delay line sized in samples for 44.1 kHz runs out.
constexpr float highSampleRate = 96000.0f;

// What the SDK carries, and the kind each is built as: a walk of the source tree that
// misses an example, or reads its kind wrongly, fails here instead of testing less.
const std::vector<std::pair<std::string, ExampleSound::Kind>> expectedExamples = {
    { "Additive/Inheritance", ExampleSound::Kind::synth },
    { "Additive/Nyquist", ExampleSound::Kind::synth },
    { "Additive/Resynthesis", ExampleSound::Kind::synth },
    { "Additive/Saw", ExampleSound::Kind::synth },
    { "Additive/Square", ExampleSound::Kind::sound },
    { "Banjo", ExampleSound::Kind::synth },
    { "BassLine", ExampleSound::Kind::synth },
    { "Chorus", ExampleSound::Kind::effect },
    { "Compressor", ExampleSound::Kind::effect },
    { "Delay/Echo", ExampleSound::Kind::effect },
    { "Delay/Feedback", ExampleSound::Kind::effect },
    { "Delay/Patterns", ExampleSound::Kind::effect },
    { "Delay/PingPong", ExampleSound::Kind::effect },
    { "Delay/Reverb", ExampleSound::Kind::effect },
    { "Delay/Reverb2", ExampleSound::Kind::effect },
    { "Distortion/Clipping", ExampleSound::Kind::effect },
    { "Distortion/Functions", ExampleSound::Kind::effect },
    { "Distortion/Mute", ExampleSound::Kind::effect },
    { "Distortion/Shaping", ExampleSound::Kind::effect },
    { "FM", ExampleSound::Kind::synth },
    { "Filtering/Bands", ExampleSound::Kind::effect },
    { "Filtering/EQ", ExampleSound::Kind::effect },
    { "Filtering/IIR", ExampleSound::Kind::effect },
    { "Filtering/Objects", ExampleSound::Kind::sound },
    { "Filtering/WahWah", ExampleSound::Kind::effect },
    { "Gain/Gain", ExampleSound::Kind::effect },
    { "Gain/Pan", ExampleSound::Kind::effect },
    { "Gain/RM", ExampleSound::Kind::effect },
    { "Gain/Tremolo", ExampleSound::Kind::effect },
    { "Guitar", ExampleSound::Kind::synth },
    { "ModalResonator", ExampleSound::Kind::synth },
    { "Modulation/AM", ExampleSound::Kind::synth },
    { "Modulation/Chorus", ExampleSound::Kind::effect },
    { "Modulation/FM", ExampleSound::Kind::synth },
    { "Modulation/FM2", ExampleSound::Kind::synth },
    { "Modulation/Flanger", ExampleSound::Kind::effect },
    { "Modulation/ModDelay", ExampleSound::Kind::effect },
    { "Modulation/Operators", ExampleSound::Kind::synth },
    { "Partials", ExampleSound::Kind::synth },
    { "Physical/Bowed", ExampleSound::Kind::synth },
    { "Physical/String (C++)", ExampleSound::Kind::synth },
    { "Physical/String", ExampleSound::Kind::synth },
    { "Physical/Waveguide", ExampleSound::Kind::synth },
    { "PingPong", ExampleSound::Kind::effect },
    { "Reverb", ExampleSound::Kind::effect },
    { "SixOperators", ExampleSound::Kind::synth },
    { "Subtractive/Breakpoint", ExampleSound::Kind::synth },
    { "Subtractive/Expression", ExampleSound::Kind::synth },
    { "Subtractive/Filter", ExampleSound::Kind::synth },
    { "Subtractive/Modular", ExampleSound::Kind::synth },
    { "Subtractive/Ramp", ExampleSound::Kind::synth },
    { "Subtractive/Release", ExampleSound::Kind::synth },
    { "SuperSaw", ExampleSound::Kind::synth },
    { "Vocoder", ExampleSound::Kind::effect },
};

const std::vector<ExampleSound>& allExamples()
{
    static const auto examples = discoverExampleSounds();
    return examples;
}

// The builds of the examples this run selected, made together the first time one is asked
// for: the builds share one installation and one include object and run side by side.
const ExampleBuild& buildOf (const ExampleSound& wanted)
{
    static const auto builds = [] {
        std::set<std::string> wantedNames;
        const auto* unit = ::testing::UnitTest::GetInstance();

        for (int s = 0; s < unit->total_test_suite_count(); ++s)
        {
            const auto* suite = unit->GetTestSuite (s);
            if (std::string (suite->name()) != "Every/ExampleSounds")
                continue;

            for (int t = 0; t < suite->total_test_count(); ++t)
            {
                const std::string name = suite->GetTestInfo (t)->name();
                if (suite->GetTestInfo (t)->should_run())
                    wantedNames.insert (name.substr (name.rfind ('/') + 1));
            }
        }

        std::vector<ExampleSound> selected;
        for (const auto& example : allExamples())
            if (wantedNames.count (example.identifier()) != 0)
                selected.push_back (example);

        return buildExampleSounds (selected);
    }();

    static const ExampleBuild missing { {}, "no build was made for this example" };
    const auto found = builds.find (wanted.title());
    return found != builds.end() ? found->second : missing;
}

struct Level
{
    float peak = 0.0f;
    int clipped = 0;
    bool finite = true;
    double audibleSeconds = 0.0; // how long either channel is above -60 dBFS, in all
};

Level levelOf (const ExampleAudio& audio)
{
    Level level;
    for (const auto& channel : audio.channels)
    {
        int clipped = 0;
        for (const float x : channel)
        {
            level.finite = level.finite && std::isfinite (x);
            level.peak = std::max (level.peak, std::abs (x));
            clipped += std::abs (x) > 1.0f ? 1 : 0;
        }
        level.clipped = std::max (level.clipped, clipped);
    }

    // Counted in blocks of a millisecond, so a waveform's zero crossings do not count as silence.
    const int block = std::max (1, (int) (audio.sampleRate / 1000));
    int audible = 0;
    for (int start = 0; start < audio.length(); start += block)
    {
        float peak = 0.0f;
        for (int i = start; i < std::min (start + block, audio.length()); ++i)
            peak = std::max (
                { peak, std::abs (audio.channels[0][(size_t) i]), std::abs (audio.channels[1][(size_t) i]) });
        audible += peak > audiblePeak ? std::min (block, audio.length() - start) : 0;
    }
    level.audibleSeconds = audio.sampleRate > 0 ? audible / (double) audio.sampleRate : 0.0;
    return level;
}

float largestDifference (const ExampleAudio& a, const ExampleAudio& b)
{
    float largest = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < std::min (a.channels[c].size(), b.channels[c].size()); ++i)
            largest = std::max (largest, std::abs (a.channels[c][i] - b.channels[c][i]));
    return largest;
}

std::string describe (const MiniPlugin::Parameter& control, const ControlSetting& setting)
{
    std::ostringstream text;
    text << "control \"" << control.name.c_str() << "\" (" << setting.index << ") ";
    if (setting.press)
        text << "pressed";
    else if (control.type == MiniPlugin::Parameter::MENU)
        text << "at option " << (int) setting.value;
    else
        text << "at " << setting.value;
    return text.str();
}

// The positions a control is tried at: a button pressed, a toggle flipped, every option of
// a menu, and a dial or slider at its ends and middle; none equal to its initial value.
std::vector<ControlSetting> positionsOf (const MiniPlugin::Parameter& control, int index)
{
    std::vector<ControlSetting> settings;
    const auto add = [&] (float value) {
        if (value != control.initial)
            settings.push_back ({ index, value, false });
    };

    switch (control.type)
    {
        case MiniPlugin::Parameter::BUTTON:
            settings.push_back ({ index, control.max > control.min ? control.max : 1.0f, true });
            break;
        case MiniPlugin::Parameter::MENU:
            for (std::uint32_t option = 0; option < control.options.count; ++option)
                add ((float) option);
            break;
        case MiniPlugin::Parameter::TOGGLE:
            add (control.min);
            add (control.max);
            break;
        case MiniPlugin::Parameter::METER:
        case MiniPlugin::Parameter::NONE: break;
        default:
            add (control.min);
            add (0.5f * (control.min + control.max));
            add (control.max);
            break;
    }

    return settings;
}

std::string readText (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

class ExampleSounds : public ::testing::TestWithParam<ExampleSound>
{};

TEST_P (ExampleSounds, BuildsAndSoundsCleanAndEveryControlChangesWhatItPlays)
{
    const auto& example = GetParam();
    const auto& build = buildOf (example);
    ASSERT_FALSE (build.library.empty()) << example << " did not build:\n" << build.log;

    const ExampleRenderer renderer (build.library, example.kind);
    ASSERT_TRUE (renderer.loadError().empty()) << example << ": " << renderer.loadError();

    RenderConditions followed;
    followed.followNotesFor = notesFollowedFor;
    const auto plain = renderer.render ({}, followed);
    ASSERT_TRUE (plain.fault.empty()) << example << ": " << plain.fault;
    EXPECT_TRUE (writeExampleWav (plain, exampleListeningFolder() / (example.identifier() + ".wav")));

    const auto level = levelOf (plain);
    ASSERT_TRUE (level.finite) << example << " plays a sample that is not finite";
    EXPECT_GT (level.peak, audiblePeak) << example << " is silent";
    EXPECT_GE (level.audibleSeconds, audibleSecondsAtLeast)
        << example << " is audible for only " << level.audibleSeconds << " s";
    EXPECT_LE (level.clipped, clippedSamplesAllowed)
        << example << " clips: " << level.clipped << " samples beyond full scale (peak " << level.peak << ")";
    EXPECT_EQ (plain.notesStillSounding, 0) << example << ": " << plain.notesStillSounding << " notes still sound "
                                            << notesFollowedFor << " s after the phrase";

    // Only a sound that repeats itself exactly can show that a control changed it.
    const auto again = renderer.render();
    ASSERT_TRUE (again.fault.empty()) << example << ": " << again.fault;
    ASSERT_EQ (largestDifference (plain, again), 0.0f) << example << " plays differently each time, nothing moved";

    std::string fault;
    const auto controls = renderer.controls (fault);
    ASSERT_TRUE (fault.empty()) << example << " while its controls were read: " << fault;
    for (int index = 0; index < (int) controls.size(); ++index)
    {
        const auto& control = controls[(size_t) index];
        const auto settings = positionsOf (control, index);
        if (settings.empty())
            continue;

        float largest = 0.0f;
        for (const auto& setting : settings)
        {
            const auto moved = renderer.render (setting);
            const auto what = describe (control, setting);
            ASSERT_TRUE (moved.fault.empty()) << example << " with " << what << ": " << moved.fault;

            const auto movedLevel = levelOf (moved);
            ASSERT_TRUE (movedLevel.finite) << example << " with " << what << " plays a sample that is not finite";
            EXPECT_LE (movedLevel.peak, runawayPeak) << example << " with " << what << " runs away";

            largest = std::max (largest, largestDifference (plain, moved));
        }

        EXPECT_GT (largest, audibleChange) << example << ": moving control \"" << control.name.c_str() << "\" ("
                                           << index << ") changes nothing it plays";
    }
}

TEST_P (ExampleSounds, EveryPresetPlaysCleanly)
{
    const auto& example = GetParam();
    const auto& build = buildOf (example);
    ASSERT_FALSE (build.library.empty()) << example << " did not build:\n" << build.log;

    const ExampleRenderer renderer (build.library, example.kind);
    ASSERT_TRUE (renderer.loadError().empty()) << example << ": " << renderer.loadError();

    std::string fault;
    const auto names = renderer.presetNames (fault);
    ASSERT_TRUE (fault.empty()) << example << " while its presets were read: " << fault;

    std::vector<ExampleAudio> renders;
    for (int preset = 0; preset < (int) names.size(); ++preset)
    {
        ControlSetting setting;
        setting.preset = preset;
        const auto audio = renderer.render (setting);
        const auto what = "preset \"" + names[(size_t) preset] + "\"";
        ASSERT_TRUE (audio.fault.empty()) << example << " with " << what << ": " << audio.fault;

        const auto level = levelOf (audio);
        ASSERT_TRUE (level.finite) << example << " with " << what << " plays a sample that is not finite";
        EXPECT_GT (level.peak, audiblePeak) << example << " with " << what << " is silent";
        EXPECT_LE (level.clipped, clippedSamplesAllowed)
            << example << " with " << what << " clips: " << level.clipped << " samples beyond full scale";

        // Each preset is a sound of its own: none plays what an earlier one played.
        for (size_t earlier = 0; earlier < renders.size(); ++earlier)
            EXPECT_GT (largestDifference (renders[earlier], audio), audibleChange)
                << example << ": " << what << " plays the same as preset \"" << names[earlier] << "\"";
        renders.push_back (audio);
    }
}

TEST_P (ExampleSounds, PlaysCleanlyAndEndsItsNotesAtAHighSampleRate)
{
    const auto& example = GetParam();
    const auto& build = buildOf (example);
    ASSERT_FALSE (build.library.empty()) << example << " did not build:\n" << build.log;

    const ExampleRenderer renderer (build.library, example.kind);
    ASSERT_TRUE (renderer.loadError().empty()) << example << ": " << renderer.loadError();

    RenderConditions conditions;
    conditions.sampleRate = highSampleRate;
    conditions.followNotesFor = notesFollowedFor;
    const auto audio = renderer.render ({}, conditions);
    ASSERT_TRUE (audio.fault.empty()) << example << " at " << highSampleRate << " Hz: " << audio.fault;

    const auto level = levelOf (audio);
    ASSERT_TRUE (level.finite) << example << " at " << highSampleRate << " Hz plays a sample that is not finite";
    EXPECT_GT (level.peak, audiblePeak) << example << " at " << highSampleRate << " Hz is silent";
    EXPECT_GE (level.audibleSeconds, audibleSecondsAtLeast)
        << example << " at " << highSampleRate << " Hz is audible for only " << level.audibleSeconds << " s";
    EXPECT_LE (level.clipped, clippedSamplesAllowed)
        << example << " at " << highSampleRate << " Hz clips: " << level.clipped << " samples beyond full scale";
    EXPECT_EQ (audio.notesStillSounding, 0)
        << example << " at " << highSampleRate << " Hz: " << audio.notesStillSounding << " notes never end";
}

INSTANTIATE_TEST_SUITE_P (Every, ExampleSounds, ::testing::ValuesIn (allExamples()),
                          [] (const ::testing::TestParamInfo<ExampleSound>& info) { return info.param.identifier(); });

TEST (ExampleSoundsDiscovery, FindsEveryExampleOfTheSdkAsTheKindItIs)
{
    std::vector<std::pair<std::string, ExampleSound::Kind>> found;
    for (const auto& example : allExamples())
        found.emplace_back (example.title(), example.kind);

    auto expected = expectedExamples;
    std::sort (expected.begin(), expected.end());
    std::sort (found.begin(), found.end());

    const auto listing = [] (const std::vector<std::pair<std::string, ExampleSound::Kind>>& list) {
        std::string text;
        for (const auto& [title, kind] : list)
            text += "  " + title + " (" + std::to_string ((int) kind) + ")\n";
        return text;
    };
    EXPECT_EQ (found, expected) << "found:\n" << listing (found) << "expected:\n" << listing (expected);
}

TEST (ExampleSoundsInstall, EveryExampleReachesTheProjectsFolderAsItIsInTheSdk)
{
    TestSupport::TemporaryHome home;
    home.setVariable ("XDG_DOCUMENTS_DIR", std::nullopt);
    const auto installed = Toolchain::installToolchain();
    ASSERT_TRUE (installed.succeeded()) << installed.error;

    const std::filesystem::path source = Toolchain::getProjectsSourceFolder().getFullPathName().toStdString();
    for (const auto& example : allExamples())
        for (const auto& file : example.sourceFiles())
        {
            const auto installedFile = source / file;
            ASSERT_TRUE (std::filesystem::is_regular_file (installedFile))
                << example << ": " << file << " is not installed";
            EXPECT_EQ (readText (installedFile), readText (TestSupport::sourceFolder() / "sdk" / "src" / file))
                << example << ": " << file << " differs from the SDK's copy (an archive packed before the last edit? "
                << "building the test program packs it again)";
        }
}
} // namespace WorkspaceTest
