#include <vemra.h>

using namespace vemra::optimised;

// A detuned multi-saw synth: every note is seven anti-aliased saws spread over a few cents
// and across the stereo field, started at random phases so that no two notes beat alike.
// The seven detunings are spaced unevenly and not quite symmetrically (our own choice),
// which keeps the beating from falling into a regular pulse. The side saws
// and the centre one are balanced by "Side saws"; a resonant low-pass filter per channel, opened by
// its own envelope, shapes the tone.
struct SuperSaw : Stereo::Synth
{
    struct Voice : Note
    {
        static constexpr int count = 7;
        static constexpr float spread[count] = { -1, -0.64f, -0.3f, 0, 0.28f, 0.62f, 1 };

        Saw saws[count];
        float ratio[count] {}, gainL[count] {}, gainR[count] {};
        Stereo::Bank<LPF> filter;
        ADSR amp, sweep;
        float frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            for (auto& saw : saws)
                saw (frequency, random (0.0f, 2 * pi));

            amp (controls[6], 0.3f, 0.8f, controls[7]);
            sweep (0.005f, 0.8f, 0.25f, controls[7]);
        }

        event off (Velocity) override
        {
            amp.release();
            sweep.release();
        }

        // Once per block: the saws' tuning and places in the stereo field.
        void prepare() override
        {
            const float cents = controls[0], mix = controls[1], width = controls[2];

            for (int k = 0; k < count; ++k)
            {
                ratio[k] = std::exp2 (cents * spread[k] / 1200);

                const float level = k == count / 2 ? 1 - 0.5f * mix : mix * 0.6f;
                const float angle = (1 + width * spread[k]) * pi / 4;
                gainL[k] = level * std::cos (angle);
                gainR[k] = level * std::sin (angle);
            }
        }

        void process() override
        {
            Stereo::signal mix;
            for (int k = 0; k < count; ++k)
            {
                const signal s = saws[k] (frequency * ratio[k]);
                mix += Stereo::signal (s * gainL[k], s * gainR[k]);
            }

            const float cutoff = min (controls[3] * std::exp2 (controls[5] * sweep++), 0.45f * fs);
            mix * (0.25f * velocity * controls[8]) >> filter (cutoff, controls[4]);
            filter * amp++ >> out;

            if (amp.finished())
                stop();
        }
    };

    SuperSaw()
    {
        controls = {
            Dial ("Detune (cents)", 0, 60, 22), // from the centre saw to the outermost
            Dial ("Side saws", 0, 1, 0.7f),     // centre saw alone (0) to all seven (1)
            Dial ("Width", 0, 1, 0.8f),
            Dial ("Cutoff (Hz)", 100, 12000, 1800),
            Dial ("Resonance", 0.5f, 8, 1.2f),    // Q
            Dial ("Envelope (octaves)", 0, 4, 2), // how far the filter envelope opens the cutoff
            Dial ("Attack (s)", 0.001f, 2, 0.01f),
            Dial ("Release (s)", 0.01f, 4, 0.5f),
            Dial ("Level", 0, 1, 0.6f),
        };
        presets = {
            { "Anthem lead", { 22, 0.7f, 0.8f, 1800, 1.2f, 2, 0.01f, 0.5f, 0.6f } },
            { "Wide pad", { 35, 0.85f, 1, 900, 0.8f, 1.5f, 0.8f, 2.5f, 0.5f } },
            { "Pluck", { 15, 0.6f, 0.7f, 400, 2.5f, 3.5f, 0.001f, 0.25f, 0.7f } },
        };
        notes.add<Voice> (32);
    }
};
