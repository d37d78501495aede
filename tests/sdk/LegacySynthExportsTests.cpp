// Drives the synth exports as a host does, as LegacyExportsTests.cpp drives the effect's: a
// C++-mode synth built by clang++-14 is told apart from an effect across the module boundary,
// its notes are read at their fixed offset, started, released and stopped, and every export
// is called, including with throwing synths and notes, null synths and empty note slots.
#include "LegacyExportsFixtures.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace LegacyExportsFixtures;

namespace
{
//==============================================================================
class LegacySynthExportsTest : public testing::Test
{
protected:
    // Every export must resolve before any is called; a fatal assertion here ends SetUp and skips
    // the test body.
    void SetUp() override
    {
        ASSERT_TRUE (exports.complete());
        // The export hands back an untyped pointer; casting it to Synth lets the tests read notes
        // and parameters directly.
        synth = static_cast<Synth*> (exports.synthCreate (44100.0f));
        ASSERT_NE (synth, nullptr);
    }

    // synth stays null when creation failed, and then nothing is destroyed.
    void TearDown() override
    {
        if (synth != nullptr)
            exports.synthDestroy (synth);
    }

    // Reads the controls through the export rather than the member; it dereferences the result, so
    // it needs a live, non-null synth.
    const MiniPlugin::Parameters& controls() const { return *exports.getControls (synth); }

    // The exact text written into the project's Background file and later expected back,
    // unchanged, from getBackground.
    static inline const std::string picture = "iVBORw0KGgoAAAANSUhEUg==";

    // The folder is a function-local static, so it is created once and outlives every fixture.
    // Each call rewrites Background as a header line that defines BACKGROUND as the quoted
    // picture. The returned build names LegacySynth and adds the folder's path.
    static SdkTests::FixtureBuild build()
    {
        static const TestSupport::TemporaryFolder project ("vemra-synth-project");
        project.write ("Background", "#define BACKGROUND \"" + picture + "\"\n");
        return { "LegacySynth", {}, { project.path() } };
    }

    // Each test loads the module through load (build()) before synth is set.
    SynthExports exports { load (build()) };
    Synth* synth = nullptr;
};

// The effect comes from a separately loaded effect module, so the casts below compare type
// information from two modules.
TEST_F (LegacySynthExportsTest, AreToldApartFromEffectsByTheirTypeAcrossTheModuleBoundary)
{
    EffectExports effects { load (effectBuild) };
    ASSERT_TRUE (effects.complete());
    auto* effect = static_cast<Effect*> (effects.effectCreate (44100.0f));
    ASSERT_NE (effect, nullptr);

    // The implicit upcast only compiles because Synth derives from Effect.
    Effect* synthAsEffect = synth;
    EXPECT_EQ (dynamic_cast<Synth*> (synthAsEffect), synth);
    EXPECT_EQ (dynamic_cast<Synth*> (effect), nullptr);

    // Built with hidden visibility, the module still shows the classes' type information.
    for (const char* typeInfo : { "_ZTIN10MiniPlugin6EffectE", "_ZTIN10MiniPlugin5SynthE", "_ZTIN10MiniPlugin4NoteE" })
        EXPECT_NE (exports.module->find (typeInfo), nullptr) << typeInfo;

    // The effect is destroyed through its own module's export.
    effects.effectDestroy (effect);
}

// Slots are 8 bytes apart from offset 622736, so slot 2 sits at 622752; only the first three slots
// hold notes.
TEST_F (LegacySynthExportsTest, ExposeTheNotesAtTheirFixedOffset)
{
    for (int i = 0; i < 128; ++i)
    {
        SCOPED_TRACE (i);
        // readAt reads raw bytes at a fixed offset, so it pins the note array's layout, not just
        // its contents.
        EXPECT_EQ (readAt<Note*> (synth, 622736 + 8 * static_cast<std::size_t> (i)), synth->notes[i]);
        EXPECT_EQ (synth->notes[i] != nullptr, i < 3);
    }

    // 622736 + 8 × 128 = 623760, the word just past the last note slot.
    EXPECT_EQ (readAt<void*> (synth, 623760), nullptr) << "no legacy wavetables were loaded";
    EXPECT_EQ (synth->getWavetable (0), nullptr);
    // Equal addresses show that each note refers to the synth's own parameters and presets rather
    // than holding copies.
    EXPECT_EQ (&synth->notes[0]->parameters, &synth->parameters);
    EXPECT_EQ (&synth->notes[0]->presets, &synth->presets);
    EXPECT_EQ (synth->notes[0]->getSampleRate(), 44100.0f);
}

// notes[0] has no release and stops at once; notes[1] has a release and runs one more block after
// its stop.
TEST_F (LegacySynthExportsTest, StartSoundReleaseAndStopNotes)
{
    Note* shortNote = synth->notes[0];
    Note* releasingNote = synth->notes[1];
    bool shouldContinue = false;
    bool hasRelease = true;

    // Every export returns 0 on success and 1 on failure.
    ASSERT_EQ (exports.noteOnStart (shortNote, 48, 0.5f), 0);
    Stereo out (8);
    ASSERT_EQ (exports.noteProcess (shortNote, out.channels(), 8, &shouldContinue), 0);
    EXPECT_TRUE (shouldContinue);
    expectAll (out[0], 0.25f, "left");
    expectAll (out[1], 0.25f, "right");

    // A note without a release clears hasRelease, and its next block reports that it is finished.
    ASSERT_EQ (exports.noteOnStop (shortNote, 0.0f, &hasRelease), 0);
    EXPECT_FALSE (hasRelease);
    ASSERT_EQ (exports.noteProcess (shortNote, out.channels(), 8, &shouldContinue), 0);
    EXPECT_FALSE (shouldContinue);

    // With a release, the note keeps sounding for one block after the stop and ends on the next.
    ASSERT_EQ (exports.noteOnStart (releasingNote, 72, 1.0f), 0);
    ASSERT_EQ (exports.noteOnStop (releasingNote, 0.0f, &hasRelease), 0);
    EXPECT_TRUE (hasRelease);
    ASSERT_EQ (exports.noteProcess (releasingNote, out.channels(), 8, &shouldContinue), 0);
    EXPECT_TRUE (shouldContinue);
    ASSERT_EQ (exports.noteProcess (releasingNote, out.channels(), 8, &shouldContinue), 0);
    EXPECT_FALSE (shouldContinue);

    // The result flags are optional.
    EXPECT_EQ (exports.noteOnStop (shortNote, 0.0f, nullptr), 0);
    // Passing null instead of the flag must still succeed.
    EXPECT_EQ (exports.noteProcess (shortNote, out.channels(), 8, nullptr), 0);
}

// The pitch wheel, controller change, control and preset go to the note, but they show up in the
// synth's controls because the note shares them.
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
    // The preset overwrites control 3, which noteOnControl set just before.
    EXPECT_EQ (controls()[3].value, 4.0f);
}

// Control 0 is changed on the synth itself; the preset call only has to succeed.
TEST_F (LegacySynthExportsTest, SendControlsPresetsAndAudioToTheSynth)
{
    EXPECT_EQ (exports.synthOnControl (synth, 0, 0.75f), 0);
    EXPECT_EQ (controls()[0].value, 0.75f);
    EXPECT_EQ (exports.synthOnPreset (synth, 0), 0);

    // The input holds 0.5 on the left and −0.5 on the right, and the output must copy each
    // channel.
    Stereo in (16, 0.5f, -0.5f);
    Stereo out (16);
    ASSERT_EQ (exports.synthProcess (synth, in.input(), out.channels(), 16), 0);
    expectAll (out[0], 0.5f, "left");
    expectAll (out[1], -0.5f, "right");

    // A null input is accepted, and the output is then silent.
    ASSERT_EQ (exports.synthProcess (synth, nullptr, out.channels(), 16), 0);
    expectAll (out[0], 0.0f, "left without input");
}

// Index, count or pitch values of 13 and −1 make these calls throw. The exports catch each throw
// and return 1.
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
    // shouldContinue starts true, and a failing process must clear it.
    EXPECT_EQ (exports.noteProcess (note, out.channels(), 13, &shouldContinue), 1);
    EXPECT_FALSE (shouldContinue) << "a note that failed must not be kept running";

    // After those failures, the same note must still start and process normally with ordinary
    // arguments.
    EXPECT_EQ (exports.noteOnStart (note, 60, 1.0f), 0);
    EXPECT_EQ (exports.noteProcess (note, out.channels(), 12, &shouldContinue), 0);
    EXPECT_TRUE (shouldContinue);
}

TEST_F (LegacySynthExportsTest, TreatNullSynthsAndEmptyNoteSlotsAsFailures)
{
    // Slot 3 is the first of the empty slots found by ExposeTheNotesAtTheirFixedOffset.
    Note* const emptySlot = synth->notes[3];
    ASSERT_EQ (emptySlot, nullptr);

    Stereo in (8);
    Stereo out (8);
    bool hasRelease = true;
    bool shouldContinue = true;

    // Unlike the other synth exports, getControls reports a null synth by returning null, not 1.
    EXPECT_EQ (exports.getControls (nullptr), nullptr);
    EXPECT_EQ (exports.synthOnControl (nullptr, 0, 1.0f), 1);
    EXPECT_EQ (exports.synthOnPreset (nullptr, 0), 1);
    EXPECT_EQ (exports.synthProcess (nullptr, in.input(), out.channels(), 8), 1);
    // Destroying a null synth must simply return.
    exports.synthDestroy (nullptr);

    EXPECT_EQ (exports.noteOnStart (emptySlot, 60, 1.0f), 1);
    EXPECT_EQ (exports.noteOnStop (emptySlot, 0.0f, &hasRelease), 1);
    // A failed stop must still clear hasRelease, so the host does not wait for a release.
    EXPECT_FALSE (hasRelease);
    EXPECT_EQ (exports.noteOnPitchWheel (emptySlot, 0), 1);
    EXPECT_EQ (exports.noteOnControlChange (emptySlot, 1, 2), 1);
    EXPECT_EQ (exports.noteOnControl (emptySlot, 0, 1.0f), 1);
    EXPECT_EQ (exports.noteOnPreset (emptySlot, 0), 1);
    EXPECT_EQ (exports.noteProcess (emptySlot, out.channels(), 8, &shouldContinue), 1);
    EXPECT_FALSE (shouldContinue);
}

// getBackground returns 1 on success, unlike the 0 that the note and synth exports return.
TEST_F (LegacySynthExportsTest, GiveTheProjectPictureAsOneSharedText)
{
    const char* first = nullptr;
    const char* second = nullptr;
    std::int32_t size = 0;

    ASSERT_EQ (exports.getBackground (&first, &size), 1);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (std::string (first), picture);
    // The size counts the terminating null, so it is one more than the text length.
    EXPECT_EQ (size, static_cast<std::int32_t> (picture.size() + 1));

    ASSERT_EQ (exports.getBackground (&second, nullptr), 1);
    // The second call passes no size pointer and gets the same address, so the text is stored once
    // and shared.
    EXPECT_EQ (second, first);
}
} // namespace
