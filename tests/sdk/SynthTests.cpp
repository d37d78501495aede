// The DSP library's synths and notes run in place: voice assignment and stealing over
// scripted note sequences, the life of a note (on, off, release end), events forwarded
// to the notes, parameters in and out of a block, and the faults that must stay inside
// one note (notes beyond the free slots, a note that throws, a note whose output is not
// finite). The sound classes built as users build them are in SoundCompileTests.
#include <vemra.h>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vemra;

namespace
{
/** A note that stays in Release until stop() (as an envelope's release would), and records
    what happened to it. */
struct HeldVoice : Note
{
    int ons = 0, offs = 0, controlEvents = 0, presetEvents = 0, midiEvents = 0;
    float lastControl = 0;
    bool stopInOn = false;

    event on (Pitch, Velocity) override
    {
        ++ons;
        if (stopInOn)
            stop();
    }

    event off (Velocity) override { ++offs; }

    event control (int, float value) override
    {
        ++controlEvents;
        lastControl = value;
    }

    event preset (int) override { ++presetEvents; }
    event midi (int, int, int) override { ++midiEvents; }

    void process() override { out = velocity; }
};

/** A note with the default off(): released notes end at once. */
struct QuickVoice : Note
{
    void process() override { out = velocity; }
};

template <class Voice>
struct Poly : Synth
{
    int controlEvents = 0;

    explicit Poly (int voices = 4)
    {
        controls = { Dial ("Level", 0, 1, 0.5f), Meter ("Notes", 0, 128) };
        notes.template add<Voice> (voices);
    }

    event control (int, float) override { ++controlEvents; }

    Voice& voice (int i) { return static_cast<Voice&> (*notes[i]); }
};

/** Stages of every note as letters: O onset, S sustain, R release, - off. */
template <class S>
std::string stagesOf (S& synth)
{
    std::string text;
    for (auto* note : synth.notes)
        text += "OSR-"[note->stage];
    return text;
}

//==============================================================================
struct Script
{
    const char* name;
    const char* steps; // +p note on, -p note off, !n note n stops, * all notes off
    const char* slots; // the slot each note on took, in order
    const char* stages;
};

class VoiceAssignmentTest : public testing::TestWithParam<Script>
{};

TEST_P (VoiceAssignmentTest, TakesFreeNotesThenTheOldestReleasedThenTheOldest)
{
    const auto& script = GetParam();
    auto synth = std::make_unique<Poly<HeldVoice>>();

    std::istringstream steps (script.steps);
    std::string slots;
    for (std::string step; steps >> step;)
    {
        const int number = step.size() > 1 ? std::stoi (step.substr (1)) : 0;
        switch (step[0])
        {
            case '+':
            {
                std::vector<int> before;
                for (int i = 0; i < 4; ++i)
                    before.push_back (synth->voice (i).ons);

                synth->noteOn (number, 1);
                for (int i = 0; i < 4; ++i)
                    if (synth->voice (i).ons != before[(size_t) i])
                        slots += (slots.empty() ? "" : " ") + std::to_string (i);
                break;
            }
            case '-': synth->noteOff (number, 0); break;
            case '!': synth->notes[number]->stop(); break;
            case '*': synth->allNotesOff(); break;
            default: FAIL() << "unknown step " << step;
        }
    }

    EXPECT_EQ (slots, script.slots);
    EXPECT_EQ (stagesOf (*synth), script.stages);
}

INSTANTIATE_TEST_SUITE_P (
    Scripts, VoiceAssignmentTest,
    testing::Values (Script { "FreeNotesFirstInSlotOrder", "+60 +62 +64", "0 1 2", "SSS-" },
                     Script { "AStoppedNoteIsFreeAgain", "+60 +62 +64 !1 +65", "0 1 2 1", "SSS-" },
                     Script { "AReleasedNoteIsNotFree", "+60 +62 -60 +64", "0 1 2", "RSS-" },
                     // Started in the order 2, 0, 3, 1: the fifth takes the oldest, note 2...
                     Script { "StealsTheOldestWhenAllPlay", "+1 +2 +3 +4 !2 +5 !0 +6 !3 +7 !1 +8 +9",
                              "0 1 2 3 2 0 3 1 2", "SSSS" },
                     // ...unless one is released: note 3 is taken although note 2 is older.
                     Script { "StealsTheOldestReleasedFirst", "+1 +2 +3 +4 !2 +5 !0 +6 !3 +7 !1 +8 -7 +9",
                              "0 1 2 3 2 0 3 1 3", "SSSS" },
                     Script { "OfTwoReleasedTheOlderGoes", "+1 +2 +3 +4 -3 -2 +5", "0 1 2 3 1", "SSRS" },
                     Script { "AllNotesOffReleasesEveryNote", "+1 +2 +3 *", "0 1 2", "RRR-" },
                     Script { "NoteOffOfAnUnplayedPitchDoesNothing", "+1 +2 -9", "0 1", "SS--" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (Notes, NoteOffReleasesEverySustainedNoteOfThePitchOnce)
{
    auto synth = std::make_unique<Poly<HeldVoice>>();
    synth->noteOn (60, 1);
    synth->noteOn (60, 1);
    synth->noteOn (61, 1);
    synth->noteOff (60, 0);
    synth->noteOff (60, 0);

    EXPECT_EQ (stagesOf (*synth), "RRS-");
    EXPECT_EQ (synth->voice (0).offs, 1) << "a note in Release is not released again";
    EXPECT_EQ (synth->voice (1).offs, 1);
    EXPECT_EQ (synth->voice (2).offs, 0);
}

TEST (Notes, LiveFromOnsetThroughReleaseToOff)
{
    auto synth = std::make_unique<Poly<HeldVoice>> (1);
    auto& note = synth->voice (0);
    EXPECT_EQ (note.stage, HeldVoice::Off);
    EXPECT_FALSE (synth->playing());

    synth->noteOn (69, 0.75f);
    EXPECT_EQ (note.stage, HeldVoice::Sustain);
    EXPECT_EQ (note.pitch.value, 69);
    EXPECT_EQ (note.velocity.value, 0.75f);
    EXPECT_EQ (note.ons, 1);
    EXPECT_TRUE (synth->playing());

    EXPECT_FALSE (note.release()) << "its own off() keeps it sounding";
    EXPECT_EQ (note.stage, HeldVoice::Release);
    EXPECT_FALSE (note.release()) << "released once only";
    EXPECT_EQ (note.offs, 1);

    EXPECT_TRUE (note.stop());
    EXPECT_TRUE (note.finished());
    EXPECT_TRUE (note.release()) << "an Off note reports Off at once";
    EXPECT_EQ (note.offs, 1);
    EXPECT_FALSE (synth->playing());
}

TEST (Notes, TheDefaultOffEndsANoteAtOnce)
{
    auto synth = std::make_unique<Poly<QuickVoice>> (2);
    synth->noteOn (60, 1);
    EXPECT_TRUE (synth->notes[0]->release());
    EXPECT_EQ (stagesOf (*synth), "--");
}

TEST (Notes, ANoteStoppedInsideItsOnIsStillSustainedAfterStart)
{
    auto synth = std::make_unique<Poly<HeldVoice>> (1);
    synth->voice (0).stopInOn = true;
    synth->noteOn (60, 1);
    EXPECT_EQ (synth->voice (0).stage, HeldVoice::Sustain);
}

TEST (Notes, ASynthWithoutNotesAssignsNothing)
{
    auto synth = std::make_unique<Poly<HeldVoice>> (0);
    EXPECT_EQ (synth->notes.assign(), -1);
    synth->noteOn (60, 1);
    EXPECT_EQ (synth->notes.noteOns, 0u);
    EXPECT_FALSE (synth->playing());
}

TEST (Notes, KnowTheirSlotsAndTheirSynthsControls)
{
    auto synth = std::make_unique<Poly<HeldVoice>> (3);
    EXPECT_EQ (synth->indexOf (synth->notes[2]), 2);
    EXPECT_EQ (synth->indexOf (nullptr), -1);
    HeldVoice stranger;
    EXPECT_EQ (synth->indexOf (&stranger), -1);

    auto& note = synth->voice (1);
    ASSERT_EQ (note.controls.size(), 2);
    EXPECT_EQ (note.controls[0].value.value, 0.5f);
    note.controls[0] = 0.25f;
    EXPECT_EQ (synth->controls[0].value.value, 0.25f) << "note and synth share the controls";
    EXPECT_EQ (stranger.controls.size(), 0) << "a note without a synth has no controls";
}

//==============================================================================
/** Counts the notes alive, to show that none leaks and none is made beyond the slots. */
struct CountedVoice : Note
{
    static inline int alive = 0;
    CountedVoice() { ++alive; }
    ~CountedVoice() override { --alive; }
    void process() override {}
};

TEST (Notes, AddMakesNoMoreNotesThanThereAreFreeSlotsAndTheSynthDeletesThem)
{
    {
        auto synth = std::make_unique<Poly<CountedVoice>> (100);
        synth->notes.add<CountedVoice> (100);
        EXPECT_EQ (synth->notes.count, 128u);
        EXPECT_EQ (CountedVoice::alive, 128);

        synth->notes.add<CountedVoice> (5);
        synth->notes.add<CountedVoice> (-3);
        EXPECT_EQ (CountedVoice::alive, 128);
    }
    EXPECT_EQ (CountedVoice::alive, 0);
}

//==============================================================================
TEST (Synth, ForwardsEventsToItselfThenToEveryNoteThatIsNotOff)
{
    auto synth = std::make_unique<Poly<HeldVoice>>();
    synth->noteOn (60, 1);
    synth->noteOn (62, 1);
    synth->notes[1]->stop();

    synth->onControl (0, 0.3f);
    synth->onPreset (2);
    synth->onMIDI (0xE0, 0, 64);
    synth->voice (0).controlChange (1, 100);

    EXPECT_EQ (synth->controlEvents, 1);
    EXPECT_EQ (synth->voice (0).controlEvents, 1);
    EXPECT_EQ (synth->voice (0).lastControl, 0.3f);
    EXPECT_EQ (synth->voice (0).presetEvents, 1);
    EXPECT_EQ (synth->voice (0).midiEvents, 2) << "the forwarded message and the controller change";
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ (synth->voice (i).controlEvents + synth->voice (i).presetEvents + synth->voice (i).midiEvents, 0);
}

/** A synth that halves its mix and writes the number of sounding notes into a meter. */
struct Metered : Poly<QuickVoice>
{
    void prepare() override
    {
        int sounding = 0;
        for (auto* note : notes)
            sounding += note->finished() ? 0 : 1;
        controls[1] = sounding;
    }

    void process() override { in* controls[0] >> out; }
};

TEST (Synth, ProcessMixesTheNotesThenPostProcessesAndReturnsTheControls)
{
    auto synth = std::make_unique<Metered>();
    synth->noteOn (60, 1);
    synth->noteOn (64, 0.5f);
    synth->noteOn (67, 0.25f);
    synth->noteOff (64, 0);

    float mix[3] = {};
    float parameters[] = { 2.0f, 50.0f }; // the level clamps to 1
    static_cast<Synth&> (*synth).process (mix, 3, parameters);

    for (float sample : mix)
        EXPECT_EQ (sample, 1.25f); // (1 + 0.25) x 1
    EXPECT_EQ (parameters[0], 1.0f);
    EXPECT_EQ (parameters[1], 2.0f) << "the meter the sound set during the block";

    static_cast<Synth&> (*synth).process (mix, 3);
    EXPECT_EQ (mix[0], 1.25f + 1.25f) << "the caller clears; notes add into what is there";
}

/** A note that stops itself after two samples, so its process reports it finished. */
struct ShortVoice : Note
{
    int left = 2;
    void process() override
    {
        out = left > 0 ? 1.0f : 0.0f;
        if (--left == 0)
            stop();
    }
};

TEST (Synth, StopsANoteWhoseBlockReportsItFinished)
{
    auto synth = std::make_unique<Poly<ShortVoice>> (1);
    synth->noteOn (60, 1);
    float mix[4] = {};
    static_cast<Synth&> (*synth).process (mix, 4);

    EXPECT_FALSE (synth->playing());
    EXPECT_EQ (std::vector<float> (mix, mix + 4), (std::vector<float> { 1, 1, 0, 0 }));
}

//==============================================================================
/** Faulty in the way its pitch says: 1 throws on its third sample, 2 gives NaN from its
    second, 3 gives infinity, 4 throws when it starts, 5 throws on a control event. */
struct FaultyVoice : Note
{
    int samples = 0, heard = 0;

    event on (Pitch p, Velocity) override
    {
        if (p.value == 4)
            throw std::runtime_error ("no start");
    }

    event control (int, float) override
    {
        ++heard;
        if (pitch.value == 5)
            throw 5;
    }

    void process() override
    {
        ++samples;
        if (pitch.value == 1 && samples == 3)
            throw std::logic_error ("broken");
        if (pitch.value == 2 && samples >= 2)
            out = std::numeric_limits<float>::quiet_NaN();
        else if (pitch.value == 3)
            out = std::numeric_limits<float>::infinity();
        else
            out = 0.125f;
    }
};

TEST (Synth, ANoteThatFailsIsStoppedAndTheOthersPlayOn)
{
    auto synth = std::make_unique<Poly<FaultyVoice>> (8);
    for (int pitch : { 10, 1, 2, 3, 4, 5, 11 })
        synth->noteOn (pitch, 1);
    // The note that threw while starting was stopped, so the next note took its slot.
    EXPECT_EQ (stagesOf (*synth), "SSSSSS--");
    EXPECT_EQ (synth->notes[4]->pitch.value, 5);

    synth->onControl (0, 1);
    EXPECT_EQ (stagesOf (*synth), "SSSS-S--") << "the one that threw on an event is stopped";
    EXPECT_EQ (synth->voice (5).heard, 1) << "the note after it still heard the event";

    float mix[4] = {};
    static_cast<Synth&> (*synth).process (mix, 4);
    EXPECT_EQ (stagesOf (*synth), "S----S--");
    for (float sample : mix)
        EXPECT_EQ (sample, 0.25f) << "the two sound notes of 0.125, passed through";

    static_cast<Synth&> (*synth).process (mix, 4);
    EXPECT_EQ (mix[3], 0.5f);
}
} // namespace
