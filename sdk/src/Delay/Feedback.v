#include <vemra.h>

using namespace vemra::optimised;

// Feedback: a delay whose output is fed back into its input, so each echo makes another,
// quieter one: a train of repeats that dies away by the feedback factor each time. A
// one-pole low-pass in the loop darkens every repeat a little more than the last, as
// echoes from real walls (and tape) do. Feedback stays below 1, so the repeats always fade.
struct Feedback : Effect
{
    Delay<> delay;
    OnePole::LPF tone;

    Feedback()
    {
        controls = { Dial ("Time (ms)", 20, 1000, 300), Dial ("Feedback", 0, 0.95f, 0.55f),
                     Dial ("Tone (Hz)", 500, 12000, 3500), Dial ("Echo level", 0, 1, 0.35f) };
        delay.resize (fs.i);
    }

    void prepare() override { tone (controls[2]); }

    void process() override
    {
        const float time = controls[0].smooth() * fs / 1000;
        const signal echo = delay.tap (time);
        const signal darker = echo >> tone;

        in + darker * controls[1] >> delay;
        in + echo * controls[3] >> out;
    }
};
