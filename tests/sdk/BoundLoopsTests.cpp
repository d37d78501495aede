// The block loops made for a known class (the adapters' sound, a synth's notes) against the
// sound classes' own loops, which reach process() and the input hook through the virtual
// table: a bound object must give the same samples, the same debug audio and the same
// calls of its events, whatever its class overrides.
#define HAS_VEMRA_DEBUG 1
#include <VEffect.h>
#include <VSound.h>
#include <VSynth.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>

#include <algorithm>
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

/** Names an unrelated class's process() and input hook beside the effect's overrides:
    called by name they are the other class's, but a block runs the overrides. */
struct Bystander
{
    int calls = 0;
    void input() { calls += 10; }
    void process() { ++calls; }
};

struct RectifyingBesideABystander : Rectifying, Bystander
{
    using Bystander::input;
    using Bystander::process;
};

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

/** Counts its blocks in a public prepare(), which the loop may call by name. */
struct StereoCounting : Stereo::Effect
{
    float blocks = 0;
    void prepare() override { blocks += 1; }
    void process() override { out = in * 0.5f + blocks; }
};

/** Brings a prepare() of an unrelated class into scope beside the one that overrides the
    effect's: called by name, prepare() is the other class's, but a block runs the override. */
struct Warming
{
    float warmth = 0;
    void prepare() { warmth += 100; }
};

struct PreparingBesideAnotherPrepare : PreparingInPrivate, Warming
{
    using Warming::prepare;
    void process() override { out = in + blocks + warmth; }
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
        { "another class's process and input in scope", expectTheSameAsTheVirtualLoop<RectifyingBesideABystander> },
        { "a borrowed control", expectTheSameAsTheVirtualLoop<Borrowing> },
        { "an own block loop", expectTheSameAsTheVirtualLoop<OwnBlockLoop> },
        { "debug streaming", expectTheSameAsTheVirtualLoop<Tapping> },
        { "a sound", expectTheSameAsTheVirtualLoop<Ramp> },
        { "a stereo effect", expectTheSameAsTheVirtualLoop<StereoSwap> },
        { "a stereo sound streaming debug", expectTheSameAsTheVirtualLoop<StereoTapping> },
        { "a protected prepare", expectTheSameAsTheVirtualLoop<PreparingInPrivate> },
        { "members named in and out", expectTheSameAsTheVirtualLoop<Shadowing> },
        { "a stereo effect's private prepare", expectTheSameAsTheVirtualLoop<StereoPreparingInPrivate> },
        { "a stereo effect's public prepare", expectTheSameAsTheVirtualLoop<StereoCounting> },
        { "another class's prepare in scope", expectTheSameAsTheVirtualLoop<PreparingBesideAnotherPrepare> },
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
    EXPECT_FALSE (copy.throughLoop) << "nor the loop that reads the host's inputs";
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
// The adapters run a bound object's loop from the host's inputs straight into its outputs
// where that is the same as copying the inputs in and processing in place; their samples and
// debug audio must be those of the same object run by the virtual loop in place, however the
// host lays its buffers out.

/** A class derived from one that overrides the block loop, whose own process() hides every
    process of its bases by name. */
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverloaded-virtual"
struct BlockLoopBelowAHiddenName : OwnBlockLoop
{
    void process() override { Gain::process(); }
};
#pragma GCC diagnostic pop

/** Synths whose post-processing shapes the host's input (their notes play elsewhere). */
struct ShapingVoice : Note
{
    void process() override { out = 0.5f; }
};

struct ShapingSynth : Synth
{
    ShapingSynth() { notes.add<ShapingVoice> (1); }
    void process() override { out = in * 0.5f + 0.125f; }
};

struct StereoShapingVoice : Stereo::Note
{
    void process() override { out = Stereo::signal (0.5f, -0.5f); }
};

struct StereoShapingSynth : Stereo::Synth
{
    StereoShapingSynth() { notes.add<StereoShapingVoice> (1); }
    void process() override { out = Stereo::signal (in.l - in.r, in.l * 2.0f); }
};

/** A polymorphic class of the user's own, placed first so that the sound's library base is
    not the primary one: its virtual table is a secondary one of the derived class. */
struct Tag
{
    virtual ~Tag() = default;
    virtual int tag() const { return 1; }
    int value = 7;
};

struct GainAfterATag : Tag, Gain
{
    void process() override
    {
        Gain::process();
        out = out + 0.25f;
    }
};

struct OwnBlockLoopAfterATag : Tag, Gain
{
    void process (vemra::buffer& block) override
    {
        const int start = block.offset();
        Effect::process (block);

        for (int i = start; i < block.size; ++i)
            block[i] = block[i] * 0.25f;
    }
    using Gain::process;
};

/** A user class that derives from its sound class virtually: no loop can reach it from
    there, so it keeps the virtual ones. */
struct VirtuallyGain : virtual Gain
{
    void process() override
    {
        Gain::process();
        out = out - 0.5f;
    }
};

/** How a host hands its buffers over. */
enum class Layout
{
    separate,           // inputs and outputs apart
    inPlace,            // the outputs are the inputs
    noInputs,           // a null array of inputs
    noLeftInput,        // the array holds a null left input
    overlapping,        // each output starts inside its input (the same for a single sample)
    sharedOutput,       // both outputs are one buffer
    outputsOverlapping, // the right output starts inside the left one (the same for a single sample)
};

/** A host's buffers for one block of n frames: the inputs hold noise. */
struct HostBuffers
{
    std::vector<float> storage;
    const float* inputs[2] {};
    float* outputs[2] {};

    HostBuffers (Layout layout, int n, int seed) : storage (static_cast<std::size_t> (6 * n + 16))
    {
        random (static_cast<unsigned> (seed));
        for (auto& s : storage)
            s = random (-1.0f, 1.0f);

        float* base = storage.data();
        float* in[2] = { base, base + 3 * n };
        inputs[0] = in[0];
        inputs[1] = in[1];

        switch (layout)
        {
            case Layout::separate:
            case Layout::noInputs:
            case Layout::noLeftInput:
                outputs[0] = base + n;
                outputs[1] = base + 2 * n;
                break;
            case Layout::inPlace:
                outputs[0] = in[0];
                outputs[1] = in[1];
                break;
            case Layout::overlapping:
                outputs[0] = in[0] + n / 2;
                outputs[1] = in[1] + n / 3;
                break;
            case Layout::sharedOutput: outputs[0] = outputs[1] = base + n; break;
            case Layout::outputsOverlapping:
                outputs[0] = base + n;
                outputs[1] = base + n + n / 2;
                break;
        }

        if (layout == Layout::noLeftInput)
            inputs[0] = nullptr;
    }

    const float** hostInputs (Layout layout) { return layout == Layout::noInputs ? nullptr : inputs; }
};

/** What an adapter left: both outputs and the debug audio of every block. */
struct Heard
{
    std::vector<float> left, right, debugAudio;
    std::vector<bool> throughBlocks;
};

/** The adapter for a T: VSound for a sound, VSynth for a synth, VEffect for an effect. */
template <class T>
using AdapterFor = std::conditional_t<
    std::is_base_of_v<Sound, T> || std::is_base_of_v<Stereo::Sound, T>, VSound,
    std::conditional_t<std::is_base_of_v<Synth, T> || std::is_base_of_v<Stereo::Synth, T>, VSynth, VEffect>>;

/** Plays an adapter of object over blocks of uneven lengths laid out as given, on a new
    thread (whose debug buffer is fresh), noting which blocks ran the through loop. */
template <class T>
Heard playThroughAdapter (std::unique_ptr<T> object, Layout layout)
{
    AdapterFor<T> adapter (std::move (object));
    adapter.setSampleRate (44100);
    Heard heard;

    std::thread ([&] {
        for (int start = 0, piece = 1, block = 0; start < frames; start += piece, piece = piece * 3 + 1, ++block)
        {
            const int n = std::min (piece, frames - start);
            HostBuffers host (layout, n, block + 1);
            const float** inputs = host.hostInputs (layout);

            heard.throughBlocks.push_back (adapters::runsThrough (adapter.held(), inputs, host.outputs, n));
            adapter.process (inputs, host.outputs, n);

            heard.left.insert (heard.left.end(), host.outputs[0], host.outputs[0] + n);
            heard.right.insert (heard.right.end(), host.outputs[1], host.outputs[1] + n);

            for (int i = 0; i < n; ++i)
                heard.debugAudio.push_back (
                    adapter.debug.buffer != nullptr && i < adapter.debug.size ? adapter.debug.buffer[i] : 0.0f);
        }
    }).join();

    return heard;
}

/** The object made as its class (bound loops) against one made plainly (the virtual loop,
    in place), through the same adapter and layout; throughExpected says whether the bound
    one must take the through loop. */
template <class T>
void expectTheSameThroughTheAdapter (Layout layout, bool throughExpected)
{
    const auto expected = playThroughAdapter (std::make_unique<T>(), layout);
    const auto actual = playThroughAdapter (adapters::make<T>(), layout);

    EXPECT_EQ (actual.left, expected.left);
    EXPECT_EQ (actual.right, expected.right);
    EXPECT_EQ (actual.debugAudio, expected.debugAudio);
    EXPECT_EQ (std::count (expected.throughBlocks.begin(), expected.throughBlocks.end(), true), 0)
        << "an object made plainly has no through loop";
    EXPECT_EQ (actual.throughBlocks, std::vector<bool> (actual.throughBlocks.size(), throughExpected));
}

TEST (BoundLoops, RunFromTheHostsInputsIntoItsOutputsOnlyWhereThatChangesNothing)
{
    const struct
    {
        const char* name;
        std::function<void (Layout, bool)> check;
        bool neverRunsThrough;
    } sounds[] = {
        { "a gain sound", expectTheSameThroughTheAdapter<Gain>, false },
        { "a class derived from a user class", expectTheSameThroughTheAdapter<LouderGain>, false },
        { "prepare and process with state", expectTheSameThroughTheAdapter<Counting>, false },
        { "an input hook", expectTheSameThroughTheAdapter<Rectifying>, false },
        { "another class's process and input in scope", expectTheSameThroughTheAdapter<RectifyingBesideABystander>,
          false },
        { "private overrides", expectTheSameThroughTheAdapter<Hidden>, false },
        { "a borrowed control", expectTheSameThroughTheAdapter<Borrowing>, false },
        { "debug streaming", expectTheSameThroughTheAdapter<Tapping>, false },
        { "a sound, which ignores its input", expectTheSameThroughTheAdapter<Ramp>, false },
        { "members named in and out", expectTheSameThroughTheAdapter<Shadowing>, false },
        { "a stereo effect", expectTheSameThroughTheAdapter<StereoSwap>, false },
        { "a stereo sound streaming debug", expectTheSameThroughTheAdapter<StereoTapping>, false },
        { "a stereo effect's private prepare", expectTheSameThroughTheAdapter<StereoPreparingInPrivate>, false },
        { "a stereo effect's public prepare", expectTheSameThroughTheAdapter<StereoCounting>, false },
        { "a protected prepare", expectTheSameThroughTheAdapter<PreparingInPrivate>, false },
        { "another class's prepare in scope", expectTheSameThroughTheAdapter<PreparingBesideAnotherPrepare>, false },
        { "a synth's post-processing", expectTheSameThroughTheAdapter<ShapingSynth>, false },
        { "a stereo synth's post-processing", expectTheSameThroughTheAdapter<StereoShapingSynth>, false },
        { "an own block loop", expectTheSameThroughTheAdapter<OwnBlockLoop>, true },
        { "a class whose sound is its second base", expectTheSameThroughTheAdapter<GainAfterATag>, false },
        { "an own block loop in a class whose sound is its second base",
          expectTheSameThroughTheAdapter<OwnBlockLoopAfterATag>, true },
        { "a class deriving from its sound virtually", expectTheSameThroughTheAdapter<VirtuallyGain>, true },
        { "an own block loop behind a hiding name", expectTheSameThroughTheAdapter<BlockLoopBelowAHiddenName>, true },
    };

    const struct
    {
        const char* name;
        Layout layout;
        bool allowsThrough;
    } layouts[] = {
        { "separate buffers", Layout::separate, true },
        { "in place", Layout::inPlace, false },
        { "no inputs", Layout::noInputs, false },
        { "no left input", Layout::noLeftInput, false },
        { "overlapping buffers", Layout::overlapping, false },
        { "one buffer for both outputs", Layout::sharedOutput, false },
        { "overlapping outputs", Layout::outputsOverlapping, false },
    };

    for (const auto& sound : sounds)
    {
        for (const auto& layout : layouts)
        {
            SCOPED_TRACE (std::string (sound.name) + ", " + layout.name);
            sound.check (layout.layout, layout.allowsThrough && ! sound.neverRunsThrough);
        }
    }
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
//==============================================================================
// A stereo block's two channels may be one buffer, or overlap, when a caller hands them so
// (a host giving one buffer for both outputs of a stereo sound or note): every loop must then
// step frame by frame, left before right, as the virtual loop does.

/** Plays a stereo effect or note over channels laid at leftAt and rightAt of one noisy
    storage, in blocks of uneven lengths, and returns the storage. */
template <class OBJECT>
std::vector<float> playOverlapping (OBJECT& object, int leftAt, int rightAt)
{
    auto storage = noise (3);
    storage.resize (storage.size() + 8, 0.5f);

    std::thread ([&] {
        for (int start = 0, piece = 1; start < frames; start += piece, piece = piece * 3 + 1)
        {
            const int n = std::min (piece, frames - start);
            Debug::Session session (nullptr, n, Debug::Effect);
            vemra::buffer left (storage.data() + start + leftAt, n);
            vemra::buffer right (storage.data() + start + rightAt, n);

            if constexpr (std::is_base_of_v<Stereo::Effect, OBJECT>)
                static_cast<Stereo::Effect&> (object).process (Stereo::buffer (left, right));
            else
                static_cast<Stereo::Voice&> (object).process (Stereo::buffer (left, right));
        }
    }).join();

    return storage;
}

template <class T>
void expectTheVirtualLoopsSamplesOverChannelsAt (int leftAt, int rightAt)
{
    auto virtualLoop = std::make_unique<T>();
    auto bound = adapters::make<T>();

    EXPECT_EQ (playOverlapping (*bound, leftAt, rightAt), playOverlapping (*virtualLoop, leftAt, rightAt));
}

TEST (BoundLoops, StepFrameByFrameWhereAStereoBlocksChannelsAreOneBufferOrOverlap)
{
    const struct
    {
        const char* name;
        std::function<void (int, int)> check;
    } objects[] = {
        { "a stereo effect", expectTheVirtualLoopsSamplesOverChannelsAt<StereoSwap> },
        { "a stereo sound", expectTheVirtualLoopsSamplesOverChannelsAt<StereoTapping> },
        { "a stereo synth's post-processing", expectTheVirtualLoopsSamplesOverChannelsAt<StereoShapingSynth> },
        { "a stereo note", expectTheVirtualLoopsSamplesOverChannelsAt<StereoVoice> },
        { "a mono note in stereo", expectTheVirtualLoopsSamplesOverChannelsAt<MonoInStereo> },
    };

    const struct
    {
        const char* name;
        int leftAt, rightAt;
    } layouts[] = {
        { "one buffer", 0, 0 },
        { "right one frame into left", 0, 1 },
        { "left three frames into right", 3, 0 },
    };

    for (const auto& object : objects)
    {
        for (const auto& layout : layouts)
        {
            SCOPED_TRACE (std::string (object.name) + ", " + layout.name);
            object.check (layout.leftAt, layout.rightAt);
        }
    }
}
} // namespace
