#include <vemra.h>

using namespace vemra::optimised;

// A stereo compressor. A follower measures the louder channel's level (RMS, rising with the
// attack time and falling with the release time); above the threshold every decibel of level
// becomes 1 / ratio decibel, and both channels get the same gain so the stereo image holds
// still. A 6 dB soft knee eases the compression in around the threshold (the quadratic knee
// of the common textbook form). The "Reduction" meter shows how many decibels are taken away
// right now; "Make-up gain" gives back level after it. Threshold, ratio and make-up gain are
// smoothed, so turning them glides the gain instead of stepping it once a block.
struct Compressor : Stereo::Effect
{
    Envelope::Follower level;
    static constexpr float knee = 6; // dB

    Compressor()
    {
        controls = {
            Dial ("Threshold (dB)", -60, 0, -24),
            Dial ("Ratio", 1, 20, 4),
            Dial ("Attack (ms)", 0.1f, 100, 10),
            Dial ("Release (ms)", 10, 1000, 150),
            Dial ("Make-up gain (dB)", 0, 12, 6),
            Meter ("Reduction (dB)", 0, 60), // up to 57 dB at -60 dB and 20:1
        };

        // The smoothed copies start where the dials are.
        for (int i : { 0, 1, 4 })
            controls[i].smoothed = controls[i].value;
    }

    // Decibels of gain reduction for a level in decibels.
    static float reduction (float input, float threshold, float ratio)
    {
        const float over = input - threshold;
        const float slope = 1 - 1 / ratio;

        if (over <= -knee / 2)
            return 0;
        if (over >= knee / 2)
            return over * slope;
        return slope * sqr (over + knee / 2) / (2 * knee);
    }

    void prepare() override { level.set (controls[2] / 1000, controls[3] / 1000); }

    void process() override
    {
        const float threshold = controls[0].smooth(), ratio = controls[1].smooth(), makeup = controls[4].smooth();
        signal loudness;
        max (abs (in.l), abs (in.r)) >> level >> loudness;

        const float cut = reduction (Amplitude (loudness + 1e-9f)->dB, threshold, ratio);
        controls[5] = cut;

        in * Amplitude (dB (makeup - cut)) >> out;
    }
};
