#include <vemra.h>

using namespace vemra::optimised;

// A large additive stereo synth: every note is 32 sine partials whose levels follow a
// spectral slope ("Brightness": partial k at 1 / k^brightness, so 1 is a saw's spectrum),
// with the even partials set apart ("Even": 0 leaves a hollow, square-like tone). The
// partials can be stretched apart as a stiff string's are (partial k at k x sqrt(1 + B k^2)
// times the fundamental, B being "Stretch"), the higher ones fade sooner ("Decay tilt"),
// and partials above 45% of the sample rate stay silent so nothing aliases. A pitch-sweep
// envelope starts each note "Sweep" semitones away and glides it home over "Sweep time",
// moving every partial together. Odd partials lean one way and even ones the other, wider
// as they rise, so each note opens out across the stereo field.
struct Partials : Stereo::Synth
{
    static constexpr int count = 32;

    struct Voice : Note
    {
        Sine partials[count];
        float level[count] {}, fade[count] {}, ratio[count] {}, gainL[count] {}, gainR[count] {};
        Envelope sweep { { 0, 0 }, { 1, 0 } };
        ADSR amp;
        float frequency = 0;

        event on (Pitch pitch, Velocity) override
        {
            frequency = pitch->Frequency;
            const float brightness = controls[0], even = controls[1], stretch = controls[2];
            const float tilt = controls[3], width = controls[6];

            float total = 0;
            for (int k = 1; k <= count; ++k)
            {
                const int i = k - 1;
                ratio[i] = k * std::sqrt (1 + stretch * k * k);
                level[i] = std::pow (static_cast<float> (k), -brightness) * (k % 2 ? 1 : even);
                fade[i] = std::exp (-tilt * (k - 1) / (count * fs) * 8);
                total += level[i];

                const float spread = width * (k % 2 ? 1 : -1) * min (1.0f, k / 4.0f);
                const float angle = (1 + spread) * pi / 4;
                gainL[i] = std::cos (angle);
                gainR[i] = std::sin (angle);
                partials[i] (frequency * ratio[i], 0);
            }
            for (auto& l : level)
                l /= total;

            sweep = { { 0, controls[4] }, { controls[5], 0 } };
            amp (controls[7], 0.5f, 0.7f, controls[8]);
        }

        event off (Velocity) override { amp.release(); }

        void process() override
        {
            const float f = frequency * std::exp2 (sweep++ / 12);

            Stereo::signal mix;
            for (int i = 0; i < count; ++i)
            {
                // Fades out between 40% and 45% of the sample rate, so that a partial swept
                // across the limit leaves without a click.
                const float hz = f * ratio[i], limit = clamp ((0.45f * fs - hz) / (0.05f * fs), 0, 1);
                const signal s = partials[i] (hz) * level[i] * limit;
                mix += Stereo::signal (s * gainL[i], s * gainR[i]);
                level[i] *= fade[i];
            }

            mix * amp++ * velocity * controls[9] * 0.4f >> out;

            if (amp.finished())
                stop();
        }
    };

    Partials()
    {
        controls = {
            Dial ("Brightness", 0.5f, 3, 1.2f), // spectral slope
            Dial ("Even", 0, 1, 0.5f),          // level of the even partials
            Dial ("Stretch", 0, 0.002f, 0.0003f),
            Dial ("Decay tilt", 0, 3, 1),             // at 1 the top partial falls 67 dB a second, the rest less
            Dial ("Sweep (semitones)", -24, 24, -12), // away at the start of a note
            Dial ("Sweep time (s)", 0.001f, 2, 0.12f),
            Dial ("Width", 0, 1, 0.8f),
            Dial ("Attack (s)", 0.001f, 3, 0.01f),
            Dial ("Release (s)", 0.01f, 5, 1.2f),
            Dial ("Level", 0, 1, 0.8f),
        };
        presets = {
            { "Sweep organ", { 1.2f, 0.5f, 0.0003f, 1, -12, 0.12f, 0.8f, 0.01f, 1.2f, 0.8f } },
            { "Glass rise", { 0.8f, 1, 0.001f, 0.5f, 24, 0.6f, 1, 0.4f, 2.5f, 1 } },
            { "Hollow drop", { 1.6f, 0, 0, 2, -24, 0.05f, 0.6f, 0.002f, 0.8f, 0.8f } },
        };
        notes.add<Voice> (32);
    }
};
