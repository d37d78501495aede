// The block loops made for a known class (the adapters' sound) against the sound classes' own
// loops, which reach process() and the input hook through the virtual table: a bound object
// must give the same samples, the same debug audio and the same calls of its events, whatever
// its class overrides, and whatever overlap a stereo block's channels have.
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
#include <vector>

namespace
{
using namespace BoundLoopsFixtures;
using vemra::signal;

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
