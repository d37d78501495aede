#include <vemra.h>

using namespace vemra::optimised;

// Tremolo: the level swung up and down by a slow oscillator (an LFO). The gain moves
// between 1 and 1 - depth, so the loudest moments keep the input's level. The triangle
// gives a steady pulse, the sine a rounder one.
struct Tremolo : Effect
{
    Sine sine;
    Triangle triangle;

    Tremolo()
    {
        controls = { Dial ("Rate (Hz)", 0.5f, 15, 5), Dial ("Depth", 0, 1, 0.6f), Menu ("Shape", "Sine", "Triangle") };
    }

    void process() override
    {
        // Both oscillators run all the time, so a change of shape keeps the swing's phase.
        const float rate = controls[0];
        const signal rounded = sine (rate), pulsed = triangle (rate);
        const signal lfo = controls[2] == 0 ? rounded : pulsed; // -1 to 1

        const float depth = controls[1].smooth();
        const float gain = 1 - depth * (0.5f + 0.5f * lfo);
        in * gain >> out;
    }
};
