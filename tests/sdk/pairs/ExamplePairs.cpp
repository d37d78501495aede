// Two of the shipped example sounds, compiled from their own files, played through their
// adapter as a host plays them (in the pair program: built into mini-plugins of their own and
// played through the exports, ExportedSound.h), against the same algorithms written by hand.
#define VEMRA 1 // as the adapter units define it: debug support on

// Sounds are written as x + y >> out: the flow reads the sum, as its users mean it.
#pragma GCC diagnostic ignored "-Wparentheses"

#include "AdaptedSound.h"
#include "ExportedSound.h"
#include "HandSounds.h"

#include "../../../sdk/src/Chorus.v"
#include "../../../sdk/src/PingPong.v"

#include <vector>

namespace
{
using HandPairs::Adapted;
using HandPairs::Exports;
using HandPairs::Processor;
using HandPairs::wholeSound;

/** Chorus.v at its dials' starting values. */
struct ChorusByHand final : Processor
{
    static constexpr float rate = 0.6f, depth = 2.5f, centreMs = 12, feedback = 0.15f, mix = 0.5f;

    const int slots = static_cast<int> (0.04f * vemra::fs) + 1;
    std::vector<float> left = std::vector<float> (static_cast<std::size_t> (slots)),
                       right = std::vector<float> (static_cast<std::size_t> (slots));
    int write = 0;
    float centre = centreMs;
    HandSounds::Sine sweepLeft { rate, 0 }, sweepRight { rate, static_cast<float> (HandSounds::pi / 2) };

    void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        const float msToSamples = vemra::fs.f / 1000;
        float* const l = left.data();
        float* const r = right.data();
        int w = write;
        float c = centre;

        for (int i = 0; i < n; ++i)
        {
            c = HandSounds::smooth (c, centreMs);
            const float timeLeft = (c + depth * sweepLeft.next()) * msToSamples;
            const float timeRight = (c + depth * sweepRight.next()) * msToSamples;
            const float wetLeft = HandSounds::tap (l, slots, w, timeLeft);
            const float wetRight = HandSounds::tap (r, slots, w, timeRight);

            l[w] = inLeft[i] + wetLeft * feedback;
            r[w] = inRight[i] + wetRight * feedback;
            w = w + 1 == slots ? 0 : w + 1;

            outLeft[i] = inLeft[i] * (1 - mix) + wetLeft * mix;
            outRight[i] = inRight[i] * (1 - mix) + wetRight * mix;
        }

        write = w;
        centre = c;
    }
};

/** PingPong.v at its dials' starting values. */
struct PingPongByHand final : Processor
{
    static constexpr float timeMs = 375, feedback = 0.6f, toneHz = 4000, mix = 0.35f;

    const int slots = vemra::fs.i + 1;
    std::vector<float> left = std::vector<float> (static_cast<std::size_t> (slots)),
                       right = std::vector<float> (static_cast<std::size_t> (slots));
    int write = 0;
    float time = timeMs, toned = 0;

    void processBlock (const float* __restrict inLeft, const float* __restrict inRight, float* __restrict outLeft,
                       float* __restrict outRight, int n) override
    {
        const HandSounds::OnePole tone = HandSounds::OnePole::lowPass (toneHz);
        float* const l = left.data();
        float* const r = right.data();
        int w = write;
        float t = time, y = toned;

        for (int i = 0; i < n; ++i)
        {
            t = HandSounds::smooth (t, timeMs);
            const float samples = t * vemra::fs.f / 1000;
            const float echoLeft = HandSounds::tap (l, slots, w, samples);
            const float echoRight = HandSounds::tap (r, slots, w, samples);

            const float mono = (inLeft[i] + inRight[i]) / 2;
            y = tone.b0 * (mono + echoRight * feedback) + tone.a1 * y + vemra::DENORMALISE;
            l[w] = y;
            r[w] = echoLeft * feedback;
            w = w + 1 == slots ? 0 : w + 1;

            outLeft[i] = inLeft[i] * (1 - mix) + echoLeft * mix;
            outRight[i] = inRight[i] * (1 - mix) + echoRight * mix;
        }

        write = w;
        time = t;
        toned = y;
    }
};

const HandPairs::Registration registrations[] = {
    wholeSound<Adapted<VEffect, Chorus>, ChorusByHand> ("example: Chorus, VEffect", "Chorus", Exports::effect),
    wholeSound<Adapted<VEffect, PingPong>, PingPongByHand> ("example: PingPong, VEffect", "PingPong", Exports::effect),
};
} // namespace
