#include <vemra.h>

using namespace vemra::optimised;

// Reverb2: a stereo reverb built as a feedback delay network. Four delay lines (31 to 50 ms,
// lengths of our choice with no common factor) feed back into each other through a 4 x 4
// Hadamard matrix, which mixes every line into every other without adding or losing
// energy, so the echoes multiply quickly and the decay dial alone decides how long the
// tail lasts. Two all-passes diffuse the input first, a pre-delay sets the gap before the
// room answers, and the left and right outputs listen to different lines: two different
// views of one room, which is what makes a reverb sound wide. Width narrows them to mono.
// Three presets set every dial at once for a small room, a concert hall and a cathedral.
struct Reverb2 : Stereo::Effect
{
    struct AllPass : vemra::Modifier // the mono one: inside a stereo effect, Modifier is the stereo kind
    {
        Delay<> line;
        float gain = 0.6f;

        AllPass (float ms) { line.resize ((int) (ms / 1000 * fs)); }

        void process() override
        {
            const signal delayed = line.tap (line.max());
            const signal fed = in + delayed * gain;
            fed >> line;
            out = delayed - fed * gain;
        }
    };

    static constexpr int size = 4;
    static constexpr float lengths[size] = { 31.3f, 37.9f, 43.7f, 49.9f }; // ms

    Delay<> predelay;
    AllPass diffusers[2] { 4.3f, 1.9f };
    Delay<> lines[size];
    OnePole::LPF damping[size];
    float feedback[size] {};

    Reverb2()
    {
        controls = { Dial ("Pre-delay (ms)", 0, 100, 20), Dial ("Decay (s)", 0.3f, 8, 2.5f),
                     Dial ("Tone (Hz)", 1000, 16000, 6000), Dial ("Width", 0, 1, 1), Dial ("Mix", 0, 1, 0.3f) };
        presets.add ("Small room", 5, 0.6f, 9000, 0.7f, 0.25f);
        presets.add ("Concert hall", 25, 2.8f, 6000, 1, 0.3f);
        presets.add ("Cathedral", 60, 7, 3500, 1, 0.4f);

        predelay.resize (fs.i / 10);
        for (int i = 0; i < size; ++i)
            lines[i].resize ((int) (lengths[i] / 1000 * fs));
    }

    void prepare() override
    {
        for (int i = 0; i < size; ++i)
        {
            feedback[i] = pow (0.001f, lengths[i] / 1000 / controls[1]); // -60 dB after the decay time
            damping[i] (controls[2]);
        }
    }

    void process() override
    {
        in.mono() >> predelay;
        const float gap = controls[0].smooth() * fs / 1000;
        const signal input = predelay.tap (gap) >> diffusers[0] >> diffusers[1];

        signal y[size];
        for (int i = 0; i < size; ++i)
            y[i] = lines[i].tap (lines[i].max()) >> damping[i];

        // The Hadamard matrix in two butterfly steps, scaled by 1/2 to keep the energy.
        const signal a = y[0] + y[1], b = y[0] - y[1], c = y[2] + y[3], d = y[2] - y[3];
        const signal mixed[size] = { (a + c) / 2, (b + d) / 2, (a - c) / 2, (b - d) / 2 };

        // Each line takes half the input, so the four together take the input's energy once
        // (4 x 0.5^2 = 1).
        for (int i = 0; i < size; ++i)
            input * 0.5f + mixed[i] * feedback[i] >> lines[i];

        const float width = controls[3];
        const float l = (y[0] + y[2]) / 2, r = (y[1] + y[3]) / 2;
        const float middle = (l + r) / 2, side = (l - r) / 2 * width;

        const float mix = controls[4];
        out.l = in.l * (1 - mix) + (middle + side) * mix;
        out.r = in.r * (1 - mix) + (middle - side) * mix;
    }
};
