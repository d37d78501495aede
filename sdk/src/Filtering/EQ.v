#include <vemra.h>

using namespace vemra::optimised;

// A three-band equaliser. A low-pass filter takes the bass below the first crossover and a
// high-pass filter the treble above the second; the mids are what is left (the input less
// both), so with every gain at 0 dB the bands add back up to the input. Each band then
// gets its own gain, in dB. The first load lifts the bass and the treble a little.
struct EQ : Effect
{
    LPF bass;
    HPF treble;
    float gain[3] = { 1, 1, 1 };

    EQ()
    {
        controls = {
            { "Gain",
              { Dial ("Bass (dB)", -12, 12, 4), Dial ("Mid (dB)", -12, 12, -1), Dial ("Treble (dB)", -12, 12, 3) } },
            { "Crossover", { Dial ("Low (Hz)", 60, 600, 250), Dial ("High (Hz)", 1500, 10000, 4000) } },
        };
    }

    // The dials are in dB; the gains they give change once per block.
    void prepare() override
    {
        for (int band = 0; band < 3; ++band)
            gain[band] = Amplitude (dB (controls[band]));
    }

    void process() override
    {
        const signal low = in >> bass (controls[3]);
        const signal high = in >> treble (controls[4]);
        const signal mid = in - low - high;

        low * gain[0] + mid * gain[1] + high * gain[2] >> out;
    }
};
