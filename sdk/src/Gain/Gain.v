#include <vemra.h>

using namespace vemra::optimised;

// Gain: the simplest effect. The dial is in decibels, the unit our ears judge loudness in;
// dB converts it to a linear amplitude (+6 dB is about twice the amplitude, -6 dB half).
// The dial's value is smoothed sample by sample, so turning it does not click.
struct Gain : Effect
{
    Gain() { controls = { Dial ("Gain (dB)", -48, 12, 0) }; }

    void process() override
    {
        const Amplitude gain = dB (controls[0].smooth());
        in * gain >> out;
    }
};
