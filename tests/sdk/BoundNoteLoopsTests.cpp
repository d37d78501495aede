// Notes are bound by the synth's notes.add<N>(); their samples in the synth's mix are checked
// against the formula of each voice, for every kind of note and for notes that keep prepare()
// to themselves or name a member finished.
#define HAS_VEMRA_DEBUG 1
#include "BoundLoopsFixtures.h"

#include <VEffect.h>
#include <VSound.h>
#include <VSynth.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
using namespace BoundLoopsFixtures;
using vemra::signal;

struct RampVoice : Note
{
    float level = 0;
    event on (Pitch, Velocity) override { level = 0; }
    void process() override
    {
        level += 1.0f;
        out = level * velocity;
    }
};

struct MonoSynth : Synth
{
    MonoSynth() { notes.add<RampVoice> (2); }
};

struct StereoSynth : Stereo::Synth
{
    StereoSynth()
    {
        notes.add<StereoVoice> (1);
        notes.add<MonoInStereo> (1);
    }
};

/** One block of each synth, on a thread of its own inside a debug session, as a host plays them. */
void playOneBlock (Synth& mono, Stereo::Synth& stereo, std::vector<float>& monoMix, std::vector<float>& left,
                   std::vector<float>& right)
{
    std::thread ([&] {
        Debug::Session session (nullptr, frames, Debug::Synth);
        mono.process (monoMix.data(), frames);
        stereo.process (left.data(), right.data(), frames);
    }).join();
}

TEST (BoundLoops, PlayEveryKindOfNoteIntoTheSynthsMix)
{
    MonoSynth mono;
    mono.noteOn (60, 0.5f);
    mono.noteOn (64, 0.25f);

    StereoSynth stereo;
    stereo.noteOn (60, 1.0f);
    stereo.noteOn (62, 1.0f);

    std::vector<float> monoMix (frames, 0.0f), left (frames, 0.0f), right (frames, 0.0f);
    playOneBlock (mono, stereo, monoMix, left, right);

    for (int i = 0; i < frames; ++i)
    {
        const float n = static_cast<float> (i + 1);
        ASSERT_EQ (monoMix[(size_t) i], n * 0.5f + n * 0.25f) << "sample " << i;
        ASSERT_EQ (left[(size_t) i], n + n * 0.5f) << "sample " << i;
        ASSERT_EQ (right[(size_t) i], -2.0f * n + n * 0.5f) << "sample " << i;
    }
}

//==============================================================================
// Notes that keep prepare() to themselves or name a member finished.

struct QuietlyPreparedVoice : Note
{
    int blocks = 0;
    void process() override { out = velocity; }

private:
    void prepare() override { ++blocks; }
};

struct VoiceWithAFinishedFlag : Note
{
    bool finished = false;
    void process() override { out = velocity * 2.0f; }
};

struct QuietlyPreparedMonoInStereo : Stereo::Mono::Note
{
    int blocks = 0;
    void process() override { out = velocity; }

protected:
    void prepare() override { ++blocks; }
};

struct GuardedSynth : Synth
{
    GuardedSynth()
    {
        notes.add<QuietlyPreparedVoice> (1);
        notes.add<VoiceWithAFinishedFlag> (1);
    }
};

struct GuardedStereoSynth : Stereo::Synth
{
    GuardedStereoSynth() { notes.add<QuietlyPreparedMonoInStereo> (1); }
};

TEST (BoundLoops, PlayNotesThatHidePrepareOrNameAMemberFinished)
{
    GuardedSynth mono;
    mono.noteOn (60, 0.5f);
    mono.noteOn (64, 0.25f);

    GuardedStereoSynth stereo;
    stereo.noteOn (60, 0.75f);

    std::vector<float> monoMix (frames, 0.0f), left (frames, 0.0f), right (frames, 0.0f);
    playOneBlock (mono, stereo, monoMix, left, right);

    EXPECT_GT (static_cast<QuietlyPreparedVoice*> (mono.notes[0])->blocks, 0);
    EXPECT_GT (static_cast<QuietlyPreparedMonoInStereo*> (stereo.notes[0])->blocks, 0);

    for (int i = 0; i < frames; ++i)
    {
        ASSERT_EQ (monoMix[(size_t) i], 0.5f + 0.25f * 2.0f) << "sample " << i;
        ASSERT_EQ (left[(size_t) i], 0.75f) << "sample " << i;
        ASSERT_EQ (right[(size_t) i], 0.75f) << "sample " << i;
    }
}
} // namespace
