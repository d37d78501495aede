// Whole sounds written as the templates and examples write them (objects configured in the
// flow, controls read every sample, the library's delays, filters and oscillators:
// WholeSounds.h), played through their adapter as a host plays them, against the same algorithm written by hand as
// a block loop over plain locals: what a user of the library pays for writing a sound its way.
#define VEMRA 1 // as the adapter units define it: debug support on

#include "AdaptedSound.h"
#include "ExportedSound.h"
#include "HandSounds.h"
#include "WholeSounds.h"

#include <cmath>
#include <vector>

namespace
{
using namespace vemra::optimised;
using namespace WholeSounds;
using HandPairs::Adapted;
using HandPairs::Exports;
using HandPairs::Processor;
using HandPairs::wholeSound;

// The hand side of Echo: the ring has one slot more than the library's delay is resized to, so
// TapAt's clamp to slots - 1 matches that delay's length.
struct EchoByHand final : Processor
{
    std::vector<float> ring = std::vector<float> (static_cast<std::size_t> (vemra::fs.i + 1));
    // The slot the next sample goes to; it carries over from block to block.
    int write = 0;

    void processBlock (const float* __restrict inLeft, const float* __restrict, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        // The time is a constant, so the tap is worked out once per block. At 48000 Hz, 300.3 ms
        // is 14414.4 samples: behind = 1 + 14414 + 1 = 14416 and toNewer = 0.6.
        const HandSounds::TapAt tap (static_cast<float> (echoMs * vemra::fs.f / 1000), static_cast<int> (ring.size()));
        float* const samples = ring.data();
        const int slots = static_cast<int> (ring.size());
        int w = write;

        for (int i = 0; i < n; ++i)
        {
            // Read before write: at the longest delay behind equals slots, the read slot is w
            // itself, and writing first would replace the oldest sample with the newest.
            const float echo = tap.read (samples, w, slots);
            // The ring takes the input plus the echo times the feedback, as the library's flow
            // feeds its delay.
            samples[w] = inLeft[i] + echo * echoFeedback;
            w = w + 1 == slots ? 0 : w + 1;

            // The right input is ignored and both outputs carry the same sample.
            const float y = inLeft[i] + echo * echoLevel;
            outLeft[i] = y;
            outRight[i] = y;
        }

        write = w;
    }
};

//==============================================================================
struct LowPassByHand final : Processor
{
    // The coefficients come from the same constants the library's dials start at, worked out once
    // at construction rather than in the loop.
    HandSounds::Biquad filter = HandSounds::Biquad::lowPass (lowPassHz, lowPassQ);

    void processBlock (const float* __restrict inLeft, const float* __restrict, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        // Coefficients and state are copied to locals and the state is stored back after the loop,
        // so the filter carries on across blocks.
        const HandSounds::Biquad c = filter;
        float z0 = filter.z0, z1 = filter.z1;

        for (int i = 0; i < n; ++i)
        {
            const float x = inLeft[i];
            const float y = c.b0 * x + z0;
            // z0 must be updated while z1 still holds the previous sample's value; swapping these
            // two lines would change the output.
            z0 = c.b1 * x - c.a1 * y + z1;
            z1 = c.b2 * x - c.a2 * y;
            outLeft[i] = y;
            outRight[i] = y;
        }

        filter.z0 = z0;
        filter.z1 = z1;
    }
};

//==============================================================================
struct SawToneByHand final : Processor
{
    // phase is in radians within one turn; y is the tone filter's last output, kept between
    // blocks.
    float phase = 0, y = 0;

    void processBlock (const float* __restrict, const float* __restrict, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        constexpr float pi = 3.14159265358979323846f;
        const float step = HandSounds::radiansPerSample (sawHz);
        // b0 = 1 - e and a1 = e with e = exp(-toneHz * fs.w), so the two always sum to 1.
        const HandSounds::OnePole tone = HandSounds::OnePole::lowPass (toneHz);
        float p = phase, z = y;

        for (int i = 0; i < n; ++i)
        {
            // The saw is read before the phase advances: phase 0 gives -1, pi gives 0, and just
            // under a turn gives nearly 1.
            const float saw = p / pi - 1;
            // wrapTurn takes off at most one turn, enough while the step stays below a turn, as it
            // does at 110 Hz.
            p = HandSounds::wrapTurn (p + step);
            z = tone.b0 * saw + tone.a1 * z + DENORMALISE;
            outLeft[i] = z;
            outRight[i] = z;
        }

        phase = p;
        y = z;
    }
};

//==============================================================================
struct SmoothedGainByHand final : Processor
{
    // Starts at 0, as the library's smoothed copy of the control does.
    float gain = 0;

    void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        float g = gain;

        for (int i = 0; i < n; ++i)
        {
            // Each sample closes 0.1 % of the gap: the first gives 0.00025, and after 1000 samples
            // the gain is about 0.25 * (1 - 0.368) = 0.158.
            g = HandSounds::smooth (g, smoothedGain);
            outLeft[i] = inLeft[i] * g;
            outRight[i] = inRight[i] * g;
        }

        gain = g;
    }
};

// Each entry sets the adapted library sound beside its hand loop, with a second name and an export
// kind for wholeSound; only SawTone, which reads no input, uses VSound and Exports::sound.
const HandPairs::Registration registrations[] = {
    wholeSound<Adapted<VEffect, Echo>, EchoByHand> ("sound: feedback echo 0.3 s, VEffect", "Echo", Exports::effect),
    wholeSound<Adapted<VEffect, LowPass>, LowPassByHand> ("sound: low-pass in the flow, VEffect", "LowPass",
                                                          Exports::effect),
    wholeSound<Adapted<VSound, SawTone>, SawToneByHand> ("sound: saw into tone, VSound", "SawTone", Exports::sound),
    wholeSound<Adapted<VEffect, SmoothedGain>, SmoothedGainByHand> ("sound: smoothed stereo gain, VEffect",
                                                                    "SmoothedGain", Exports::effect),
};
} // namespace
