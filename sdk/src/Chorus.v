#include <vemra.h>

using namespace vemra::optimised;

// A stereo chorus: each channel is mixed with a copy of itself read from a delay line whose
// length a slow sine sweeps up and down. The right channel's sweep runs a quarter turn behind
// the left one's, so the two copies drift apart and the sound widens even from a mono source.
// A little of each copy is fed back into the lines for a richer, slightly shimmering colour.
// The centre delay is smoothed, so turning it glides the pitch instead of clicking.
struct Chorus : Stereo::Effect
{
    Stereo::Delay<> delay;
    Sine left, right; // the two sweeps, a quarter turn apart

    Chorus()
    {
        controls = {
            Dial ("Rate (Hz)", 0.05f, 5, 0.6f), // sweeps per second
            Dial ("Depth (ms)", 0, 8, 2.5f),    // either side of the centre delay
            Dial ("Delay (ms)", 5, 30, 12),     // the centre delay
            Dial ("Feedback", 0, 0.7f, 0.15f),
            Dial ("Mix", 0, 1, 0.5f),
        };

        controls[2].smoothed = controls[2].value; // the first sound does not glide in
        delay.resize (static_cast<int> (0.04f * fs)); // the longest delay plus depth, 40 ms
        left (0.6f, 0);
        right (0.6f, pi / 2);
    }

    void process() override
    {
        const float rate = controls[0], depth = controls[1], centre = controls[2].smooth();
        const float feedback = controls[3], mix = controls[4];

        const float msToSamples = fs / 1000;
        const Stereo::signal time { (centre + depth * left (rate)) * msToSamples,
                                (centre + depth * right (rate)) * msToSamples };

        const Stereo::signal wet = delay (time);
        in + wet * feedback >> delay;

        in * (1 - mix) + wet * mix >> out;
    }
};
