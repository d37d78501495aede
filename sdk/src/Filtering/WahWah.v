#include <vemra.h>

using namespace vemra::optimised;

// A wah-wah: a resonant band-pass filter whose centre rocks up and down, as a wah pedal
// rocked by foot. A slow sine moves the centre between 400 Hz and up to 2.5 octaves above;
// the sweep is exponential (equal steps in pitch), as the ear hears it. The filter is set
// every sample, and as its centre never rests it recomputes its coefficients every sample:
// cheap enough for one filter.
struct WahWah : Effect
{
    Sine pedal;
    BPF wah;

    WahWah()
    {
        controls = { Dial ("Rate (Hz)", 0.1f, 6, 1.6f), Dial ("Depth", 0, 1, 1), Dial ("Resonance", 1, 12, 5),
                     Dial ("Mix", 0, 1, 1) };
    }

    void process() override
    {
        // The pedal's position, 0 (heel down) to 1 (toe down).
        const signal position = pedal (controls[0]) * 0.5f + 0.5f;
        const signal centre = 400 * exp2 (2.5f * controls[1] * position);

        // The band-pass keeps the band round the centre, at unity gain at the centre itself.
        const signal wet = in >> wah (centre, controls[2]);
        wet * controls[3] + in * (1 - controls[3]) >> out;
    }
};
