#include <vemra.h>

using namespace vemra::optimised;

// Filter objects: white noise streamed through the library's biquad filters. Each filter is
// an object that keeps its own state; filter (cutoff, Q) sets it up (the coefficients are
// recomputed only when a setting changes) and `in >> filter` runs it for one sample. The
// menu picks the filter; with a high resonance the noise takes on a pitch of its own, like
// wind whistling.
struct Objects : Sound
{
    Noise noise;
    LPF lowPass;
    HPF highPass;
    BPF bandPass;

    Objects()
    {
        controls = { Menu ("Filter", "Low-pass", "High-pass", "Band-pass"), Dial ("Cutoff (Hz)", 50, 8000, 800),
                     Dial ("Resonance", 0.5f, 20, 6), Dial ("Level", 0, 1, 0.5f) };

        // Like the other two, the band-pass then peaks at a gain of Q (its resonance).
        bandPass = BPF::ConstantSkirtGain;
    }

    void process() override
    {
        // All three run, so that each is settled and ready when the menu switches to it.
        const signal white = noise;
        const signal filtered[] = {
            white >> lowPass (controls[1], controls[2]),
            white >> highPass (controls[1], controls[2]),
            white >> bandPass (controls[1], controls[2]),
        };

        // A resonant peak gathers noise power in proportion to Q; dividing by its square root
        // keeps the loudness steady while the resonance is turned.
        filtered[int (controls[0])] * controls[3] / sqrt (controls[2]) >> out;
    }
};
