#include <vemra.h>

using namespace vemra::optimised;

// Two band-pass filters side by side, each with its controls in a named group of its own
// ("Low band" and "High band"), so the panel keeps each band's three dials together and
// tells the two Frequency dials apart. The input is split into the two bands and their
// mix is the output, so everything outside them is removed: with the low band round the
// body of a voice and the high band round its presence it sounds like an old radio.
struct Bands : Effect
{
    BPF low, high;

    Bands()
    {
        controls = {
            { "Low band",
              { Dial ("Frequency (Hz)", 100, 1000, 400), Dial ("Q", 0.5f, 10, 2), Dial ("Level", 0, 1, 0.8f) } },
            { "High band",
              { Dial ("Frequency (Hz)", 1000, 8000, 2500), Dial ("Q", 0.5f, 10, 3), Dial ("Level", 0, 1, 0.6f) } },
        };
    }

    void process() override
    {
        const signal lowBand = in >> low (controls[0], controls[1]);
        const signal highBand = in >> high (controls[3], controls[4]);

        lowBand * controls[2] + highBand * controls[5] >> out;
    }
};
