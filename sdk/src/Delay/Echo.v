#include <vemra.h>

using namespace vemra::optimised;

// Echo: a single repeat. Every input sample goes into a delay line, and the output adds
// what went in `Time` milliseconds ago. The line holds one second; its length in samples
// follows from the sample rate fs. The time is smoothed, so turning the dial glides the
// repeat (with a brief pitch bend, as on tape) instead of clicking.
struct Echo : Effect
{
    Delay<> delay;

    Echo()
    {
        controls = { Dial ("Time (ms)", 10, 1000, 350), Dial ("Echo level", 0, 1, 0.5f) };
        delay.resize (fs.i);
    }

    void process() override
    {
        const float time = controls[0].smooth() * fs / 1000; // in samples
        in >> delay;
        in + delay.tap (time) * controls[1] >> out;
    }
};
