// Whole sounds written as the templates and examples write them (objects configured in the
// flow, controls read every sample, the library's delays, filters and oscillators), played
// through their adapter as a host plays them, against the same algorithm written by hand as
// a block loop over plain locals: what a user of the library pays for writing a sound its way.
#define VEMRA 1 // as the adapter units define it: debug support on

// Sounds are written as x + y >> out: the flow reads the sum, as its users mean it.
#pragma GCC diagnostic ignored "-Wparentheses"

#include "AdaptedSound.h"
#include "HandSounds.h"

#include <cmath>
#include <vector>

namespace
{
using namespace vemra::optimised;
using vemra::signal; // the C library declares a function named signal
using HandPairs::Adapted;
using HandPairs::pair;
using HandPairs::Processor;

constexpr float echoMs = 300.3f, echoFeedback = 0.5f, echoLevel = 0.35f;

/** A feedback echo of 0.3 s whose tap falls between two samples. */
struct Echo : Effect
{
    Delay<> delay;

    Echo()
    {
        controls = { Dial ("Time (ms)", 20, 1000, echoMs), Dial ("Feedback", 0, 0.95f, echoFeedback),
                     Dial ("Level", 0, 1, echoLevel) };
        delay.resize (fs.i);
    }

    void process() override
    {
        const signal echo = delay.tap (controls[0] * fs / 1000);
        in + echo* controls[1] >> delay;
        in + echo* controls[2] >> out;
    }
};

struct EchoByHand final : Processor
{
    std::vector<float> ring = std::vector<float> (static_cast<std::size_t> (vemra::fs.i + 1));
    int write = 0;

    void processBlock (const float* __restrict inLeft, const float* __restrict, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        const HandSounds::TapAt tap (static_cast<float> (echoMs * vemra::fs.f / 1000), static_cast<int> (ring.size()));
        float* const samples = ring.data();
        const int slots = static_cast<int> (ring.size());
        int w = write;

        for (int i = 0; i < n; ++i)
        {
            const float echo = tap.read (samples, w, slots);
            samples[w] = inLeft[i] + echo * echoFeedback;
            w = w + 1 == slots ? 0 : w + 1;

            const float y = inLeft[i] + echo * echoLevel;
            outLeft[i] = y;
            outRight[i] = y;
        }

        write = w;
    }
};

//==============================================================================
constexpr float lowPassHz = 1200, lowPassQ = 2;

/** An RBJ low-pass configured in the flow. */
struct LowPass : Effect
{
    LPF lowPass;

    LowPass() { controls = { Dial ("Cutoff (Hz)", 20, 20000, lowPassHz), Dial ("Q", 0.5f, 10, lowPassQ) }; }

    void process() override { in >> lowPass (controls[0], controls[1]) >> out; }
};

struct LowPassByHand final : Processor
{
    HandSounds::Biquad filter = HandSounds::Biquad::lowPass (lowPassHz, lowPassQ);

    void processBlock (const float* __restrict inLeft, const float* __restrict, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        const HandSounds::Biquad c = filter;
        float z0 = filter.z0, z1 = filter.z1;

        for (int i = 0; i < n; ++i)
        {
            const float x = inLeft[i];
            const float y = c.b0 * x + z0;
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
constexpr float sawHz = 110, toneHz = 2000;

/** A saw into a one-pole tone control, both configured in the flow. */
struct SawTone : Sound
{
    Generators::Basic::Saw saw;
    OnePole::LPF tone;

    SawTone() { controls = { Dial ("Pitch (Hz)", 20, 2000, sawHz), Dial ("Tone (Hz)", 100, 10000, toneHz) }; }

    void process() override { saw (controls[0]) >> tone (controls[1]) >> out; }
};

struct SawToneByHand final : Processor
{
    float phase = 0, y = 0;

    void processBlock (const float* __restrict, const float* __restrict, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        constexpr float pi = 3.14159265358979323846f;
        const float step = HandSounds::radiansPerSample (sawHz);
        const HandSounds::OnePole tone = HandSounds::OnePole::lowPass (toneHz);
        float p = phase, z = y;

        for (int i = 0; i < n; ++i)
        {
            const float saw = p / pi - 1;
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
constexpr float smoothedGain = 0.25f;

/** A stereo gain read through the control's smoothed copy, which rises from 0. */
struct SmoothedGain : Stereo::Effect
{
    SmoothedGain() { controls = { Dial ("Gain", 0, 1, smoothedGain) }; }

    void process() override { in* controls[0].smooth() >> out; }
};

struct SmoothedGainByHand final : Processor
{
    float gain = 0;

    void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        float g = gain;

        for (int i = 0; i < n; ++i)
        {
            g = HandSounds::smooth (g, smoothedGain);
            outLeft[i] = inLeft[i] * g;
            outRight[i] = inRight[i] * g;
        }

        gain = g;
    }
};

const HandPairs::Registration registrations[] = {
    pair<Adapted<VEffect, Echo>, EchoByHand> ("sound: feedback echo 0.3 s, VEffect", 0, true),
    pair<Adapted<VEffect, LowPass>, LowPassByHand> ("sound: low-pass in the flow, VEffect", 0, true),
    pair<Adapted<VSound, SawTone>, SawToneByHand> ("sound: saw into tone, VSound", 0, true),
    pair<Adapted<VEffect, SmoothedGain>, SmoothedGainByHand> ("sound: smoothed stereo gain, VEffect", 0, true),
};
} // namespace
