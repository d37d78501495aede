#include <vemra.h>

using namespace vemra::optimised;

// A multi-tap stereo reverb in two parts. Early reflections: after the pre-delay, eight taps
// per side read the input line at times chosen by hand to fall irregularly over the first
// 60 ms (different on each side, so the room is wide), with gains that fall with time. Late
// reverberation: eight delay lines whose outputs are mixed through an 8 x 8 Hadamard matrix
// (built from two 4 x 4 ones; orthogonal, so the loop neither gains nor loses energy by
// mixing) and fed back, each line scaled so that it falls by 60 dB over the "Decay" time and
// darkened by a low-pass filter. The line lengths are primes of 23 to 44 ms, so their echoes
// rarely coincide and the tail is dense. "Size" stretches every tap and line together; it
// and the pre-delay are smoothed, so turning them glides the reflections instead of clicking.
struct Reverb : Stereo::Effect
{
    // Early reflection times (ms) and gains, left and right.
    static constexpr float tapsL[8] = { 7.1f, 11.3f, 17.9f, 23.5f, 31.3f, 37.9f, 46.1f, 53.3f };
    static constexpr float tapsR[8] = { 8.3f, 13.7f, 19.1f, 26.9f, 29.3f, 41.7f, 49.9f, 58.1f };
    static constexpr float gains[8] = { 0.84f, 0.71f, -0.63f, 0.55f, -0.47f, 0.39f, 0.33f, -0.27f };

    // Late line lengths in samples at 44.1 kHz and size 1.
    static constexpr int count = 8;
    static constexpr float lengths[count] = { 1031, 1151, 1277, 1361, 1499, 1607, 1789, 1931 };

    Delay<> input, lines[count];
    OnePole::LPF damping[count];
    Matrix hadamard;
    float feedback[count] {};

    Reverb()
    {
        controls = {
            Dial ("Size", 0.3f, 2, 1),
            Dial ("Decay (s)", 0.2f, 10, 2.2f), // to fall by 60 dB
            Dial ("Damping (Hz)", 1000, 16000, 6000),
            Dial ("Pre-delay (ms)", 0, 100, 20),
            Dial ("Width", 0, 1, 1),
            Dial ("Mix", 0, 1, 0.3f),
        };
        presets = {
            { "Room", { 0.5f, 0.8f, 8000, 5, 0.8f, 0.25f } },
            { "Hall", { 1.4f, 3.2f, 5000, 30, 1, 0.3f } },
            { "Cathedral", { 2, 8, 3500, 60, 1, 0.35f } },
        };

        const float scale = fs / 44100;
        input.resize (static_cast<int> (0.25f * fs));
        for (auto& line : lines)
            line.resize (static_cast<int> (2 * 1940 * scale));

        // The smoothed copies start where the dials are, so the first sound does not glide in.
        controls[0].smoothed = controls[0].value;
        controls[3].smoothed = controls[3].value;

        const float rows[4][4] = { { 1, 1, 1, 1 }, { 1, -1, 1, -1 }, { 1, 1, -1, -1 }, { 1, -1, -1, 1 } };
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                hadamard.v[i][j] = 0.5f * rows[i][j];
    }

    // Once per block: each line's loop gain for the decay, from its length in seconds.
    void prepare() override
    {
        const float size = controls[0], decay = controls[1];

        for (int i = 0; i < count; ++i)
            feedback[i] = std::pow (10.0f, -3 * lengths[i] * size / (44100 * decay));
    }

    void process() override
    {
        const float msToSamples = fs / 1000, size = controls[0].smooth();
        const float predelay = controls[3].smooth() * msToSamples, stretch = size * fs / 44100;

        in.mono() >> input;

        Stereo::signal early;
        for (int k = 0; k < 8; ++k)
        {
            early.l += gains[k] * input (predelay + tapsL[k] * size * msToSamples);
            early.r += gains[k] * input (predelay + tapsR[k] * size * msToSamples);
        }

        // The lines in two halves, a and b; the 8 x 8 Hadamard matrix is [H H; H -H] / sqrt 2.
        signals<4> a, b;
        for (int i = 0; i < 4; ++i)
        {
            a[i] = lines[i] (lengths[i] * stretch) >> damping[i] (controls[2]);
            b[i] = lines[i + 4] (lengths[i + 4] * stretch) >> damping[i + 4] (controls[2]);
        }

        const signals<4> ha = a * hadamard, hb = b * hadamard;
        for (int i = 0; i < 4; ++i)
        {
            early[i % 2] * 0.3f + (ha[i] + hb[i]) * (feedback[i] / root2) >> lines[i];
            early[i % 2] * 0.3f + (ha[i] - hb[i]) * (feedback[i + 4] / root2) >> lines[i + 4];
        }

        const Stereo::signal late (a[0] + a[2] + b[1] + b[3], a[1] + a[3] + b[0] + b[2]);
        const Stereo::signal wet = early * 0.2f + late * 0.3f;
        const float mid = wet.mono(), side = (wet.l - wet.r) * 0.5f * controls[4];

        in * (1 - controls[5]) + Stereo::signal (mid + side, mid - side) * controls[5] >> out;
    }
};
