#include <vemra.h>

using namespace vemra::optimised;

// Ring modulation: the input multiplied by a sine carrier. Every frequency f of the input
// becomes the pair f - carrier and f + carrier, so harmonic sounds turn bell-like and
// metallic; a carrier below 20 Hz is heard as tremolo instead. Mix blends the dry input back.
struct RM : Effect
{
    Sine carrier;

    RM() { controls = { Dial ("Carrier (Hz)", 5, 2000, 440), Dial ("Mix", 0, 1, 1) }; }

    void process() override
    {
        const float mix = controls[1].smooth();
        const signal ring = in * carrier (controls[0]);
        in * (1 - mix) + ring * mix >> out;
    }
};
