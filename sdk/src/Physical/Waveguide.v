#include <vemra.h>

using namespace vemra::optimised;

// A digital waveguide string: the string's shape is held as two travelling waves, one
// running from the nut to the bridge and one running back, each in a delay line half a
// period long. At each end a wave turns upside down and comes back the other way; the
// bridge also loses a little of it, more of the high partials (a one-pole low-pass). The
// string's displacement at any point is the sum of the two waves there.
// - A note starts from rest with the string pulled aside at the Pluck point into a
//   triangle; half of that shape goes into each wave, so at first they add up to it.
// - The pickup reads the displacement at the Pickup point. Plucking or listening near an
//   end gives a thin, bright tone; near the middle the even partials vanish and the tone
//   turns hollow.
// - Decay is the time for the tone to fall by 60 dB; letting go of the key damps it.
struct Waveguide : Synth
{
    struct Voice : Note
    {
        Delay<> right, left; // towards the bridge, towards the nut
        OnePole::LPF loss;
        Envelope::Follower level { 0.001f, 0.05f };
        float half = 0, keep = 0;

        // Each rail has room for half a period of the lowest note (8.2 Hz), whatever the rate.
        Voice()
        {
            right.resize (fs.i / 16);
            left.resize (fs.i / 16);
        }

        event on (Pitch pitch, Velocity) override
        {
            const float f = pitch->Frequency;
            loss (std::fmin (f * 40, 20000.0f));

            // Each rail carries half the period, less the lag of the bridge's low-pass;
            // the round trip keeps 0.001^(1 / (Decay x f)) of the wave.
            half = (fs / f + loss.phase (f) * fs) / 2;
            keep = std::pow (0.001f, 1 / (controls[2] * f));

            // The pluck: a triangle with its peak at the Pluck point, half into each wave.
            // The newest sample of `right` is at the nut; the newest of `left` at the bridge.
            const int length = static_cast<int> (half);
            const float at = controls[0];
            right.clear();
            left.clear();
            for (int i = 0; i < length; ++i)
            {
                const float x = (length - 1 - i) / float (length), y = i / float (length);
                0.5f * velocity * triangle (x, at) >> right;
                0.5f * velocity * triangle (y, at) >> left;
            }
        }

        event off (Velocity) override { keep = std::pow (0.001f, 1 / (0.1f * fs / (2 * half))); }

        /** The pulled string's shape at x (0 at the nut, 1 at the bridge): 1 at the peak. */
        static float triangle (float x, float peak) { return x < peak ? x / peak : (1 - x) / (1 - peak); }

        void process() override
        {
            // The waves arriving at each end, before this sample moves them on. The Lagrange
            // taps read between samples without the dulling of a straight line between them,
            // which the waves would go through twice a period.
            const signal atBridge = right.lagrange (half - 1);
            const signal atNut = left.lagrange (half - 1);

            // The pickup: the two waves at the same point of the string, added.
            const float p = controls[1];
            const signal sound = right.tap (p * half) + left.tap ((1 - p) * half);

            -atNut >> right;
            -keep * atBridge >> loss >> left;

            sound * 0.6f >> out;

            const signal loudness = out >> level;
            if (loudness < 0.0001f)
                stop();
        }
    };

    Waveguide()
    {
        controls = {
            Dial ("Pluck", 0.05f, 0.5f, 0.2f),
            Dial ("Pickup", 0.05f, 0.95f, 0.85f),
            Dial ("Decay (s)", 0.5f, 10, 3),
        };
        notes.add<Voice> (16);
    }
};
