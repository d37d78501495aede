#include <vemra.h>

using namespace vemra::optimised;

// A stereo ping-pong delay: the input enters the left line, whose echoes feed the right line,
// whose echoes feed back into the left, so each repeat lands on the other side. A low-pass
// filter in the loop darkens every round trip, as tape and analogue delays do. The time
// glides to a new setting instead of jumping, so turning the dial bends the echoes' pitch
// rather than clicking. 375 ms at first: a dotted eighth at 120 beats per minute.
struct PingPong : Stereo::Effect
{
    Delay<> left, right;
    OnePole::LPF tone;

    PingPong()
    {
        controls = {
            Dial ("Time (ms)", 50, 1000, 375), // per bounce
            Dial ("Feedback", 0, 0.95f, 0.6f),
            Dial ("Tone (Hz)", 500, 12000, 4000),
            Dial ("Mix", 0, 1, 0.35f),
        };

        left.resize (fs.i);
        right.resize (fs.i);
        controls[0].smoothed = controls[0].value; // the first echoes do not glide in
    }

    void process() override
    {
        const float time = controls[0].smooth() * fs / 1000, feedback = controls[1], mix = controls[3];

        const Stereo::signal echo { left (time), right (time) };

        in.mono() + echo.r * feedback >> tone (controls[2]) >> left;
        echo.l * feedback >> right;

        in * (1 - mix) + echo * mix >> out;
    }
};
