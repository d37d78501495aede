// The block loops made for a known class (the adapters' sound, a synth's notes) against the
// sound classes' own loops, which reach process() and the input hook through the virtual
// table: a bound object must give the same samples, the same debug audio and the same
// calls of its events, whatever its class overrides.
#define HAS_VEMRA_DEBUG 1
#include <VSound.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vemra;
using vemra::signal;

constexpr int frames = 300;

//==============================================================================
// Sounds and effects that override the pieces a loop calls, each in its own way.

struct Gain : Sound
{
    Gain() { controls = { Dial ("Gain", 0, 1, 0.5f) }; }
    void process() override { in* controls[0] >> out; }
};

/** A user class derived from another, calling the base's process and adding to it. */
struct LouderGain : Gain
{
    void process() override
    {
        Gain::process();
        out = out * 3.0f;
    }
};

/** Counts its blocks in prepare() and its samples in process(). */
struct Counting : Effect
{
    int blocks = 0;
    float count = 0;
    void prepare() override { ++blocks; }
    void process() override
    {
        count += 1;
        out = in + count;
    }
};

/** Overrides the input hook, which the loop runs before process(). */
struct Rectifying : Effect
{
    void input() override { in = std::fabs (in.value); }
    void process() override { out = in * 0.5f; }
};

/** Its overrides are private: the loop reaches them through the virtual table. */
class Hidden : public Effect
{
    void input() override { in = in + 1.0f; }
    void process() override { out = in * in; }
};

/** Inherits a second, unrelated process() beside the effect's input hook: its name is
    ambiguous, and the loop reaches the effect's through the virtual table. */
struct Counter
{
    int count = 0;
    void process() { ++count; }
};

struct AmbiguousProcess : Rectifying, Counter
{};

/** Reads a control of its own and one it borrows from a member. */
struct LevelStage : Effect
{
    LevelStage() { controls = { Dial ("Level", 0, 1, 0.75f) }; }
};

struct Borrowing : Effect
{
    LevelStage stage;
    Borrowing() { controls = { Dial ("Gain", 0, 1, 0.5f), stage.controls[0] }; }
    void process() override { in* controls[0] * controls[1] >> out; }
};

/** Overrides the block loop itself: it runs the library's loop, then halves the block. */
struct OwnBlockLoop : Gain
{
    void process (vemra::buffer& block) override
    {
        const int start = block.offset();
        Effect::process (block);

        for (int i = start; i < block.size; ++i)
            block[i] = block[i] * 0.5f;
    }
    using Gain::process;
};

/** Counts its blocks in a prepare() it keeps to itself. */
struct PreparingInPrivate : Effect
{
    float blocks = 0;
    void process() override { out = in + blocks; }

protected:
    void prepare() override { blocks += 1; }
};

/** Names members in and out of its own: the samples still go through the effect's. */
struct Shadowing : Effect
{
    float in = 5, out = 7;
    void process() override { Effect::out = Effect::in * 3.0f + in - out; }
};

struct StereoPreparingInPrivate : Stereo::Effect
{
    float blocks = 0;
    void process() override { out = in * blocks; }

private:
    void prepare() override { blocks += 1; }
};

/** Streams its input and a ramp into the debug track. */
struct Tapping : Effect
{
    float ramp = 0;
    void process() override
    {
        in >> debug;
        ramp += 0.125f;
        signal (ramp) >> debug;
        out = in - ramp;
    }
};

/** A sound: it ignores its input. */
struct Ramp : Sound
{
    float value = 0;
    void process() override
    {
        value += 0.01f;
        out = value;
    }
};

struct StereoSwap : Stereo::Effect
{
    void process() override { out = Stereo::signal (in.r * 2.0f, in.l - 1.0f); }
};

struct StereoTapping : Stereo::Sound
{
    float phase = 0;
    void process() override
    {
        phase += 0.25f;
        signal (phase) >> debug;
        out = Stereo::signal (phase, -phase);
    }
};

std::vector<float> noise (int seed)
{
    std::vector<float> samples (frames);
    random (static_cast<unsigned> (seed));
    for (auto& s : samples)
        s = random (-1.0f, 1.0f);
    return samples;
}

/** What a block loop left: the samples, and the debug audio of each call. */
struct Played
{
    std::vector<float> left, right, debugAudio;
};

/** Plays the object in pieces of uneven lengths, each in a debug session of its own, on a
    new thread (whose debug buffer is fresh). */
template <class OBJECT>
Played play (OBJECT& object)
{
    Played played;
    played.left = noise (1);
    played.right = noise (2);

    std::thread ([&] {
        for (int start = 0, piece = 1; start < frames; start += piece, piece = piece * 3 + 1)
        {
            const int n = std::min (piece, frames - start);
            Debug::Session session (nullptr, n, Debug::Effect);
            vemra::buffer left (played.left.data() + start, n);
            vemra::buffer right (played.right.data() + start, n);

            if constexpr (std::is_base_of_v<Stereo::Effect, OBJECT>)
                static_cast<Stereo::Effect&> (object).process (Stereo::buffer (left, right));
            else
                static_cast<Effect&> (object).process (left);

            const float* audio = session.getAudio();
            for (int i = 0; i < n; ++i)
                played.debugAudio.push_back (audio != nullptr ? audio[i] : 0.0f);
        }
    }).join();

    return played;
}

template <class T>
void expectTheSameAsTheVirtualLoop()
{
    auto virtualLoop = std::make_unique<T>();
    auto bound = adapters::make<T>();

    const auto expected = play (*virtualLoop);
    const auto actual = play (*bound);

    EXPECT_EQ (actual.left, expected.left);
    EXPECT_EQ (actual.right, expected.right);
    EXPECT_EQ (actual.debugAudio, expected.debugAudio);
}

TEST (BoundLoops, GiveTheSamplesAndDebugAudioOfTheVirtualLoopWhateverTheClassOverrides)
{
    const struct
    {
        const char* name;
        std::function<void()> check;
    } cases[] = {
        { "a gain sound", expectTheSameAsTheVirtualLoop<Gain> },
        { "a class derived from a user class", expectTheSameAsTheVirtualLoop<LouderGain> },
        { "prepare and process with state", expectTheSameAsTheVirtualLoop<Counting> },
        { "an input hook", expectTheSameAsTheVirtualLoop<Rectifying> },
        { "private overrides", expectTheSameAsTheVirtualLoop<Hidden> },
        { "an ambiguous process name", expectTheSameAsTheVirtualLoop<AmbiguousProcess> },
        { "a borrowed control", expectTheSameAsTheVirtualLoop<Borrowing> },
        { "an own block loop", expectTheSameAsTheVirtualLoop<OwnBlockLoop> },
        { "debug streaming", expectTheSameAsTheVirtualLoop<Tapping> },
        { "a sound", expectTheSameAsTheVirtualLoop<Ramp> },
        { "a stereo effect", expectTheSameAsTheVirtualLoop<StereoSwap> },
        { "a stereo sound streaming debug", expectTheSameAsTheVirtualLoop<StereoTapping> },
        { "a protected prepare", expectTheSameAsTheVirtualLoop<PreparingInPrivate> },
        { "members named in and out", expectTheSameAsTheVirtualLoop<Shadowing> },
        { "a stereo effect's private prepare", expectTheSameAsTheVirtualLoop<StereoPreparingInPrivate> },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.check();
    }
}

TEST (BoundLoops, RunPrepareOncePerBlockAndKeepTheDebugCursorAtTheBlocksEnd)
{
    auto counting = adapters::make<Counting>();

    std::thread ([&] {
        std::vector<float> samples (64, 0.0f);
        Debug::Session session (nullptr, 64, Debug::Effect);
        vemra::buffer first (samples.data(), 40), second (samples.data() + 40, 24);
        static_cast<Effect&> (*counting).process (first);
        EXPECT_EQ (Debug::buffer->samples.offset(), 40) << "the track moved with the samples";
        static_cast<Effect&> (*counting).process (second);
        EXPECT_EQ (Debug::buffer->samples.offset(), 64);
        EXPECT_TRUE (first.finished() && second.finished()) << "the blocks' cursors are at their ends";
    }).join();

    EXPECT_EQ (counting->blocks, 2);
    EXPECT_EQ (counting->count, 64.0f);
}

struct Doubling : Effect
{
    void process() override { out = in * 2.0f; }
};

struct Quadrupling : Doubling
{
    void process() override { out = in * 4.0f; }
};

TEST (BoundLoops, AreNotCopiedWithTheirObject)
{
    auto bound = adapters::make<Quadrupling>();
    Doubling copy (*bound); // a Doubling: its loop must not be the one made for Quadrupling

    std::vector<float> samples (8, 1.0f);
    vemra::buffer block (samples.data(), 8);
    static_cast<Effect&> (copy).process (block);

    EXPECT_EQ (samples, std::vector<float> (8, 2.0f));
}

/** Streams 1 into the debug track each sample; when armed, leaves its block at the given
    sample by a long jump, as a host's recovery from a fault in a sound leaves it. */
struct Abandoned : Effect
{
    std::jmp_buf* escape = nullptr;
    int leaveAt = -1, sample = 0;

    void process() override
    {
        if (escape != nullptr && sample++ == leaveAt)
            std::longjmp (*escape, 1);

        signal (1.0f) >> debug;
        out = in;
    }
};

/** Fills the stack below the caller with the address of a decoy, as the frames of the next
    block (at the depth of the abandoned one) overwrite what it left there. */
__attribute__ ((noinline)) void scrubStack (float* decoy)
{
    volatile std::uintptr_t frames[8192];
    for (auto& word : frames)
        word = reinterpret_cast<std::uintptr_t> (decoy);
}

TEST (BoundLoops, LeaveNoDebugCursorBehindInABlockThatWasAbandoned)
{
    auto sound = adapters::make<Abandoned>();
    static float decoy[Debug::bufferSize] = {};
    std::vector<float> debugAudio;

    std::thread ([&] {
        std::vector<float> samples (32, 0.0f);
        std::jmp_buf escape;
        sound->escape = &escape;
        sound->leaveAt = 5;

        if (setjmp (escape) == 0)
        {
            Debug::Session session (nullptr, 32, Debug::Effect);
            vemra::buffer block (samples.data(), 32);
            static_cast<Effect&> (*sound).process (block);
        }

        sound->escape = nullptr;
        Debug::Session session (nullptr, 32, Debug::Effect);
        scrubStack (decoy);
        vemra::buffer block (samples.data(), 32);
        static_cast<Effect&> (*sound).process (block);
        const float* audio = session.getAudio();
        debugAudio.assign (audio, audio + 32);
    }).join();

    EXPECT_EQ (debugAudio, std::vector<float> (32, 1.0f)) << "the next block's debug audio is in its own buffer";
    EXPECT_EQ (decoy[0], 0.0f);
}

/** Streams a ramp and moves the debug track a second sample on by itself. */
struct Skipping : Effect
{
    float ramp = 0;
    void process() override
    {
        ramp += 1.0f;
        signal (ramp) >> debug;
        Debug::advance();
        out = in;
    }
};

TEST (BoundLoops, KeepTheDebugTrackInsideItsBufferWhenTheSoundMovesItToo)
{
    constexpr int length = 12000; // two steps a sample reach the track's end halfway
    auto virtualLoop = std::make_unique<Skipping>();
    auto bound = adapters::make<Skipping>();

    auto tap = [] (Skipping& sound) {
        std::vector<float> audio;
        std::thread ([&] {
            std::vector<float> samples (length, 0.5f);
            Debug::Session session (nullptr, length, Debug::Effect);
            vemra::buffer block (samples.data(), length);
            static_cast<Effect&> (sound).process (block);
            EXPECT_EQ (Debug::buffer->samples.offset(), Debug::bufferSize) << "the cursor stops at the end";

            const float* data = session.getAudio();
            audio.assign (data, data + Debug::bufferSize);
        }).join();
        return audio;
    };

    const auto expected = tap (*virtualLoop);
    EXPECT_EQ (expected[2], 2.0f) << "every other sample holds the ramp";
    EXPECT_EQ (tap (*bound), expected);
}

//==============================================================================
// Notes are bound by the synth's notes.add<N>(); their samples are checked against the
// formula of each voice.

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

struct StereoVoice : Stereo::Note
{
    float level = 0;
    event on (Pitch, Velocity) override { level = 0; }
    void process() override
    {
        level += 1.0f;
        out = Stereo::signal (level, -2.0f * level);
    }
};

struct MonoInStereo : Stereo::Mono::Note
{
    float level = 0;
    event on (Pitch, Velocity) override { level = 0; }
    void process() override
    {
        level += 0.5f;
        out = level;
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
