// Drives the effect and synth exports as a host does: C++-mode mini-plugins built by
// clang++-14 with hidden visibility are loaded through miniplugin.hpp's module loader into
// this program (built by the project compiler), and every export is called, including with
// throwing sounds, missing buffers and null instances. The objects are also read at the
// fixed offsets hosts rely on.
#include "FixtureBuilds.h"

#include "support/TemporaryFolder.h"

#include <miniplugin.hpp>
#include <plugin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
using MiniPlugin::Effect;
using MiniPlugin::Note;
using MiniPlugin::Synth;
using MiniPlugin::Sound::Module;

template <typename Function>
Function exportOf (const Module& module, const char* name)
{
    auto function = reinterpret_cast<Function> (module.find (name));
    EXPECT_NE (function, nullptr) << name;
    return function;
}

std::shared_ptr<Module> load (const SdkTests::FixtureBuild& build)
{
    const auto path = SdkTests::fixtureLibrary (build);
    if (path.empty())
        return nullptr;

    std::string error;
    auto module = Module::open (path, error);
    EXPECT_NE (module, nullptr) << error;
    return module;
}

/** The exports every legacy mini-plugin has. */
struct CommonExports
{
    std::shared_ptr<Module> module;
    MiniPlugin::GetABIVersionFunction getMiniPluginABIVersion = nullptr;
    MiniPlugin::GetVersionFunction getVersion = nullptr;
    MiniPlugin::GetControlsFunction getControls = nullptr;
    MiniPlugin::GetBackgroundFunction getBackground = nullptr;
    MiniPlugin::GetDebugDataFunction getDebugData = nullptr;

    explicit CommonExports (std::shared_ptr<Module> loaded) : module (std::move (loaded))
    {
        if (module == nullptr)
            return;

        getMiniPluginABIVersion = exportOf<MiniPlugin::GetABIVersionFunction> (*module, "getMiniPluginABIVersion");
        getVersion = exportOf<MiniPlugin::GetVersionFunction> (*module, "getVersion");
        getControls = exportOf<MiniPlugin::GetControlsFunction> (*module, "getControls");
        getBackground = exportOf<MiniPlugin::GetBackgroundFunction> (*module, "getBackground");
        getDebugData = exportOf<MiniPlugin::GetDebugDataFunction> (*module, "getDebugData");
    }

    bool complete() const
    {
        return getMiniPluginABIVersion != nullptr && getVersion != nullptr && getControls != nullptr
            && getBackground != nullptr && getDebugData != nullptr;
    }
};

struct EffectExports : CommonExports
{
    Effect::CreateFunction effectCreate = nullptr;
    Effect::DestroyFunction effectDestroy = nullptr;
    Effect::OnControlFunction effectOnControl = nullptr;
    Effect::OnPresetFunction effectOnPreset = nullptr;
    Effect::ProcessFunction effectProcess = nullptr;

    explicit EffectExports (std::shared_ptr<Module> loaded) : CommonExports (std::move (loaded))
    {
        if (module == nullptr)
            return;

        effectCreate = exportOf<Effect::CreateFunction> (*module, "effectCreate");
        effectDestroy = exportOf<Effect::DestroyFunction> (*module, "effectDestroy");
        effectOnControl = exportOf<Effect::OnControlFunction> (*module, "effectOnControl");
        effectOnPreset = exportOf<Effect::OnPresetFunction> (*module, "effectOnPreset");
        effectProcess = exportOf<Effect::ProcessFunction> (*module, "effectProcess");
    }

    bool complete() const
    {
        return CommonExports::complete() && effectCreate != nullptr && effectDestroy != nullptr
            && effectOnControl != nullptr && effectOnPreset != nullptr && effectProcess != nullptr;
    }
};

struct SynthExports : CommonExports
{
    Synth::CreateFunction synthCreate = nullptr;
    Synth::DestroyFunction synthDestroy = nullptr;
    Synth::OnControlFunction synthOnControl = nullptr;
    Synth::OnPresetFunction synthOnPreset = nullptr;
    Synth::ProcessFunction synthProcess = nullptr;
    Note::StartFunction noteOnStart = nullptr;
    Note::StopFunction noteOnStop = nullptr;
    Note::PitchWheelFunction noteOnPitchWheel = nullptr;
    Note::ControlChangeFunction noteOnControlChange = nullptr;
    Note::OnControlFunction noteOnControl = nullptr;
    Note::OnPresetFunction noteOnPreset = nullptr;
    Note::ProcessFunction noteProcess = nullptr;

    explicit SynthExports (std::shared_ptr<Module> loaded) : CommonExports (std::move (loaded))
    {
        if (module == nullptr)
            return;

        synthCreate = exportOf<Synth::CreateFunction> (*module, "synthCreate");
        synthDestroy = exportOf<Synth::DestroyFunction> (*module, "synthDestroy");
        synthOnControl = exportOf<Synth::OnControlFunction> (*module, "synthOnControl");
        synthOnPreset = exportOf<Synth::OnPresetFunction> (*module, "synthOnPreset");
        synthProcess = exportOf<Synth::ProcessFunction> (*module, "synthProcess");
        noteOnStart = exportOf<Note::StartFunction> (*module, "noteOnStart");
        noteOnStop = exportOf<Note::StopFunction> (*module, "noteOnStop");
        noteOnPitchWheel = exportOf<Note::PitchWheelFunction> (*module, "noteOnPitchWheel");
        noteOnControlChange = exportOf<Note::ControlChangeFunction> (*module, "noteOnControlChange");
        noteOnControl = exportOf<Note::OnControlFunction> (*module, "noteOnControl");
        noteOnPreset = exportOf<Note::OnPresetFunction> (*module, "noteOnPreset");
        noteProcess = exportOf<Note::ProcessFunction> (*module, "noteProcess");
    }

    bool complete() const
    {
        return CommonExports::complete() && synthCreate != nullptr && synthDestroy != nullptr
            && synthOnControl != nullptr && synthOnPreset != nullptr && synthProcess != nullptr
            && noteOnStart != nullptr && noteOnStop != nullptr && noteOnPitchWheel != nullptr
            && noteOnControlChange != nullptr && noteOnControl != nullptr && noteOnPreset != nullptr
            && noteProcess != nullptr;
    }
};

/** Two planar channels of a fixed length. */
struct Stereo
{
    explicit Stereo (int frames, float left = 0.0f, float right = 0.0f)
        : samples { std::vector<float> (static_cast<std::size_t> (frames), left),
                    std::vector<float> (static_cast<std::size_t> (frames), right) }
    {}

    float** channels() { return pointers; }
    const float** input() { return const_cast<const float**> (pointers); }
    const std::vector<float>& operator[] (int channel) const { return samples[channel]; }

    std::vector<float> samples[2];
    float* pointers[2] { samples[0].data(), samples[1].data() };
};

void expectAll (const std::vector<float>& samples, float expected, const std::string& what)
{
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (samples[i] != expected)
        {
            ADD_FAILURE() << what << ": sample " << i << " is " << samples[i] << ", not " << expected;
            return;
        }
}

// Host-style reads at fixed offsets from the object's start.
template <typename T>
T readAt (const void* object, std::size_t offset)
{
    T value;
    std::memcpy (&value, static_cast<const char*> (object) + offset, sizeof (T));
    return value;
}

const SdkTests::FixtureBuild effectBuild { "LegacyEffect", {}, {} };

//==============================================================================
class LegacyEffectExportsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (exports.complete());
        effect = static_cast<Effect*> (exports.effectCreate (48000.0f));
        ASSERT_NE (effect, nullptr);
    }

    void TearDown() override
    {
        if (effect != nullptr)
            exports.effectDestroy (effect);
    }

    EffectExports exports { load (effectBuild) };
    Effect* effect = nullptr;
};

TEST_F (LegacyEffectExportsTest, ReportTheAbiAndTheLibraryVersion)
{
    EXPECT_EQ (exports.getMiniPluginABIVersion(), 1u);
    EXPECT_EQ (exports.getVersion(), 0x000F0700u);
}

TEST_F (LegacyEffectExportsTest, CreateTheEffectAfterSettingTheLibraryAndHelperSampleRates)
{
    const auto* controls = exports.getControls (effect);
    ASSERT_EQ (controls, &effect->parameters);
    ASSERT_EQ (controls->count, 4u);
    EXPECT_EQ ((*controls)[2].value, 48000.0f) << "the DSP library's rate as the constructor saw it";
    EXPECT_EQ ((*controls)[3].value, 48000.0f) << "the helpers' rate as the constructor saw it";
    EXPECT_EQ (effect->getSampleRate(), 48000.0f);

    effect->setSampleRate (96000.0f);
    EXPECT_EQ (effect->getSampleRate(), 96000.0f);
}

TEST_F (LegacyEffectExportsTest, SendControlsPresetsAndAudioToTheObject)
{
    ASSERT_EQ (exports.effectOnControl (effect, 0, 2.0f), 0);
    EXPECT_EQ (effect->parameters[0].value, 2.0f);

    Stereo in (4, 1.0f, -0.5f);
    Stereo out (4);
    ASSERT_EQ (exports.effectProcess (effect, in.input(), out.channels(), 4), 0);
    expectAll (out[0], 2.0f, "left");
    expectAll (out[1], -1.0f, "right");

    ASSERT_EQ (exports.effectOnPreset (effect, 1), 0);
    EXPECT_EQ (effect->parameters[0].value, 2.0f);
    EXPECT_EQ (effect->parameters[1].value, 0.25f);

    // The preset list as a host reads it: the count, then 552-byte presets with the name first.
    EXPECT_EQ (readAt<std::uint32_t> (effect, 552040), 2u);
    EXPECT_STREQ (reinterpret_cast<const char*> (effect) + 552044, "Half");
    EXPECT_STREQ (reinterpret_cast<const char*> (effect) + 552044 + 552, "Double");
}

TEST_F (LegacyEffectExportsTest, HandOutWhatTheLastProcessCallLeftForDebugging)
{
    const float* buffer = reinterpret_cast<const float*> (1);
    std::int32_t size = -1;
    vemra::Graph* graph = reinterpret_cast<vemra::Graph*> (1);
    vemra::Console* console = reinterpret_cast<vemra::Console*> (1);

    ASSERT_EQ (exports.getDebugData (effect, &buffer, &size, &graph, &console), 0);
    EXPECT_EQ (buffer, nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (graph, nullptr);
    EXPECT_EQ (console, nullptr);

    Stereo in (100);
    for (int i = 0; i < 100; ++i)
        in.samples[0][static_cast<std::size_t> (i)] = static_cast<float> (i);
    Stereo out (100);
    ASSERT_EQ (exports.effectProcess (effect, in.input(), out.channels(), 100), 0);

    ASSERT_EQ (exports.getDebugData (effect, &buffer, &size, &graph, &console), 0);
    ASSERT_EQ (size, 64);
    ASSERT_NE (buffer, nullptr);
    for (int i = 0; i < size; ++i)
        EXPECT_EQ (buffer[i], static_cast<float> (i));

    // The same pointers sit in the object's debug record at its fixed offsets.
    EXPECT_EQ (buffer, readAt<const float*> (effect, 622704));
    EXPECT_EQ (graph, readAt<vemra::Graph*> (effect, 622712));
    EXPECT_EQ (console, readAt<vemra::Console*> (effect, 622720));
    EXPECT_EQ (size, readAt<std::int32_t> (effect, 622728));
    EXPECT_NE (graph, nullptr);
    EXPECT_NE (console, nullptr);

    // Any output may be left out.
    size = 0;
    EXPECT_EQ (exports.getDebugData (effect, nullptr, &size, nullptr, nullptr), 0);
    EXPECT_EQ (size, 64);
    EXPECT_EQ (exports.getDebugData (effect, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F (LegacyEffectExportsTest, ReportAThrowingEffectAsAFailureAndLeaveItUsable)
{
    EXPECT_EQ (exports.effectCreate (13.0f), nullptr) << "a constructor that throws";

    Stereo in (13, 1.0f, 1.0f);
    Stereo out (13);
    EXPECT_EQ (exports.effectOnControl (effect, 13, 1.0f), 1);
    EXPECT_EQ (exports.effectOnPreset (effect, 13), 1);
    EXPECT_EQ (exports.effectProcess (effect, in.input(), out.channels(), 13), 1);

    EXPECT_EQ (exports.effectOnControl (effect, 0, 3.0f), 0);
    EXPECT_EQ (exports.effectProcess (effect, in.input(), out.channels(), 12), 0);
    EXPECT_EQ (out[0][0], 3.0f);
}

TEST_F (LegacyEffectExportsTest, ProcessMissingInputsAsSilence)
{
    ASSERT_EQ (exports.effectOnControl (effect, 1, 0.25f), 0);

    struct Case
    {
        const char* what;
        bool left, right;
        int frames;
    };

    // 5000 frames are more than the silence the exports keep, so the block goes in parts.
    const Case cases[] = { { "no input array", false, false, 256 },
                           { "no left channel", false, true, 256 },
                           { "no right channel", true, false, 256 },
                           { "no input array, long block", false, false, 5000 },
                           { "no right channel, long block", true, false, 5000 },
                           { "no input array, empty block", false, false, 0 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // One sample more than the block, which must stay untouched.
        Stereo in (c.frames + 1, 1.0f, 1.0f);
        const float* inputs[2] = { c.left ? in.samples[0].data() : nullptr, c.right ? in.samples[1].data() : nullptr };
        Stereo out (c.frames + 1, -9.0f, -9.0f);

        ASSERT_EQ (exports.effectProcess (effect, c.left || c.right ? inputs : nullptr, out.channels(), c.frames), 0);

        for (int channel = 0; channel < 2; ++channel)
        {
            auto samples = out[channel];
            EXPECT_EQ (samples.back(), -9.0f) << "channel " << channel << " was written past the block";
            samples.pop_back();
            expectAll (samples, (channel == 0 ? c.left : c.right) ? 1.25f : 0.25f,
                       "channel " + std::to_string (channel));
        }
    }
}

TEST_F (LegacyEffectExportsTest, RefuseMissingOutputsAndNegativeFrameCounts)
{
    Stereo in (8);
    Stereo out (8);
    float* leftOnly[2] = { out.samples[0].data(), nullptr };

    EXPECT_EQ (exports.effectProcess (effect, in.input(), nullptr, 8), 1);
    EXPECT_EQ (exports.effectProcess (effect, in.input(), leftOnly, 8), 1);
    EXPECT_EQ (exports.effectProcess (effect, in.input(), out.channels(), -1), 1);
}

TEST_F (LegacyEffectExportsTest, TreatANullInstanceAsAFailure)
{
    const float* buffer = reinterpret_cast<const float*> (1);
    std::int32_t size = 7;
    vemra::Graph* graph = reinterpret_cast<vemra::Graph*> (1);
    vemra::Console* console = reinterpret_cast<vemra::Console*> (1);
    Stereo in (8);
    Stereo out (8);

    EXPECT_EQ (exports.getControls (nullptr), nullptr);
    EXPECT_EQ (exports.getDebugData (nullptr, &buffer, &size, &graph, &console), 1);
    EXPECT_EQ (buffer, nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (graph, nullptr);
    EXPECT_EQ (console, nullptr);
    EXPECT_EQ (exports.effectOnControl (nullptr, 0, 1.0f), 1);
    EXPECT_EQ (exports.effectOnPreset (nullptr, 0), 1);
    EXPECT_EQ (exports.effectProcess (nullptr, in.input(), out.channels(), 8), 1);
    exports.effectDestroy (nullptr);
}

TEST_F (LegacyEffectExportsTest, GiveAnEmptyBackgroundWhenTheProjectHasNoPicture)
{
    const char* data = nullptr;
    std::int32_t size = 0;
    ASSERT_EQ (exports.getBackground (&data, &size), 1);
    ASSERT_NE (data, nullptr);
    EXPECT_STREQ (data, "");
    EXPECT_EQ (size, 1);
    EXPECT_EQ (exports.getBackground (nullptr, nullptr), 1);
}

//==============================================================================
class LegacySynthExportsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (exports.complete());
        synth = static_cast<Synth*> (exports.synthCreate (44100.0f));
        ASSERT_NE (synth, nullptr);
    }

    void TearDown() override
    {
        if (synth != nullptr)
            exports.synthDestroy (synth);
    }

    const MiniPlugin::Parameters& controls() const { return *exports.getControls (synth); }

    static inline const std::string picture = "iVBORw0KGgoAAAANSUhEUg==";

    static SdkTests::FixtureBuild build()
    {
        static const TestSupport::TemporaryFolder project ("vemra-synth-project");
        project.write ("Background", "#define BACKGROUND \"" + picture + "\"\n");
        return { "LegacySynth", {}, { project.path() } };
    }

    SynthExports exports { load (build()) };
    Synth* synth = nullptr;
};

TEST_F (LegacySynthExportsTest, AreToldApartFromEffectsByTheirTypeAcrossTheModuleBoundary)
{
    EffectExports effects { load (effectBuild) };
    ASSERT_TRUE (effects.complete());
    auto* effect = static_cast<Effect*> (effects.effectCreate (44100.0f));
    ASSERT_NE (effect, nullptr);

    Effect* synthAsEffect = synth;
    EXPECT_EQ (dynamic_cast<Synth*> (synthAsEffect), synth);
    EXPECT_EQ (dynamic_cast<Synth*> (effect), nullptr);

    // Built with hidden visibility, the module still shows the classes' type information.
    for (const char* typeInfo : { "_ZTIN10MiniPlugin6EffectE", "_ZTIN10MiniPlugin5SynthE", "_ZTIN10MiniPlugin4NoteE" })
        EXPECT_NE (exports.module->find (typeInfo), nullptr) << typeInfo;

    effects.effectDestroy (effect);
}

TEST_F (LegacySynthExportsTest, ExposeTheNotesAtTheirFixedOffset)
{
    for (int i = 0; i < 128; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (readAt<Note*> (synth, 622736 + 8 * static_cast<std::size_t> (i)), synth->notes[i]);
        EXPECT_EQ (synth->notes[i] != nullptr, i < 3);
    }

    EXPECT_EQ (readAt<void*> (synth, 623760), nullptr) << "no legacy wavetables were loaded";
    EXPECT_EQ (synth->getWavetable (0), nullptr);
    EXPECT_EQ (&synth->notes[0]->parameters, &synth->parameters);
    EXPECT_EQ (&synth->notes[0]->presets, &synth->presets);
    EXPECT_EQ (synth->notes[0]->getSampleRate(), 44100.0f);
}

TEST_F (LegacySynthExportsTest, StartSoundReleaseAndStopNotes)
{
    Note* shortNote = synth->notes[0];
    Note* releasingNote = synth->notes[1];
    bool shouldContinue = false;
    bool hasRelease = true;

    ASSERT_EQ (exports.noteOnStart (shortNote, 48, 0.5f), 0);
    Stereo out (8);
    ASSERT_EQ (exports.noteProcess (shortNote, out.channels(), 8, &shouldContinue), 0);
    EXPECT_TRUE (shouldContinue);
    expectAll (out[0], 0.25f, "left");
    expectAll (out[1], 0.25f, "right");

    ASSERT_EQ (exports.noteOnStop (shortNote, 0.0f, &hasRelease), 0);
    EXPECT_FALSE (hasRelease);
    ASSERT_EQ (exports.noteProcess (shortNote, out.channels(), 8, &shouldContinue), 0);
    EXPECT_FALSE (shouldContinue);

    ASSERT_EQ (exports.noteOnStart (releasingNote, 72, 1.0f), 0);
    ASSERT_EQ (exports.noteOnStop (releasingNote, 0.0f, &hasRelease), 0);
    EXPECT_TRUE (hasRelease);
    ASSERT_EQ (exports.noteProcess (releasingNote, out.channels(), 8, &shouldContinue), 0);
    EXPECT_TRUE (shouldContinue);
    ASSERT_EQ (exports.noteProcess (releasingNote, out.channels(), 8, &shouldContinue), 0);
    EXPECT_FALSE (shouldContinue);

    // The result flags are optional.
    EXPECT_EQ (exports.noteOnStop (shortNote, 0.0f, nullptr), 0);
    EXPECT_EQ (exports.noteProcess (shortNote, out.channels(), 8, nullptr), 0);
}

TEST_F (LegacySynthExportsTest, PassNoteEventsToTheVoiceWhichSharesTheSynthControls)
{
    Note* note = synth->notes[2];

    EXPECT_EQ (exports.noteOnPitchWheel (note, 100), 0);
    EXPECT_EQ (controls()[1].value, 100.0f);
    EXPECT_EQ (exports.noteOnControlChange (note, 7, 64), 0);
    EXPECT_EQ (controls()[2].value, 7064.0f);
    EXPECT_EQ (exports.noteOnControl (note, 2, 0.5f), 0);
    EXPECT_EQ (controls()[3].value, 2.5f);
    EXPECT_EQ (exports.noteOnPreset (note, 4), 0);
    EXPECT_EQ (controls()[3].value, 4.0f);
}

TEST_F (LegacySynthExportsTest, SendControlsPresetsAndAudioToTheSynth)
{
    EXPECT_EQ (exports.synthOnControl (synth, 0, 0.75f), 0);
    EXPECT_EQ (controls()[0].value, 0.75f);
    EXPECT_EQ (exports.synthOnPreset (synth, 0), 0);

    Stereo in (16, 0.5f, -0.5f);
    Stereo out (16);
    ASSERT_EQ (exports.synthProcess (synth, in.input(), out.channels(), 16), 0);
    expectAll (out[0], 0.5f, "left");
    expectAll (out[1], -0.5f, "right");

    ASSERT_EQ (exports.synthProcess (synth, nullptr, out.channels(), 16), 0);
    expectAll (out[0], 0.0f, "left without input");
}

TEST_F (LegacySynthExportsTest, ReportThrowingSynthsAndNotesAsFailures)
{
    Note* note = synth->notes[0];
    Stereo in (13);
    Stereo out (13);
    bool shouldContinue = true;

    EXPECT_EQ (exports.synthOnControl (synth, 13, 0.0f), 1);
    EXPECT_EQ (exports.synthProcess (synth, in.input(), out.channels(), 13), 1);
    EXPECT_EQ (exports.noteOnStart (note, -1, 1.0f), 1);
    EXPECT_EQ (exports.noteOnControl (note, 13, 0.0f), 1);
    EXPECT_EQ (exports.noteOnPreset (note, 13), 1);
    EXPECT_EQ (exports.noteProcess (note, out.channels(), 13, &shouldContinue), 1);
    EXPECT_FALSE (shouldContinue) << "a note that failed must not be kept running";

    EXPECT_EQ (exports.noteOnStart (note, 60, 1.0f), 0);
    EXPECT_EQ (exports.noteProcess (note, out.channels(), 12, &shouldContinue), 0);
    EXPECT_TRUE (shouldContinue);
}

TEST_F (LegacySynthExportsTest, TreatNullSynthsAndEmptyNoteSlotsAsFailures)
{
    Note* const emptySlot = synth->notes[3];
    ASSERT_EQ (emptySlot, nullptr);

    Stereo in (8);
    Stereo out (8);
    bool hasRelease = true;
    bool shouldContinue = true;

    EXPECT_EQ (exports.getControls (nullptr), nullptr);
    EXPECT_EQ (exports.synthOnControl (nullptr, 0, 1.0f), 1);
    EXPECT_EQ (exports.synthOnPreset (nullptr, 0), 1);
    EXPECT_EQ (exports.synthProcess (nullptr, in.input(), out.channels(), 8), 1);
    exports.synthDestroy (nullptr);

    EXPECT_EQ (exports.noteOnStart (emptySlot, 60, 1.0f), 1);
    EXPECT_EQ (exports.noteOnStop (emptySlot, 0.0f, &hasRelease), 1);
    EXPECT_FALSE (hasRelease);
    EXPECT_EQ (exports.noteOnPitchWheel (emptySlot, 0), 1);
    EXPECT_EQ (exports.noteOnControlChange (emptySlot, 1, 2), 1);
    EXPECT_EQ (exports.noteOnControl (emptySlot, 0, 1.0f), 1);
    EXPECT_EQ (exports.noteOnPreset (emptySlot, 0), 1);
    EXPECT_EQ (exports.noteProcess (emptySlot, out.channels(), 8, &shouldContinue), 1);
    EXPECT_FALSE (shouldContinue);
}

TEST_F (LegacySynthExportsTest, GiveTheProjectPictureAsOneSharedText)
{
    const char* first = nullptr;
    const char* second = nullptr;
    std::int32_t size = 0;

    ASSERT_EQ (exports.getBackground (&first, &size), 1);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (std::string (first), picture);
    EXPECT_EQ (size, static_cast<std::int32_t> (picture.size() + 1));

    ASSERT_EQ (exports.getBackground (&second, nullptr), 1);
    EXPECT_EQ (second, first);
}
} // namespace
