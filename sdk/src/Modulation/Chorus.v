#include <vemra.h>

using namespace vemra::optimised;

// A chorus: three copies of the input, each delayed by about 15 ms and each delay swaying
// slowly with a sine of its own. The swaying delays shift each copy's pitch a little up and
// down, so together they sound like several players not quite in tune: a thicker, shimmering
// sound. The three sines run a third of a turn apart, so the copies never move together.
struct Chorus : Effect
{
    static constexpr int VOICES = 3;

    Delay<> line;
    Sine sway[VOICES];

    Chorus()
    {
        controls = { Dial ("Rate (Hz)", 0.05f, 3, 0.5f), Dial ("Depth", 0, 1, 0.35f), Dial ("Mix", 0, 1, 0.5f) };
        line.resize (fs.i / 40); // 25 ms: the longest delay, 21 ms, at any rate

        for (int v = 0; v < VOICES; ++v)
            sway[v] (controls[0], v * 2 * pi / VOICES);
    }

    void process() override
    {
        in >> line;

        signal voices = 0;
        for (int v = 0; v < VOICES; ++v)
        {
            // 15 ms, give or take up to 6 ms; the line is read in samples. At the first
            // load's rate and depth the pitch drifts by about 11 cents either way.
            const signal ms = 15 + 6 * controls[1] * sway[v] (controls[0]);
            voices += line (ms * 0.001f * fs);
        }

        in * (1 - controls[2]) + voices / VOICES * controls[2] >> out;
    }
};
