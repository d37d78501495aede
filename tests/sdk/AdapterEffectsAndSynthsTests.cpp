// Effects and synths written as users write them, built by clang++-14 through their adapter
// units (VEffect.cpp, VSynth.cpp) and driven through the exports they make: an effect's
// controls, in-place processing and denormal flushing; a synth's notes through their
// wrappers, stereo and mono, and sounds that keep prepare to themselves (the sounds'
// adapter: AdapterTests.cpp).
#include "AdapterBuilds.h"
#include "AdapterModule.h"

#include <miniplugin.hpp>
#include <plugin.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <xmmintrin.h>

using namespace AdapterModule;

namespace
{
//==============================================================================
TEST (Adapters, AnEffectPassesEveryControlNumberToItsEventAndProcessesInPlace)
{
    // Gain through VEffect is built once per process; the other Gain test loads the same file.
    Module effect (SdkTests::adaptedLibrary ({ "VEffect", "Gain", {} }));
    auto* e = effect.call<Handle> ("effectCreate", 44100.0f);
    ASSERT_NE (e, nullptr);
    const auto* record = effect.call<const MiniPlugin::Parameters*> ("getControls", e);

    // Number -1 names no control, yet the call still succeeds: items[1] records what the event was
    // given, and items[0] keeps its start value of 0.5.
    EXPECT_EQ (effect.call<std::int32_t> ("effectOnControl", e, -1, 0.0f), 0);
    EXPECT_EQ (record->items[1].value, -1.0f) << "the event saw -1";
    EXPECT_EQ (record->items[0].value, 0.5f) << "no control changed";
    EXPECT_EQ (effect.call<std::int32_t> ("effectOnControl", e, 150, 0.0f), 0);
    EXPECT_EQ (record->items[1].value, 150.0f);

    // A value of 3.0 for control 0 is expected to read back as 2.0, not 3.0.
    EXPECT_EQ (effect.call<std::int32_t> ("effectOnControl", e, 0, 3.0f), 0);
    EXPECT_EQ (record->items[0].value, 2.0f);

    // In place, as hosts that pass one buffer for both do.
    Block block (100, 0.25f, -0.125f);
    // Inputs are 0.25 and -0.125, yet both outputs are expected at 0.5: 0.25 times the gain of 2.0
    // set above, and no sample of the marker -9 is left.
    EXPECT_EQ (effect.call<std::int32_t> ("effectProcess", e, block.inputs, block.outputs, block.frames), 0);
    EXPECT_TRUE (block.channelIs (0, 0.5f));
    EXPECT_TRUE (block.channelIs (1, 0.5f)) << "a mono effect's output is heard on both channels";

    std::vector<float> shared (16, 0.25f);
    float* same[2] { shared.data(), shared.data() };
    // One buffer serves as both inputs and both outputs; 0.5 rather than 1.0 shows its samples
    // were multiplied by the gain once, not once per channel.
    EXPECT_EQ (effect.call<std::int32_t> ("effectProcess", e, const_cast<const float**> (same), same, 16), 0);
    EXPECT_EQ (shared[15], 0.5f);

    effect.call<void> ("effectDestroy", e);
}

TEST (Adapters, AnEffectsBlockFlushesDenormalsOnTheCallingThreadWhetherItReadsTheHostsBuffersOrWorksInPlace)
{
    Module effect (SdkTests::adaptedLibrary ({ "VEffect", "Gain", {} }));
    auto* e = effect.call<Handle> ("effectCreate", 44100.0f);
    ASSERT_NE (e, nullptr);
    // The thread's MXCSR is saved so the flush bits this test changes are put back for the tests
    // after it.
    const unsigned int saved = _mm_getcsr();
    constexpr unsigned int flushBits = 0x8040u; // flush-to-zero, denormals-are-zero

    for (const bool inPlace : { false, true })
    {
        SCOPED_TRACE (inPlace ? "in place" : "from the host's input into its output");
        // The flush bits are cleared before each block, so finding them set afterwards can only
        // come from effectProcess.
        _mm_setcsr (_mm_getcsr() & ~flushBits);

        Block block (16, 0.25f, 0.25f);
        std::vector<float> shared (16, 0.25f);
        float* same[2] { shared.data(), shared.data() };
        const auto** inputs = inPlace ? const_cast<const float**> (same) : block.inputs;
        EXPECT_EQ (effect.call<std::int32_t> ("effectProcess", e, inputs, inPlace ? same : block.outputs, 16), 0);

        EXPECT_EQ (_mm_getcsr() & flushBits, flushBits);
        // 1e-38 times 0.25 is about 2.5e-39, below the smallest normal float (about 1.18e-38), so
        // the product is 0 only while flushing is on; volatile keeps it computed at run time under
        // the current MXCSR.
        volatile float tiny = 1e-38f;
        volatile float product = tiny * 0.25f;
        EXPECT_EQ (product, 0.0f) << "a denormal result is flushed";
    }

    _mm_setcsr (saved);
    effect.call<void> ("effectDestroy", e);
}

TEST (Adapters, ASynthsNotesPlayThroughTheirWrappersAndEmptySlotsAreSilent)
{
    Module synth (SdkTests::adaptedLibrary ({ "VSynth", "Voices", {} }));
    auto* created = synth.call<Handle> ("synthCreate", 44100.0f);
    ASSERT_NE (created, nullptr);
    // The handle is read as a MiniPlugin::Synth so the test can reach its note slots and control
    // record directly.
    auto* object = static_cast<MiniPlugin::Synth*> (created);

    Block block (32);
    bool sounding = false;
    // Slot 1 started with 60 and 1.0 is expected to report sounding and fill both channels with
    // 0.25, replacing the -9 marker.
    EXPECT_EQ (synth.call<std::int32_t> ("noteOnStart", object->notes[1], std::int32_t (60), 1.0f), 0);
    EXPECT_EQ (synth.call<std::int32_t> ("noteProcess", object->notes[1], block.outputs, 32, &sounding), 0);
    EXPECT_TRUE (sounding);
    EXPECT_TRUE (block.channelIs (0, 0.25f));
    EXPECT_TRUE (block.channelIs (1, 0.25f));

    // A note's control change is the synth's.
    EXPECT_EQ (synth.call<std::int32_t> ("noteOnControl", object->notes[1], std::int32_t (0), 0.5f), 0);
    EXPECT_EQ (object->parameters.items[0].value, 0.5f);
    EXPECT_EQ (synth.call<std::int32_t> ("noteProcess", object->notes[0], block.outputs, 32, &sounding), 0);
    EXPECT_FALSE (sounding) << "a note never started is off";

    bool releases = true;
    // releases starts true, so false afterwards shows noteOnStop wrote it.
    EXPECT_EQ (synth.call<std::int32_t> ("noteOnStop", object->notes[1], 0.0f, &releases), 0);
    EXPECT_FALSE (releases);

    // Slots the synth left empty.
    Block empty (32);
    // Slot 100 is one the synth left empty; every call on it still returns 0, and outputs of 0.0
    // instead of -9 show that silence is written.
    EXPECT_EQ (synth.call<std::int32_t> ("noteOnStart", object->notes[100], std::int32_t (60), 1.0f), 0);
    EXPECT_EQ (synth.call<std::int32_t> ("noteProcess", object->notes[100], empty.outputs, 32, &sounding), 0);
    EXPECT_FALSE (sounding);
    EXPECT_TRUE (empty.channelIs (0, 0.0f));
    EXPECT_TRUE (empty.channelIs (1, 0.0f));
    // Reset so the empty slot's answer is seen, not the one left from slot 1.
    releases = true;
    EXPECT_EQ (synth.call<std::int32_t> ("noteOnStop", object->notes[100], 0.0f, &releases), 0);
    EXPECT_FALSE (releases);

    // The synth's own step post-processes the mix.
    Block mix (32, 0.25f, 0.25f);
    // Inputs of 0.25 on both channels come out at 0.5 on channel 0, so the mix is changed, not
    // passed through.
    EXPECT_EQ (synth.call<std::int32_t> ("synthProcess", object, mix.inputs, mix.outputs, 32), 0);
    EXPECT_TRUE (mix.channelIs (0, 0.5f));

    synth.call<void> ("synthDestroy", object);
}

TEST (Adapters, AStereoSynthsStereoAndMonoNotesFillBothChannels)
{
    Module synth (SdkTests::adaptedLibrary ({ "VSynth", "Chord", {} }));
    auto* object = static_cast<MiniPlugin::Synth*> (synth.call<Handle> ("synthCreate", 44100.0f));
    ASSERT_NE (object, nullptr);

    // Slot 0 is expected to give different levels left and right, slot 1 the same 0.75 on both:
    // one stereo note and one mono note heard on both channels.
    const struct
    {
        int slot;
        float left, right;
    } cases[] = { { 0, 0.5f, 0.25f }, { 1, 0.75f, 0.75f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slot);
        Block block (16);
        bool sounding = false;
        EXPECT_EQ (synth.call<std::int32_t> ("noteOnStart", object->notes[c.slot], std::int32_t (60), 0.75f), 0);
        EXPECT_EQ (synth.call<std::int32_t> ("noteProcess", object->notes[c.slot], block.outputs, 16, &sounding), 0);
        EXPECT_TRUE (sounding);
        EXPECT_TRUE (block.channelIs (0, c.left));
        EXPECT_TRUE (block.channelIs (1, c.right));
    }

    synth.call<void> ("synthDestroy", object);
}

TEST (Adapters, ASynthAndNotesThatKeepPrepareToThemselvesBuildAndPrepareEveryBlock)
{
    Module synth (SdkTests::adaptedLibrary ({ "VSynth", "Guarded", {} }));
    auto* created = synth.call<Handle> ("synthCreate", 44100.0f);
    ASSERT_NE (created, nullptr);
    auto* object = static_cast<MiniPlugin::Synth*> (created);

    Block block (32);
    bool sounding = false;
    EXPECT_EQ (synth.call<std::int32_t> ("noteOnStart", object->notes[0], std::int32_t (60), 1.0f), 0);
    EXPECT_EQ (synth.call<std::int32_t> ("noteProcess", object->notes[0], block.outputs, 32, &sounding), 0);
    EXPECT_TRUE (sounding);
    EXPECT_TRUE (block.channelIs (0, 0.125f));
    // The same note's second block is expected at 0.25 against the first block's 0.125, which
    // shows prepare ran again before this block.
    EXPECT_EQ (synth.call<std::int32_t> ("noteProcess", object->notes[0], block.outputs, 32, &sounding), 0);
    EXPECT_TRUE (block.channelIs (1, 0.25f)) << "prepared once more";

    Block mix (32, 0.25f, 0.25f);
    EXPECT_EQ (synth.call<std::int32_t> ("synthProcess", object, mix.inputs, mix.outputs, 32), 0);
    // 0.25 in on both channels is expected to leave channel 0 at 1.25, where Voices gave 0.5, from
    // this synth's own step.
    EXPECT_TRUE (mix.channelIs (0, 1.25f));

    // created and object are the same pointer, so destroying through the untyped handle frees the
    // synth read above.
    synth.call<void> ("synthDestroy", created);
}
} // namespace
