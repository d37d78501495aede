#include <vemra.h>

using namespace vemra::optimised;

// A modulated delay: an echo whose delay time wobbles, as on a worn tape machine. The
// wobble bends the pitch of each repeat slightly, and the repeats are fed back into the
// line, so each one wobbles further. The time dial is smoothed sample by sample: turning it
// glides the pitch of the echoes instead of clicking.
struct ModDelay : Effect
{
    Delay<> line;
    Sine wobble;

    ModDelay()
    {
        controls = { Dial ("Time (ms)", 50, 1000, 350), Dial ("Feedback", 0, 0.9f, 0.45f),
                     Dial ("Wobble (ms)", 0, 5, 1), Dial ("Rate (Hz)", 0.1f, 5, 0.6f),
                     Dial ("Echo level", 0, 1, 0.4f) };

        // The smoothed time starts at the dial's value, so the first echoes do not glide in.
        controls[0].smoothed = controls[0].value;
        line.resize (2 * fs.i); // the longest time and its wobble, whatever the rate
    }

    void process() override
    {
        // Milliseconds: the smoothed time plus up to 5 ms of wobble either way.
        const signal ms = controls[0].smooth() + controls[2] * wobble (controls[3]);
        const signal echo = line (ms * 0.001f * fs);

        in + echo * controls[1] >> line;
        in + echo * controls[4] >> out;
    }
};
