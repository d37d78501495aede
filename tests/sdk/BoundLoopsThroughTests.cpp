// The adapters run a bound object's loop from the host's inputs straight into its outputs
// where that is the same as copying the inputs in and processing in place; their samples and
// debug audio must be those of the same object run by the virtual loop in place, however the
// host lays its buffers out.
#define HAS_VEMRA_DEBUG 1
#include "BoundLoopsFixtures.h"

#include <VEffect.h>
#include <VSound.h>
#include <VSynth.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{
using namespace BoundLoopsFixtures;
using vemra::signal;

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
} // namespace
