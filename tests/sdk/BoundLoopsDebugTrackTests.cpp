// The bound block loops and the debug track: a block left by a long jump leaves no cursor
// behind, and a sound that moves the track itself keeps it inside its buffer.
#define HAS_VEMRA_DEBUG 1
#include "BoundLoopsFixtures.h"

#include <VEffect.h>
#include <VSound.h>
#include <VSynth.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using namespace BoundLoopsFixtures;
using vemra::signal;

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
} // namespace
