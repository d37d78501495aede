#include <vemra.h>

using namespace vemra::optimised;

// A flanger: the input mixed with a copy of itself delayed by less than 5 ms. The mix
// cancels some frequencies and reinforces others, a comb of notches, and as a slow triangle
// sweeps the delay the comb sweeps with it: the jet-plane whoosh. Feeding part of the
// delayed signal back into the line deepens the comb and makes it ring; negative feedback
// gives a hollower colour.
struct Flanger : Effect
{
    Delay<> line;
    Triangle sweep;

    Flanger()
    {
        controls = { Dial ("Rate (Hz)", 0.02f, 2, 0.2f), Dial ("Depth", 0, 1, 0.8f),
                     Dial ("Feedback", -0.8f, 0.8f, 0.5f), Dial ("Mix", 0, 1, 0.5f) };
        line.resize (fs.i / 100); // 10 ms, twice the longest delay, at any rate
    }

    void process() override
    {
        // From 0.3 ms up to 5 ms at full depth.
        const signal position = sweep (controls[0]) * 0.5f + 0.5f;
        const signal ms = 0.3f + 4.7f * controls[1] * position;
        const signal delayed = line (ms * 0.001f * fs);

        in + delayed * controls[2] >> line;
        in * (1 - controls[3]) + delayed * controls[3] >> out;
    }
};
