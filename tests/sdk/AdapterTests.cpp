// Sounds written as users write them, built by clang++-14 through the adapter units
// (VSound.cpp, VEffect.cpp, VSynth.cpp) and driven through the exports they make: the
// export sets, the controls record and its ledger, presets, processing, the block's debug
// output, the loader for other hosts, rebuilding at one path, and sounds that throw (an
// effect's and a synth's own behaviour: AdapterEffectsAndSynthsTests.cpp).
#include "AdapterBuilds.h"
#include "AdapterModule.h"

#include "support/TemporaryFolder.h"

#include <miniplugin.hpp>
#include <plugin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace AdapterModule;

namespace
{
using SdkTests::AdapterBuild;

// The C entry points that every adapted build exports, whatever its kind. EXPECT_EQ compares
// vectors element by element, so the test needs the library's listing to arrive in the same
// ascending order that `with` produces.
const std::vector<std::string> commonExports { "getBackground", "getControls", "getDebugData",
                                               "getMiniPluginABIVersion", "getVersion" };
// The effect entry points. The cases below expect them from VSound builds as well as VEffect
// builds, so a sound can also be driven as an effect.
const std::vector<std::string> effectExports { "effectCreate", "effectDestroy", "effectOnControl", "effectOnPreset",
                                               "effectProcess" };
// The synth entry points, including the per-note calls. Only VSynth builds are expected to export
// these, and they come with no effect or sound names.
const std::vector<std::string> synthExports { "noteOnControl",  "noteOnControlChange", "noteOnPitchWheel",
                                              "noteOnPreset",   "noteOnStart",         "noteOnStop",
                                              "noteProcess",    "synthCreate",         "synthDestroy",
                                              "synthOnControl", "synthOnPreset",       "synthProcess" };
// The 25 sound entry points. Only the VSound builds are expected to export these, on top of the
// common and effect sets.
const std::vector<std::string> soundExports {
    "soundCreate",
    "soundDestroy",
    "soundGetControlCanonicalIndex",
    "soundGetControlDefault",
    "soundGetControlKey",
    "soundGetControlMax",
    "soundGetControlMetadataVersion",
    "soundGetControlMin",
    "soundGetControlName",
    "soundGetControlScope",
    "soundGetControlScopeSize",
    "soundGetControlScopeStart",
    "soundGetControlType",
    "soundGetControlValue",
    "soundGetNumChannels",
    "soundGetNumControls",
    "soundGetNumPresets",
    "soundGetPresetControlValue",
    "soundGetPresetName",
    "soundGetPresetValueCount",
    "soundIsControlInput",
    "soundOnControl",
    "soundOnPreset",
    "soundProcess",
    "soundProcessWithInput",
};

// The plain "Level" VSound build with no extra compiler flags. The control, preset, process and
// loader tests below rely on it as a mono sound with six controls, two presets and a default level
// of 0.5.
std::filesystem::path level() { return SdkTests::adaptedLibrary ({ "VSound", "Level", {} }); }

//==============================================================================
TEST (Adapters, EachAdapterExportsExactlyItsSets)
{
    // Takes a by value as a copy, appends b and sorts the result. Nesting gives one ascending
    // list; for example, common, effect and sound sets make 5 + 5 + 25 = 35 names.
    auto with = [] (std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert (a.end(), b.begin(), b.end());
        std::sort (a.begin(), a.end());
        return a;
    };

    // Each build paired with the whole set it must export: nothing missing and nothing extra.
    const struct
    {
        AdapterBuild build;
        std::vector<std::string> exports;
    } cases[] = {
        { { "VSound", "Level", {} }, with (with (commonExports, effectExports), soundExports) },
        { { "VSound", "Wide", {} }, with (with (commonExports, effectExports), soundExports) },
        { { "VEffect", "Gain", {} }, with (commonExports, effectExports) },
        { { "VSynth", "Voices", {} }, with (commonExports, synthExports) },
        { { "VSynth", "Chord", {} }, with (commonExports, synthExports) },
    };

    for (const auto& c : cases)
    {
        // The C names only, in the order the listing gives them.
        std::vector<std::string> plain;

        // C++ names (the shared legacy classes' type information and virtual functions, and
        // library templates) are not part of any set; every C name is.
        for (const auto& name : SdkTests::exportedFunctions (SdkTests::adaptedLibrary (c.build)))
            if (name.rfind ("_Z", 0) != 0)
                plain.push_back (name);

        // Streams the sound's name so a failure shows which build exported the wrong set.
        EXPECT_EQ (plain, c.exports) << c.build.sound;
    }
}

TEST (Adapters, ASoundDescribesItsControlsPresetsAndMetadata)
{
    Module sound (level());
    // The handle is opaque to the test. 48000 is the sample rate the instance is created at.
    auto* h = sound.call<Handle> ("soundCreate", 48000.0f);
    ASSERT_NE (h, nullptr);

    EXPECT_EQ (sound.call<std::uint32_t> ("getMiniPluginABIVersion"), 1u);
    // The version word must match the one the header computes, so a build and the host agree on
    // it.
    EXPECT_EQ (sound.call<std::uint32_t> ("getVersion"), MiniPlugin::Exports::versionWord());
    EXPECT_EQ (sound.call<std::int32_t> ("soundGetNumChannels", h), 1);
    // ASSERT rather than EXPECT, because the queries below index controls 0 to 5.
    ASSERT_EQ (sound.call<std::int32_t> ("soundGetNumControls", h), 6);
    EXPECT_STREQ (sound.call<const char*> ("soundGetControlName", h, 0), "Level");
    // Control 1 is a meter whose range is -100 to 100.
    EXPECT_EQ (sound.call<std::int32_t> ("soundGetControlType", h, 1), MiniPlugin::Parameter::METER);
    EXPECT_EQ (sound.call<float> ("soundGetControlMin", h, 1), -100.0f);
    EXPECT_EQ (sound.call<float> ("soundGetControlMax", h, 1), 100.0f);
    EXPECT_EQ (sound.call<float> ("soundGetControlDefault", h, 0), 0.5f);
    // Control 2's current value before the test changes anything.
    EXPECT_EQ (sound.call<float> ("soundGetControlValue", h, 2), 0.25f);
    EXPECT_EQ (sound.call<std::uint32_t> ("soundGetControlMetadataVersion", h), 1u);
    EXPECT_STREQ (sound.call<const char*> ("soundGetControlScope", h, 0), "root");
    // One "root" scope covers all six controls.
    EXPECT_EQ (sound.call<std::int32_t> ("soundGetControlScopeSize", h, 0), 6);
    // Only control 4 is an input control. The preset test below depends on this.
    EXPECT_EQ (sound.call<std::int32_t> ("soundIsControlInput", h, 4), 1);
    EXPECT_EQ (sound.call<std::int32_t> ("soundIsControlInput", h, 0), 0);
    EXPECT_NE (std::string (sound.call<const char*> ("soundGetControlKey", h, 0)), "");

    // One control object listed at 2 and 5 is one control.
    EXPECT_EQ (sound.call<std::int32_t> ("soundGetControlCanonicalIndex", h, 2), 2);
    // Index 5 is a second listing of control 2's object, so its canonical index is the first index
    // it appears at. Control 3 appears once and maps to itself.
    EXPECT_EQ (sound.call<std::int32_t> ("soundGetControlCanonicalIndex", h, 5), 2);
    EXPECT_EQ (sound.call<std::int32_t> ("soundGetControlCanonicalIndex", h, 3), 3);
    // Writing through the alias at 5 changes the value read at 2, because both indices name one
    // control.
    EXPECT_EQ (sound.call<std::int32_t> ("soundOnControl", h, 5, 0.625f), 0);
    EXPECT_EQ (sound.call<float> ("soundGetControlValue", h, 2), 0.625f);

    // ASSERT, because preset 1 and preset 0's values are read next.
    ASSERT_EQ (sound.call<std::int32_t> ("soundGetNumPresets", h), 2);
    EXPECT_STREQ (sound.call<const char*> ("soundGetPresetName", h, 1), "Quiet");
    // Preset 0 carries a value for every one of the six controls.
    EXPECT_EQ (sound.call<std::int32_t> ("soundGetPresetValueCount", h, 0), 6);
    EXPECT_EQ (sound.call<float> ("soundGetPresetControlValue", h, 0, 2), 0.75f);

    // Every query answers its neutral value for a bad index or a null instance.
    for (Handle instance : { h, Handle() })
    {
        // For the real instance: one below the range, one past the last control (6), and a value
        // far beyond it. For the null instance only index 0 is used. That index is valid on a real
        // instance, so the null handle alone must explain the neutral answers.
        for (std::int32_t bad : { -1, 6, 128 })
        {
            const bool nullInstance = instance == nullptr;
            const std::int32_t index = nullInstance ? 0 : bad;
            SCOPED_TRACE (nullInstance ? "null instance" : "index " + std::to_string (bad));
            EXPECT_STREQ (sound.call<const char*> ("soundGetControlName", instance, index), "");
            EXPECT_EQ (sound.call<std::int32_t> ("soundGetControlType", instance, index), 0);
            EXPECT_EQ (sound.call<float> ("soundGetControlMin", instance, index), 0.0f);
            EXPECT_EQ (sound.call<float> ("soundGetControlMax", instance, index), 0.0f);
            EXPECT_EQ (sound.call<float> ("soundGetControlDefault", instance, index), 0.0f);
            EXPECT_EQ (sound.call<float> ("soundGetControlValue", instance, index), 0.0f);
            EXPECT_STREQ (sound.call<const char*> ("soundGetControlKey", instance, index), "");
            EXPECT_STREQ (sound.call<const char*> ("soundGetControlScope", instance, index), "");
            EXPECT_EQ (sound.call<std::int32_t> ("soundGetControlScopeStart", instance, index), 0);
            EXPECT_EQ (sound.call<std::int32_t> ("soundGetControlScopeSize", instance, index), 0);
            EXPECT_EQ (sound.call<std::int32_t> ("soundIsControlInput", instance, index), 0);
            // The neutral canonical index is -1, not 0, because 0 is a valid index.
            EXPECT_EQ (sound.call<std::int32_t> ("soundGetControlCanonicalIndex", instance, index), -1);
            EXPECT_STREQ (sound.call<const char*> ("soundGetPresetName", instance, nullInstance ? 0 : bad), "");
            EXPECT_EQ (sound.call<std::int32_t> ("soundGetPresetValueCount", instance, nullInstance ? 0 : bad), 0);
            // Preset 0 exists, so this checks a bad control index inside a good preset.
            EXPECT_EQ (sound.call<float> ("soundGetPresetControlValue", instance, 0, index), 0.0f);
        }
    }

    // With no instance, the counts and metadata version are 0 and the controls record is null.
    EXPECT_EQ (sound.call<std::int32_t> ("soundGetNumControls", Handle()), 0);
    EXPECT_EQ (sound.call<std::int32_t> ("soundGetNumPresets", Handle()), 0);
    EXPECT_EQ (sound.call<std::uint32_t> ("soundGetControlMetadataVersion", Handle()), 0u);
    EXPECT_EQ (sound.call<const MiniPlugin::Parameters*> ("getControls", Handle()), nullptr);

    sound.call<void> ("soundDestroy", h);
    // Destroying a null handle must return without failing.
    sound.call<void> ("soundDestroy", Handle());
}

TEST (Adapters, ControlsAndPresetsReachTheSoundAndItsEvents)
{
    Module sound (level());
    auto* h = sound.call<Handle> ("soundCreate", 44100.0f);
    ASSERT_NE (h, nullptr);
    // The record is handed out as const. The test casts that away to write into it as a host
    // would, which the adapter is expected to read back at the next block.
    auto* record = const_cast<MiniPlugin::Parameters*> (sound.call<const MiniPlugin::Parameters*> ("getControls", h));
    ASSERT_NE (record, nullptr);

    // Above max: the record and the sound hold max, the sound's event the value as sent.
    EXPECT_EQ (sound.call<std::int32_t> ("soundOnControl", h, 0, 5.0f), 0);
    // 5.0 is above control 0's maximum of 1.0, so the stored value is clamped to 1.0.
    EXPECT_EQ (record->items[0].value, 1.0f);
    EXPECT_EQ (sound.call<float> ("soundGetControlValue", h, 0), 1.0f);
    // Item 1 shows the unclamped 5.0 that the sound's own event received.
    EXPECT_EQ (record->items[1].value, 5.0f);

    // Indices outside both counts are ignored, by the sound's event too.
    for (std::int32_t index : { -1, 6, 127, 1000 })
    {
        // Both the sound and the effect control entries report success (0) for an index they
        // ignore.
        EXPECT_EQ (sound.call<std::int32_t> ("soundOnControl", h, index, 0.0f), 0);
        EXPECT_EQ (sound.call<std::int32_t> ("effectOnControl", h, index, 0.0f), 0);
    }
    // Item 1 still holds 5.0, so the sound's event saw none of the ignored calls; otherwise it
    // would hold 0.
    EXPECT_EQ (record->items[1].value, 5.0f);

    // A value a host writes into the record is applied at the next block.
    record->items[0].value = 0.375f;
    // A 32-frame block whose output is read back on both channels.
    Block block (32);
    EXPECT_EQ (sound.call<std::int32_t> ("soundProcess", h, block.outputs, block.frames), 0);
    EXPECT_TRUE (block.channelIs (0, 0.375f));
    EXPECT_TRUE (block.channelIs (1, 0.375f)) << "a mono sound is heard on both channels";

    // A preset sets every control but the input one, and its number reaches the event even
    // out of range.
    EXPECT_EQ (sound.call<std::int32_t> ("soundOnPreset", h, 0), 0);
    // Preset 0 sets control 0 to 1.0 and control 2 to 0.75, the values the metadata test read from
    // it.
    EXPECT_EQ (sound.call<float> ("soundGetControlValue", h, 0), 1.0f);
    EXPECT_EQ (sound.call<float> ("soundGetControlValue", h, 2), 0.75f);
    EXPECT_EQ (sound.call<float> ("soundGetControlValue", h, 4), 0.125f) << "input controls keep their value";
    // Item 3 records the preset number the sound's event received, here 0.
    EXPECT_EQ (record->items[3].value, 0.0f);
    // Preset 7 is past the two presets, yet the call still returns 0.
    EXPECT_EQ (sound.call<std::int32_t> ("soundOnPreset", h, 7), 0);
    // The out-of-range number 7 still reaches the event.
    EXPECT_EQ (record->items[3].value, 7.0f);
    // No preset values were applied for 7, so control 0 keeps its 1.0.
    EXPECT_EQ (sound.call<float> ("soundGetControlValue", h, 0), 1.0f);

    // A handle from soundCreate is released through the effect entry, so both destroy entries
    // accept the same instance.
    sound.call<void> ("effectDestroy", h);
}

TEST (Adapters, SoundsProcessFromEveryEntryWithMissingInputsAsSilence)
{
    Module mono (level());
    Module stereo (SdkTests::adaptedLibrary ({ "VSound", "Wide", {} }));
    auto* m = mono.call<Handle> ("soundCreate", 44100.0f);
    // The stereo instance is created through the effect entry. The sound entries below must still
    // accept it.
    auto* s = stereo.call<Handle> ("effectCreate", 44100.0f);
    ASSERT_NE (m, nullptr);
    ASSERT_NE (s, nullptr);
    EXPECT_EQ (stereo.call<std::int32_t> ("soundGetNumChannels", s), 2);

    using Process = std::int32_t (*) (Handle, const float**, float**, std::int32_t);
    // Two null channel pointers, which is a different case from a null array of channels.
    const float* nullChannels[2] {};

    for (const char* entry : { "soundProcessWithInput", "effectProcess" })
    {
        for (bool nullInputs : { false, true })
        {
            SCOPED_TRACE (std::string (entry) + (nullInputs ? " without inputs" : " with inputs"));
            // Inputs of 0.5 on both channels.
            Block block (3000, 0.5f, 0.5f);
            const float** inputs = nullInputs ? nullptr : block.inputs;

            // Both entries share one C signature, so one function pointer type serves both.
            EXPECT_EQ (stereo.get<Process> (entry) (s, inputs, block.outputs, block.frames), 0);
            // The same 0.5 and -0.5 appear with or without inputs, so Wide's output does not
            // depend on its input.
            EXPECT_TRUE (block.channelIs (0, 0.5f));
            EXPECT_TRUE (block.channelIs (1, -0.5f));

            Block one (64, 0.25f, 0.25f);
            // The mono sound gets either real 0.25 inputs or an array of null channels.
            EXPECT_EQ (mono.get<Process> (entry) (m, nullInputs ? nullChannels : one.inputs, one.outputs, 64), 0);
            // The output is Level's default 0.5, not the 0.25 input.
            EXPECT_TRUE (one.channelIs (0, 0.5f)) << "a sound that never reads its input does not pass it";
            EXPECT_TRUE (one.channelIs (1, 0.5f));
        }
    }

    // Missing outputs and negative lengths are refused, not dereferenced.
    Block block (8);
    // An output array whose channel pointers are null.
    float* noOutputs[2] {};
    // Each refusal returns 1: a null array, null channels, a negative length, or a null instance.
    EXPECT_EQ (mono.call<std::int32_t> ("soundProcess", m, static_cast<float**> (nullptr), 8), 1);
    EXPECT_EQ (mono.call<std::int32_t> ("soundProcess", m, static_cast<float**> (noOutputs), 8), 1);
    EXPECT_EQ (mono.call<std::int32_t> ("soundProcess", m, block.outputs, -1), 1);
    EXPECT_EQ (mono.call<std::int32_t> ("soundProcess", Handle(), block.outputs, 8), 1);

    mono.call<void> ("soundDestroy", m);
    stereo.call<void> ("soundDestroy", s);
}

TEST (Adapters, EveryBlockStartsAtTheHostsRateWhateverTheSoundWroteAndTapsOnlyWhatItStreamed)
{
    Module sound (SdkTests::adaptedLibrary ({ "VSound", "RateProbe", {} }));
    auto* h = sound.call<Handle> ("soundCreate", 44100.0f);
    ASSERT_NE (h, nullptr);
    // The handle is the adapter object itself, so the test changes its rate directly, as a host
    // would.
    auto* effect = static_cast<MiniPlugin::Effect*> (h);

    struct Step
    {
        // When non-zero, applied before the block through setSampleRate.
        float newRate; // set by the host before the block; 0 for none
        float rate;    // the rate the block must start with
        // The sound writes to debug on alternate blocks (1, 3, 5, 7), so untapped blocks check
        // that no earlier audio is handed back.
        bool tapped;   // the sound streams into debug in this block
    };

    // The probe overwrites the shared rate record in every block it plays.
    const Step steps[] { { 0, 44100, true },  { 0, 44100, false },          { 48000, 48000, true },
                         { 0, 48000, false }, { 22050.5f, 22050.5f, true }, { 44100, 44100, false },
                         { 0, 44100, true } };

    // Each step plays one block and compares its samples against the rate that block should start
    // with.
    for (size_t n = 0; n < std::size (steps); ++n)
    {
        const auto& step = steps[n];
        SCOPED_TRACE ("block " + std::to_string (n + 1));

        // A newRate of 0 leaves the rate the host last set. For example, block 4 keeps 48000.
        if (step.newRate != 0)
            effect->setSampleRate (step.newRate);

        // getSampleRate reports the host's last rate, not the probe's own writes.
        EXPECT_EQ (effect->getSampleRate(), step.rate);

        const double r = step.rate;
        // The six values the probe writes in turn. At 22050.5 they are 22050.5, 22050, 22050.5,
        // 1/22050.5, 2π/22050.5 and 11025.25; the floor of the second value shows a fractional
        // rate surviving.
        const float expected[] {
            static_cast<float> (r),     std::floor (static_cast<float> (r)), static_cast<float> (r),
            static_cast<float> (1 / r), static_cast<float> (2 * M_PI / r),   static_cast<float> (r / 2)
        };

        // 12 frames cover the six-value cycle twice.
        Block block (12);
        ASSERT_EQ (sound.call<std::int32_t> ("soundProcess", h, block.outputs, block.frames), 0);

        for (int i = 0; i < block.frames; ++i)
        {
            // Sample i holds cycle value i % 6.
            EXPECT_FLOAT_EQ (block.out[0][(size_t) i], expected[i % 6]) << "sample " << i;
            // The mono output is copied to the right channel.
            EXPECT_EQ (block.out[1][(size_t) i], block.out[0][(size_t) i]) << "sample " << i;
        }

        const float* audio = nullptr;
        // -1 and the nulls are filled in before the call, so only values written by getDebugData
        // can pass the checks below.
        std::int32_t size = -1;
        vemra::Graph* graph = nullptr;
        vemra::Console* console = nullptr;
        ASSERT_EQ (sound.call<std::int32_t> ("getDebugData", h, &audio, &size, &graph, &console), 0);

        if (! step.tapped)
        {
            // A block that streamed nothing hands back no audio, not the previous block's tap.
            EXPECT_EQ (audio, nullptr);
            EXPECT_EQ (size, 0);
            continue;
        }

        ASSERT_NE (audio, nullptr);
        // The tap is exactly one block long and matches the left channel sample by sample.
        ASSERT_EQ (size, block.frames);
        for (int i = 0; i < size; ++i)
            EXPECT_EQ (audio[i], block.out[0][(size_t) i]) << "debug sample " << i;
    }

    sound.call<void> ("soundDestroy", h);
}

TEST (Adapters, ASoundThatThrowsFailsOnlyTheCallThatThrew)
{
    // FAULT_AT=1 makes creation throw. Both create entries then return null instead of letting the
    // exception out. Each is checked on its own freshly loaded module.
    EXPECT_EQ (Module (SdkTests::adaptedLibrary ({ "VSound", "Faulty", { "-DFAULT_AT=1" } }))
                   .call<Handle> ("soundCreate", 44100.0f),
               nullptr);
    EXPECT_EQ (Module (SdkTests::adaptedLibrary ({ "VSound", "Faulty", { "-DFAULT_AT=1" } }))
                   .call<Handle> ("effectCreate", 44100.0f),
               nullptr);

    // Each case builds its own library with the fault placed at a different entry.
    const struct
    {
        int step;
        const char* failing;
    } cases[] = { { 2, "soundOnControl" }, { 3, "soundOnPreset" }, { 4, "soundProcess" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.failing);
        Module sound (SdkTests::adaptedLibrary ({ "VSound", "Faulty", { "-DFAULT_AT=" + std::to_string (c.step) } }));
        // The fault is not at creation in these cases, so the instance exists.
        auto* h = sound.call<Handle> ("soundCreate", 44100.0f);
        ASSERT_NE (h, nullptr);
        Block block (16);

        // Every entry is called in turn, whichever one is set to throw.
        const auto control = sound.call<std::int32_t> ("soundOnControl", h, std::int32_t (0), 0.25f);
        const auto effectControl = sound.call<std::int32_t> ("effectOnControl", h, std::int32_t (0), 0.25f);
        const auto preset = sound.call<std::int32_t> ("soundOnPreset", h, std::int32_t (0));
        const auto process = sound.call<std::int32_t> ("soundProcess", h, block.outputs, 16);
        const auto effectProcess = sound.call<std::int32_t> ("effectProcess", h, block.inputs, block.outputs, 16);

        // Only the entries of the faulting kind return 1. Both control entries fail together when
        // the fault is at step 2. Every other call returns 0.
        EXPECT_EQ (control, c.step == 2 ? 1 : 0);
        EXPECT_EQ (effectControl, c.step == 2 ? 1 : 0);
        EXPECT_EQ (preset, c.step == 3 ? 1 : 0);
        EXPECT_EQ (process, c.step == 4 ? 1 : 0);
        EXPECT_EQ (effectProcess, c.step == 4 ? 1 : 0);

        // Still usable afterwards: the preset's value arrived even where its event threw.
        EXPECT_EQ (sound.call<std::int32_t> ("soundGetNumControls", h), 1);
        // Control 0 reads 1.0 after preset 0 in every case, including the one where the preset's
        // event threw.
        EXPECT_EQ (sound.call<float> ("soundGetControlValue", h, 0), 1.0f);
        sound.call<void> ("soundDestroy", h);
    }
}

TEST (Adapters, ABlocksDebugAudioConsoleAndGraphAreHandedToTheHost)
{
    Module sound (SdkTests::adaptedLibrary ({ "VSound", "Tapped", {} }));
    auto* h = sound.call<Handle> ("soundCreate", 44100.0f);
    ASSERT_NE (h, nullptr);

    const float* audio = nullptr;
    std::int32_t size = -1;
    vemra::Graph* graph = nullptr;
    vemra::Console* console = nullptr;
    // Asked before any block has run, the call succeeds but hands back no audio.
    EXPECT_EQ (sound.call<std::int32_t> ("getDebugData", h, &audio, &size, &graph, &console), 0);
    EXPECT_EQ (audio, nullptr) << "nothing has run yet";
    EXPECT_EQ (size, 0);

    Block block (32);
    EXPECT_EQ (sound.call<std::int32_t> ("soundProcess", h, block.outputs, block.frames), 0);
    EXPECT_EQ (sound.call<std::int32_t> ("getDebugData", h, &audio, &size, &graph, &console), 0);
    ASSERT_NE (audio, nullptr);
    // The tap covers the whole 32-frame block, each sample 1.0.
    ASSERT_EQ (size, 32);
    for (int i = 0; i < size; ++i)
        ASSERT_EQ (audio[i], 1.0f) << i;
    ASSERT_NE (console, nullptr);
    // The console text is read with its stated length, not up to a terminating zero.
    EXPECT_EQ (std::string (console->string, (size_t) console->length), "block\n");
    EXPECT_NE (graph, nullptr);

    // Null out pointers are skipped; a null instance fails and clears what is asked for.
    EXPECT_EQ (sound.call<std::int32_t> ("getDebugData", h, (const float**) nullptr, (std::int32_t*) nullptr,
                                         (vemra::Graph**) nullptr, (vemra::Console**) nullptr),
               0);
    // A null instance returns 1 and clears the audio and size that a successful call had just
    // filled in.
    EXPECT_EQ (sound.call<std::int32_t> ("getDebugData", Handle(), &audio, &size, &graph, &console), 1);
    EXPECT_EQ (audio, nullptr);
    EXPECT_EQ (size, 0);

    sound.call<void> ("soundDestroy", h);
}

TEST (Adapters, TheLoaderForOtherHostsPlaysABuiltSoundAndItsRebuildAtTheSamePath)
{
    // A fresh folder, so the built file is the only one at this path.
    const TestSupport::TemporaryFolder folder ("vemra-adapter-rebuild");
    const auto path = folder.path() / "Level.so";
    ASSERT_TRUE (SdkTests::buildAdapted ({ "VSound", "Level", {} }, path));

    // Loads a new Library on each call, so a second call opens whatever file is at the path at
    // that moment.
    auto levelHeard = [&] {
        MiniPlugin::Sound::Library library;
        std::string error;
        EXPECT_TRUE (library.load (path, &error)) << error;
        auto instance = library.create (44100.0f, &error);
        EXPECT_TRUE (instance) << error;
        Block block (16);
        EXPECT_EQ (instance.process (block.outputs, 16), 0);
        // The last sample of the right channel. The mono Level sound fills it with its 0.5, while
        // Wide negates it.
        return block.out[1][15];
    };

    // Level is mono, so its 0.5 is heard on the right channel too.
    EXPECT_EQ (levelHeard(), 0.5f);

    // New code at the same path: a stereo sound whose right channel is negated.
    ASSERT_TRUE (SdkTests::buildAdapted ({ "VSound", "Wide", {} }, path));
    // -0.5 shows the second load played Wide's new code from the rebuilt file, not the first
    // build.
    EXPECT_EQ (levelHeard(), -0.5f);
}
} // namespace
