#include <vemra.h>

using namespace vemra::optimised;

// Clipping: every sample beyond the threshold is cut off at the threshold. The flat tops
// this leaves on a waveform add harmonics, heard as distortion; the lower the threshold,
// the more of the wave is cut. Make-up gain brings the clipped signal back to a steady
// level (half of full scale at the peaks) so that you compare the sound, not the loudness.
struct Clipping : Effect
{
    Clipping() { controls = { Dial ("Threshold", 0.02f, 1, 0.15f), Toggle ("Make-up gain", true) }; }

    void process() override
    {
        const float threshold = controls[0];
        const float makeUp = controls[1] ? 0.5f / threshold : 1.0f;
        clamp (in, -threshold, threshold) * makeUp >> out;
    }
};
