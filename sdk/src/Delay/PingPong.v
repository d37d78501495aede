#include <vemra.h>

using namespace vemra::optimised;

// PingPong: a stereo echo that bounces between the speakers. Two delay lines feed each
// other: the input enters the left line, whatever the left line repeats enters the right
// one, and the right line's repeats come back into the left, each pass quieter by the
// feedback factor. Mono input comes back left, right, left, right...
struct PingPong : Stereo::Effect
{
    Delay<> left, right;

    PingPong()
    {
        controls = { Dial ("Time (ms)", 50, 1000, 300), Dial ("Feedback", 0, 0.9f, 0.6f),
                     Dial ("Echo level", 0, 1, 0.5f) };
        left.resize (fs.i);
        right.resize (fs.i);
    }

    void process() override
    {
        const float time = controls[0].smooth() * fs / 1000;
        const float feedback = controls[1];
        const float mix = controls[2];
        const float l = left.tap (time);
        const float r = right.tap (time);

        in.mono() + r * feedback >> left;
        l * feedback >> right;

        out.l = in.l + l * mix;
        out.r = in.r + r * mix;
    }
};
